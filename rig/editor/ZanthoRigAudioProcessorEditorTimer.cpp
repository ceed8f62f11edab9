/*
 * Drives the editor from a timer. Each tick copies processor state into editor-side snapshots,
 * updates controls that follow parameters or the host, and repaints only the canvas areas whose
 * visible values moved. Painters read those snapshots, such as tunerReading, looperStatusShown,
 * scopePeakHold and the meter levels, so the order inside timerCallback matters. A state change is
 * resynced first, and updateTuner runs before updateTunerReadout compares what it read. Many
 * members come in pairs of a current value and a seen value, where the seen value records what was
 * last acted on.
 */
#include "rig/editor/ZanthoRigAudioProcessorEditor.h"
#include "ui/lookandfeel/Palette.h"

#include <algorithm>
#include <cmath>

using zantho::Palette;

namespace
{
// Gate thresholds at or below this value count as off, so -80 reads as unused.
constexpr float gateOffThreshold = -79.5f;
constexpr float litLampFloor = 0.02f;
// Ticks longer than this count as 0.1 s, so a stalled timer does not jump the strobe.
constexpr double maxTickSeconds = 0.1;
constexpr float strobeSilenceSeconds = 0.7f;
constexpr juce::uint32 looperFlashMs = 150;
constexpr juce::uint32 looperMessageMs = 700;
constexpr float marqueeStep = 0.9f;
constexpr float marqueeWrap = 4000.0f;

const juce::String noPresetText { "- presets -" };

bool isStandaloneProgram (const juce::AudioProcessor& processor)
{
    return processor.wrapperType == juce::AudioProcessor::wrapperType_Standalone;
}

/** The looper status display's word for a button outcome; empty for other codes. */
juce::String looperEventWord (int code)
{
    // Event codes 3..10 map onto the words in order, so code 7 gives "STOP FIRST"; codes outside
    // that range give empty text.
    static const char* const words[] = { "RETAKE", "SCRAP", "EMPTY", "BACK", "STOP FIRST", "CLEAR", "MAX", "BUSY" };
    return juce::isPositiveAndBelow (code - 3, (int) std::size (words)) ? juce::String (words[code - 3]) : juce::String();
}

bool changedBeyond (float a, float b, float tolerance)
{
    return std::abs (a - b) > tolerance;
}
} // namespace

void ZanthoRigAudioProcessorEditor::timerCallback()
{
    if (rigProcessor.stateSerial.load() != presetRevisionSeen)
        resyncAfterStateChange();
    followWahMode();
    wahPedalShown = rigProcessor.pedalPosition.load();
    brumoSweepShown = rigProcessor.phaserSweep.load (std::memory_order_relaxed);
    followAmpSignature();
    updateLoaderStatus (voicePanelA);
    updateLoaderStatus (voicePanelB);
    updateCompressorReadout();
    updateGateIndicators();
    updateTuner();
    updateActivityBars();
    updateLooperStatus();
    updateLooperFlashes();
    followStandaloneWindow();
    followHostTempo();
    updateMeters();

    // The looper area repaints every tick while the looper is on, and once more on the tick it is
    // switched off.
    const auto looperOn = isOn ("looper_on");
    if (looperOn || looperOn != looperOnSeen)
        repaintCanvasArea (looperStatusArea);
    looperOnSeen = looperOn;

    updateTunerReadout();
    updateScope();
}

// Areas are in design coordinates, scaled by the editor width over designWidth and rounded
// outward. At twice the design width, {10, 10, 5, 5} repaints {20, 20, 10, 10}.
void ZanthoRigAudioProcessorEditor::repaintCanvasArea (juce::Rectangle<int> area)
{
    if (area.getWidth() <= 0 || area.getHeight() <= 0)
        return;
    const auto scale = (float) getWidth() / (float) designWidth;
    repaint ((area.toFloat() * scale).getSmallestIntegerContainer());
}

void ZanthoRigAudioProcessorEditor::resyncAfterStateChange()
{
    // The serial is recorded first so the resync runs once per state change.
    presetRevisionSeen = rigProcessor.stateSerial.load();
    followPresetName();
    applyWahMode();
    for (auto* panel : { &voicePanelA, &voicePanelB })
    {
        panel->changedVoiceIndex = panel->shownVoiceIndex = (int) parameterValue (panel->ids.voice);
        // -1 matches neither 0 nor 1, so refreshGateIndicator recolours these knobs on the next
        // tick.
        panel->postGateOpen = panel->preGateOpen = -1;
    }
    springGateOpen = -1;

    refreshAmpEnables();
    refreshAmpVoicePanel (voicePanelA);
    refreshAmpVoicePanel (voicePanelB);
    refreshTunerControls();
    refreshBrumoControls();
    refreshChorusControls();
    refreshPlyzoControls();
    refreshSpringEngineControls();
    refreshIrLabels();
    // Visibility has just changed in the refreshers above, so the layout and the whole editor are
    // redone.
    resized();
    repaint();
}

void ZanthoRigAudioProcessorEditor::followPresetName()
{
    const auto name = rigProcessor.getCurrentPresetName();
    if (name == selectedPresetName)
        return;

    const auto entry = std::find_if (allPresetEntries.begin(), allPresetEntries.end(),
                                     [&name] (const PresetEntry& e) { return e.name == name; });
    // An empty name, or an entry with id 0, counts as no match; the selection is then cleared and
    // the button shows the placeholder text.
    if (name.isNotEmpty() && entry != allPresetEntries.end() && entry->id != 0)
    {
        selectPreset (entry->id, name, false);
        return;
    }
    selectedPresetId = 0;
    selectedPresetName.clear();
    if (presetButton.getButtonText() != noPresetText)
        presetButton.setButtonText (noPresetText);
}

void ZanthoRigAudioProcessorEditor::followWahMode()
{
    const auto mode = (int) parameterValue ("mode");
    // Mode changes are ignored while the processor is loading state; a later tick picks them up.
    if (mode != wahModeSeen && ! rigProcessor.stateLoading.load())
        switchWahMode (mode);
}

void ZanthoRigAudioProcessorEditor::followAmpSignature()
{
    const auto on = [this] (const char* parameterID) { return isOn (parameterID) ? 1.0 : 0.0; };
    const auto flag = [] (bool value) { return value ? 1.0 : 0.0; };
    const auto& a = rigProcessor.namA;
    const auto& b = rigProcessor.namB;
    // Packs the on flags, loading and model flags, sample rates and voice choices into one number,
    // and any change calls refreshAmpEnables. For example, amp A on with a model, and nothing else
    // set, contributes 1 + 16 before the rate and voice terms.
    const auto signature = on ("namona") + on ("namonb") * 2.0 + flag (a.isLoading()) * 4.0
                           + flag (b.isLoading()) * 8.0 + flag (a.hasModel()) * 16.0 + flag (b.hasModel()) * 32.0
                           + a.getModelSampleRate() * 0.001 + b.getModelSampleRate() * 0.002
                           + rigProcessor.getSampleRate() * 0.004 + parameterValue ("ampavoice") * 1000.0
                           + parameterValue ("ampbvoice") * 100000.0;
    // NaN never equals itself, so a broken signature refreshes every tick rather than never.
    if (signature == ampSignatureSeen)
        return;
    ampSignatureSeen = signature;
    refreshAmpEnables();
}

void ZanthoRigAudioProcessorEditor::updateCompressorReadout()
{
    const auto reduction = rigProcessor.compressor.getGainReductionDb();
    // Zero or negative reduction reads "0.0 dB", and 6 dB reads "-6.0 dB"; setText runs only when
    // the text changes.
    const auto text = reduction <= 0.0f ? juce::String ("0.0 dB") : "-" + juce::String (reduction, 1) + " dB";
    if (clampoReadout.getText() != text)
        clampoReadout.setText (text, juce::dontSendNotification);
}

void ZanthoRigAudioProcessorEditor::updateGateIndicators()
{
    using Gate = ZanthoRigAudioProcessor::GateDisplay;
    struct AmpGates
    {
        AmpVoicePanel& panel;
        const char *on, *fuzzOn, *fuzzGate, *preGate;
        Gate colorGate, inputGate;
    };
    const AmpGates amps[] = {
        { voicePanelA, "namona", "ampa_fuzz_on", "ampa_fuzz_gate", "ampa_pregate", Gate::colorA, Gate::preA },
        { voicePanelB, "namonb", "ampb_fuzz_on", "ampb_fuzz_gate", "ampb_pregate", Gate::colorB, Gate::preB }
    };
    // Post gates light only when both the amp and its fuzz are on, while pre gates need just the
    // amp.
    for (const auto& amp : amps)
        refreshGateIndicator (amp.panel.postGateKnob, amp.panel.postGateLed, amp.panel.postGateOpen,
                              isOn (amp.on) && isOn (amp.fuzzOn), parameterValue (amp.fuzzGate),
                              rigProcessor.getGateReduction (amp.colorGate));
    for (const auto& amp : amps)
        refreshGateIndicator (amp.panel.preGateKnob, amp.panel.preGateLed, amp.panel.preGateOpen, isOn (amp.on),
                              parameterValue (amp.preGate), rigProcessor.getGateReduction (amp.inputGate));
    refreshGateIndicator (springGateKnob, springGateLed, springGateOpen, isOn ("springon"),
                          parameterValue ("springgate"), rigProcessor.getGateReduction (Gate::spring));
}

void ZanthoRigAudioProcessorEditor::refreshGateIndicator (Knob& knob, GateLed& lamp, int& openState,
                                                          bool stageActive, float threshold, float reduction)
{
    // openState is -1, 0 or 1, and the colours are set only when the in-use state differs from it.
    const auto inUse = threshold > gateOffThreshold;
    if ((inUse ? 1 : 0) != openState)
    {
        openState = inUse ? 1 : 0;
        knob.slider.setColour (juce::Slider::rotarySliderFillColourId, inUse ? Palette::amber : Palette::accent);
        knob.slider.setColour (juce::Slider::textBoxTextColourId, inUse ? Palette::amber : Palette::valueText);
        knob.label.setColour (juce::Label::textColourId, inUse ? Palette::amber : Palette::text);
        knob.slider.repaint();
        knob.label.repaint();
    }

    // The lamp tracks gate reduction clamped to 1, and stays dark when the gate is off, the stage
    // is off or the reduction is negative. It repaints on a move beyond 0.004 or on crossing 0.02,
    // so 0.019 to 0.022 repaints although it moved only 0.003.
    const auto brightness = inUse && stageActive && reduction >= 0.0f ? std::min (1.0f, reduction) : 0.0f;
    const auto crossesLitFloor = (brightness <= litLampFloor) != (lamp.brightness <= litLampFloor);
    if (changedBeyond (brightness, lamp.brightness, 0.004f) || crossesLitFloor)
    {
        lamp.brightness = brightness;
        lamp.repaint();
    }
}

void ZanthoRigAudioProcessorEditor::updateTuner()
{
    const auto now = juce::Time::getMillisecondCounterHiRes();
    const auto dt = (float) juce::jlimit (0.0, maxTickSeconds, (now - lastTickMs) / 1000.0);
    lastTickMs = now;

    tunerReading = rigProcessor.tuner.readReading();
    auto& strobe = strobeView;
    strobe.inTune = tunerReading.inTune;
    // Brightness target from clarity: clarity 1 gives 1.0 and clarity 0 gives 0.55, kept within
    // 0.4..1.
    auto target = juce::jlimit (0.4f, 1.0f, tunerReading.clarity * 0.45f + 0.55f);

    if (tunerReading.confident)
    {
        // Smoothed cents move a fifth of the way toward the new offset each tick.
        strobe.smoothedCents += (tunerReading.offset - strobe.smoothedCents) * 0.2f;
        strobe.displayCents = strobe.smoothedCents;
        strobe.silenceTime = 0.0f;
    }
    else
    {
        // Without a confident pitch, the cents decay by 4% per tick, and after 0.7 s of silence
        // the strobe fades to dark.
        strobe.smoothedCents *= 0.96f;
        strobe.displayCents = strobe.smoothedCents;
        strobe.silenceTime += dt;
        if (strobe.silenceTime >= strobeSilenceSeconds)
            target = 0.0f;
    }

    // Brightness rises by a quarter of the gap each tick but falls by only 4%, so the strobe
    // lights quickly and fades slowly.
    strobe.level += (target - strobe.level) * (target > strobe.level ? 0.25f : 0.04f);

    for (int band = 0; band < 3; ++band)
    {
        // Speed doubles per band: 10 cents with dt 0.03 gives steps of 0.15, 0.3 and 0.6, the last
        // two clamped to 0.22. The phase then wraps into 0..1.
        const auto step = juce::jlimit (-0.22f, 0.22f, (float) (1 << band) * strobe.smoothedCents * 0.5f * dt);
        const auto advanced = strobe.phase[band] + step;
        strobe.phase[band] = advanced - std::floor (advanced);
    }
    strobe.repaint();
}

void ZanthoRigAudioProcessorEditor::updateActivityBars()
{
    if (changedBeyond (wahPedalShown, wahPedalDrawn, 0.004f))
    {
        wahPedalDrawn = wahPedalShown;
        repaintCanvasArea (wahSweepArea);
    }
    if (changedBeyond (brumoSweepShown, brumoSweepDrawn, 0.004f))
    {
        brumoSweepDrawn = brumoSweepShown;
        repaintCanvasArea (brumoSweepArea);
    }
}

void ZanthoRigAudioProcessorEditor::updateLooperStatus()
{
    const auto& status = rigProcessor.looperStatus;
    looperStatusShown.state = status.state.load (std::memory_order_relaxed);
    looperStatusShown.pendingAction = status.pendingAction.load (std::memory_order_relaxed);
    looperStatusShown.position = status.position.load (std::memory_order_relaxed);
    looperStatusShown.length = status.length.load (std::memory_order_relaxed);
    // Flag order matters: index 4 is the cleared flag, which paintLooperStatus reads as
    // restorable.
    looperStatusShown.flags = { status.recording.load (std::memory_order_relaxed),
                                status.playing.load (std::memory_order_relaxed),
                                status.layerAudible.load (std::memory_order_relaxed),
                                status.layerUndoable.load (std::memory_order_relaxed),
                                status.cleared.load (std::memory_order_relaxed) };

    // exchange takes at most one event per tick and resets the slot, so each event is shown once.
    looperEventCode = rigProcessor.looperEvent.exchange (0);
    if (looperEventCode == 0)
        return;
    // An unknown code gives empty text, which paintLooperStatus skips in favour of the pending or
    // state word; each message lasts 700 ms.
    looperMessage = looperEventWord (looperEventCode);
    looperMessageUntil = juce::Time::getMillisecondCounter() + looperMessageMs;
}

void ZanthoRigAudioProcessorEditor::updateLooperFlashes()
{
    const auto now = juce::Time::getMillisecondCounter();
    // Starts a 150 ms flash whenever the value crosses 0.5 in either direction.
    const auto flashOnToggle = [now] (float value, float& seen, juce::uint32& flashUntil) {
        if ((value > 0.5f) != (seen > 0.5f))
            flashUntil = now + looperFlashMs;
        seen = value;
    };
    flashOnToggle (parameterValue ("looper_undo"), undoValueSeen, looperStatusShown.undoFlashUntil);
    flashOnToggle (parameterValue ("looper_eject"), clearValueSeen, looperStatusShown.clearFlashUntil);

    // These buttons repaint every tick so a flash ends on time.
    for (auto* button : { &looperWrite.button, &looperPlay.button, &looperUndo.button, &looperClear.button })
        button->repaint();
}

void ZanthoRigAudioProcessorEditor::followStandaloneWindow()
{
    if (! isStandaloneProgram (rigProcessor))
        return;
    auto* window = getTopLevelComponent();
    if (window == nullptr || window == this)
        return;

    // The saved bounds are applied once, and only if they are non-empty with their centre inside
    // the desktop's total bounds; after that the window's bounds are written back every tick.
    if (restoreWindowPending)
    {
        restoreWindowPending = false;
        const auto stored = rigProcessor.windowBounds;
        const juce::Point<int> centre (stored.getX() + stored.getWidth() / 2, stored.getY() + stored.getHeight() / 2);
        const auto desktop = juce::Desktop::getInstance().getDisplays().getTotalBounds (false);
        if (stored.getWidth() > 0 && stored.getHeight() > 0 && desktop.contains (centre))
            window->setBounds (stored);
    }
    rigProcessor.windowBounds = window->getBounds();
}

void ZanthoRigAudioProcessorEditor::followHostTempo()
{
    const auto fromHost = rigProcessor.tempoFromHost.load();
    if (fromHost == hostTempoSeen)
        return;
    hostTempoSeen = fromHost;
    // While the host supplies the tempo, the BPM knob is disabled and faded.
    bpmKnob.slider.setEnabled (! fromHost);
    bpmKnob.slider.setAlpha (fromHost ? 0.45f : 1.0f);
}

void ZanthoRigAudioProcessorEditor::updateMeters()
{
    auto in = rigProcessor.inputPeak.load();
    // Peaks jump up at once and otherwise decay by 14% per tick, so 0.5 followed by a peak of 0.3
    // shows 0.43. A NaN peak also takes the decay path.
    if (! (in > inMeterLevel))
        in = inMeterLevel * 0.86f;
    auto out = rigProcessor.outputPeak.load();
    if (! (out > outMeterLevel))
        out = outMeterLevel * 0.86f;
    auto limiter = rigProcessor.limiterGain.load();
    // Limiter gain drops at once but recovers a tenth of the way toward 1 each tick, so 0.5
    // becomes 0.55.
    if (! (limiter < limiterGainShown))
        limiter = limiterGainShown + (1.0f - limiterGainShown) * 0.1f;

    // Both meter areas repaint when any of the three values moved by more than 0.0001.
    if (changedBeyond (in, inMeterLevel, 0.0001f) || changedBeyond (out, outMeterLevel, 0.0001f)
        || changedBeyond (limiter, limiterGainShown, 0.0001f))
    {
        inMeterLevel = in;
        outMeterLevel = out;
        limiterGainShown = limiter;
        repaintCanvasArea (inMeterArea);
        repaintCanvasArea (outMeterArea);
    }
}

void ZanthoRigAudioProcessorEditor::updateTunerReadout()
{
    const auto note = tunerReading.note;
    // Compares what the readout shows, whole cents and tenths of a hertz, so jitter below that
    // causes no repaint.
    const auto cents = juce::roundToInt (tunerReading.cents);
    const auto tenths = juce::roundToInt (tunerReading.frequency * 10.0f);
    if (note == tunerNoteSeen && cents == tunerCentsSeen && tenths == tunerTenthsSeen
        && tunerReading.confident == tunerHasPitchSeen && tunerReading.inTune == tunerInTuneSeen)
        return;

    tunerNoteSeen = note;
    tunerCentsSeen = cents;
    tunerTenthsSeen = tenths;
    tunerHasPitchSeen = tunerReading.confident;
    tunerInTuneSeen = tunerReading.inTune;
    repaintCanvasArea (tunerReadoutArea);
    repaintCanvasArea (tunerCentsArea);
}

void ZanthoRigAudioProcessorEditor::updateScope()
{
    // With the scope off, the marquee advances 0.9 per tick, resets after passing 4000 and
    // repaints every tick.
    if (! isOn ("scope_on"))
    {
        scopeOnSeen = false;
        marqueeOffset += marqueeStep;
        if (marqueeOffset > marqueeWrap)
            marqueeOffset = 0.0f;
        repaintCanvasArea (scopeArea);
        return;
    }

    float levelSum = 0.0f, holdSum = 0.0f;
    const ScopeAnalyser* analysers[] = { &rigProcessor.scopeA, &rigProcessor.scopeB };
    for (int amp = 0; amp < 2; ++amp)
        for (int band = 0; band < ScopeAnalyser::numBands; ++band)
        {
            const auto level = analysers[amp]->getLevel (band);
            auto& hold = scopePeakHold[(size_t) amp][(size_t) band];
            // Peak holds follow a rise at once and fall by 0.018 per tick, never below 0.
            hold = level > hold ? level : std::max (0.0f, hold - 0.018f);
            // Amp B's levels count double in this sum.
            levelSum += (float) (amp + 1) * level;
            holdSum += hold;
        }

    // The first tick after switching on always repaints; later ticks repaint only when either sum
    // moves by more than 0.01.
    if (scopeOnSeen && ! changedBeyond (levelSum, scopeLevelSumSeen, 0.01f)
        && ! changedBeyond (holdSum, scopeHoldSumSeen, 0.01f))
        return;
    scopeOnSeen = true;
    scopeLevelSumSeen = levelSum;
    scopeHoldSumSeen = holdSum;
    repaintCanvasArea (scopeArea);
}
