/*
 * Draws with zantho::LookAndFeel into transparent images through drawprobe and samples pixels
 * against Palette colours. The fixture gives its slider the look-and-feel for the fixture's
 * lifetime, and drawKnob renders a 120-pixel rotary knob whose arc runs from -2.5 to 2.5 radians.
 * drawprobe::at measures angles clockwise from twelve o'clock, so a sample at -1 radian lies
 * between the start and the middle of the arc. Further tests cover colour ids, the linear slider,
 * button states, bevels, combo boxes and labels.
 */
#include "ui/lookandfeel/LookAndFeel.h"

#include "ui/lookandfeel/DrawProbe.h"
#include "ui/lookandfeel/Palette.h"

#include <gtest/gtest.h>

using drawprobe::near;
using zantho::Palette;

namespace
{
// Both angles are in radians, about ±143 degrees.
constexpr float startAngle = -2.5f;
constexpr float endAngle = 2.5f;
const juce::Point<float> knobCentre { 60.0f, 60.0f };
// A 120-pixel knob: R = 56, arc radius 54, line 8.96, body radius 40.3.
constexpr float arcRadius = 54.0f;
constexpr float glowRadius = 47.0f;

class LookAndFeelTest : public ::testing::Test
{
protected:
    LookAndFeelTest() { slider.setLookAndFeel (&lnf); }
    // Clears the slider's pointer before the members are destroyed; gui is declared first, so JUCE
    // is initialised before lnf and slider are built and shut down after they are gone.
    ~LookAndFeelTest() override { slider.setLookAndFeel (nullptr); }

    // position is the proportion from 0 to 1 along the arc.
    juce::Image drawKnob (float position)
    {
        return drawprobe::draw (120, 120, [&] (juce::Graphics& g)
                                { lnf.drawRotarySlider (g, 0, 0, 120, 120, position, startAngle, endAngle, slider); });
    }

    juce::ScopedJuceInitialiser_GUI gui;
    zantho::LookAndFeel lnf;
    juce::Slider slider;
};
} // namespace

TEST_F (LookAndFeelTest, ColourIdentifiersComeFromThePalette)
{
    struct Case
    {
        int id;
        juce::Colour expected;
    };
    const Case cases[] = {
        { juce::ResizableWindow::backgroundColourId, Palette::windowBg },
        { juce::Slider::rotarySliderFillColourId, Palette::accent },
        { juce::Slider::textBoxTextColourId, Palette::valueText },
        { juce::Slider::textBoxOutlineColourId, juce::Colour (0x00000000) },
        { juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0x8c8a2be2) },
        { juce::TextButton::textColourOnId, juce::Colour (0xffffffff) },
        { juce::ToggleButton::tickDisabledColourId, Palette::textDim },
        { juce::TextEditor::highlightColourId, juce::Colour (0x668a2be2) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        EXPECT_EQ (lnf.findColour (c.id), c.expected);
    }
}

TEST_F (LookAndFeelTest, RotaryDrawsArcAndGlowOnlyPastTheStart)
{
    // At 0 the point at -1 radian shows only the track and no glow; at 0.5 the value sits at angle
    // 0, so -1 radian is filled with a glow of about 0x33 while +1 radian still shows the track.
    const auto atStart = drawKnob (0.0f);
    EXPECT_TRUE (near (drawprobe::at (atStart, knobCentre, arcRadius, -1.0f), Palette::outline));
    EXPECT_EQ (drawprobe::at (atStart, knobCentre, glowRadius, -1.0f).getAlpha(), 0);

    const auto half = drawKnob (0.5f);
    EXPECT_TRUE (near (drawprobe::at (half, knobCentre, arcRadius, -1.0f), Palette::accent));
    const auto glow = drawprobe::at (half, knobCentre, glowRadius, -1.0f);
    EXPECT_NEAR (glow.getAlpha(), 0x33, 3);
    EXPECT_TRUE (near (drawprobe::at (half, knobCentre, arcRadius, 1.0f), Palette::outline)) << "beyond the value";

    // 0.0175 radian is about one degree, a proportion of 0.0175 / 5 = 0.0035; the pixel at the
    // start angle must already change.
    const auto oneDegree = drawKnob (0.0175f / (endAngle - startAngle));
    EXPECT_GT (drawprobe::at (oneDegree, knobCentre, arcRadius, startAngle).getGreen(),
               drawprobe::at (atStart, knobCentre, arcRadius, startAngle).getGreen() + 100);
}

TEST_F (LookAndFeelTest, RotaryBodyHubAndDisabledLook)
{
    const auto enabled = drawKnob (0.5f);
    // Both pixels are 25 pixels above and below the centre and 15 to its left, about 29.2 from the
    // centre, inside the 40.3 body.
    const auto top = enabled.getPixelAt (45, 35);
    const auto bottom = enabled.getPixelAt (45, 85);
    EXPECT_GT (top.getBrightness(), bottom.getBrightness()) << "gradient body";
    EXPECT_TRUE (near (enabled.getPixelAt (60, 60), Palette::purpleLight));

    slider.setEnabled (false);
    const auto disabled = drawKnob (0.5f);
    // When disabled, the fill is the accent blended 55% toward the well at 40% alpha over a track
    // at 40% alpha, and 102 is 0.4 × 255 for the body beside the hub.
    const auto dimFill = Palette::accent.interpolatedWith (Palette::well, 0.55f).withMultipliedAlpha (0.4f);
    const auto track = Palette::outline.withMultipliedAlpha (0.4f);
    EXPECT_TRUE (near (drawprobe::at (disabled, knobCentre, arcRadius, -1.0f), track.overlaidWith (dimFill), 4));
    EXPECT_EQ (drawprobe::at (disabled, knobCentre, glowRadius, -1.0f).getAlpha(), 0);
    const auto bodyBesideHub = disabled.getPixelAt (50, 60);
    EXPECT_NEAR (bodyBesideHub.getAlpha(), 102, 2);
    EXPECT_TRUE (near (disabled.getPixelAt (60, 60), bodyBesideHub.overlaidWith (Palette::purpleDim.withMultipliedAlpha (0.4f)), 4));
}

TEST_F (LookAndFeelTest, LinearSliderFillStartsTwoPixelsIn)
{
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    const auto drawAt = [&] (float position)
    {
        return drawprobe::draw (200, 20, [&] (juce::Graphics& g)
                                { lnf.drawLinearSlider (g, 0, 0, 200, 20, position, 0, 200, juce::Slider::LinearHorizontal, slider); });
    };

    // At position 2 the fill has no length yet, so x = 40 shows no accent while the thumb near the
    // left edge still draws.
    const auto nearLeft = drawAt (2.0f);
    EXPECT_FALSE (near (nearLeft.getPixelAt (40, 10), Palette::accent)) << "no fill";
    EXPECT_TRUE (near (nearLeft.getPixelAt (3, 5), Palette::control))
        << "thumb still shows";

    const auto half = drawAt (100.0f);
    EXPECT_TRUE (near (half.getPixelAt (40, 10), Palette::accent));
    EXPECT_TRUE (near (half.getPixelAt (150, 10), Palette::well));
}

TEST_F (LookAndFeelTest, ButtonThatIsOnStaysPurpleWhenHoveredAndDarkensWhenPressed)
{
    juce::TextButton button ("x");
    button.setLookAndFeel (&lnf);
    button.setBounds (0, 0, 60, 24);
    // The button is toggled on, so hovering must keep the purple, while pressing darkens the face
    // and turns the top edge from a raised bevel to a sunken one.
    button.setToggleState (true, juce::dontSendNotification);
    const auto drawButton = [&] (bool highlighted, bool down)
    {
        return drawprobe::draw (60, 24, [&] (juce::Graphics& g)
                                { lnf.drawButtonBackground (g, button, {}, highlighted, down); });
    };

    const auto hovered = drawButton (true, false);
    EXPECT_TRUE (near (hovered.getPixelAt (30, 12), Palette::purple));
    EXPECT_TRUE (near (hovered.getPixelAt (0, 12), Palette::purpleLight.darker (0.5f)));
    EXPECT_TRUE (near (hovered.getPixelAt (30, 1), Palette::bevelLight)) << "raised";

    const auto pressed = drawButton (true, true);
    EXPECT_TRUE (near (pressed.getPixelAt (30, 12), Palette::purple.darker (0.2f)));
    EXPECT_TRUE (near (pressed.getPixelAt (30, 1), Palette::well)) << "sunken";
    button.setLookAndFeel (nullptr);
}

TEST_F (LookAndFeelTest, BevelComboAndLabelDrawFromThePaletteOnly)
{
    // The rectangle is one pixel wide at x = 1, so its left and right edges fall on the same
    // column and the colour there shows which edge was drawn last.
    const auto bevel = drawprobe::draw (4, 8, [] (juce::Graphics& g) { zantho::drawBevel (g, { 1.0f, 0.0f, 1.0f, 8.0f }, true, 1.0f); });
    EXPECT_TRUE (near (bevel.getPixelAt (1, 4), Palette::well)) << "the right edge is drawn last";

    juce::ComboBox box;
    box.setLookAndFeel (&lnf);
    // The outline colour id is set to red, yet the edge must show the palette's outline, so the
    // component's colour id is not used.
    box.setColour (juce::ComboBox::outlineColourId, juce::Colours::red);
    box.setBounds (0, 0, 100, 24);
    const auto combo = drawprobe::draw (100, 24, [&] (juce::Graphics& g) { lnf.drawComboBox (g, 100, 24, false, 0, 0, 0, 0, box); });
    EXPECT_TRUE (near (combo.getPixelAt (0, 12), Palette::outline.darker (0.5f)));
    EXPECT_TRUE (near (combo.getPixelAt (50, 12), Palette::control));
    // The tolerance of 80 lets a partly covered pixel of the thin chevron count.
    EXPECT_TRUE (near (combo.getPixelAt (85, 14), Palette::accent, 80)) << "chevron";
    box.setLookAndFeel (nullptr);

    juce::Label label ({}, "");
    label.setBounds (0, 0, 50, 20);
    const auto empty = drawprobe::draw (50, 20, [&] (juce::Graphics& g) { lnf.drawLabel (g, label); });
    // An empty label must leave the transparent image untouched at its centre.
    EXPECT_EQ (empty.getPixelAt (25, 10).getAlpha(), 0);
}
