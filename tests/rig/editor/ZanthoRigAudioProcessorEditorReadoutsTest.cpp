/*
 * Pixel tests for the editor's live readouts: the looper status word, progress bar and tempo, the
 * two-amp scope strip with its marquee, the tuner's empty readout, and one-shot looper events.
 * Each test puts the processor into the state the audio side would publish. It then opens the
 * editor, calls tick so the editor polls that state, renders a snapshot, and counts pixels near
 * palette colours inside probe rectangles. The probe rectangles are worked out from the laid-out
 * WRITE toggle, the strobe view and the scope strip. That way they move with those controls rather
 * than being fixed coordinates.
 */
#include "RigEditorFixture.h"

#include <cmath>

using namespace rigeditortest;
using zantho::Palette;

namespace
{
// Opaque pure red, compared against rendered pixels for the recording state, the play head and
// error words.
const juce::Colour red { 0xffff0000 };

class EditorReadouts : public RigEditorFixture
{
protected:
    /** The status display stands above the looper's four buttons. */
    Rect looperStatus()
    {
        const auto& write = childWithText<MidiToggle> ("WRITE");
        // The status box starts 2 px left of WRITE and is 40 tall. It sits above the buttons with
        // a 2 px margin and a 6 px gap, and spans four button widths each with 4 px of spacing.
        // For example, WRITE at x 1040, y 990 and 65 wide gives a box at 1038, 942, 276 wide.
        return { write.getX() - 2, write.getY() - 2 - 6 - 40, 4 * (write.getWidth() + 4), 40 };
    }

    // The status word occupies a 110 by 32 area, 8 px in from the box's left and 4 px down.
    Rect looperWord() { return { looperStatus().getX() + 8, looperStatus().getY() + 4, 110, 32 }; }

    /** What the audio thread copies out after running the looper. */
    void publishLooper()
    {
        // publishState runs before getStatus is read, so the atomic holds the freshly published
        // state when the editor ticks.
        processor.looper.publishState();
        processor.looperStatus.store (processor.looper.getStatus());
    }

    Rect tunerReadout()
    {
        const auto strobe = child<StrobeView>().getBounds();
        // The readout is a 56-pixel band 4 px below the strobe view and as wide as it.
        return { strobe.getX(), strobe.getBottom() + 4, strobe.getWidth(), 56 };
    }

    // Each block is 4800 samples at 48 kHz, which is 0.1 s of a 500 Hz sine. Twenty rounds feed 2
    // s in total, and the levels are updated after every block.
    void feedScope (ScopeAnalyser& scope, float amplitude)
    {
        scope.prepare (48000.0);
        std::vector<float> block (4800);
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * 500.0 * (double) i / 48000.0);
        for (int round = 0; round < 20; ++round)
        {
            scope.pushBlock (block.data(), (int) block.size());
            scope.updateLevels();
        }
    }
};
} // namespace

TEST_F (EditorReadouts, TheLooperDisplayNamesTheStateOrThePendingAction)
{
    struct Case
    {
        const char* name;
        std::function<void (Looper&)> act;
        std::vector<juce::Colour> colours;
        std::vector<juce::Colour> absent;
    };
    // Each case names colours whose pixel counts together must exceed 25 inside the word, and
    // colours that must not appear at all. An untouched looper shows dim text, pressWrite(false)
    // shows red, and pressWrite(true) shows an amber word.
    const Case cases[] = {
        { "empty", [] (Looper&) {}, { Palette::textDim }, { red, Palette::amber } },
        { "recording", [] (Looper& l) { l.pressWrite (false); }, { red }, { Palette::amber } },
        { "armed", [] (Looper& l) { l.pressWrite (true); }, { Palette::amber, Palette::amberDim }, { red } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        processor.looper.prepare (48000.0);
        c.act (processor.looper);
        publishLooper();
        openEditor();
        tick();
        const auto image = render();
        int shown = 0;
        for (const auto& colour : c.colours)
            shown += countNear (image, looperWord(), colour, 6);
        // Counts use a tolerance of 6 per channel, so anti-aliased edges of another colour rarely
        // match.
        EXPECT_GT (shown, 25) << "the word in its colour";
        for (const auto& colour : c.absent)
            EXPECT_EQ (countNear (image, looperWord(), colour, 6), 0);
    }
}

TEST_F (EditorReadouts, TheLooperProgressBarFillsToThePositionWithTheHeadAtItsEnd)
{
    processor.looper.prepare (48000.0);
    processor.looper.pressWrite (false);
    // 4800 samples at 48 kHz record 0.1 s. Recording leaves the position equal to the length, so
    // the head belongs at the bar's right end.
    std::vector<float> left (4800, 0.1f), right (4800, 0.1f);
    processor.looper.process (left.data(), right.data(), left.data(), right.data(), (int) left.size(), -1, 1.0f, 1.0f,
                              1.0f);
    publishLooper();
    ASSERT_GT (processor.looper.getStatus().length, 0);
    ASSERT_EQ (processor.looper.getStatus().position, processor.looper.getStatus().length);
    // A non-zero tempo gives the right-hand 66-pixel field of the status box some dim text to
    // count.
    processor.looperTempo = 120.0f;
    openEditor();
    tick();
    const auto image = render();

    const auto status = looperStatus();
    // The bar starts 120 px into the box, which is the word's 110 px plus a 10 px gap. It ends 196
    // px short of the box's width past that start.
    const auto barLeft = status.getX() + 110 + 10;
    const auto barRight = barLeft + status.getWidth() - 196;
    const auto y = status.getY() + 20;
    EXPECT_TRUE (near (image.getPixelAt (barLeft + 2, y), Palette::purpleDim, 3)) << "the played part";
    EXPECT_TRUE (near (image.getPixelAt ((barLeft + barRight) / 2, y), Palette::purpleDim, 3));
    EXPECT_TRUE (near (image.getPixelAt (barRight - 4, y), red, 3)) << "the recording head at the bar's end";
    EXPECT_GT (countNear (image, { status.getRight() - 8 - 66, status.getY() + 4, 66, 32 }, Palette::textDim, 40), 10)
        << "the tempo";
}

TEST_F (EditorReadouts, TheScopeStripShowsBothAmpsWhileOnAndTheMarqueeWhileOff)
{
    feedScope (processor.scopeA, 0.5f);
    ASSERT_GT (processor.scopeA.getLevel (2), 0.5f);
    setNormalised ("scope_on", 1.0f);
    openEditor();
    tick();
    auto image = render();

    // The strip's width minus 34 is split into two equal amp areas. A starts 10 px in and B starts
    // 24 px after A's width. Both begin 24 px down, below an 8 px margin and a 16 px caption, and
    // lose 32 px of height.
    const auto strip = scopeStrip;
    const auto half = (strip.getWidth() - 34) / 2;
    const Rect ampA (strip.getX() + 10, strip.getY() + 8 + 16, half, strip.getHeight() - 16 - 16);
    const Rect ampB (strip.getX() + 24 + half, ampA.getY(), half, ampA.getHeight());
    // Bands are counted in either the accent or the purpleLight colour, with a loose tolerance of
    // 60.
    const auto barPixels = [&image] (Rect area) {
        return countNear (image, area, Palette::accent, 60) + countNear (image, area, Palette::purpleLight, 60);
    };
    EXPECT_GT (barPixels (ampA), 1000) << "amp A's bands rise";
    // Only scopeA was fed, so scopeB's area must stay almost free of band colours.
    EXPECT_LT (barPixels (ampB), 50) << "amp B is silent: tracks only";
    EXPECT_GT (countNear (image, { ampA.getX(), strip.getY() + 8, 60, 16 }, Palette::accentSoft, 40), 10)
        << "the AMP A caption";

    // With the scope off, the AMP A caption disappears and the marquee fills the strip inset by 10
    // px sideways and 40 px vertically.
    setNormalised ("scope_on", 0.0f);
    tick();
    image = render();
    EXPECT_EQ (countNear (image, { ampA.getX(), strip.getY() + 8, 60, 16 }, Palette::accentSoft, 10), 0)
        << "no scopes";
    EXPECT_GT (countNear (image, strip.reduced (10, 40), Palette::valueText, 60), 200) << "the marquee";
}

TEST_F (EditorReadouts, TheTunerWithoutANoteShowsDashesAndABareCentsBar)
{
    openEditor();
    tick();
    const auto image = render();
    const auto readout = tunerReadout();
    // The note name sits in the left three fifths of the readout.
    const auto noteBox = readout.withWidth (readout.getWidth() * 3 / 5);
    EXPECT_GT (countNear (image, noteBox, Palette::accentDim, 20), 20) << "the dashes";
    EXPECT_EQ (countNear (image, noteBox, Palette::accent, 20), 0);

    // The cents bar sits 3 px below the readout, inset 6 px each side and 14 tall. A 5 by 4 patch
    // at its centre must show the dim centre line.
    const Rect cents (readout.getX() + 6, readout.getBottom() + 3, readout.getWidth() - 12, 14);
    EXPECT_GE (countNear (image, { cents.getCentreX() - 2, cents.getY() + 5, 5, 4 }, Palette::textDim, 40), 4)
        << "the centre line";
    EXPECT_EQ (countNear (image, cents, Palette::purpleLight, 20) + countNear (image, cents, Palette::accentMid, 20), 0)
        << "no marker without a pitch";
}

TEST_F (EditorReadouts, ALooperOutcomeShowsItsWordOnce)
{
    processor.looper.prepare (48000.0);
    publishLooper();
    openEditor();
    processor.looperEvent = 7; // stop before clearing
    tick();
    EXPECT_GT (countNear (render(), looperWord(), red, 6), 25) << "\"STOP FIRST\" in red";
    // The editor resets the event to 0 after showing it, which is why each event's word appears
    // once.
    EXPECT_EQ (processor.looperEvent.load(), 0) << "taken by the editor";

    processor.looperEvent = 9; // the loop memory is full
    tick();
    const auto image = render();
    // The later event replaces the earlier one's word, so no red is left in the word area.
    EXPECT_EQ (countNear (image, looperWord(), red, 6), 0);
    EXPECT_GT (countNear (image, looperWord(), Palette::amber, 6), 25) << "\"MAX\" in amber";
}
