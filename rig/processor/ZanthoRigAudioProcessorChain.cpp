/*
 * Runs the plugin's audio chain: prepareChain sizes the work buffers and resets the smoothers, and
 * processBlock cuts each host block into slices no longer than the prepared size and sends each
 * through processSlice. A slice passes input gain, tuner and compressor, the pre-amp effects and a
 * mono sum, then either a straight bypass or the two amp paths, followed by post-amp effects,
 * output gain, looper, a non-finite scrub and the limiter. Voice and model changes are deferred
 * through a per-amp switch fade: a change is marked pending, the fade heads to zero, and
 * commitVoices or handOverModels apply it once the fade is at or below silentFade. Peaks and
 * limiter gain accumulate across slices and are published once per block.
 */
#include "rig/processor/ZanthoRigAudioProcessor.h"
#include "rig/stages/EngineModelSizes.h"

#include <algorithm>
#include <cmath>

using namespace rigchain;

namespace
{
// A switch fade at or below this is silent enough to change voice or swap a model.
constexpr float silentFade = 0.001f;
// About -3 dB, applied to each amp's level when both amps are on.
constexpr float bothAmpsFactor = 0.70710677f;
// Scales the summed pan gains when folding to one channel: centre pan gives (0.7071 + 0.7071) *
// 0.7071 = 1, a hard pan gives 0.7071.
constexpr float monoPanFactor = 0.70710677f;
constexpr float halfPi = 1.5707964f;
constexpr float controllerScale = 0.007874016f; // 1/127
constexpr int loadedColorVoice = 13;
constexpr int roundhouseVoice = 5;

// Largest absolute sample over all channels; 0 for an empty slice.
float peakOf (float* const* channels, int numChannels, int numSamples) noexcept
{
    auto peak = 0.0f;
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            peak = std::max (peak, std::abs (channels[ch][i]));
    return peak;
}

// Zeroes NaN and infinite samples so they never reach the limiter or the output peak meter.
void scrubNonFinite (float* const* channels, int numChannels, int numSamples) noexcept
{
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            if (! std::isfinite (channels[ch][i]))
                channels[ch][i] = 0.0f;
}
} // namespace

// Must run before processBlock: monoBus and ampBBus get exactly preparedBlockSize samples, which
// is why processBlock slices longer blocks.
void ZanthoRigAudioProcessor::prepareChain (double sampleRate, int blockSize)
{
    preparedSampleRate = sampleRate;
    preparedBlockSize = std::max (1, blockSize);
    // The channel count comes from the first input bus, falling back to 1 when there is none.
    preparedChannels = std::max (1, getBus (true, 0) != nullptr ? getBus (true, 0)->getNumberOfChannels() : 1);
    monoBus.assign ((size_t) preparedBlockSize, 0.0f);
    ampBBus.assign ((size_t) preparedBlockSize, 0.0f);

    for (auto& amp : amps)
    {
        amp.gain.reset (rampSteps (sampleRate, 0.020));
        amp.gain.setCurrentAndTargetValue (1.0f);
        amp.switchFade.reset (rampSteps (sampleRate, 0.006));
        // Each switch fade starts at silence, so an amp fades in over its ramp once it is ready.
        amp.switchFade.setCurrentAndTargetValue (0.0f);
        // A committed voice of -1 makes the next commitVoices adopt the parameter voices at once
        // instead of waiting for a fade.
        amp.committedVoice = -1;
        amp.committedColorVoice = -1;
        amp.level.reset (rampSteps (sampleRate, 0.010));
        amp.level.setCurrentAndTargetValue (decibelsToGain (valueOf (amp.parameter.level)));
        amp.pan.reset (rampSteps (sampleRate, 0.010));
        amp.pan.setCurrentAndTargetValue (valueOf (amp.parameter.pan));
    }

    limiter.prepare (sampleRate);

    scopeA.prepare (sampleRate);
    scopeB.prepare (sampleRate);
    // With scopeWasOn false, a scope that is already on gets prepared once more on the first
    // slice.
    scopeWasOn = false;

    tunerMuteGain.reset (rampSteps (sampleRate, 0.015));
    tunerMuteGain.setCurrentAndTargetValue (isOn (tunerMute) ? 0.0f : 1.0f);
    outputGain.reset (rampSteps (sampleRate, 0.015));
    outputGain.setCurrentAndTargetValue (decibelsToGain (valueOf (mainOut)));
    inputGain.reset (rampSteps (sampleRate, 0.015));
    inputGain.setCurrentAndTargetValue (decibelsToGain (valueOf (mainIn)));
}

void ZanthoRigAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    juce::ScopedNoDenormals noDenormals;
    captureMidi (midiMessages);

    const auto numSamples = buffer.getNumSamples();
    const auto totalInputs = getTotalNumInputChannels();
    const auto totalOutputs = std::min (getTotalNumOutputChannels(), buffer.getNumChannels());
    // Output channels without a matching input start silent, since only the first one or two
    // channels are written below.
    for (int ch = totalInputs; ch < totalOutputs; ++ch)
        buffer.clear (ch, 0, numSamples);

    // At most two channels are processed; with 2 inputs, 4 outputs and 2 prepared channels this
    // gives 2.
    const auto numChannels = std::min ({ totalInputs, totalOutputs, preparedChannels, 2 });
    // With no usable channel the buffer is left as passed in, apart from the cleared extra
    // outputs.
    if (numChannels < 1 || preparedBlockSize < 1)
        return;

    // A block longer than prepared runs in slices, so the limiter holds for every sample.
    readTransport();
    BlockMeters meters;
    // A 1000-sample block with 512 prepared runs as slices of 512 and 488, and the transport
    // advances by each slice's length after it is processed.
    for (int start = 0; start < numSamples; start += preparedBlockSize)
    {
        // Channel 1 is null in mono, so every stage must check numChannels before touching it.
        float* channels[2] = { buffer.getWritePointer (0, start),
                               numChannels > 1 ? buffer.getWritePointer (1, start) : nullptr };
        const auto sliceLength = std::min (preparedBlockSize, numSamples - start);
        processSlice (channels, numChannels, sliceLength, meters);
        advanceTransport (sliceLength);
    }

    inputPeak.store (meters.inputPeak, std::memory_order_relaxed);
    outputPeak.store (meters.outputPeak, std::memory_order_relaxed);
    limiterGain.store (meters.limiterGain, std::memory_order_relaxed);
}

// While a learn target is set, each controller number is stored for learning and not applied.
// Otherwise a mapped controller's value is scaled by 1/127 (127 gives 1.0, 64 about 0.504) and
// stored as pending, with its flag set by a release store after the value.
void ZanthoRigAudioProcessor::captureMidi (const juce::MidiBuffer& midi) noexcept
{
    const auto learnTarget = midiLearnTarget.load();
    for (const auto event : midi)
    {
        // Needs three bytes and a 0xB status nibble, the control-change message; the low nibble,
        // the MIDI channel, is ignored.
        if (event.numBytes < 3 || (event.data[0] & 0xf0) != 0xb0)
            continue;

        const auto controller = (int) event.data[1];
        if (learnTarget >= 0)
        {
            midiLearnedCc.store (controller, std::memory_order_release);
            continue;
        }

        // Keeps the lookup index within 0..127.
        if (controller > 127)
            continue;
        const auto index = ccToParameter[(size_t) controller].load();
        // Parameter indices outside 0..midiMapSize-1 are ignored.
        if (juce::isPositiveAndBelow (index, midiMapSize))
        {
            pendingMidiValues[(size_t) index].store ((float) event.data[2] * controllerScale);
            pendingMidiFlags[(size_t) index].store (true, std::memory_order_release);
        }
    }
}

// Voices are committed before engines are configured and each engine is chosen from the committed
// voice, so engine settings match the voice that plays in this slice. The scrub runs before the
// limiter, and the output peak is measured after it.
void ZanthoRigAudioProcessor::processSlice (float* const* channels, int numChannels, int numSamples,
                                            BlockMeters& meters) noexcept
{
    meters.inputPeak = std::max (meters.inputPeak, applyInputGain (channels, numChannels, numSamples));
    updateGateKeyFrequency();
    if (tuner.isEnabled())
        tuner.pushSamples (channels, numChannels, numSamples);
    runCompressor (channels, numChannels, numSamples);

    readEffectSwitches();
    for (auto& amp : amps)
        amp.on = isOn (amp.parameter.on);
    startScopeWhenSwitchedOn();
    updateChainTempo();
    updateFreezeLength();

    for (auto& amp : amps)
        commitVoices (amp);
    // Engines keep their previous settings while a state load is in progress.
    if (! stateLoading.load())
        configureEngines (numSamples);
    for (auto& amp : amps)
        amp.engine = engineFor (amp.committedVoice);

    processEffectsBeforeAmps (channels, numChannels, numSamples);
    sumToMono (channels, numChannels, numSamples);
    processWahAfterColor (numSamples);
    setNormalisation();

    // With both amps off, the mono sum goes straight to the output.
    if (! amps[0].on && ! amps[1].on)
        bypassAmps (channels, numChannels, numSamples);
    else
        playAmps (channels, numChannels, numSamples);

    processEffectsAfterAmps (channels, numChannels, numSamples);
    applyOutputGain (channels, numChannels, numSamples);
    processLooper (channels, numChannels, numSamples);
    scrubNonFinite (channels, numChannels, numSamples);
    meters.limiterGain = std::min (meters.limiterGain, limiter.process (channels, numChannels, numSamples));
    meters.outputPeak = std::max (meters.outputPeak, peakOf (channels, numChannels, numSamples));
}

// Readiness is decided first, since model handover, fade targets and every stage below depend on
// it. Amp A always works on monoBus; amp B gets a copy only when it is ready or its colour is on,
// and otherwise its bus is zeroed in applySwitchFade. Each amp runs modulation, colour, engine and
// switch fade, then tone, character and cabinet, before levels and pans are set and both are
// mixed.
void ZanthoRigAudioProcessor::playAmps (float* const* channels, int numChannels, int numSamples) noexcept
{
    for (auto& amp : amps)
        amp.ready = isReady (amp);
    for (auto& amp : amps)
        handOverModels (amp);

    // A requested reset drops both fades to silence so both amps fade in again.
    if (ampFadeReset.exchange (false))
        for (auto& amp : amps)
            amp.switchFade.setCurrentAndTargetValue (0.0f);
    for (auto& amp : amps)
        setSwitchFadeTarget (amp);

    amps[0].bus = monoBus.data();
    amps[1].bus = ampBBus.data();
    const auto ampBKeepsBus = amps[1].ready || isOn (amps[1].parameter.colorOn);
    if (ampBKeepsBus)
        std::copy_n (monoBus.data(), numSamples, ampBBus.data());

    for (auto& amp : amps)
        processAmpModulation (amp, numSamples);
    for (auto& amp : amps)
        processAmpColor (amp, numSamples);
    for (auto& amp : amps)
        runEngine (amp, numSamples);
    applySwitchFade (amps[0], true, numSamples);
    applySwitchFade (amps[1], ampBKeepsBus, numSamples);

    // Both character stages get the same global settings every slice, before processAmpSections
    // runs them.
    for (auto* character : { &characterA, &characterB })
        character->setParameters (valueOf (characterParameter.iron), valueOf (characterParameter.sag),
                                  valueOf (characterParameter.presence), valueOf (characterParameter.depth));
    for (auto& amp : amps)
        processAmpSections (amp, numSamples);
    pushScopeLevels (numSamples);

    // With both amps on, each level is scaled by about 0.7071 so two equal amps sum near the power
    // of one.
    const auto w = amps[0].on && amps[1].on ? bothAmpsFactor : 1.0f;
    processPrivatePaths (w, numSamples);
    rememberAmpEffects();

    for (auto& amp : amps)
    {
        amp.level.setTargetValue (decibelsToGain (valueOf (amp.parameter.level)) * w);
        amp.pan.setTargetValue (valueOf (amp.parameter.pan));
    }
    mixAmps (channels, numChannels, numSamples);
}

float ZanthoRigAudioProcessor::applyInputGain (float* const* channels, int numChannels, int numSamples) noexcept
{
    inputGain.setTargetValue (decibelsToGain (valueOf (mainIn)));
    // At unity with no ramp the loop is skipped, but the smoother still advances.
    if (! inputGain.isSmoothing() && inputGain.getCurrentValue() == 1.0f)
    {
        inputGain.skip (numSamples);
    }
    else
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const auto gain = inputGain.getNextValue();
            for (int ch = 0; ch < numChannels; ++ch)
                channels[ch][i] *= gain;
        }
    }
    // The returned peak is measured after the gain, so the input meter shows the gained signal.
    return peakOf (channels, numChannels, numSamples);
}

void ZanthoRigAudioProcessor::updateGateKeyFrequency() noexcept
{
    // Key frequency is held to 40..400 and rounded to whole hertz, so 123.6 becomes 124; a gate is
    // only set when its value differs.
    const auto frequency = (float) std::lround (std::clamp (valueOf (gateKeyFrequency), 40.0f, 400.0f));
    for (auto* gate : { &springGate, &springGateA, &springGateB, &preGateA, &preGateB, &colorGateA, &colorGateB })
        if (gate->getKeyFrequency() != frequency)
            gate->setKeyFrequency (frequency);
}

void ZanthoRigAudioProcessor::startScopeWhenSwitchedOn() noexcept
{
    const auto on = isOn (scopeOn);
    // Scopes are prepared again only on the off-to-on edge of the scope switch.
    if (on && ! scopeWasOn)
    {
        scopeA.prepare (preparedSampleRate);
        scopeB.prepare (preparedSampleRate);
    }
    scopeWasOn = on;
}

// A voice change applies at once on the first slice after prepare, or once the switch fade is at
// or below silentFade; otherwise it is marked pending, which makes setSwitchFadeTarget fade the
// amp down so a later slice commits it. For the roundhouse voice a new mic or preamp counts as a
// change. A colour voice change is taken at once when colour is off, the fade is silent or nothing
// is committed yet; otherwise it waits too.
void ZanthoRigAudioProcessor::commitVoices (AmpPath& amp) noexcept
{
    const auto faded = amp.switchFade.getCurrentValue() <= silentFade;

    const auto voice = indexOf (amp.parameter.voice);
    const auto mic = indexOf (amp.parameter.mic);
    const auto preamp = indexOf (amp.parameter.preamp);
    const auto changed = voice != amp.committedVoice
                         || (voice == roundhouseVoice && (mic != amp.committedMic || preamp != amp.committedPreamp));
    amp.voiceChangePending = changed;
    if (amp.committedVoice == -1 || (changed && faded))
    {
        amp.committedVoice = voice;
        amp.committedMic = mic;
        amp.committedPreamp = preamp;
        amp.voiceChangePending = false;
    }

    const auto colorVoice = indexOf (amp.parameter.colorVoice);
    amp.colorVoiceChangePending = false;
    if (amp.committedColorVoice == -1 || colorVoice == amp.committedColorVoice || ! isOn (amp.parameter.colorOn) || faded)
        amp.committedColorVoice = colorVoice;
    else
        amp.colorVoiceChangePending = true;
}

void ZanthoRigAudioProcessor::configureEngines (int numSamples) noexcept
{
    // engineSize rounds to an index 0..3 into engineModelSizes, so 2.6 selects index 3 and
    // anything above 3.5 stays at 3.
    const auto engineIndex = std::clamp ((int) std::lround (valueOf (engineSize)), 0, 3);
    const auto size = engineModelSizes[(size_t) engineIndex];
    morphA.setModelSize (size);
    morphB.setModelSize (size);
    for (auto* stage : { &namA, &namB, &colorNamA, &colorNamB, &voiceA, &voiceB })
        stage->modelSize = std::clamp (size, 0.0, 1.0);
    colorVoiceA.modelSize = std::clamp (size, 0.0, 1.0);
    colorVoiceB.modelSize = std::clamp (size, 0.0, 1.0);

    for (auto& amp : amps)
        configureMorph (amp, numSamples);

    // Voices 1..4 select embedded models 0..3.
    for (auto& amp : amps)
        if (amp.committedVoice >= 1 && amp.committedVoice <= 4)
            amp.voice->selectEmbeddedModel (amp.committedVoice - 1);
}

// Drive and crossfade are set for every amp, but bank, budget and targets only for voices 0 and 5.
// Quality index q gives a neighbour budget of q + 2 within 2..8. Gain 2..10 maps onto 0..1, so 6
// gives 0.5; treble and bass use the roundhouse tone stack mappings for voice 0 and are 0 for the
// roundhouse voice, whose tone comes from the tone stack.
void ZanthoRigAudioProcessor::configureMorph (AmpPath& amp, int numSamples) noexcept
{
    auto& morph = *amp.morph;
    morph.morphDrive = std::clamp (valueOf (morphDrive), 0.0f, 3.0f);
    morph.crossfadeCompensation = std::clamp (valueOf (morphCrossfade), 0.0f, 1.0f);

    const auto voice = amp.committedVoice;
    if (voice != 0 && voice != roundhouseVoice)
        return;

    const auto roundhouse = voice == roundhouseVoice;
    morph.selectBank (roundhouse ? MorphNamStage::micGridBank : MorphNamStage::compositeBank);
    morph.neighbourBudget = std::clamp (indexOf (amp.parameter.quality) + 2, 2, 8);
    if (roundhouse)
    {
        // Mic is held to 0..2 and preamp to 0..1.
        morph.mic = std::clamp (amp.committedMic, 0, 2);
        morph.preamp = std::clamp (amp.committedPreamp, 0, 1);
    }

    const auto gain = std::clamp ((valueOf (amp.parameter.gain) - 2.0f) * 0.125f, 0.0f, 1.0f);
    const auto treble = roundhouse ? 0.0f : std::clamp ((valueOf (amp.parameter.treble) - 5.0f) * 0.5f, 0.0f, 1.0f);
    const auto bass = roundhouse ? 0.0f : std::clamp ((valueOf (amp.parameter.bass) - 1.0f) * 0.25f, 0.0f, 1.0f);
    const auto character = std::clamp (valueOf (amp.parameter.character), 0.0f, 1.0f);
    morph.setTargets (gain, treble, bass, character, numSamples);
}

// Voices 0 and 5 use the morph engine, 1..4 the built-in voices, and every other value, including
// 6 and above, the loaded model.
ZanthoRigAudioProcessor::Engine ZanthoRigAudioProcessor::engineFor (int voice) noexcept
{
    if (voice == 0 || voice == roundhouseVoice)
        return Engine::morph;
    if (voice >= 1 && voice <= 4)
        return Engine::builtIn;
    return Engine::loaded;
}

void ZanthoRigAudioProcessor::sumToMono (float* const* channels, int numChannels, int numSamples) noexcept
{
    if (numChannels == 2)
        for (int i = 0; i < numSamples; ++i)
            monoBus[(size_t) i] = (channels[0][i] + channels[1][i]) * 0.5f;
    else
        std::copy_n (channels[0], numSamples, monoBus.data());
}

void ZanthoRigAudioProcessor::setNormalisation() noexcept
{
    // Raw leveling switches off normalisation for every model stage at once.
    const auto normalise = ! isOn (rawLeveling);
    for (auto* stage : { &namA, &namB, &colorNamA, &colorNamB, &voiceA, &voiceB })
        stage->normalise = normalise;
    morphA.normalise = normalise;
    morphB.normalise = normalise;
    colorVoiceA.normalise = normalise;
    colorVoiceB.normalise = normalise;
}

// With no amp audible, pending model swaps are handed over at once. The mono sum goes to every
// channel, scopes still refresh, and the character smoothers advance so their values are current
// when an amp returns.
void ZanthoRigAudioProcessor::bypassAmps (float* const* channels, int numChannels, int numSamples) noexcept
{
    for (auto* stage : { &namA, &namB, &colorNamA, &colorNamB })
        if (stage->isHandOverWaiting())
            stage->handOverPendingModel();

    for (int ch = 0; ch < numChannels; ++ch)
        std::copy_n (monoBus.data(), numSamples, channels[ch]);

    if (isOn (scopeOn))
    {
        scopeA.updateLevels();
        scopeB.updateLevels();
    }
    characterA.skipSmoothing (numSamples);
    characterB.skipSmoothing (numSamples);
    forgetAmpEffects();
}

bool ZanthoRigAudioProcessor::isReady (const AmpPath& amp) const noexcept
{
    if (! amp.on)
        return false;
    switch (amp.engine)
    {
        case Engine::morph: return amp.morph->isReady();
        // A built-in voice is ready only once its loaded embedded model matches the committed
        // voice, so a mismatched model never plays.
        case Engine::builtIn: return amp.voice->hasModel() && amp.voice->getLoadedEmbeddedIndex() == amp.committedVoice - 1;
        case Engine::loaded: return amp.model->hasModel();
    }
    return false;
}

void ZanthoRigAudioProcessor::handOverModels (AmpPath& amp) noexcept
{
    // An audible model is swapped only once its amp has faded to silence.
    const auto silent = amp.switchFade.getCurrentValue() <= silentFade;
    const auto playsLoadedModel = amp.engine == Engine::loaded;
    const auto colorPlaysLoadedModel = isOn (amp.parameter.colorOn) && amp.committedColorVoice == loadedColorVoice;

    // A pending model is swapped when the amp is silent or is not playing that model; otherwise
    // swapPending is raised so setSwitchFadeTarget fades the amp out first.
    if (amp.model->isHandOverWaiting() && (silent || ! playsLoadedModel))
        amp.model->handOverPendingModel();
    if (amp.colorModel->isHandOverWaiting() && (silent || ! colorPlaysLoadedModel))
        amp.colorModel->handOverPendingModel();

    amp.swapPending = (playsLoadedModel && amp.model->isHandOverWaiting())
                      || (colorPlaysLoadedModel && amp.colorModel->isHandOverWaiting());
}

void ZanthoRigAudioProcessor::setSwitchFadeTarget (AmpPath& amp) noexcept
{
    // An amp that is not ready snaps to silence, so it fades in from zero once it becomes ready.
    if (! amp.ready)
    {
        amp.switchFade.setCurrentAndTargetValue (0.0f);
        return;
    }
    // A pending voice, colour voice or model change, or a state load, pulls the fade to zero.
    const auto holdBack = amp.voiceChangePending || amp.colorVoiceChangePending || amp.swapPending || stateLoading.load();
    amp.switchFade.setTargetValue (holdBack ? 0.0f : 1.0f);
}

void ZanthoRigAudioProcessor::runEngine (AmpPath& amp, int numSamples) noexcept
{
    if (! amp.ready)
        return;
    switch (amp.engine)
    {
        case Engine::morph:
            amp.morph->process (amp.bus, numSamples);
            break;
        case Engine::builtIn:
            amp.voice->process (amp.bus, numSamples);
            break;
        case Engine::loaded:
            // Only the loaded engine gets the gain knob as a level change; the morph engine takes
            // gain as a target in configureMorph.
            applyAmpGain (amp, numSamples);
            amp.model->process (amp.bus, numSamples);
            break;
    }
}

void ZanthoRigAudioProcessor::applyAmpGain (AmpPath& amp, int numSamples) noexcept
{
    // The 2..10 knob spans -12..+12 dB.
    amp.gain.setTargetValue (decibelsToGain ((valueOf (amp.parameter.gain) - 6.0f) * 3.0f));
    for (int i = 0; i < numSamples; ++i)
        amp.bus[i] *= amp.gain.getNextValue();
}

void ZanthoRigAudioProcessor::applySwitchFade (AmpPath& amp, bool keepsBus, int numSamples) noexcept
{
    // Without the copied bus, amp B's buffer still holds samples from earlier slices, so it is
    // cleared.
    if (! keepsBus)
    {
        std::fill_n (amp.bus, numSamples, 0.0f);
        amp.switchFade.skip (numSamples);
    }
    else if (! amp.switchFade.isSmoothing() && amp.switchFade.getCurrentValue() >= 1.0f)
    {
        amp.switchFade.skip (numSamples);
    }
    else
    {
        for (int i = 0; i < numSamples; ++i)
            amp.bus[i] *= amp.switchFade.getNextValue();
    }
}

void ZanthoRigAudioProcessor::pushScopeLevels (int numSamples) noexcept
{
    if (! isOn (scopeOn))
        return;
    for (auto& amp : amps)
        if (amp.ready)
            amp.scope->pushBlock (amp.bus, numSamples);
    scopeA.updateLevels();
    scopeB.updateLevels();
}

// Constant-power pan: pan p gives angle (p / 2 + 1 / 2) * halfPi, with cos as left gain and sin as
// right gain, so pan 0 gives 0.7071 on each side and pan -1 sends everything left. Pan and level
// smoothers advance every sample, even for an amp whose output is replaced by zero.
void ZanthoRigAudioProcessor::mixAmps (float* const* channels, int numChannels, int numSamples) noexcept
{
    auto& a = amps[0];
    auto& b = amps[1];
    for (int i = 0; i < numSamples; ++i)
    {
        const auto thetaA = (a.pan.getNextValue() * 0.5f + 0.5f) * halfPi;
        const auto thetaB = (b.pan.getNextValue() * 0.5f + 0.5f) * halfPi;
        const auto cA = std::cos (thetaA), sA = std::sin (thetaA);
        const auto cB = std::cos (thetaB), sB = std::sin (thetaB);
        // An amp with its own effects reaches the output through the private return.
        const auto gainA = a.level.getNextValue();
        const auto gainB = b.level.getNextValue();
        const auto sampleA = a.privateEffects ? 0.0f : gainA * a.bus[i];
        const auto sampleB = b.privateEffects ? 0.0f : gainB * b.bus[i];

        if (numChannels == 2)
        {
            channels[0][i] = sampleA * cA + sampleB * cB;
            channels[1][i] = sampleA * sA + sampleB * sB;
        }
        else
        {
            channels[0][i] = sampleA * (cA + sA) * monoPanFactor + sampleB * (cB + sB) * monoPanFactor;
        }
    }
}

void ZanthoRigAudioProcessor::applyOutputGain (float* const* channels, int numChannels, int numSamples) noexcept
{
    const auto muted = isOn (tunerMute);
    tunerMuteGain.setTargetValue (muted ? 0.0f : 1.0f);
    outputGain.setTargetValue (decibelsToGain (valueOf (mainOut)));

    // The fast path needs unmuted, unity and no ramp on either gain; a settled mute still runs the
    // loop and multiplies by zero.
    if (! tunerMuteGain.isSmoothing() && ! muted && ! outputGain.isSmoothing() && outputGain.getCurrentValue() == 1.0f)
    {
        tunerMuteGain.skip (numSamples);
        outputGain.skip (numSamples);
        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        const auto gain = outputGain.getNextValue() * tunerMuteGain.getNextValue();
        for (int ch = 0; ch < numChannels; ++ch)
            channels[ch][i] *= gain;
    }
}
