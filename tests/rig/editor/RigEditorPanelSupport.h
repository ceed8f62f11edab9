#pragma once

#include "EditorMenuFixture.h"
#include "RigEditorFixture.h"
#include "support/ArchitectureModels.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace paneltest
{
/** Writes a one-tap model file and returns it. */
inline juce::File writeModel (const juce::File& folder, const juce::String& name)
{
    const auto file = folder.getChildFile (name);
    file.replaceWithText (juce::String (testsupport::gainModel (0.5f).dump()));
    return file;
}

/** Runs the message loop until the condition holds, at most about five seconds. */
inline bool eventually (const std::function<bool()>& condition)
{
    // Up to 20 s: a loaded machine can keep the loader thread waiting.
    for (int i = 0; i < 2000; ++i)
    {
        if (condition())
            return true;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }
    return condition();
}

/** The rig editor with the interface settings in a temporary home and a
    folder for model files; popups and choosers open headless. */
class RigEditorPanels : public rigeditortest::RigEditorFixture
{
protected:
    RigEditorPanels() { models.createDirectory(); }

    ~RigEditorPanels() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        editor.reset();
        models.deleteRecursively();
    }

    /** The one button of that text and type inside the area. */
    template <typename Type = juce::TextButton>
    Type& buttonIn (const juce::String& text, juce::Rectangle<int> area)
    {
        Type* found = nullptr;
        for (auto* child : content().getChildren())
            if (auto* typed = dynamic_cast<Type*> (child);
                typed != nullptr && typed->getButtonText() == text && area.contains (typed->getBounds().getCentre()))
            {
                if (found != nullptr)
                    throw std::runtime_error ("two buttons named " + text.toStdString());
                found = typed;
            }
        if (found == nullptr)
            throw std::runtime_error ("no button named " + text.toStdString());
        return *found;
    }

    /** The visible label at that canvas position. */
    juce::Label& labelAt (juce::Point<int> position)
    {
        for (auto* child : content().getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child);
                label != nullptr && label->isVisible() && label->getBounds().contains (position))
                return *label;
        throw std::runtime_error ("no label there");
    }

    static juce::Rectangle<int> ampAArea() { return { 14, 440, 651, 320 }; }
    static juce::Rectangle<int> ampBArea() { return { 675, 440, 651, 320 }; }

    menutest::ScopedTestHome home;
    const bool windowsWork = menutest::internWindowManagerAtoms();
    juce::File models { juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("rig-models", {}) };
};
} // namespace paneltest
