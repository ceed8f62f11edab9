/*
 * Runs the time-based effects behind the amps. Noise reduction and air/glow come first, then
 * chorus and phaser when they sit behind the amps. Next come the shared delay and shared spring
 * reverb, whose order follows the delay position parameter. Amps with private effects run their
 * own delay and reverb from processPrivatePaths into the stereo privateReturn bus, which
 * addPrivateReturn sums in at the end. rememberAmpEffects copies each amp's run flags into its
 * "Ran" flags so the next block can tell when a path has just started, and forgetAmpEffects clears
 * both sets.
 */
#include "rig/processor/ParameterTextConversions.h"
#include "rig/processor/ZanthoRigAudioProcessor.h"
#include "rig/stages/modules/StateFlush.h"

using namespace rigchain;

namespace
{
// Wet levels at or below this count as silent when deciding whether the shared reverb runs.
constexpr float audibleMix = 1.0e-4f;
constexpr float halfPi = 1.5707964f;
constexpr float monoFold = 0.70710677f;
// After the shared delay is switched off it keeps processing for this long so its repeats can
// fade; at 48 kHz this is 3840 samples.
constexpr double delayRunOutSeconds = 0.08;
// Values of the spring engine choice; any other index plays the allpass engine.
constexpr int fdnEngine = 1;
constexpr int convolutionEngine = 2;

void copyChannels (const float* const* source, float* const* destination, int numChannels, int numSamples) noexcept
{
    for (int ch = 0; ch < numChannels; ++ch)
        std::copy_n (source[ch], numSamples, destination[ch]);
}
} // namespace

void ZanthoRigAudioProcessor::updateFreezeLength() noexcept
{
    // Choice 0 or less grabs at a fixed 450 ms. Choices 1 to 3 are 1, 2 or 4 beats at chainBpm,
    // clamped to 100..4000 ms: choice 2 at 120 BPM gives 2 * 60000 / 120 = 1000 ms. Choice 4 and
    // above picks a fixed length, with min capping it at the last entry, 2000 ms.
    static constexpr float noteBeats[] = { 1.0f, 2.0f, 4.0f };
    static constexpr float fixedMs[] = { 250.0f, 500.0f, 1000.0f, 2000.0f };
    const auto choice = indexOf (springParameter.freezeLength);
    freezeGrab = choice <= 0;
    if (freezeGrab)
        freezeLengthMs = 450.0f;
    else if (choice <= 3)
        freezeLengthMs = std::clamp (noteBeats[choice - 1] * 60000.0f / (float) chainBpm, 100.0f, 4000.0f);
    else
        freezeLengthMs = fixedMs[std::min (choice - 4, 3)];
}

void ZanthoRigAudioProcessor::setUpDelay (DualDelay& delay, float mix) noexcept
{
    const auto& p = delayParameter;
    delay.setLayout (std::clamp (indexOf (p.layout), 0, DualDelay::numLayouts - 1));
    delay.setTime (clampedValueOf (p.time, 20.0f, 1500.0f));
    const auto beats = zantho::tempoDivisionBeats[std::clamp (indexOf (p.division), 0, zantho::numTempoDivisions - 1)];
    // Sync needs a positive tempo and a positive beat count. For example, 0.5 beats at 120 BPM
    // gives 0.5 * 60 / 120 * 1000 = 250 ms.
    const auto synced = isOn (p.sync) && chainBpm > 0.0 && beats > 0.0f;
    delay.setSyncedTime (synced, synced ? (float) (beats * 60.0 / chainBpm * 1000.0) : 0.0f);
    delay.setFeedback (clampedValueOf (p.feedback, 0.0f, 1.0f));
    delay.setModulation (clampedValueOf (p.modulation, 0.0f, 1.0f));
    delay.setCharacter (clampedValueOf (p.character, 0.0f, 1.0f));
    delay.setMix (mix);
    delay.setWidth (clampedValueOf (p.width, 0.0f, 1.0f));
    // Choice index 1 selects the sine modulation wave.
    delay.setSineWave (indexOf (p.modulationWave) == 1);
    delay.setFeedbackDrive (clampedValueOf (p.feedbackDrive, 0.0f, 1.0f));
    delay.setLowCut (clampedValueOf (p.lowCut, 40.0f, 200.0f));
    delay.setBandwidth (valueOf (p.bandwidth));
    delay.setDamping (valueOf (p.damping));
    delay.setBits (DualDelay::bitsOfChoice (indexOf (p.bits)));
    delay.setFreeze (isOn (p.freeze));
}

void ZanthoRigAudioProcessor::setUpSpring (SpringReverb& spring) noexcept
{
    const auto& p = springParameter;
    spring.setFdnEngine (indexOf (p.engine) == fdnEngine);
    spring.setSpringParameters (valueOf (p.decay), valueOf (p.dispersion), valueOf (p.drive), valueOf (p.damping));
    // Stored after the spring parameters: a new sustain reaches the feedback at the next block.
    spring.setSustain (clampedValueOf (p.sustain, 0.6f, 0.985f));
    spring.setSparkle (valueOf (p.sparkle));
    spring.setDiffusion (clampedValueOf (p.diffusion, 0.0f, 0.9f));
    // Decay and damping feed both engines, so switching engines keeps them.
    spring.setFdnParameters (valueOf (p.decay), valueOf (p.damping), valueOf (p.width), valueOf (p.density),
                             valueOf (p.modulation), isOn (p.freeze));
    spring.setFreezeLength (freezeLengthMs, freezeGrab);
}

void ZanthoRigAudioProcessor::processPrivatePaths (float bothAmpsFactor, int numSamples) noexcept
{
    // With neither amp using private effects, privateReturn is not cleared, and addPrivateReturn
    // skips on the same test.
    if (! amps[0].privateEffects && ! amps[1].privateEffects)
        return;

    privateReturn.clear();
    // A position below 0.5 puts the delay ahead of the reverb, the same rule as for the shared
    // effects.
    const auto preReverb = valueOf (delayParameter.position) < 0.5f;
    for (auto& amp : amps)
    {
        if (! amp.privateEffects)
            continue;
        // On the first block of a private path, stale delay and reverb lines are cleared and the
        // smoothers jump to their current targets instead of ramping from old values.
        if (! amp.privatePathRan)
        {
            amp.module.delay->reset();
            amp.module.spring->resetLines();
            amp.module.spring->getFdn().reset();
            amp.privateLevel.setCurrentAndTargetValue (decibelsToGain (valueOf (amp.parameter.level)));
            amp.privatePan.setCurrentAndTargetValue (valueOf (amp.parameter.pan));
            amp.privateReverbMix.setCurrentAndTargetValue (valueOf (springParameter.mix));
        }
    }
    for (auto& amp : amps)
        if (amp.privateEffects)
            mixPrivatePath (amp, bothAmpsFactor, preReverb, numSamples);
}

void ZanthoRigAudioProcessor::mixPrivatePath (AmpPath& amp, float bothAmpsFactor, bool preReverb, int numSamples) noexcept
{
    amp.privateLevel.setTargetValue (decibelsToGain (valueOf (amp.parameter.level)) * bothAmpsFactor);
    amp.privatePan.setTargetValue (valueOf (amp.parameter.pan));

    auto* const* path = amp.privatePath.getArrayOfWritePointers();
    // The amp's mono bus is copied to both channels of the private path, and the effects then work
    // in place.
    std::copy_n (amp.bus, numSamples, path[0]);
    std::copy_n (amp.bus, numSamples, path[1]);

    const auto delayOn = isOn (amp.parameter.delayOn);
    if (delayOn && preReverb)
        processAmpDelay (amp, numSamples);
    if (isOn (amp.parameter.reverbOn))
        processAmpReverb (amp, numSamples);
    if (delayOn && ! preReverb)
        processAmpDelay (amp, numSamples);

    auto* const* bus = privateReturn.getArrayOfWritePointers();
    for (int i = 0; i < numSamples; ++i)
    {
        const auto gain = amp.privateLevel.getNextValue();
        // Constant-power pan: pan -1 gives theta 0 (left only), 0 gives pi/4 (both gains about
        // 0.707), and 1 gives pi/2 (right only).
        const auto theta = (amp.privatePan.getNextValue() * 0.5f + 0.5f) * halfPi;
        bus[0][i] += std::cos (theta) * gain * path[0][i];
        bus[1][i] += std::sin (theta) * gain * path[1][i];
    }
}

void ZanthoRigAudioProcessor::processAmpDelay (AmpPath& amp, int numSamples) noexcept
{
    // Private delays use the shared delay parameters, mix included.
    setUpDelay (*amp.module.delay, clampedValueOf (delayParameter.mix, 0.0f, 1.0f));
    amp.module.delay->process (amp.privatePath.getArrayOfWritePointers(), 2, numSamples);
}

void ZanthoRigAudioProcessor::processAmpReverb (AmpPath& amp, int numSamples) noexcept
{
    auto* const* path = amp.privatePath.getArrayOfWritePointers();
    // The gate runs before the dry copy, so the dry part of the mix is gated too.
    amp.module.springGate->process (path, 2, numSamples, valueOf (springParameter.gate), false);
    auto* const* dry = reverbDry.getArrayOfWritePointers();
    // The dry copy is kept because the reverb engines overwrite path in place.
    copyChannels (path, dry, 2, numSamples);

    auto& spring = *amp.module.spring;
    setUpSpring (spring);
    // A private path has no convolver: "Convolution" plays the Allpass engine.
    if (spring.usesFdnEngine())
        spring.getFdn().process (path, 2, numSamples);
    else
        spring.processAllpassEngine (path, 2, numSamples);

    amp.privateReverbMix.setTargetValue (valueOf (springParameter.mix));
    for (int i = 0; i < numSamples; ++i)
    {
        // Constant-power crossfade: mix 0 is all dry, 1 all wet, and 0.5 gives about 0.707 of
        // each.
        const auto theta = amp.privateReverbMix.getNextValue() * halfPi;
        const auto dryGain = std::cos (theta), wetGain = std::sin (theta);
        for (int ch = 0; ch < 2; ++ch)
            path[ch][i] = dryGain * dry[ch][i] + wetGain * path[ch][i];
    }
}

void ZanthoRigAudioProcessor::rememberAmpEffects() noexcept
{
    for (auto& amp : amps)
    {
        // Saves this block's run flags so the next block can detect a path that has just started.
        amp.privatePathRan = amp.privateEffects;
        amp.wahRan = amp.wahRuns;
        amp.chorusRan = amp.chorusRuns;
        amp.phaserRan = amp.phaserRuns;
    }
}

void ZanthoRigAudioProcessor::forgetAmpEffects() noexcept
{
    for (auto& amp : amps)
    {
        amp.privateEffects = amp.wahRuns = amp.chorusRuns = amp.phaserRuns = false;
        amp.privatePathRan = amp.wahRan = amp.chorusRan = amp.phaserRan = false;
    }
}

void ZanthoRigAudioProcessor::processEffectsAfterAmps (float* const* channels, int numChannels, int numSamples) noexcept
{
    noiseReducer.setHush (valueOf (characterParameter.hush));
    noiseReducer.process (channels, numChannels, numSamples);
    airGlow.setAir (clampedValueOf (characterParameter.air, 0.0f, 6.0f));
    airGlow.setGlow (clampedValueOf (characterParameter.glow, 0.0f, 1.0f));
    airGlow.process (channels, numChannels, numSamples);

    if (chorusBehindAmps)
        processChorus (channels, numChannels, numSamples);
    if (phaserBehindAmps)
        processBrumo (channels, numChannels, numSamples);

    // The shared delay stands aside while any amp runs its own delay.
    const auto delayOn = isOn (delayParameter.on) && ! switches.anyAmpDelay;
    // Switching on clears the lines and cancels any run-out. Switching off starts a run-out of
    // delayRunOutSeconds in samples, so the delay keeps running while its mix ramps to zero.
    if (delayOn && ! sharedDelayOn)
    {
        delayMain.reset();
        delayRunOut = 0;
    }
    else if (! delayOn && sharedDelayOn)
    {
        delayRunOut = (int) std::lround (delayRunOutSeconds * preparedSampleRate);
    }
    sharedDelayOn = delayOn;

    // As for the private paths, a position below 0.5 puts the delay before the reverb.
    const auto preReverb = valueOf (delayParameter.position) < 0.5f;
    if (preReverb)
        processPlyzo (channels, numChannels, numSamples);
    processSharedSpring (channels, numChannels, numSamples);
    if (! preReverb)
        processPlyzo (channels, numChannels, numSamples);
    // The run-out is counted down after this block's delay has run and never goes below 0.
    if (! delayOn)
        delayRunOut = std::max (0, delayRunOut - numSamples);

    addPrivateReturn (channels, numChannels, numSamples);
}

void ZanthoRigAudioProcessor::processPlyzo (float* const* channels, int numChannels, int numSamples) noexcept
{
    // Skipped only once the delay is off and its run-out is spent.
    if (! sharedDelayOn && delayRunOut <= 0)
        return;
    // During the run-out the repeats fade with the mix ramp.
    setUpDelay (delayMain, sharedDelayOn ? clampedValueOf (delayParameter.mix, 0.0f, 1.0f) : 0.0f);
    delayMain.process (channels, numChannels, numSamples);
}

void ZanthoRigAudioProcessor::processSharedSpring (float* const* channels, int numChannels, int numSamples) noexcept
{
    auto& spring = sharedSpring;
    // The shared reverb stands aside while any amp runs its own reverb.
    const auto on = isOn (springParameter.on) && ! switches.anyAmpReverb;
    const auto engine = indexOf (springParameter.engine);
    const auto mix = valueOf (springParameter.mix);
    // Counts as audible while the wet level is still ramping, is still above the threshold, or has
    // a target above it.
    const auto audible = spring.wetMix.isSmoothing() || spring.wetMix.getCurrentValue() > audibleMix || mix > audibleMix;
    // The convolution engine runs only once a response is loaded.
    const auto run = on && audible && (engine != convolutionEngine || springIr.hasResponse());
    // The tail lets a reverb that ran last block fade its wet level out after run turns false.
    const auto tail = spring.ran && spring.wetMix.getCurrentValue() > audibleMix;
    const auto gateThreshold = valueOf (springParameter.gate);

    // When idle, the smoother is advanced so it stays in step, the gate still acts while switched
    // on, and clearing ran makes the next start begin fresh.
    if (! run && ! tail)
    {
        spring.wetMix.skip (numSamples);
        if (on)
            springGate.process (channels, numChannels, numSamples, gateThreshold, false);
        spring.ran = false;
        return;
    }

    // While switched on the gate acts on the whole signal, dry included.
    springGate.process (channels, numChannels, numSamples, gateThreshold, false);
    copyChannels (channels, spring.dry.getArrayOfWritePointers(), numChannels, numSamples);
    runSpringEngine (channels, numChannels, numSamples, engine);
    // On a fresh start the predelay and low-cut state are cleared and the wet level starts at 0,
    // so the wet signal fades in from silence.
    if (run && ! spring.ran)
        startSpringFresh();
    mixSpringWet (channels, numChannels, numSamples, engine, run);
    spring.ran = true;
}

void ZanthoRigAudioProcessor::runSpringEngine (float* const* channels, int numChannels, int numSamples, int engine) noexcept
{
    if (engine == convolutionEngine)
    {
        springIr.process (channels, numChannels, numSamples);
        return;
    }
    setUpSpring (springMain);
    if (engine == fdnEngine)
        springMain.getFdn().process (channels, numChannels, numSamples);
    else
        springMain.processAllpassEngine (channels, numChannels, numSamples);
}

void ZanthoRigAudioProcessor::startSpringFresh() noexcept
{
    auto& spring = sharedSpring;
    for (auto& line : spring.predelayLines)
        std::fill (line.begin(), line.end(), 0.0f);
    spring.writeIndex = 0;
    for (auto& states : spring.lowCut)
        states.fill (0.0f);
    spring.wetMix.setCurrentAndTargetValue (0.0f);
}

void ZanthoRigAudioProcessor::mixSpringWet (float* const* channels, int numChannels, int numSamples, int engine,
                                            bool run) noexcept
{
    auto& spring = sharedSpring;
    // a is the low-cut pole, exp(-2 pi fc / fs): 100 Hz at 48 kHz gives about 0.987.
    const auto fs = (float) safeRate (preparedSampleRate);
    const auto lineLength = (int) spring.predelayLines[0].size();
    const auto a = std::exp (-juce::MathConstants<float>::twoPi * clampedValueOf (springParameter.lowCut, 20.0f, 500.0f) / fs);
    // Predelay in ms becomes samples and is clamped to the line: 20 ms at 48 kHz is 960 samples.
    const auto predelayTarget = std::clamp (valueOf (springParameter.predelay) * 0.001f * fs, 0.0f, (float) (lineLength - 1));
    // A one-pole glide with about a 20 ms time constant, so predelay changes do not jump the read
    // position.
    const auto predelaySmoothing = 1.0f - std::exp (-1.0f / (0.02f * fs));
    spring.irGain.setTargetValue (decibelsToGain (valueOf (springParameter.irLevel)) * springIr.normalisationGain());
    // Advanced without being read when not on convolution, so the IR gain is current when the
    // engine switches back.
    if (engine != convolutionEngine)
        spring.irGain.skip (numSamples);
    // A target of 0 during the tail fades the reverb out.
    spring.wetMix.setTargetValue (run ? valueOf (springParameter.mix) : 0.0f);

    const auto* const* dry = spring.dry.getArrayOfReadPointers();
    // Only the first two channels go through the predelay and low cut.
    const auto wetChannels = std::min (numChannels, 2);
    for (int i = 0; i < numSamples; ++i)
    {
        const auto theta = spring.wetMix.getNextValue() * halfPi;
        const auto dryGain = std::cos (theta), wetGain = std::sin (theta);
        const auto irGain = engine == convolutionEngine ? spring.irGain.getNextValue() : 1.0f;
        spring.smoothedPredelay += (predelayTarget - spring.smoothedPredelay) * predelaySmoothing;

        // The read position trails the write index by the smoothed predelay and wraps at the line
        // start; first, next and fraction drive a linear interpolation.
        auto readPosition = (float) spring.writeIndex - spring.smoothedPredelay;
        if (readPosition < 0.0f)
            readPosition += (float) lineLength;
        const auto first = std::min ((int) readPosition, lineLength - 1);
        const auto next = first + 1 < lineLength ? first + 1 : 0;
        const auto fraction = readPosition - (float) first;

        for (int ch = 0; ch < wetChannels; ++ch)
        {
            auto& states = spring.lowCut[(size_t) ch];
            auto& line = spring.predelayLines[(size_t) ch];
            const auto w = channels[ch][i] * irGain;
            // Two cascaded first-order high-pass sections, y = a * (y1 + x - x1): states 0 and 1
            // hold the first section's output and input, and states 2 and 3 hold the second's.
            states[0] = a * (states[0] + w - states[1]);
            states[1] = w;
            states[2] = a * (states[2] + states[0] - states[3]);
            states[3] = states[0];
            // The write comes before the read, so a predelay of 0 reads the sample just written.
            line[(size_t) spring.writeIndex] = states[2];
            const auto delayed = line[(size_t) first] + (line[(size_t) next] - line[(size_t) first]) * fraction;
            channels[ch][i] = dryGain * dry[ch][i] + wetGain * delayed;
        }
        spring.writeIndex = spring.writeIndex + 1 < lineLength ? spring.writeIndex + 1 : 0;
    }
    for (auto& states : spring.lowCut)
        for (auto& state : states)
            flushTinyState (state);
}

void ZanthoRigAudioProcessor::addPrivateReturn (float* const* channels, int numChannels, int numSamples) noexcept
{
    if (! amps[0].privateEffects && ! amps[1].privateEffects)
        return;
    const auto* left = privateReturn.getReadPointer (0);
    const auto* right = privateReturn.getReadPointer (1);
    // Stereo outputs add both channels. A mono output folds left plus right, scaled by monoFold.
    if (numChannels >= 2)
    {
        juce::FloatVectorOperations::add (channels[0], left, numSamples);
        juce::FloatVectorOperations::add (channels[1], right, numSamples);
    }
    else
    {
        for (int i = 0; i < numSamples; ++i)
            channels[0][i] += (left[i] + right[i]) * monoFold;
    }
}
