/*
 * Runs the shared wah, chorus and phaser around the amps, plus per-amp copies on each amp's mono
 * bus. readTransport and updateChainTempo supply host position and tempo, and readEffectSwitches
 * records whether any amp runs its own effect. A shared effect is active only when its switch is
 * on and no amp has its own copy. When it turns off, it keeps running with its mix ramping to zero
 * until the mix falls below 1e-4. Coefficients are refreshed every 32 samples, while per-sample
 * ramps carry the smoothed controls; the per-amp variants use unramped values.
 */
#include "rig/processor/ParameterTextConversions.h"
#include "rig/processor/ZanthoRigAudioProcessor.h"

using namespace rigchain;

namespace
{
// Samples between coefficient and sweep updates.
constexpr int coefficientInterval = 32;
constexpr float silentMix = 1.0e-4f;
// Choice indices of the wah route parameter.
constexpr int routeFirst = 0;
constexpr int routeAfterBrumo = 1;
constexpr int routeAfterColor = 2;

float beatsOfDivision (const std::atomic<float>* division) noexcept
{
    // An out-of-range division index is clamped to the table's ends.
    return zantho::tempoDivisionBeats[std::clamp (indexOf (division), 0, zantho::numTempoDivisions - 1)];
}
} // namespace

void ZanthoRigAudioProcessor::readTransport() noexcept
{
    // The transport is reset each block, so any value the host omits keeps its default.
    transport = {};
    auto* playHead = getPlayHead();
    if (playHead == nullptr)
        return;
    const auto position = playHead->getPosition();
    if (! position.hasValue())
        return;

    if (const auto bpm = position->getBpm(); bpm.hasValue() && std::isfinite (*bpm))
    {
        transport.hasTempo = true;
        transport.bpm = *bpm;
    }
    transport.playing = position->getIsPlaying();
    if (const auto ppq = position->getPpqPosition(); ppq.hasValue() && std::isfinite (*ppq))
    {
        transport.hasPosition = true;
        transport.ppq = *ppq;
    }
    if (const auto barStart = position->getPpqPositionOfLastBarStart(); barStart.hasValue() && std::isfinite (*barStart))
    {
        transport.hasBarStart = true;
        transport.barStart = *barStart;
    }
    // A non-positive numerator or denominator leaves the default signature.
    if (const auto signature = position->getTimeSignature();
        signature.hasValue() && signature->numerator > 0 && signature->denominator > 0)
    {
        transport.numerator = signature->numerator;
        transport.denominator = signature->denominator;
    }
}

void ZanthoRigAudioProcessor::advanceTransport (int numSamples) noexcept
{
    // The later slices of an oversized block lie further along the host's timeline.
    if (transport.hasPosition && transport.hasTempo && preparedSampleRate > 0.0)
        transport.ppq += (double) numSamples / preparedSampleRate * transport.bpm / 60.0;
}

void ZanthoRigAudioProcessor::runCompressor (float* const* channels, int numChannels, int numSamples) noexcept
{
    // Settings are pushed every block, and only while the compressor is on.
    if (! isOn (compressorParameter.on))
        return;
    compressor.setInputGainDb (valueOf (compressorParameter.input));
    compressor.setOutputGainDb (valueOf (compressorParameter.output));
    compressor.setAttack (valueOf (compressorParameter.attack));
    compressor.setRelease (valueOf (compressorParameter.release));
    compressor.setRatioIndex (indexOf (compressorParameter.ratio));
    compressor.setMix (valueOf (compressorParameter.mix));
    compressor.process (channels[0], numChannels > 1 ? channels[1] : nullptr, numSamples);
}

void ZanthoRigAudioProcessor::readEffectSwitches() noexcept
{
    // Takes a pointer to the switch member so one lambda checks the same switch on both amps.
    const auto either = [this] (Parameter AmpParameters::*which)
    { return isOn (amps[0].parameter.*which) || isOn (amps[1].parameter.*which); };
    switches.anyAmpWah = either (&AmpParameters::wahOn);
    switches.anyAmpChorus = either (&AmpParameters::chorusOn);
    switches.anyAmpPhaser = either (&AmpParameters::phaserOn);
    switches.anyAmpDelay = either (&AmpParameters::delayOn);
    switches.anyAmpReverb = either (&AmpParameters::reverbOn);
}

void ZanthoRigAudioProcessor::updateChainTempo() noexcept
{
    auto bpm = (double) valueOf (bpmManual);
    auto fromHost = false;
    // Host tempo replaces the manual value only when sync is on and the host tempo lies between 20
    // and 400 bpm.
    if (isOn (bpmSync) && transport.hasTempo && transport.bpm > 20.0 && transport.bpm < 400.0)
    {
        bpm = transport.bpm;
        fromHost = true;
    }
    // A tempo below 20 bpm falls back to 120.
    chainBpm = bpm < 20.0 ? 120.0 : bpm;
    tempoFromHost.store (fromHost, std::memory_order_relaxed);
}

int ZanthoRigAudioProcessor::wahRoute() const noexcept
{
    return indexOf (wahParameter.route);
}

bool ZanthoRigAudioProcessor::sharedWahRuns() const noexcept
{
    return isOn (wahParameter.on) && ! switches.anyAmpWah;
}

float ZanthoRigAudioProcessor::pedalTarget() const noexcept
{
    const auto low = valueOf (pedalLow);
    const auto high = valueOf (pedalHigh);
    // Maps the position linearly between low and high; low 0.2, high 0.8 and position 0.5 give
    // 0.5. Ends closer than 1e-6 give 0, avoiding a division by zero.
    auto t = std::abs (high - low) < 1.0e-6f ? 0.0f : std::clamp ((valueOf (wahParameter.position) - low) / (high - low), 0.0f, 1.0f);
    if (isOn (wahParameter.invert))
        t = 1.0f - t;
    return t;
}

void ZanthoRigAudioProcessor::processEffectsBeforeAmps (float* const* channels, int numChannels, int numSamples) noexcept
{
    const auto route = wahRoute();
    const auto wahRuns = sharedWahRuns();
    // The target is set every block, so the pedal keeps tracking while the wah is off.
    pedalRamp.setTargetValue (pedalTarget());

    if (wahRuns && route == routeFirst)
        processWah (channels, numChannels, numSamples);
    if (! wahRuns)
    {
        // While the shared wah is off the ramp is skipped ahead, so it does not sweep through
        // stale values when the wah resumes.
        pedalRamp.skip (numSamples);
        pedalPosition.exchange (pedalRamp.getCurrentValue());
    }

    // Placement is checked first, so a switched chorus or phaser already runs in its new place in
    // this block.
    restartOnPlacementChange();
    if (! chorusBehindAmps)
        processChorus (channels, numChannels, numSamples);
    if (! phaserBehindAmps)
        processBrumo (channels, numChannels, numSamples);

    if (wahRuns && route == routeAfterBrumo)
        processWah (channels, numChannels, numSamples);
}

void ZanthoRigAudioProcessor::processWahAfterColor (int numSamples) noexcept
{
    if (sharedWahRuns() && wahRoute() == routeAfterColor)
    {
        // This wah route runs on the single-channel mono bus.
        float* mono[] = { monoBus.data() };
        processWah (mono, 1, numSamples);
    }
}

void ZanthoRigAudioProcessor::restartOnPlacementChange() noexcept
{
    // The stereo switch moves the chorus behind the amps; on a change the voices reset and the mix
    // restarts at 0, so the effect fades back in.
    if (const auto behind = isOn (chorusParameter.stereo); behind != chorusBehindAmps)
    {
        chorusMain.setSpread (clampedValueOf (chorusParameter.spread, 0.0f, 100.0f) * 0.01f);
        chorusMain.resetVoices();
        sharedChorus.mix.setCurrentAndTargetValue (0.0f);
        sharedChorus.running = false;
        chorusBehindAmps = behind;
    }
    if (const auto behind = isOn (phaserParameter.stereo); behind != phaserBehindAmps)
    {
        brumoMain.reset();
        phaserBehindAmps = behind;
    }
}

void ZanthoRigAudioProcessor::setUpWah (WahFilter& wah) noexcept
{
    const auto mode = indexOf (wahParameter.mode);
    wah.setVoicing (mode);
    // The sweep range is set only for manual voicing; other voicings keep their own.
    if (mode == WahFilter::manualVoicing)
        wah.setSweepRange (valueOf (wahParameter.low), valueOf (wahParameter.high));
    wah.setResonance (clampedValueOf (wahParameter.resonance, 0.25f, 4.0f));
    wah.updateCoefficients (wah.getPedal());
    wah.setGrit (clampedValueOf (wahParameter.grit, 0.0f, 1.0f));
    wah.setTaperMultiplier (clampedValueOf (wahParameter.taper, 0.25f, 4.0f));
    wah.updateCoefficients (wah.getPedal());
}

void ZanthoRigAudioProcessor::processWah (float* const* channels, int numChannels, int numSamples) noexcept
{
    setUpWah (wahMain);
    const auto outputTarget = decibelsToGain (valueOf (wahParameter.output));
    // Only as many channels as the wah filter has are processed; any extra channels pass through.
    const auto wahChannels = std::min (numChannels, wahMain.getNumChannels());
    for (int i = 0; i < numSamples; ++i)
    {
        const auto pedal = pedalRamp.getNextValue();
        // The pedal ramp advances every sample, but coefficients follow it only every 32 samples.
        if (i % coefficientInterval == 0)
            wahMain.updateCoefficients (pedal);
        // One-pole smoothing moves the output gain toward its target by wahOutputCoefficient each
        // sample.
        wahOutputGain += (outputTarget - wahOutputGain) * wahOutputCoefficient;
        for (int ch = 0; ch < wahChannels; ++ch)
            channels[ch][i] = wahMain.processSample (ch, channels[ch][i]) * wahOutputGain;
    }
    wahMain.snapToZero();
    pedalPosition.exchange (pedalRamp.getCurrentValue());
}

float ZanthoRigAudioProcessor::chorusFeedback (float depth) const noexcept
{
    const auto knob = valueOf (chorusParameter.feedback);
    // A knob at or below 0.05 gives automatic feedback of 0.55 * depth, so depth 0.6 gives 0.33;
    // otherwise the knob is a percentage, so 40 gives 0.4. Both are capped at 0.9.
    const auto feedback = knob <= 0.05f ? 0.55f * depth : knob * 0.01f;
    return std::clamp (feedback, 0.0f, 0.9f);
}

void ZanthoRigAudioProcessor::setUpChorus (EnsembleChorus& chorus, float depth, float spread) noexcept
{
    chorus.setDepth (std::clamp (depth, 0.0f, 1.0f));
    chorus.setSpread (std::clamp (spread, 0.0f, 1.0f));
    chorus.setWetLevel (1.0f);
    chorus.setTone (clampedValueOf (chorusParameter.tone, 0.0f, 100.0f) * 0.01f);
    chorus.setFeedback (chorusFeedback (depth));
    chorus.updateLfoRates();
    chorus.updateCoefficients();
}

void ZanthoRigAudioProcessor::processChorus (float* const* channels, int numChannels, int numSamples) noexcept
{
    auto& shared = sharedChorus;
    const auto active = isOn (chorusParameter.on) && ! switches.anyAmpChorus;
    // Inactive and already faded: the ramps are skipped ahead and the bus is left untouched.
    if (! active && ! shared.running)
    {
        for (auto* ramp : { &shared.depth, &shared.spread, &shared.mix })
            ramp->skip (numSamples);
        return;
    }
    // A restart begins from reset voices.
    if (! shared.running)
        chorusMain.resetVoices();

    chorusMain.setVoiceCount (indexOf (chorusParameter.voices) + EnsembleChorus::minVoices);
    chorusMain.setRate (clampedValueOf (chorusParameter.rate, 0.01f, 8.0f));
    shared.depth.setTargetValue (valueOf (chorusParameter.depth) * 0.01f);
    shared.spread.setTargetValue (valueOf (chorusParameter.spread) * 0.01f);
    // The mix target drops to 0 when inactive, so the chorus fades out over the ramp.
    shared.mix.setTargetValue (active ? valueOf (chorusParameter.mix) * 0.01f : 0.0f);

    const auto chorusChannels = std::min (numChannels, EnsembleChorus::numChannels);
    for (int i = 0; i < numSamples; ++i)
    {
        if (i % coefficientInterval == 0)
            setUpChorus (chorusMain, shared.depth.getCurrentValue(), shared.spread.getCurrentValue());
        shared.depth.getNextValue();
        shared.spread.getNextValue();
        const auto mix = shared.mix.getNextValue();

        // Zeroed so that channels beyond the input count stay silent.
        float frame[EnsembleChorus::numChannels] {};
        for (int ch = 0; ch < chorusChannels; ++ch)
            frame[ch] = channels[ch][i];
        chorusMain.process (frame, chorusChannels);
        for (int ch = 0; ch < chorusChannels; ++ch)
            channels[ch][i] += mix * frame[ch];
    }
    chorusMain.flushDenormals();
    // It stops only once inactive and the mix has fallen below 1e-4.
    shared.running = active || shared.mix.getCurrentValue() >= silentMix;
}

float ZanthoRigAudioProcessor::phaserControl (Parameter parameter, int flag, float rowDefault) const noexcept
{
    const auto voicing = std::clamp (indexOf (phaserParameter.voicing), 0, ChaosPhaser::advancedVoicing);
    // Returns the percentage as a 0..1 fraction when the voicing exposes this control, otherwise
    // that voicing's default.
    return (ChaosPhaser::controls[voicing].flags & flag) != 0 ? valueOf (parameter) * 0.01f : rowDefault;
}

void ZanthoRigAudioProcessor::setUpPhaser (ChaosPhaser& phaser, int& lastVoicing, bool setVoicing) noexcept
{
    const auto voicing = std::clamp (indexOf (phaserParameter.voicing), 0, ChaosPhaser::advancedVoicing);
    // The voicing changes only when setVoicing is true and it differs from the last one applied.
    if (setVoicing && voicing != lastVoicing)
    {
        phaser.setVoicing (voicing);
        lastVoicing = voicing;
    }

    const auto& controls = ChaosPhaser::controls[voicing];
    // Stages are set only when the voicing exposes them; otherwise they are set to 0.
    if ((controls.flags & PhaserControls::stagesFlag) != 0)
        phaser.setUserStages (ChaosPhaser::stageChoices[std::clamp (indexOf (phaserParameter.stages), 0, 6)]);
    else
        phaser.setUserStages (0);

    phaser.rate = clampedValueOf (phaserParameter.rate, 0.02f, 10.0f);
    // Rate in Hz is beats per second divided by beats per division; at 120 bpm a one-beat division
    // gives 2 Hz. It is -1 when sync is off.
    phaser.syncedRate = isOn (phaserParameter.sync) && chainBpm > 0.0
                            ? (float) (chainBpm / 60.0) / beatsOfDivision (phaserParameter.division)
                            : -1.0f;
    phaser.spread = std::clamp (valueOf (phaserParameter.spread) * 0.01f, 0.0f, 2.0f);
    phaser.feedbackDrive = clampedValueOf (phaserParameter.feedbackDrive, 0.3f, 1.5f);
}

void ZanthoRigAudioProcessor::copyPhaserControls (ChaosPhaser& phaser, float depth, float feedback, float width,
                                                  float chaos, float mix) noexcept
{
    phaser.depth = std::clamp (depth, 0.0f, 1.0f);
    phaser.feedback = std::clamp (feedback, 0.0f, ChaosPhaser::maxFeedback);
    phaser.width = std::clamp (width, 0.0f, 1.0f);
    phaser.chaosAmount = std::clamp (chaos, 0.0f, 1.0f);
    phaser.mix = std::clamp (mix, 0.0f, 1.0f);
}

void ZanthoRigAudioProcessor::processBrumo (float* const* channels, int numChannels, int numSamples) noexcept
{
    auto& shared = sharedPhaser;
    Ramp* const ramps[] = { &shared.depth, &shared.feedback, &shared.width, &shared.chaos, &shared.mix, &shared.output };
    const auto active = isOn (phaserParameter.on) && ! switches.anyAmpPhaser;
    if (! active && ! shared.running)
    {
        for (auto* ramp : ramps)
            ramp->skip (numSamples);
        return;
    }
    if (! shared.running)
        brumoMain.reset();

    // While fading out, the voicing is left unchanged.
    setUpPhaser (brumoMain, shared.voicing, active);
    const auto voicing = std::clamp (indexOf (phaserParameter.voicing), 0, ChaosPhaser::advancedVoicing);
    const auto& row = ChaosPhaser::controls[voicing];
    shared.depth.setTargetValue (phaserControl (phaserParameter.depth, PhaserControls::depthFlag, row.depth));
    shared.feedback.setTargetValue (phaserControl (phaserParameter.feedback, PhaserControls::feedbackFlag, row.feedback));
    shared.width.setTargetValue (phaserControl (phaserParameter.width, PhaserControls::widthFlag, row.width));
    shared.chaos.setTargetValue (phaserControl (phaserParameter.chaos, PhaserControls::chaosFlag, row.chaos));
    shared.mix.setTargetValue (active ? phaserControl (phaserParameter.mix, PhaserControls::mixFlag, row.mix) : 0.0f);
    // When inactive, the output gain ramps to unity while the mix ramps to 0.
    shared.output.setTargetValue (active ? decibelsToGain (valueOf (phaserParameter.output)) : 1.0f);

    const auto phaserChannels = std::min (numChannels, ChaosPhaser::numChannels);
    for (int i = 0; i < numSamples; ++i)
    {
        if (i % coefficientInterval == 0)
        {
            copyPhaserControls (brumoMain, shared.depth.getCurrentValue(), shared.feedback.getCurrentValue(),
                                shared.width.getCurrentValue(), shared.chaos.getCurrentValue(),
                                shared.mix.getCurrentValue());
            // The sweep covers the coming chunk, which is shorter at the block end; at i = 96 of
            // 100 samples it covers 4.
            brumoMain.updateSweep (std::min (coefficientInterval, numSamples - i));
        }
        for (auto* ramp : ramps)
            ramp->getNextValue();
        // The output gain is read after the ramps advance, so it already includes this sample's
        // step.
        const auto output = shared.output.getCurrentValue();
        for (int ch = 0; ch < phaserChannels; ++ch)
            channels[ch][i] = brumoMain.processSample (ch, channels[ch][i]) * output;
    }
    brumoMain.flushDenormals (0);
    brumoMain.flushDenormals (1);
    phaserSweep.store (brumoMain.getLfoDisplay(), std::memory_order_relaxed);
    shared.running = active || shared.mix.getCurrentValue() >= silentMix;
}

void ZanthoRigAudioProcessor::processAmpModulation (AmpPath& amp, int numSamples) noexcept
{
    const auto& p = amp.parameter;
    // Private effects need the amp ready and at least one of its five effect switches on.
    amp.privateEffects = amp.ready
                         && (isOn (p.reverbOn) || isOn (p.delayOn) || isOn (p.chorusOn) || isOn (p.phaserOn) || isOn (p.wahOn));
    amp.chorusRuns = amp.privateEffects && isOn (p.chorusOn);
    amp.phaserRuns = amp.privateEffects && isOn (p.phaserOn);
    amp.wahRuns = amp.privateEffects && isOn (p.wahOn);

    // A module starting after a pause is reset first, so its state from before does not return.
    if (amp.chorusRuns && ! amp.chorusRan)
        amp.module.chorus->resetVoices();
    if (amp.phaserRuns && ! amp.phaserRan)
        amp.module.phaser->reset();
    if (amp.wahRuns && ! amp.wahRan)
        amp.module.wah->reset();

    // Each amp's own effects run in the order wah, chorus, phaser.
    if (amp.wahRuns)
        processAmpWah (amp, numSamples);
    if (amp.chorusRuns)
        processAmpChorus (amp, numSamples);
    if (amp.phaserRuns)
        processAmpPhaser (amp, numSamples);
}

void ZanthoRigAudioProcessor::processAmpWah (AmpPath& amp, int numSamples) noexcept
{
    auto& wah = *amp.module.wah;
    setUpWah (wah);
    // Uses the pedal target, not the ramped value, and sets the coefficients once per block.
    wah.updateCoefficients (pedalRamp.getTargetValue());
    const auto output = decibelsToGain (valueOf (wahParameter.output));
    for (int i = 0; i < numSamples; ++i)
        amp.bus[i] = wah.processSample (0, amp.bus[i]) * output;
    wah.snapToZero();
}

void ZanthoRigAudioProcessor::processAmpChorus (AmpPath& amp, int numSamples) noexcept
{
    auto& chorus = *amp.module.chorus;
    chorus.setVoiceCount (indexOf (chorusParameter.voices) + EnsembleChorus::minVoices);
    chorus.setRate (clampedValueOf (chorusParameter.rate, 0.01f, 8.0f));
    // The values are read once per block without ramps, so changes apply in steps.
    const auto depth = valueOf (chorusParameter.depth) * 0.01f;
    const auto spread = valueOf (chorusParameter.spread) * 0.01f;
    const auto mix = valueOf (chorusParameter.mix) * 0.01f;
    for (int i = 0; i < numSamples; ++i)
    {
        if (i % coefficientInterval == 0)
            setUpChorus (chorus, depth, spread);
        float frame[] = { amp.bus[i] };
        chorus.process (frame, 1);
        amp.bus[i] += mix * frame[0];
    }
    chorus.flushDenormals();
}

void ZanthoRigAudioProcessor::processAmpPhaser (AmpPath& amp, int numSamples) noexcept
{
    auto& phaser = *amp.module.phaser;
    setUpPhaser (phaser, amp.phaserVoicing, true);
    const auto voicing = std::clamp (indexOf (phaserParameter.voicing), 0, ChaosPhaser::advancedVoicing);
    const auto& row = ChaosPhaser::controls[voicing];
    copyPhaserControls (phaser, phaserControl (phaserParameter.depth, PhaserControls::depthFlag, row.depth),
                        phaserControl (phaserParameter.feedback, PhaserControls::feedbackFlag, row.feedback),
                        phaserControl (phaserParameter.width, PhaserControls::widthFlag, row.width),
                        phaserControl (phaserParameter.chaos, PhaserControls::chaosFlag, row.chaos),
                        phaserControl (phaserParameter.mix, PhaserControls::mixFlag, row.mix));
    const auto output = decibelsToGain (valueOf (phaserParameter.output));
    for (int i = 0; i < numSamples; ++i)
    {
        if (i % coefficientInterval == 0)
            phaser.updateSweep (std::min (coefficientInterval, numSamples - i));
        amp.bus[i] = phaser.processSample (0, amp.bus[i]) * output;
    }
    phaser.flushDenormals (0);
    phaser.flushDenormals (1);
}
