/*
 * Tests two shared editor helpers by rendering and inspecting them. drawPluginHeader is drawn into
 * an offscreen image and probed pixel by pixel, with and without the logo. setupPluginKnob is
 * applied to a Knob under a parent that uses the plug-in look-and-feel, and its slider and caption
 * are then checked for each KnobForm. Every test starts the JUCE GUI subsystem first, as fonts and
 * components need it.
 */
#include "plugins/common/PluginEditorParts.h"

#include "plugins/common/EditorProbe.h"
#include "plugins/common/PluginLookAndFeel.h"
#include "ui/lookandfeel/OneParameterProcessor.h"
#include "ui/lookandfeel/Palette.h"

#include <gtest/gtest.h>

using editorprobe::near;

namespace
{
const juce::Colour band (0xff6d28c9);

// Renders a header of the given size into a cleared ARGB image, so any pixel the header does not
// paint stays transparent.
juce::Image header (int width, int height, const juce::Image& logo)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    drawPluginHeader (g, width, height, "CLAMPO", "0.1.1", "FRONT-END COMPRESSOR", logo);
    return image;
}
} // namespace

TEST (PluginEditorPartsTest, HeaderBandScanLinesEdgeAndLogo)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    // The logo must load and be 128 pixels wide, although the header draws it into a 32-pixel
    // square.
    const auto logo = loadPluginLogo();
    ASSERT_TRUE (logo.isValid());
    EXPECT_EQ (logo.getWidth(), 128);

    const auto full = header (470, 120, logo);
    // At x 300, row 2 expects the plain band and rows 1 and 49 the band darkened by a 0x33 black
    // overlay. Row 51 expects a darker 0x40 overlay, and row 80 lies below the band on the window
    // background.
    const auto scan = band.overlaidWith (juce::Colour (0x33000000));
    EXPECT_TRUE (near (full.getPixelAt (300, 2), band));
    EXPECT_TRUE (near (full.getPixelAt (300, 1), scan));
    EXPECT_TRUE (near (full.getPixelAt (300, 49), scan));
    EXPECT_TRUE (near (full.getPixelAt (300, 51), band.overlaidWith (juce::Colour (0x40000000))));
    EXPECT_TRUE (near (full.getPixelAt (300, 80), zantho::Palette::windowBg));

    const auto noLogo = header (470, 120, {});
    int differing = 0;
    // Compares the 32 by 32 logo square with the logo-free header; more than 200 of its 1024
    // pixels must differ.
    for (int y = 10; y < 42; ++y)
        for (int x = 14; x < 46; ++x)
            differing += full.getPixelAt (x, y) != noLogo.getPixelAt (x, y) ? 1 : 0;
    EXPECT_GT (differing, 200) << "logo drawn in (14, 10, 32, 32)";
    // Columns 13 and 47 lie just left and right of the square and must be identical in both
    // images.
    EXPECT_EQ (full.getPixelAt (13, 26), noLogo.getPixelAt (13, 26));
    EXPECT_EQ (full.getPixelAt (14 + 33, 26), noLogo.getPixelAt (14 + 33, 26));
}

TEST (PluginEditorPartsTest, ShortEditorDrawsABandOfItsOwnHeight)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    // A 30-pixel header has a band of its full height: the last row, 29, gets the 0x40 edge shade,
    // row 28 the 0x33 shade and row 27 the plain band.
    const auto image = header (300, 30, {});
    EXPECT_TRUE (near (image.getPixelAt (5, 29), band.overlaidWith (juce::Colour (0x40000000))));
    EXPECT_TRUE (near (image.getPixelAt (5, 27), band));
    EXPECT_TRUE (near (image.getPixelAt (5, 28), band.overlaidWith (juce::Colour (0x33000000))));
}

TEST (PluginEditorPartsTest, CompactKnobSetUp)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    OneParameterProcessor processor ("gain", 0.3f);

    zantho::PluginLookAndFeel lnf;
    juce::Component parent;
    parent.setLookAndFeel (&lnf);
    {
        Knob knob;
        setupPluginKnob (knob, parent, processor.parameters, "Gain", "gain", KnobForm::compact);
        EXPECT_EQ (knob.slider.getParentComponent(), &parent);
        EXPECT_EQ (knob.slider.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
        EXPECT_EQ (knob.slider.getTextBoxWidth(), 64);
        EXPECT_EQ (knob.slider.getTextBoxHeight(), 16);
        // The slider already shows the parameter's 0.3 straight after set-up.
        EXPECT_NEAR (knob.slider.getValue(), 0.3, 1.0e-6);
        EXPECT_EQ (knob.label.getText(), "Gain");
        EXPECT_FLOAT_EQ (knob.label.getFont().getHeight(), 12.0f);
        EXPECT_EQ (knob.label.findColour (juce::Label::textColourId), zantho::Palette::text);

        // The slider's first child is expected to be its value text box, which is coloured
        // separately from the caption.
        auto* valueBox = dynamic_cast<juce::Label*> (knob.slider.getChildComponent (0));
        ASSERT_NE (valueBox, nullptr);
        EXPECT_EQ (valueBox->findColour (juce::Label::textColourId), zantho::Palette::valueText);
    }
    parent.setLookAndFeel (nullptr);
}

TEST (PluginEditorPartsTest, EachKnobFormSizesItsBoxAndCaption)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    OneParameterProcessor processor ("gain", 0.3f);
    zantho::PluginLookAndFeel lnf;
    juce::Component parent;
    parent.setLookAndFeel (&lnf);
    // Roomy and standard keep a default label's font height; only compact sets the caption to 12.
    const auto defaultCaptionHeight = juce::Label().getFont().getHeight();

    struct Case
    {
        const char* name;
        const KnobForm& form;
        int boxWidth;
        int boxHeight;
        float captionHeight;
    };
    const Case cases[] = {
        { "roomy", KnobForm::roomy, 80, 20, defaultCaptionHeight },
        { "compact", KnobForm::compact, 64, 16, 12.0f },
        { "standard", KnobForm::standard, 70, 18, defaultCaptionHeight },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Knob knob;
        setupPluginKnob (knob, parent, processor.parameters, "Gain", "gain", c.form);
        EXPECT_EQ (knob.slider.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
        EXPECT_EQ (knob.slider.getTextBoxPosition(), juce::Slider::TextBoxBelow);
        EXPECT_EQ (knob.slider.getTextBoxWidth(), c.boxWidth);
        EXPECT_EQ (knob.slider.getTextBoxHeight(), c.boxHeight);
        EXPECT_FLOAT_EQ (knob.label.getFont().getHeight(), c.captionHeight);
        EXPECT_EQ (knob.label.getJustificationType(), juce::Justification::centred);
        EXPECT_EQ (knob.label.getParentComponent(), &parent);
    }
    parent.setLookAndFeel (nullptr);
}
