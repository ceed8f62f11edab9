/*
 * Tests the right-click hook and the chip painting shared by MidiToggle and MidiTextButton. click
 * feeds a synthetic press and release straight to mouseDown and mouseUp, without a window. A right
 * click therefore either runs onRightClick or falls through to the button's normal handling. The
 * painting tests set chipColour to a fixed colour, paint into an off-screen image and read pixels
 * back: one near the chip's edge for the fill, and a scan over the letter for the text colour. The
 * fixture keeps a GUI initialiser alive for each test and a zantho LookAndFeel for the shading
 * test.
 */
#include "rig/editor/MidiTextButton.h"
#include "rig/editor/MidiToggle.h"
#include "ui/lookandfeel/LookAndFeel.h"
#include "ui/lookandfeel/Palette.h"

#include <gtest/gtest.h>

namespace
{
class MidiButtons : public ::testing::Test
{
protected:
    /** A press and release of one mouse button in the middle of the component. */
    static void click (juce::Component& component, juce::ModifierKeys::Flags button)
    {
        component.setVisible (true);
        const auto mods = juce::ModifierKeys (button);
        const juce::Point<float> centre { (float) component.getWidth() / 2, (float) component.getHeight() / 2 };
        const auto time = juce::Time::getCurrentTime();
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        const juce::MouseEvent down (source, centre, mods, 1.0f, 0, 0, 0, 0, &component, &component, time, centre, time, 1, false);
        component.mouseDown (down);
        // The release carries no button modifiers, and both events share one timestamp and
        // position, so the pair reads as a click that did not move.
        const juce::MouseEvent up (source, centre, juce::ModifierKeys(), 1.0f, 0, 0, 0, 0, &component, &component, time, centre, time, 1, false);
        component.mouseUp (up);
    }

    /** The chip's fill, away from the text and the outline. */
    static juce::Colour chipFill (MidiToggle& toggle, bool highlighted, bool down)
    {
        // A transparent image the size of the toggle; for 80 by 24 the sample is taken at (6, 12).
        juce::Image image (juce::Image::ARGB, toggle.getWidth(), toggle.getHeight(), true);
        juce::Graphics g (image);
        toggle.paintButton (g, highlighted, down);
        return image.getPixelAt (6, toggle.getHeight() / 2);
    }

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    zantho::LookAndFeel lookAndFeel;
};
} // namespace

TEST_F (MidiButtons, ARightClickRunsTheCallbackInsteadOfToggling)
{
    MidiToggle toggle ("WRITE");
    toggle.setBounds (0, 0, 80, 24);
    int rightClicks = 0, clicks = 0;
    toggle.onRightClick = [&] { ++rightClicks; };
    toggle.onClick = [&] { ++clicks; };

    click (toggle, juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (rightClicks, 1);
    EXPECT_EQ (clicks, 0);
    EXPECT_FALSE (toggle.getToggleState());

    click (toggle, juce::ModifierKeys::leftButtonModifier);
    EXPECT_EQ (clicks, 1);
    EXPECT_TRUE (toggle.getToggleState()) << "a left click toggles as usual";

    // With onRightClick cleared, the press goes to the button's own handling, so the counter
    // cannot rise.
    toggle.onRightClick = nullptr;
    click (toggle, juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (rightClicks, 1) << "without a callback the right click is the framework's";
}

TEST_F (MidiButtons, ATextButtonTakesTheRightClickToo)
{
    MidiTextButton button ("SAVE");
    button.setBounds (0, 0, 80, 24);
    int rightClicks = 0, clicks = 0;
    button.onRightClick = [&] { ++rightClicks; };
    button.onClick = [&] { ++clicks; };
    click (button, juce::ModifierKeys::rightButtonModifier);
    click (button, juce::ModifierKeys::leftButtonModifier);
    EXPECT_EQ (rightClicks, 1);
    EXPECT_EQ (clicks, 1);
}

TEST_F (MidiButtons, PaintsChipsDarkerWhenDownAndLighterWhenHovered)
{
    MidiToggle toggle ("PLAY");
    toggle.setLookAndFeel (&lookAndFeel);
    toggle.setBounds (0, 0, 80, 24);
    struct Case
    {
        juce::uint32 chip;
        bool highlighted, down;
        juce::uint32 expected;
    };
    // Each row gives the chip colour, hover, down and the fill expected at the sample point. The
    // last three rows show that down wins over hover and that neither leaves the fill unchanged.
    const Case cases[] = {
        { 0xffb6ff1a, false, true, 0xff82b612 },
        { 0xff191b20, true, false, 0xff2a2b30 },
        { 0xff191b20, false, true, 0xff111316 },
        { 0xff191b20, true, true, 0xff111316 },
        { 0xff191b20, false, false, 0xff191b20 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String::toHexString ((int) c.chip) + (c.highlighted ? " hovered" : "") + (c.down ? " down" : ""));
        // The lambda captures the loop's case by reference; paintButton calls it only within this
        // iteration.
        toggle.chipColour = [&] { return juce::Colour (c.chip); };
        EXPECT_EQ (chipFill (toggle, c.highlighted, c.down).getARGB(), c.expected);
    }
    // Detaches the fixture's look-and-feel from the toggle before the test ends.
    toggle.setLookAndFeel (nullptr);
}

TEST_F (MidiButtons, WritesDarkTextOnBrightChips)
{
    MidiToggle toggle ("I");
    toggle.setBounds (0, 0, 40, 24);
    const auto textColourOn = [&] (juce::uint32 chip) {
        toggle.chipColour = [chip] { return juce::Colour (chip); };
        juce::Image image (juce::Image::ARGB, 40, 24, true);
        juce::Graphics g (image);
        toggle.paintButton (g, false, false);
        // The brightest or darkest pixel in the letter's column differs most from the fill.
        auto furthest = image.getPixelAt (6, 12);
        // The box spans columns 17 to 22 and rows 4 to 19 around the centre of the 40 by 24 chip.
        // The fill pixel at (6, 12) is the starting guess.
        for (int y = 4; y < 20; ++y)
            for (int x = 17; x < 23; ++x)
                if (std::abs (image.getPixelAt (x, y).getBrightness() - juce::Colour (chip).getBrightness())
                    > std::abs (furthest.getBrightness() - juce::Colour (chip).getBrightness()))
                    furthest = image.getPixelAt (x, y);
        return furthest;
    };
    EXPECT_LT (textColourOn (0xffb6ff1a).getBrightness(), 0.3f) << "well on lime";
    EXPECT_GT (textColourOn (0xff191b20).getBrightness(), 0.6f) << "text colour on a dark chip";
}
