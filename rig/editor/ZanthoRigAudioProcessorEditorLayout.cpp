/*
 * Places every editor control on a fixed design canvas. resized() scales the content component to
 * the window width, cuts the canvas into a header and a grid of section rectangles, then calls one
 * layout method per section. Each layout method carves its rectangle with removeFromTop,
 * removeFromLeft and removeFromRight plus small placement helpers. Section rectangles and several
 * bare areas (meters, sweeps, tuner readout, looper status) are kept as members. Grids are rebuilt
 * from knobs that are visible, selected by a nerd flag or picked by the spring engine, so a change
 * to any of these shows only after resized() runs.
 */
#include "rig/editor/RigHeaderText.h"
#include "rig/editor/ZanthoRigAudioProcessorEditor.h"

#include <algorithm>

// All placement is in integer units of the design canvas; the window size only
// scales the content component.

namespace
{
using Rect = juce::Rectangle<int>;
using KnobList = std::vector<Knob*>;

// Rounds up: (5, 2) gives 3, the rows needed for five knobs laid two a row. The divisor must be
// positive.
int ceilingDivision (int value, int divisor)
{
    return (value + divisor - 1) / divisor;
}

/** The section's area below its title band. */
Rect sectionBody (Rect section)
{
    // Inset 12 on every side, then a 26-high title band is dropped from the top.
    auto inner = section.reduced (12);
    inner.removeFromTop (26);
    return inner;
}

// Cuts a column off the left of row, then drops a 10 gap after it; row is changed in place, so
// successive calls lay columns left to right.
Rect takeColumn (Rect& row, int width)
{
    auto column = row.removeFromLeft (width);
    row.removeFromLeft (10);
    return column;
}

void placeHeaderControl (juce::Component& control, Rect section, int fromRight, int width)
{
    // Header controls sit 6 below the section top and are 22 high, with the left edge fromRight in
    // from the section's right. placeSectionButton's 60 and 54 leave 6 to the right edge.
    control.setBounds (section.getRight() - fromRight, section.getY() + 6, width, 22);
}

void placeSectionButton (juce::Component& control, Rect section)
{
    placeHeaderControl (control, section, 60, 54);
}

void placeKnob (Knob& knob, Rect cell)
{
    // Caption at most 14 high; the slider sits 2 below it, inset 2 on each side, with sizes
    // clamped at 0 for tiny cells.
    const auto captionHeight = std::min (cell.getHeight(), 14);
    knob.label.setBounds (cell.getX(), cell.getY(), cell.getWidth(), captionHeight);
    knob.slider.setBounds (cell.getX() + 2, cell.getY() + captionHeight + 2, std::max (0, cell.getWidth() - 4),
                           std::max (0, cell.getHeight() - captionHeight - 4));
}

/** Caption in the top 14 of the cell, the slider in the rest inset by (dx, dy). */
void placeKnobUnderCaption (Knob& knob, Rect cell, int dx, int dy)
{
    knob.label.setBounds (cell.removeFromTop (14));
    knob.slider.setBounds (cell.reduced (dx, dy));
}

/** Caption of at most 14 at the top; the slider inset by (dx, dy) below it. */
void placeKnobInCell (Knob& knob, Rect cell, int dx, int dy)
{
    const auto captionHeight = std::min (cell.getHeight(), 14);
    knob.label.setBounds (cell.getX(), cell.getY(), cell.getWidth(), captionHeight);
    knob.slider.setBounds (cell.getX() + dx, cell.getY() + captionHeight + dy, std::max (0, cell.getWidth() - 2 * dx),
                           std::max (0, cell.getHeight() - captionHeight - 2 * dy));
}

void placeLabelledRow (Rect& area, juce::Component& caption, juce::Component& control)
{
    // 22-high row with a fixed 74-wide caption, then 4 of space, all taken from the top of area.
    auto row = area.removeFromTop (22);
    caption.setBounds (row.removeFromLeft (74));
    control.setBounds (row);
    area.removeFromTop (4);
}

void placeSliderRowWithButton (Rect& area, juce::Component& caption, juce::Component& slider, juce::Component& button)
{
    // Caption up to 52 wide, button up to 56 at the right end, slider between. With width 200 the
    // slider starts 56 in and is 200 - 52 - 56 - 8 = 84 wide, ending 4 before the button.
    const auto row = area.removeFromTop (22);
    const auto width = row.getWidth();
    const auto captionWidth = std::min (52, width);
    const auto buttonWidth = std::max (0, std::min (width - 52, 56));
    caption.setBounds (row.withWidth (captionWidth));
    button.setBounds (row.getRight() - buttonWidth, row.getY(), buttonWidth, row.getHeight());
    slider.setBounds (row.getX() + captionWidth + 4, row.getY(), std::max (0, width - 52 - buttonWidth - 8),
                      row.getHeight());
    area.removeFromTop (4);
}

void placeSliderRow (Rect& area, juce::Component& caption, juce::Component& slider)
{
    // Same row without a button: at width 200 the slider starts 56 in and is 140 wide, ending 4
    // short of the row's end.
    const auto row = area.removeFromTop (22);
    const auto captionWidth = std::min (52, row.getWidth());
    caption.setBounds (row.withWidth (captionWidth));
    slider.setBounds (row.getX() + captionWidth + 4, row.getY(), std::max (0, row.getWidth() - 52 - 8),
                      row.getHeight());
    area.removeFromTop (4);
}

void placeCaptionAndCombo (Rect row, LabelledCombo& control, int captionWidth)
{
    control.label.setBounds (row.removeFromLeft (captionWidth));
    control.combo.setBounds (row);
}

KnobList visibleKnobs (std::initializer_list<Knob*> knobs)
{
    // Keeps the given order and drops knobs whose slider is hidden, so hidden knobs leave no gap;
    // visibility must already be set when layout runs.
    KnobList visible;
    for (auto* knob : knobs)
        if (knob->slider.isVisible())
            visible.push_back (knob);
    return visible;
}

/** Two knobs a row. A lone knob in the last row takes the whole row, or with
    halfWidthWhenAlone only the left half. */
void layoutPairGrid (const KnobList& knobs, Rect area, bool halfWidthWhenAlone, int dx, int dy)
{
    const auto count = (int) knobs.size();
    // Five knobs in a 200-high area make 3 rows of 66, with the fifth alone in the last row. An
    // empty list places nothing.
    const auto rowHeight = std::max (1, area.getHeight() / std::max (1, ceilingDivision (count, 2)));
    for (int i = 0; i < count; i += 2)
    {
        auto row = area.removeFromTop (rowHeight);
        const auto half = halfWidthWhenAlone ? std::max (1, row.getWidth() / 2) : row.getWidth() / 2;
        if (i + 1 < count)
        {
            placeKnobUnderCaption (*knobs[(size_t) i], row.removeFromLeft (half), dx, dy);
            placeKnobUnderCaption (*knobs[(size_t) i + 1], row, dx, dy);
        }
        else
        {
            placeKnobUnderCaption (*knobs[(size_t) i], halfWidthWhenAlone ? row.removeFromLeft (half) : row, dx, dy);
        }
    }
}

/** Three knobs a row: in a row of k the first k - 1 take a third each, the last the rest. */
void layoutThirdsGrid (const KnobList& knobs, Rect area)
{
    const auto count = (int) knobs.size();
    // Seven knobs make 3 rows. In the last row first and last are the same knob, so it takes the
    // whole row. A 250-wide row gives cells of 83, 83 and 84.
    const auto rowHeight = std::max (1, area.getHeight() / std::max (1, ceilingDivision (count, 3)));
    for (int first = 0; first < count; first += 3)
    {
        auto row = area.removeFromTop (rowHeight);
        const auto third = row.getWidth() / 3;
        const auto last = std::min (first + 3, count) - 1;
        for (int i = first; i < last; ++i)
            placeKnobUnderCaption (*knobs[(size_t) i], row.removeFromLeft (third), 4, 1);
        placeKnobUnderCaption (*knobs[(size_t) last], row, 4, 1);
    }
}

/** Every knob in one row of equal cells; the last takes the rest. */
void layoutStrip (const KnobList& knobs, Rect area)
{
    // Four knobs across 400 get 100 each. Cell width never drops below 1, and an empty list places
    // nothing.
    const auto cellWidth = std::max (1, area.getWidth() / std::max (1, (int) knobs.size()));
    for (size_t i = 0; i < knobs.size(); ++i)
        placeKnobUnderCaption (*knobs[i], i + 1 < knobs.size() ? area.removeFromLeft (cellWidth) : area, 4, 1);
}

/** Rows of the given number of columns; with lastTakesRest the last cell of a
    full row takes what its row has left. */
void layoutColumnGrid (const KnobList& knobs, Rect area, int columns, bool lastTakesRest, int dx, int dy)
{
    const auto count = (int) knobs.size();
    // Ten knobs in 4 columns make 3 rows. The rest rule hits only column columns - 1, so a partial
    // last row keeps plain cellWidth cells.
    const auto rowHeight = std::max (1, area.getHeight() / std::max (1, ceilingDivision (count, columns)));
    const auto cellWidth = std::max (1, area.getWidth() / columns);
    for (int first = 0; first < count; first += columns)
    {
        auto row = area.removeFromTop (rowHeight);
        for (int column = 0; column < columns && first + column < count; ++column)
        {
            const auto cell = lastTakesRest && column == columns - 1 ? row : row.removeFromLeft (cellWidth);
            placeKnobInCell (*knobs[(size_t) (first + column)], cell, dx, dy);
        }
    }
}
} // namespace

int ZanthoRigAudioProcessorEditor::headerLevelsX()
{
    // X where the header level controls start: the measured widths of the title and version text
    // plus 78 of fixed spacing, rounded to an integer.
    const auto titleWidth = righeader::titleFont().getStringWidthFloat (righeader::title);
    const auto versionWidth = righeader::versionFont().getStringWidthFloat (righeader::versionText());
    return juce::roundToInt (titleWidth + versionWidth + 52.0f + 10.0f + 16.0f);
}

void ZanthoRigAudioProcessorEditor::resized()
{
    // Views applied during construction ask for a layout before the window has
    // a size: there is no scale yet and no width to keep.
    if (getWidth() <= 0)
        return;
    // The scale is window width over designWidth, so a window 1.5 times designWidth draws content
    // at 1.5x. content keeps design-sized bounds, so every coordinate below is in canvas units.
    content.setTransform (juce::AffineTransform::scale ((float) getWidth() / (float) designWidth));
    content.setBounds (0, 0, designWidth, designHeight());
    // skinButton is placed in window coordinates, outside content's transform. It is brought to
    // the front so the scaled content does not cover it.
    skinButton.setBounds (getWidth() - 52, 19, 48, 16);
    skinButton.toFront (false);
    // The width is kept in the parameter state without undo, so it is saved along with the
    // parameters.
    rigProcessor.parameters.state.setProperty ("uiW", getWidth(), nullptr);

    // Order matters: the header takes the top of area, and layoutSectionGrid fills the member
    // rectangles that every later layout step reads.
    auto area = Rect (0, 0, designWidth, designHeight()).reduced (14);
    layoutHeader (area);
    layoutSectionGrid (area);
    layoutSectionHeaders();
    layoutTuner();
    layoutCompressor();
    layoutWah();
    layoutChorus();
    layoutPhaser();
    layoutSection (ampAArea, loaderA, voicePanelA, copyBButton, nerdAmpButton, cabIrButtonA, true);
    layoutSection (ampBArea, loaderB, voicePanelB, copyAButton, nerdAmpBButton, cabIrButtonB, false);
    layoutElectronics();
    layoutDelay();
    layoutSpring();
    layoutLooper();
    scopeToggle.button.setBounds (scopeArea.getRight() - 78, scopeArea.getY() + 6, 72, 22);
}

void ZanthoRigAudioProcessorEditor::layoutHeader (Rect& area)
{
    // Tempo row built right to left, leaving 56 free at the right: sync button, 6 gap, BPM slider,
    // then its caption.
    auto tempoRow = area.removeFromTop (26);
    tempoRow.removeFromRight (56);
    bpmSync.button.setBounds (tempoRow.removeFromRight (58).reduced (0, 2));
    tempoRow.removeFromRight (6);
    bpmKnob.slider.setBounds (tempoRow.removeFromRight (116).reduced (0, 1));
    bpmKnob.label.setBounds (tempoRow.removeFromRight (34));

    auto presetRow = area.removeFromTop (40);
    // A 626-wide bar, 26 high and centred in the 40 row. The fixed pieces taken from the right
    // total 498, which leaves 128: label 52, gap 4, filter field 72.
    auto bar = presetRow.removeFromRight (626).withSizeKeepingCentre (626, 26);
    importButton.setBounds (bar.removeFromRight (60));
    bar.removeFromRight (4);
    exportButton.setBounds (bar.removeFromRight (60));
    bar.removeFromRight (8);
    saveButton.setBounds (bar.removeFromRight (56));
    bar.removeFromRight (8);
    nextPresetButton.setBounds (bar.removeFromRight (24));
    bar.removeFromRight (4);
    presetButton.setBounds (bar.removeFromRight (240));
    bar.removeFromRight (4);
    previousPresetButton.setBounds (bar.removeFromRight (24));
    bar.removeFromRight (6);
    presetLabel.setBounds (bar.removeFromLeft (52));
    bar.removeFromLeft (4);
    presetFilterField.setBounds (bar.reduced (0, 2));

    presetRow.removeFromRight (14);
    // Engine block 132 wide, 14 in from the preset bar: combo 74, gap 6, caption 52.
    auto engine = presetRow.removeFromRight (132).withSizeKeepingCentre (132, 26);
    engineChoice.combo.setBounds (engine.removeFromRight (74));
    engine.removeFromRight (6);
    engineChoice.label.setBounds (engine);

    const auto x0 = headerLevelsX();
    // Fixed offsets from x0 in a band from y 19 to 53: IN caption, slider, meter, OUT caption,
    // slider, meter. The meter areas are stored as rectangles only.
    inputLevel.label.setBounds (x0, 25, 24, 22);
    inputLevel.slider.setBounds (x0 + 28, 19, 96, 34);
    inMeterArea = { x0 + 128, 19, 10, 34 };
    outputLevel.label.setBounds (x0 + 146, 25, 34, 22);
    outputLevel.slider.setBounds (x0 + 184, 19, 96, 34);
    outMeterArea = { x0 + 284, 19, 10, 34 };
}

void ZanthoRigAudioProcessorEditor::layoutSectionGrid (Rect area)
{
    area.removeFromTop (12);
    // The scope strip and a 12 gap are taken from the bottom before the rows are split.
    scopeArea = area.removeFromBottom (120);
    area.removeFromBottom (12);

    // The fixed middle rows take 320 + 120 and three gaps of 12; the top and
    // bottom rows share the rest.
    auto top = area.removeFromTop ((area.getHeight() - 476) / 2);
    // With 1001 left, top gets (1001 - 476) / 2 = 262 and bottom the remaining 263; integer
    // division gives any odd pixel to the bottom row.
    area.removeFromTop (12);
    auto middle = area.removeFromTop (320);
    area.removeFromTop (12);
    electronicsArea = area.removeFromTop (120);
    area.removeFromTop (12);
    auto bottom = area;

    // Top row: 220 + 222 + 300 + 274 plus four gaps of 10 makes 1056, and the phaser takes the
    // rest. The middle splits in two with amp B getting any odd pixel. The bottom is 420 and 572,
    // with the looper taking the rest.
    tunerArea = takeColumn (top, 220);
    clampoArea = takeColumn (top, 222);
    wahArea = takeColumn (top, 300);
    chorusArea = takeColumn (top, 274);
    brumoArea = top;
    ampAArea = takeColumn (middle, (middle.getWidth() - 10) / 2);
    ampBArea = middle;
    plyzoArea = takeColumn (bottom, 420);
    springArea = takeColumn (bottom, 572);
    looperArea = bottom;
}

void ZanthoRigAudioProcessorEditor::layoutSectionHeaders()
{
    // Offsets chain the header controls leftwards with small gaps. An on button spans right-60 to
    // right-6 and a nerd button at 110/46 spans right-110 to right-64, 4 short of it.
    placeHeaderControl (tunerOn.button, tunerArea, 52, 46);
    placeHeaderControl (tunerMute.button, tunerArea, 116, 60);
    placeSectionButton (clampoOn.button, clampoArea);
    placeHeaderControl (nerdClampoButton, clampoArea, 110, 46);
    placeSectionButton (wahOn.button, wahArea);
    placeHeaderControl (nerdWahButton, wahArea, 110, 46);
    placeHeaderControl (wahOverride.button, wahArea, 208, 92);
    placeSectionButton (chorusOn.button, chorusArea);
    placeHeaderControl (chorusStereo.button, chorusArea, 126, 62);
    placeHeaderControl (nerdChorusButton, chorusArea, 176, 46);
    placeSectionButton (brumoOn.button, brumoArea);
    placeHeaderControl (brumoStereo.button, brumoArea, 126, 62);
    placeHeaderControl (nerdBrumoButton, brumoArea, 178, 46);
    placeSectionButton (delayOn.button, plyzoArea);
    placeHeaderControl (nerdPlyzoButton, plyzoArea, 110, 46);
    placeSectionButton (springOn.button, springArea);
    placeHeaderControl (nerdSpringButton, springArea, 110, 46);
    placeSectionButton (looperOn.button, looperArea);
}

void ZanthoRigAudioProcessorEditor::layoutTuner()
{
    auto body = sectionBody (tunerArea);
    strobeView.setBounds (body.removeFromTop (40));
    body.removeFromTop (4);
    // Readout and cents areas are stored rectangles only; no component is placed in them.
    tunerReadoutArea = body.removeFromTop (56);
    tunerCentsArea = body.removeFromTop (20).reduced (6, 3);
    body.removeFromTop (6);

    auto knobs = body.removeFromTop (68);
    const auto third = knobs.getWidth() / 3;
    // Three knobs in thirds of a 68-high row, with the last taking any remainder.
    placeKnob (tunerReferenceKnob, knobs.removeFromLeft (third));
    placeKnob (tunerResponseKnob, knobs.removeFromLeft (third));
    placeKnob (tunerGateKnob, knobs);
    body.removeFromTop (6);

    placeLabelledRow (body, tunerTranspose.label, tunerTranspose.slider);
    placeLabelledRow (body, tunerNoteLabels.label, tunerNoteLabels.combo);
}

void ZanthoRigAudioProcessorEditor::layoutCompressor()
{
    auto body = sectionBody (clampoArea);
    placeCaptionAndCombo (body.removeFromTop (22), clampoRatio, 56);
    body.removeFromTop (4);
    clampoReadout.setBounds (body.removeFromTop (18));
    body.removeFromTop (6);
    // Pair grid without half width, so with all five visible the fifth knob spans the whole last
    // row.
    layoutPairGrid (visibleKnobs ({ &clampoInputKnob, &clampoOutputKnob, &clampoMixKnob, &clampoAttackKnob,
                                    &clampoReleaseKnob }),
                    body, false, 2, 2);
}

void ZanthoRigAudioProcessorEditor::layoutWah()
{
    auto body = sectionBody (wahArea);
    // An 86-wide column at the right holds the output knob (72 high) and the pedal slider filling
    // what is left.
    auto pedalColumn = body.removeFromRight (86);
    body.removeFromRight (10);

    wahOutput.label.setBounds (pedalColumn.removeFromTop (14));
    wahOutput.slider.setBounds (pedalColumn.removeFromTop (72));
    pedalColumn.removeFromTop (6);
    wahPedal.label.setBounds (pedalColumn.removeFromTop (14));
    wahPedal.slider.setBounds (pedalColumn.reduced (6, 0));

    // Sweep area is a stored 18-high rectangle starting 44 in from the left.
    wahSweepArea = body.removeFromTop (18).withTrimmedLeft (44);
    body.removeFromTop (6);
    placeCaptionAndCombo (body.removeFromTop (22), wahMode, 40);
    body.removeFromTop (5);
    placeSliderRowWithButton (body, wahPedalHigh.label, wahPedalHigh.slider, setHighButton);
    placeSliderRowWithButton (body, wahPedalLow.label, wahPedalLow.slider, setLowButton);
    placeSliderRow (body, wahLowFrequency.label, wahLowFrequency.slider);
    placeSliderRow (body, wahHighFrequency.label, wahHighFrequency.slider);
    wahInvert.button.setBounds (body.removeFromTop (22).removeFromLeft (72));
    body.removeFromTop (5);
    placeCaptionAndCombo (body.removeFromTop (22), wahRoute, 66);

    // The three extra wah knobs get a 70-high row at the bottom only in the nerd wah view.
    if (! nerdWah)
        return;
    body.removeFromTop (6);
    auto row = body.removeFromTop (70);
    const auto third = std::max (1, row.getWidth() / 3);
    placeKnobUnderCaption (wahQKnob, row.removeFromLeft (third), 4, 1);
    placeKnobUnderCaption (wahGritKnob, row.removeFromLeft (third), 4, 1);
    placeKnobUnderCaption (wahSweepKnob, row, 4, 1);
}

void ZanthoRigAudioProcessorEditor::layoutChorus()
{
    auto body = sectionBody (chorusArea);
    placeCaptionAndCombo (body.removeFromTop (22), chorusVoices, 46);
    body.removeFromTop (6);
    // Half width when alone, so an odd count leaves the last knob in the left half, under the
    // first column.
    layoutPairGrid (visibleKnobs ({ &chorusRateKnob, &chorusDepthKnob, &chorusSpreadKnob, &chorusMixKnob,
                                    &chorusToneKnob, &chorusFeedbackKnob }),
                    body, true, 4, 1);
}

void ZanthoRigAudioProcessorEditor::layoutPhaser()
{
    auto body = sectionBody (brumoArea);
    placeCaptionAndCombo (body.removeFromTop (22), brumoVoicing, 56);
    body.removeFromTop (4);
    // The stages row is placed only while visible; otherwise everything below it moves up by 26.
    if (brumoStages.combo.isVisible())
    {
        placeCaptionAndCombo (body.removeFromTop (22), brumoStages, 56);
        body.removeFromTop (4);
    }
    auto syncRow = body.removeFromTop (22);
    brumoSync.button.setBounds (syncRow.removeFromLeft (66));
    placeCaptionAndCombo (syncRow, brumoDivision, 56);
    body.removeFromTop (4);
    brumoSweepArea = body.removeFromTop (18).withTrimmedLeft (50);
    body.removeFromTop (6);
    layoutThirdsGrid (visibleKnobs ({ &brumoRateKnob, &brumoDepthKnob, &brumoColorKnob, &brumoWidthKnob,
                                      &brumoAmountKnob, &brumoMixKnob, &brumoOutputKnob, &brumoSpreadKnob,
                                      &brumoRegenKnob }),
                      body);
}

void ZanthoRigAudioProcessorEditor::layoutSection (Rect panel, Loader& loader, AmpVoicePanel& voice,
                                                   juce::Button& copyButton, juce::Button& nerdButton,
                                                   juce::Button& cabButton, bool placesMorphKnobs)
{
    const auto right = panel.getRight(), headerY = panel.getY() + 6;
    // Header buttons right to left at fixed offsets, all 22 high, in the same band as
    // placeHeaderControl uses.
    loader.onToggle.setBounds (right - 60, headerY, 54, 22);
    voice.elecToggle.setBounds (right - 126, headerY, 62, 22);
    copyButton.setBounds (right - 194, headerY, 62, 22);
    nerdButton.setBounds (right - 256, headerY, 46, 22);

    auto middle = panel.reduced (12);
    middle.removeFromTop (26);
    // The status line takes the bottom 18, and the effects row sits 4 above it.
    voice.statusLabel.setBounds (middle.removeFromBottom (18).withHeight (18));
    middle.removeFromBottom (4);

    auto effectsRow = middle.removeFromBottom (22);
    middle.removeFromBottom (6);
    const auto innerWidth = effectsRow.getWidth();
    voice.privateFxLabel.setBounds (effectsRow.removeFromLeft (78));
    // With innerWidth 600, each of the five switches is 87 wide and the cab button gets the rest:
    // 600 - 78 - 435 = 87.
    const auto switchWidth = std::max (1, (innerWidth - 78) / 6);
    for (auto* toggle : { &voice.reverbToggle, &voice.delayToggle, &voice.chorusToggle, &voice.brumoToggle,
                          &voice.wahToggle })
        toggle->setBounds (effectsRow.removeFromLeft (switchWidth));
    cabButton.setBounds (effectsRow);

    // The left column is at most 236 wide; the right column gets what remains after a 12 gap.
    auto leftColumn = middle.removeFromLeft (std::min (innerWidth, 236));
    middle.removeFromLeft (12);
    layoutAmpLeftColumn (leftColumn, loader, voice, placesMorphKnobs);
    layoutAmpRightColumn (middle, loader, voice);
}

void ZanthoRigAudioProcessorEditor::layoutAmpLeftColumn (Rect column, Loader& loader, AmpVoicePanel& voice,
                                                         bool placesMorphKnobs)
{
    const auto captionWidth = std::min (column.getWidth(), 52);

    auto voiceRow = column.removeFromTop (22);
    voice.voiceLabel.setBounds (voiceRow.removeFromLeft (captionWidth));
    voice.voicePrevButton.setBounds (voiceRow.removeFromLeft (18));
    voice.voiceNextButton.setBounds (voiceRow.removeFromRight (18));
    loader.chooseButton.setBounds (voiceRow);
    // The voice and colour combo boxes get empty bounds; the choose button fills the row between
    // the arrow buttons.
    voice.voiceBox.setBounds ({});
    column.removeFromTop (5);

    auto qualityRow = column.removeFromTop (22);
    voice.qualityLabel.setBounds (qualityRow.removeFromLeft (captionWidth));
    voice.qualityBox.setBounds (qualityRow.withWidth (std::min (qualityRow.getWidth(), 64)));
    column.removeFromTop (8);

    // The Roundhouse rows and the model's name line share one block: they serve different voices.
    auto block = column.removeFromTop (50);
    // The name line starts 28 down the 50 block, covering the same space as the second row. Its
    // height is clamped to what the block leaves, here 22.
    loader.nameLabel.setBounds (block.getX(), block.getY() + 28, block.getWidth(),
                                std::max (0, std::min (22, block.getHeight() - 28)));
    for (auto [label, box] : { std::pair { &voice.micLabel, &voice.micBox },
                               std::pair { &voice.preampLabel, &voice.preampBox } })
    {
        auto row = block.removeFromTop (22);
        label->setBounds (row.removeFromLeft (captionWidth));
        box->setBounds (row.withWidth (std::min (row.getWidth(), 96)));
        block.removeFromTop (4);
    }
    column.removeFromTop (8);

    auto colorRow = column.removeFromTop (22);
    voice.colorToggle.setBounds (colorRow.removeFromLeft (58));
    voice.colorLabel.setBounds (colorRow.removeFromLeft (36));
    voice.colorPrevButton.setBounds (colorRow.removeFromLeft (18));
    voice.colorNextButton.setBounds (colorRow.removeFromRight (18));
    voice.colorChooseButton.setBounds (colorRow);
    voice.colorBox.setBounds ({});
    column.removeFromTop (4);
    voice.colorNameLabel.setBounds (column.removeFromTop (22));

    // Morph knobs are placed only by the amp A call (placesMorphKnobs is true there) and only in
    // the nerd amp view.
    if (! placesMorphKnobs || ! nerdAmp)
        return;
    column.removeFromTop (4);
    auto row = column.removeFromTop (52);
    const auto half = std::max (1, row.getWidth() / 2);
    placeKnobInCell (morphDriveKnob, row.removeFromLeft (half), 4, 1);
    placeKnobInCell (morphCrossCompKnob, row, 4, 1);
}

void ZanthoRigAudioProcessorEditor::layoutAmpRightColumn (Rect column, Loader& loader, AmpVoicePanel& voice)
{
    // Caption 14 high; the slider starts 17 down, inset 3 on each side, and is sliderLoss shorter
    // than the cell.
    const auto placeUnderCaption = [] (juce::Component& caption, juce::Component& slider, Rect cell, int sliderLoss) {
        caption.setBounds (cell.withHeight (14));
        slider.setBounds (cell.getX() + 3, cell.getY() + 17, std::max (0, cell.getWidth() - 6),
                          std::max (0, cell.getHeight() - sliderLoss));
    };

    const auto height = column.getHeight();
    // The upper block is about 58% of the height after a 6 gap. Height 200 gives roundToInt(194 *
    // 0.58) = 113, clamped between 1 and the full height.
    auto upper = column.removeFromTop (std::min (height, std::max (1, juce::roundToInt ((height - 6) * 0.58))));
    column.removeFromTop (6);

    // The character knob takes a third of the width, up to 118.
    auto character = upper.removeFromLeft (std::min (upper.getWidth() / 3, 118));
    voice.characterKnob.label.setBounds (character.withHeight (16));
    voice.characterKnob.slider.setBounds (character.getX() + 2, character.getY() + 18,
                                          std::max (0, character.getWidth() - 4),
                                          std::max (0, character.getHeight() - 20));
    const auto toneWidth = std::max (1, upper.getWidth() / 3);
    // Both knobs of each pair are given the same cell, so the two overlap exactly.
    const std::pair<Knob*, Knob*> toneCells[] = { { &voice.gainKnob, &voice.toneBassKnob },
                                                  { &voice.trebleKnob, &voice.toneMidKnob },
                                                  { &voice.bassKnob, &voice.toneTrebleKnob } };
    for (size_t i = 0; i < std::size (toneCells); ++i)
    {
        const auto cell = i + 1 < std::size (toneCells) ? upper.removeFromLeft (toneWidth) : upper;
        for (auto* knob : { toneCells[i].first, toneCells[i].second })
            placeUnderCaption (knob->label, knob->slider, cell, 20);
    }

    const auto lowerWidth = std::max (1, column.getWidth() / 6);
    // nextCell shrinks column by reference on each call. Five cells are a sixth of the width each,
    // and the sixth call passes true to take the remainder.
    const auto nextCell = [&column, lowerWidth] (bool last) { return last ? column : column.removeFromLeft (lowerWidth); };
    placeUnderCaption (loader.levelLabel, loader.levelSlider, nextCell (false), 20);
    placeUnderCaption (loader.panLabel, loader.panSlider, nextCell (false), 20);
    for (auto [knob, lamp, hard] : { std::tuple { &voice.preGateKnob, &voice.preGateLed, &voice.preGateHardToggle },
                                     std::tuple { &voice.postGateKnob, &voice.postGateLed, &voice.postGateHardToggle } })
    {
        const auto cell = nextCell (false);
        // Gate cells lose 36 instead of 20, leaving room for the 14-high hard toggle at the cell's
        // bottom. The lamp is set from the slider's new bounds, so it must follow
        // placeUnderCaption.
        placeUnderCaption (knob->label, knob->slider, cell, 36);
        hard->setBounds (cell.getX() + 2, cell.getBottom() - 15, std::max (0, cell.getWidth() - 4), 14);
        const auto& slider = knob->slider;
        lamp->setBounds (slider.getRight() - 14, slider.getY() + 1, 13, 13);
    }
    placeUnderCaption (voice.colorLevelKnob.label, voice.colorLevelKnob.slider, nextCell (false), 20);
    placeUnderCaption (voice.colorMixKnob.label, voice.colorMixKnob.slider, nextCell (true), 20);
}

void ZanthoRigAudioProcessorEditor::layoutElectronics()
{
    auto inner = electronicsArea.reduced (12);
    auto titleBand = inner.removeFromTop (26);
    // Title band filled right to left: coupling, nerd button and raw-levels toggle, each reduced a
    // little inside its slot.
    coupling.button.setBounds (titleBand.removeFromRight (58).reduced (2, 4));
    titleBand.removeFromRight (6);
    nerdElecButton.setBounds (titleBand.removeFromRight (46).reduced (2, 4));
    titleBand.removeFromRight (6);
    rawLevels.button.setBounds (titleBand.removeFromRight (86).reduced (2, 3));

    // The nerd view strips twelve knobs across; otherwise four, two of them the parameter-free
    // macro knobs.
    if (nerdElec)
        layoutStrip ({ &ironKnob, &sagKnob, &presenceKnob, &depthKnob, &airKnob, &glowKnob, &shushKnob, &tightenKnob,
                       &warmthKnob, &giveKnob, &gateKeyHpfKnob, &coupleBiteKnob },
                     inner);
    else
        layoutStrip ({ &gritMacroKnob, &airMacroKnob, &depthKnob, &shushKnob }, inner);
}

void ZanthoRigAudioProcessorEditor::layoutDelay()
{
    auto body = sectionBody (plyzoArea);
    auto routeRow = body.removeFromTop (22);
    // The route row splits in half between the position and layout combos, with a 10 gap.
    placeCaptionAndCombo (routeRow.removeFromLeft (routeRow.getWidth() / 2), delayPosition, 56);
    routeRow.removeFromLeft (10);
    placeCaptionAndCombo (routeRow, delayLayout, 56);
    body.removeFromTop (6);

    auto syncRow = body.removeFromTop (22);
    delaySync.button.setBounds (syncRow.removeFromLeft (72));
    placeCaptionAndCombo (syncRow, delayDivision, std::min (syncRow.getWidth(), 66));
    body.removeFromTop (8);

    KnobList knobs { &delayTimeKnob, &delayFeedbackKnob, &delayModKnob, &delayCharacterKnob, &delayMixKnob,
                     &delayWidthKnob };
    if (nerdPlyzo)
    {
        auto row = body.removeFromTop (22);
        // Two combo cells of (width - 12) / 3 with 6 gaps, then the freeze button centred in the
        // rest at up to 88x20.
        const auto cell = std::max (1, (row.getWidth() - 12) / 3);
        placeCaptionAndCombo (row.removeFromLeft (cell), delayModulationWave, 54);
        row.removeFromLeft (6);
        placeCaptionAndCombo (row.removeFromLeft (cell), delayBitDepth, 54);
        row.removeFromLeft (6);
        delayFreeze.button.setBounds (row.withSizeKeepingCentre (std::min (row.getWidth(), 88), 20));
        body.removeFromTop (8);
        knobs.insert (knobs.end(), { &delayFeedbackDriveKnob, &delayLowCutKnob, &delayBandwidthKnob, &delayDampingKnob });
    }
    // The nerd view lays 10 knobs in 4 columns (4, 4, 2); otherwise 6 knobs in 3 columns (two full
    // rows). The last cell of a full row takes the remainder.
    layoutColumnGrid (knobs, body, nerdPlyzo ? 4 : 3, true, 3, 3);
}

void ZanthoRigAudioProcessorEditor::layoutSpring()
{
    enum Engine
    {
        allpass,
        fdn,
        convolution
    };
    // The enum follows the combo's item order 0, 1, 2. No selection gives -1, which is neither fdn
    // nor convolution and so follows the allpass branches.
    const auto engine = springEngine.combo.getSelectedItemIndex();

    auto body = sectionBody (springArea);
    auto engineRow = body.removeFromTop (22);
    springEngine.label.setBounds (engineRow.removeFromLeft (50));
    if (engine == fdn)
    {
        // Freeze controls are placed only for fdn, taken from the right before the engine combo
        // gets its width, capped at 200.
        springFreeze.button.setBounds (engineRow.removeFromRight (86));
        engineRow.removeFromRight (4);
        springFreezeLength.setBounds (engineRow.removeFromRight (104));
    }
    springEngine.combo.setBounds (engineRow.withWidth (std::min (engineRow.getWidth(), 200)));
    body.removeFromTop (8);

    if (engine == convolution)
    {
        auto irRow = body.removeFromTop (24);
        loadIrButton.setBounds (irRow.removeFromLeft (78));
        irRow.removeFromLeft (6);
        clearIrButton.setBounds (irRow.removeFromLeft (52));
        irRow.removeFromLeft (8);
        springIrName.setBounds (irRow);
        body.removeFromTop (8);
    }

    // Allpass gets 8 knobs, or 11 in the nerd view; fdn gets 9; convolution gets 5. The gate knob
    // always comes first.
    KnobList knobs { &springGateKnob, &springAmountKnob };
    if (engine != convolution)
        knobs.insert (knobs.end(), { &springDecayKnob, &springToneKnob });
    if (engine == fdn)
        knobs.insert (knobs.end(), { &springWidthKnob, &springDensityKnob, &springModKnob });
    else if (engine != convolution)
        knobs.insert (knobs.end(), { &springDispersionKnob, &springBoingKnob });
    knobs.insert (knobs.end(), { &springPredelayKnob, &springLowCutKnob });
    if (engine == convolution)
        knobs.push_back (&springIrLevelKnob);
    if (engine != fdn && engine != convolution && nerdSpring)
        knobs.insert (knobs.end(), { &springSustainKnob, &springSparkleKnob, &springDiffusionKnob });
    // Without lastTakesRest, full rows keep equal cells too.
    layoutColumnGrid (knobs, body, 4, false, 4, 1);

    const auto& gate = springGateKnob.slider;
    // Placed after the grid because it reads the gate slider's new bounds; the gate knob is always
    // first, so the lamp sits in the top-left cell.
    springGateLed.setBounds (gate.getRight() - 14, gate.getY() + 1, 13, 13);
}

void ZanthoRigAudioProcessorEditor::layoutLooper()
{
    auto body = sectionBody (looperArea);
    looperStatusArea = body.removeFromTop (40);
    body.removeFromTop (6);

    auto buttons = body.removeFromTop (46);
    // Four buttons, a quarter each, with Clear taking any remainder; each is reduced by 2.
    const auto quarter = buttons.getWidth() / 4;
    looperWrite.button.setBounds (buttons.removeFromLeft (quarter).reduced (2));
    looperPlay.button.setBounds (buttons.removeFromLeft (quarter).reduced (2));
    looperUndo.button.setBounds (buttons.removeFromLeft (quarter).reduced (2));
    looperClear.button.setBounds (buttons.reduced (2));
    body.removeFromTop (6);

    auto knobs = body.removeFromTop (84);
    const auto half = knobs.getWidth() / 2;
    for (auto [knob, cell] : { std::pair { &looperLevelKnob, knobs.removeFromLeft (half) },
                               std::pair { &looperFeedbackKnob, knobs } })
    {
        // Caption 14 high; the slider sits 16 down, inset 6 on each side and 18 shorter than the
        // cell.
        knob->label.setBounds (cell.withHeight (14));
        knob->slider.setBounds (cell.getX() + 6, cell.getY() + 16, cell.getWidth() - 12, cell.getHeight() - 18);
    }
    body.removeFromTop (6);

    // Each caption is 40 wide, then 2 of space; the combo box is 44 narrower than its half.
    const auto placePair = [half] (Rect row, LabelledCombo& left, LabelledCombo& right) {
        for (auto [control, cell] : { std::pair { &left, row.removeFromLeft (half) }, std::pair { &right, row } })
        {
            control->label.setBounds (cell.withWidth (40));
            control->combo.setBounds (cell.getX() + 42, cell.getY(), std::max (0, cell.getWidth() - 44),
                                      cell.getHeight());
        }
    };
    // half comes from the knob row, which is as wide as body, so each combo pair splits at the
    // same x as the Level and Feedback knobs above.
    placePair (body.removeFromTop (22), looperMode, looperUnit);
    body.removeFromTop (5);
    placePair (body.removeFromTop (22), looperStop, looperDub);
}
