/*
 * Paints the editor's readouts on the canvas: the looper status bar, the scope strip with two band
 * analysers (or a scrolling marquee when the scope is off), and the tuner's note, cents, frequency
 * and cents bar. The painters mostly read values the timer has already copied into the editor,
 * such as looperStatusShown, scopePeakHold, marqueeOffset and tunerReading. A few values come
 * straight from the processor: the looper tempo and the analysers' band levels. Each painter
 * returns early on an empty area. paintScopeStrip hands off to paintMarquee or drawScope depending
 * on the scope_on switch, and paintTunerReadout ends by drawing the cents bar.
 */
#include "rig/editor/NoteName.h"
#include "rig/editor/ZanthoRigAudioProcessorEditor.h"
#include "ui/lookandfeel/Fonts.h"
#include "ui/lookandfeel/Palette.h"

#include <cmath>

using zantho::Palette;

namespace
{
const juce::Colour red { 0xffff0000 };
const juce::String marqueeSeparator { juce::CharPointer_UTF8 ("   \xe2\x97\x86   ") };
const juce::String centSign { juce::CharPointer_UTF8 ("\xc2\xa2") };

// A display word with its colour; a default-constructed one has empty text, which callers treat as
// no word at all.
struct StatusWord
{
    juce::String text;
    juce::Colour colour;
};

// Builds an integer canvas rectangle and converts it to floats, for the float overload of
// drawText.
juce::Rectangle<float> box (int x, int y, int w, int h)
{
    return juce::Rectangle<int> (x, y, w, h).toFloat();
}

// std::nearbyint follows the current rounding mode, which by default sends ties to the even
// neighbour: 2.5 gives 2, 3.5 gives 4, and -0.5 gives 0.
int roundHalfToEven (float value)
{
    return (int) std::nearbyint (value);
}

// Codes 1, 5 and 6 blink between amber and dim amber with the blink phase, while 2 and 4 append
// the quantise unit, so code 2 with beats selected reads "CLOSE @BEAT". Any other code returns
// empty text, so the settled state word is shown instead.
StatusWord pendingWord (int pendingAction, bool blink, const juce::String& unit)
{
    const auto blinking = blink ? Palette::amber : Palette::amberDim;
    switch (pendingAction)
    {
        case 1: return { "REC ARMED", blinking };
        case 5: return { "DUB @TOP", blinking };
        case 6: return { "DUB @END", blinking };
        case 2: return { "CLOSE" + unit, Palette::amber };
        case 3: return { "STOP...", Palette::amber };
        case 4: return { "PLAY" + unit, Palette::amber };
        default: return {};
    }
}

// State 0 reads CLEARED when the cleared flag says a take can be restored, and EMPTY otherwise;
// unknown states give empty text in the dim colour.
StatusWord stateWord (int state, bool restorable)
{
    switch (state)
    {
        case 0: return { restorable ? "CLEARED" : "EMPTY", Palette::textDim };
        case 1: return { "REC", red };
        case 2: return { "PLAY", Palette::accent };
        case 3: return { "DUB", Palette::amber };
        case 4: return { "STOP", Palette::textDim };
        default: return { {}, Palette::textDim };
    }
}
} // namespace

// Draws the status word on the left, the tempo on the right and a progress bar between them. The
// word comes from a live event message first, then from a pending action, then from the settled
// state.
void ZanthoRigAudioProcessorEditor::paintLooperStatus (juce::Graphics& g) const
{
    const auto x = looperStatusArea.getX(), y = looperStatusArea.getY();
    const auto w = looperStatusArea.getWidth(), h = looperStatusArea.getHeight();
    if (w <= 0 || h <= 0)
        return;

    g.setColour (Palette::bgDeep);
    g.fillRect (looperStatusArea);
    g.setColour (Palette::outline);
    g.drawRect (looperStatusArea, 1);
    // Inner size after 8 px of side padding and 4 px at top and bottom, clamped so it is never
    // negative.
    const auto iw = std::max (w - 16, 0), ih = std::max (h - 8, 0);
    const auto now = juce::Time::getMillisecondCounter();

    const auto& status = looperStatusShown;
    const auto restorable = status.flags[4];
    StatusWord word;
    // An event message wins only until looperMessageUntil; the two refusal messages are drawn in
    // red, all others in amber.
    if (looperMessage.isNotEmpty() && now < looperMessageUntil)
        word = { looperMessage,
                 looperMessage == "STOP FIRST" || looperMessage == "BUSY" ? red : Palette::amber };
    else
        word = pendingWord (status.pendingAction, blinkPhase (now), isOn ("looper_unit") ? " @BEAT" : " @BAR");
    // Falls back to the settled state when neither a message nor a pending action produced a word.
    if (word.text.isEmpty())
        word = stateWord (status.state, restorable);

    g.setFont (zantho::monoFont (15.0f, juce::Font::bold));
    g.setColour (word.colour);
    // The word column is capped at 110 px, and the tempo takes up to 66 px of what is left; the
    // bar gets the remainder. For example, iw 300 gives w1 110, w2 66 and a bar width of 300 - 110
    // - 66 - 4 = 120.
    const auto w1 = std::min (iw, 110);
    g.drawText (word.text, box (x + 8, y + 4, w1, ih), juce::Justification::centredLeft, true);

    auto rest = iw - w1;
    const auto w2 = std::min (rest, 66);
    g.setColour (Palette::textDim);
    g.setFont (zantho::monoFont (11.0f, juce::Font::plain));
    g.drawText (juce::String (rigProcessor.looperTempo.load(), 1) + " BPM", box (x + 8 + w1 + rest - w2, y + 4, w2, ih),
                juce::Justification::centredRight, true);
    rest -= w2;

    const auto bx = x + w1 + 10, by = y + 12, bw = std::max (rest - 4, 0), bh = std::max (h - 24, 0);
    g.setColour (Palette::well);
    g.fillRect (bx, by, bw, bh);
    // A loop of zero length has no position to show, so only the empty well is drawn.
    if (status.length <= 0)
        return;
    // Position 3000 of length 12000 gives progress 0.25. The fill then covers a quarter of the
    // bar, and the 8 px cursor sits a quarter of the way along bw - 8, so it never runs past the
    // right edge.
    const auto progress = juce::jlimit (0.0f, 1.0f, (float) status.position / (float) status.length);
    g.setColour (Palette::purpleDim);
    g.fillRect (bx, by, (int) ((float) bw * progress), bh);
    // The cursor turns red while the looper is in state 1, the REC state.
    g.setColour (status.state == 1 ? red : Palette::accent);
    g.fillRect (bx + (int) ((float) std::max (1, bw - 8) * progress), by, 8, bh);
}

// Frames the strip with a rounded outline. It then either scrolls the marquee when scope_on is
// off, or splits the strip into two analysers around a 1 px divider.
void ZanthoRigAudioProcessorEditor::paintScopeStrip (juce::Graphics& g) const
{
    const auto x = scopeArea.getX(), y = scopeArea.getY(), w = scopeArea.getWidth(), h = scopeArea.getHeight();
    if (w <= 0 || h <= 0)
        return;

    g.setColour (Palette::well);
    g.fillRoundedRectangle (scopeArea.toFloat(), 6.0f);
    g.setColour (Palette::outline);
    g.drawRoundedRectangle ((float) x + 0.5f, (float) y + 0.5f, (float) std::max (w - 1, 0), (float) std::max (h - 1, 0),
                            6.0f, 1.0f);

    if (! isOn ("scope_on"))
    {
        paintMarquee (g);
        return;
    }

    // Each half is the width less 10 px margins and a 14 px gap, halved. With w 234, half is 100:
    // A spans x+10 to x+110, B starts at x+124 with width 100, and the divider sits at x+117.
    // Narrow strips give zero-width scopes rather than negative ones.
    const auto half = w > 20 ? (w - 34) / 2 : -7;
    const auto sh = std::max (h - 16, 0);
    g.setColour (Palette::outline.withAlpha (0.6f));
    g.fillRect (x + 10 + std::max (w - 20, 0) / 2, y + 8, 1, sh);
    drawScope (g, { x + 10, y + 8, std::max (half, 0), sh }, rigProcessor.scopeA, 0, "AMP A");
    drawScope (g, { x + 24 + half, y + 8, std::max (w - 34 - half, 0), sh }, rigProcessor.scopeB, 1, "AMP B");
}

// Draws a caption line, then one bar per analyser band, each in a twelfth of the width with a 62%
// wide bar centred in its slot. Each bar also gets a thin peak-hold tick read from
// scopePeakHold[amp].
void ZanthoRigAudioProcessorEditor::drawScope (juce::Graphics& g, juce::Rectangle<int> area,
                                               const ScopeAnalyser& analyser, int amp, const juce::String& caption) const
{
    const auto x = (float) area.getX(), y = (float) area.getY(), w = (float) area.getWidth();
    const auto h = (float) area.getHeight();
    const auto lh = std::min (h, 16.0f);
    const auto top = y + lh, bh = h - lh, bottom = y + h;

    g.setColour (Palette::accentSoft);
    g.setFont (zantho::sansFont (11.0f, juce::Font::bold).withExtraKerningFactor (0.14f));
    g.drawText (caption, juce::Rectangle<float> (x, y, w, lh), juce::Justification::centredLeft, true);

    const auto slot = w / 12.0f;
    const auto bw = std::max (slot * 0.62f, 2.0f);
    const auto gap = (slot - bw) * 0.5f;
    for (int band = 0; band < ScopeAnalyser::numBands; ++band)
    {
        // Levels are clamped to 0..1 before being scaled to the bar height.
        const auto level = juce::jlimit (0.0f, 1.0f, analyser.getLevel (band));
        const auto bx = x + (float) band * slot + gap;

        g.setColour (Palette::accentDim.withAlpha ((juce::uint8) 46));
        g.fillRoundedRectangle (bx, top, bw, bh, 1.5f);

        // Bars under one pixel tall are skipped, so only the dim background slot shows.
        if (level * bh > 1.0f)
        {
            g.setGradientFill (juce::ColourGradient (Palette::accent, bx, bottom, Palette::purpleLight, bx, top, false));
            g.fillRoundedRectangle (bx, bottom - level * bh, bw, level * bh, 1.5f);
        }

        const auto hold = scopePeakHold[(size_t) amp][(size_t) band];
        // Holds at or below 0.02 draw nothing, so a fully decayed hold leaves no line sitting at
        // the floor.
        if (hold >= 0.0f && std::min (hold, 1.0f) > 0.02f)
        {
            g.setColour (Palette::purpleLight.withAlpha ((juce::uint8) 230));
            g.fillRect (bx, bottom - std::min (hold, 1.0f) * bh, bw, 2.0f);
        }
    }
}

// Scrolls one long line across the strip by drawing it twice, one segment apart, inside a clip
// region. Wrapping marqueeOffset modulo the segment width lets the second copy take over as the
// first slides out.
void ZanthoRigAudioProcessorEditor::paintMarquee (juce::Graphics& g) const
{
    const auto x = scopeArea.getX(), y = scopeArea.getY(), w = scopeArea.getWidth(), h = scopeArea.getHeight();
    const auto preset = selectedPresetName.isEmpty() ? juce::String ("no preset") : selectedPresetName;
    const auto line = juce::String (juce::CharPointer_UTF8 ("PELLIX \xe2\x80\x94 look ma, pellix")) + marqueeSeparator
                      + preset + marqueeSeparator
                      + juce::String (juce::CharPointer_UTF8 ("SPECTRUM \xe2\x80\x94 tap SCOPE to arm"))
                      + marqueeSeparator + "lime + purple";

    const auto font = zantho::monoFont (13.0f, juce::Font::bold);
    // The segment includes a trailing separator so the loop reads continuously, and it is at least
    // 1 so fmod stays defined. For example, segment 600 and marqueeOffset 1250 give offset 50,
    // placing the copies at x+10-50 and x+10+550.
    const auto segment = std::max (font.getStringWidthFloat (line + marqueeSeparator), 1.0f);
    const auto offset = std::fmod (marqueeOffset, segment);
    const auto ty = (float) (y + h / 2 - 8);

    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (x + 10, y + 4, std::max (w - 20, 0), std::max (h - 8, 0));
    g.setFont (font);
    g.setColour (Palette::valueText.withAlpha ((juce::uint8) 217));
    for (int copy = 0; copy < 2; ++copy)
        g.drawText (line, juce::Rectangle<float> ((float) (x + 10) - offset + (float) copy * segment, ty, segment, 18.0f),
                    juce::Justification::centredLeft, false);
}

// The note name and octave fill the left three fifths, and the rounded cents sit above the
// frequency on the right. With no note the name reads "--", and without a confident reading the
// cents and frequency stay blank.
void ZanthoRigAudioProcessorEditor::paintTunerReadout (juce::Graphics& g) const
{
    const auto x = tunerReadoutArea.getX(), y = tunerReadoutArea.getY();
    const auto w = tunerReadoutArea.getWidth(), h = tunerReadoutArea.getHeight();
    if (w <= 0 || h <= 0)
        return;

    juce::String note ("--"), octave, cents, frequency;
    if (tunerReading.note >= 0)
    {
        note = noteName (tunerReading.note, isOn ("tuner_notelabel"));
        // Octave is note / 12 - 1: note 69 gives 4, and so does note 60.
        octave = juce::String (tunerReading.note / 12 - 1);
        if (tunerReading.confident)
        {
            // Half-to-even rounding means +0.5 cents shows as 0 with no plus sign, while +1.5
            // shows as +2.
            const auto rounded = roundHalfToEven (tunerReading.cents);
            cents = (rounded > 0 ? "+" : "") + juce::String (rounded) + centSign;
            frequency = juce::String (tunerReading.frequency, 1) + " Hz";
        }
    }

    // Note column width: for example, w 200 gives nw 120.
    const auto nw = std::min (w, 3 * w / 5);
    const auto noteColour = tunerReading.inTune ? Palette::accent : Palette::accentDim;
    g.setColour (noteColour);
    g.setFont (zantho::monoFont (40.0f, juce::Font::bold));
    g.drawText (note, box (x, y, nw, h), juce::Justification::centred, true);
    if (octave.isNotEmpty())
    {
        g.setFont (zantho::monoFont (15.0f, juce::Font::bold));
        g.drawText (octave, box (x + 24 + nw / 2, y + 6, 24, 20), juce::Justification::left, true);
    }

    g.setColour (tunerReading.inTune ? Palette::accent : Palette::accent.withAlpha (0.9f));
    g.setFont (zantho::monoFont (20.0f, juce::Font::bold));
    const auto th = h / 2;
    g.drawText (cents, box (x + nw, y, w - nw, th), juce::Justification::centred, true);
    g.setColour (Palette::textDim);
    g.setFont (zantho::monoFont (12.0f, juce::Font::plain));
    g.drawText (frequency, box (x + nw, y + th, w - nw, h - th), juce::Justification::centred, true);

    paintCentsBar (g);
}

// Draws a centre line, then a marker only when the reading is confident, positioned by cents
// clamped to ±50. An in-tune marker gets a glow and the accent colour; otherwise its colour
// separates positive cents from zero or negative.
void ZanthoRigAudioProcessorEditor::paintCentsBar (juce::Graphics& g) const
{
    const auto bar = tunerCentsArea.toFloat();
    if (bar.getWidth() <= 0.0f || bar.getHeight() <= 0.0f)
        return;
    const auto cx0 = bar.getX(), cy0 = bar.getY(), cw = bar.getWidth(), ch = bar.getHeight();

    g.setColour (Palette::well);
    g.fillRoundedRectangle (bar, 4.0f);
    g.setColour (Palette::outline);
    g.drawRoundedRectangle (cx0 + 0.5f, cy0 + 0.5f, std::max (cw - 1.0f, 0.0f), std::max (ch - 1.0f, 0.0f), 4.0f, 1.0f);

    const auto middle = cx0 + cw * 0.5f;
    g.setColour (Palette::textDim);
    g.fillRect (middle - 0.75f, cy0 + 5.0f, 1.5f, ch - 10.0f);

    if (! tunerReading.confident)
        return;
    const auto cents = juce::jlimit (-50.0f, 50.0f, tunerReading.cents);
    // The marker travels half the width less 8 px. With cw 200, +25 cents puts it 46 px right of
    // centre, while -80 cents is clamped to -50 and lands 92 px left.
    const auto px = middle + (cw * 0.5f - 8.0f) * cents / 50.0f;
    auto marker = cents > 0.0f ? Palette::accentMid : Palette::purpleLight;
    if (tunerReading.inTune)
    {
        g.setColour (Palette::accent.withAlpha (0.28f));
        g.fillRoundedRectangle (px - 5.0f, cy0 + 2.0f, 10.0f, ch - 4.0f, 3.0f);
        marker = Palette::accent;
    }
    g.setColour (marker);
    g.fillRoundedRectangle (px - 2.5f, cy0 + 4.0f, 5.0f, ch - 8.0f, 2.0f);
}
