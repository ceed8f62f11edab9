/*
 * Shared base for rig editor tests: it owns a GUI initialiser, a fresh processor and an editor
 * opened at 1340 by 1386. Helpers set parameters, drive the editor's timer by hand, find children
 * of the editor's first child by type, text or linked parameter, and snapshot the whole editor as
 * an image. The palette is reset to defaults on construction and teardown so colour changes from
 * one test never reach the next.
 */
#pragma once

#include "rig/editor/ZanthoRigAudioProcessorEditor.h"
#include "support/PixelProbe.h"
#include "ui/lookandfeel/Palette.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

namespace rigeditortest
{
using pixelprobe::countNear;
using pixelprobe::near;
using Rect = juce::Rectangle<int>;

/** The strip along the bottom of the canvas. */
inline const Rect scopeStrip { 14, 1252, 1312, 120 };

/** An editor at the design width over a fresh processor; ticks are driven by hand. */
class RigEditorFixture : public ::testing::Test
{
protected:
    RigEditorFixture() { zantho::Palette::restoreDefaults(); }
    ~RigEditorFixture() override
    {
        // The editor goes before the palette reset and before the processor it was built over; the
        // remaining members then go in reverse order, processor and then the GUI initialiser.
        editor.reset();
        zantho::Palette::restoreDefaults();
    }

    ZanthoRigAudioProcessorEditor& openEditor()
    {
        // Any earlier editor is replaced; the canvas coordinates used by the tests assume this
        // size.
        editor = std::make_unique<ZanthoRigAudioProcessorEditor> (processor);
        editor->setSize (1340, 1386);
        return *editor;
    }

    void tick (int times = 1)
    {
        // Calls the timer callback directly, so a test controls exactly how many updates run
        // without waiting on a real timer.
        for (int i = 0; i < times; ++i)
            editor->timerCallback();
    }

    juce::Component& content() { return *editor->getChildComponent (0); }

    void setNormalised (const juce::String& id, float value)
    {
        processor.parameters.getParameter (id)->setValueNotifyingHost (value);
    }

    void setPlain (const juce::String& id, float value)
    {
        auto* parameter = processor.parameters.getParameter (id);
        // Maps the plain value through the parameter's own range first; for a linear range of -1
        // to 1, a plain 0 becomes 0.5.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    float plain (const juce::String& id) { return processor.parameters.getRawParameterValue (id)->load(); }

    /** The one control whose shown value follows the parameter. */
    juce::Component& controlFor (const juce::String& id)
    {
        const auto shown = [this] {
            std::map<juce::Component*, double> values;
            for (auto* child : content().getChildren())
                if (auto* slider = dynamic_cast<juce::Slider*> (child))
                    values[child] = slider->getValue();
                else if (auto* combo = dynamic_cast<juce::ComboBox*> (child))
                    values[child] = combo->getSelectedId();
                else if (auto* button = dynamic_cast<juce::Button*> (child))
                    values[child] = button->getToggleState() ? 1.0 : 0.0;
            return values;
        };
        auto* parameter = processor.parameters.getParameter (id);
        const auto original = parameter->getValue();
        const auto before = shown();
        // Jumps to the far end, 1 if the original is below 0.5 and 0 otherwise, so an original of
        // 0.3 goes to 1.0; the original is restored right after.
        parameter->setValueNotifyingHost (original < 0.5f ? 1.0f : 0.0f);
        const auto after = shown();
        parameter->setValueNotifyingHost (original);

        juce::Component* found = nullptr;
        // Exactly one changed control is accepted; none or two throw, naming the parameter.
        for (const auto& [component, value] : before)
            if (after.at (component) != value)
            {
                if (found != nullptr)
                    throw std::runtime_error ("several controls for " + id.toStdString());
                found = component;
            }
        if (found == nullptr)
            throw std::runtime_error ("no control for " + id.toStdString());
        return *found;
    }

    template <typename Type>
    Type& child()
    {
        for (auto* c : content().getChildren())
            if (auto* typed = dynamic_cast<Type*> (c))
                return *typed;
        throw std::runtime_error ("no such child");
    }

    template <typename Type>
    Type& childWithText (const juce::String& text)
    {
        for (auto* c : content().getChildren())
            if (auto* typed = dynamic_cast<Type*> (c))
                if (typed->getButtonText() == text)
                    return *typed;
        throw std::runtime_error ("no control named " + text.toStdString());
    }

    /** The first caption with this text that stands nearest above or beside the control. */
    juce::Label& captionOf (const juce::Component& control, const juce::String& text)
    {
        juce::Label* best = nullptr;
        auto bestDistance = std::numeric_limits<float>::max();
        for (auto* c : content().getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (c); label != nullptr && label->getText() == text)
            {
                const auto distance = label->getBounds().getCentre().getDistanceFrom (control.getBounds().getCentre());
                // Distance is centre to centre in any direction; the strict comparison keeps the
                // first label found on a tie.
                if ((float) distance < bestDistance)
                {
                    bestDistance = (float) distance;
                    best = label;
                }
            }
        if (best == nullptr)
            throw std::runtime_error ("no caption " + text.toStdString());
        return *best;
    }

    juce::Label* labelWithText (const juce::String& text)
    {
        for (auto* c : content().getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (c); label != nullptr && label->getText() == text)
                return label;
        // Returns null rather than throwing so tests can check that a caption is absent.
        return nullptr;
    }

    // Includes child components, at scale 1 so image pixels match canvas coordinates.
    juce::Image render() { return editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f); }

    // Declared first, so it is constructed before, and destroyed after, the processor and editor.
    juce::ScopedJuceInitialiser_GUI gui;
    ZanthoRigAudioProcessor processor;
    std::unique_ptr<ZanthoRigAudioProcessorEditor> editor;
};
} // namespace rigeditortest
