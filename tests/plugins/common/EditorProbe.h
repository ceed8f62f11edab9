#pragma once

#include "plugins/common/ProcessorProbe.h"
#include "support/PixelProbe.h"
#include "ui/lookandfeel/Palette.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

/** What the plug-in editor tests look at: children by type, pixels by
    colour, parameters set as a host would, and snapshots kept in the build
    folder for a person to look at. */
namespace editorprobe
{
using pixelprobe::countNear;
using pixelprobe::near;
using processorprobe::setPlainValue;

/** The parent's child of that type, skipping the first `skip` of them; null when there is none. */
template <typename Type>
Type* childOfType (juce::Component& parent, int skip = 0)
{
    for (auto* child : parent.getChildren())
        if (auto* typed = dynamic_cast<Type*> (child))
            if (skip-- == 0)
                return typed;
    return nullptr;
}

/** Every child of that type, in child order. */
template <typename Type>
std::vector<Type*> childrenOfType (juce::Component& parent)
{
    std::vector<Type*> found;
    for (auto* child : parent.getChildren())
        if (auto* typed = dynamic_cast<Type*> (child))
            found.push_back (typed);
    return found;
}

/** The purple of the header band every plug-in editor draws. */
inline const juce::Colour headerBand { 0xff6d28c9 };

/** Expects the header every plug-in editor draws: the band and its scan
    lines, the logo over it, the family title and the product word in the
    accent, within productWordWidth pixels from x = 150. */
inline void expectPluginHeader (const juce::Image& image, int productWordWidth)
{
    EXPECT_TRUE (near (image.getPixelAt (300, 2), headerBand, 1)) << "band";
    EXPECT_TRUE (near (image.getPixelAt (300, 1), headerBand.overlaidWith (juce::Colour (0x33000000)), 2)) << "scan line";
    EXPECT_LT (countNear (image, { 14, 10, 32, 32 }, headerBand, 8), 32 * 32 * 3 / 4) << "logo";
    EXPECT_GT (countNear (image, { 58, 10, 110, 32 }, juce::Colour (0xffdcc8ff), 40), 30) << "title";
    EXPECT_GT (countNear (image, { 150, 10, productWordWidth, 32 }, zantho::Palette::accent, 60), 30) << "product word";
}

/** The component as drawn, also written as a PNG of that name into the build folder. */
inline juce::Image saveSnapshot (juce::Component& component, const char* fileName)
{
    const auto image = component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
    const auto png = juce::File (juce::SystemStats::getEnvironmentVariable ("ZANTHO_BUILD_DIR", "."))
                         .getChildFile (fileName);
    png.deleteFile();
    juce::FileOutputStream out (png);
    EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out)) << png.getFullPathName();
    return image;
}

/** A processor of that type with its editor open on an initialised framework. */
template <typename Processor>
class EditorTest : public ::testing::Test
{
protected:
    EditorTest() : editor (processor.createEditor()) {}

    /** Sets a parameter from its plain value, then lets the editor's attachments follow. */
    void setPlain (const char* id, float value)
    {
        setPlainValue (processor.parameters, id, value);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    }

    juce::ScopedJuceInitialiser_GUI gui;
    Processor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};
} // namespace editorprobe
