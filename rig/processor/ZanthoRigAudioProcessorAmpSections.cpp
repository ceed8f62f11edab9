/*
 * Runs the per-amp stages around the amp engine for one slice, in place on the amp's mono bus.
 * processAmpColor gates the input, then either runs the colour voice blended with the dry signal
 * or, once its mix has settled at silence, only the coupled tone shaping, and gates again.
 * processAmpSections then applies the tone control chosen by the committed amp voice, the
 * character stage and the cabinet. The pre-gate, tone stack, character stage and cabinet run only
 * while amp.ready is set, but the colour stage runs either way.
 */
#include "rig/processor/ZanthoRigAudioProcessor.h"

using namespace rigchain;

namespace
{
// A smoothed colour mix at or below this counts as silent, so the colour voice itself can be
// skipped.
constexpr float inaudibleMix = 1.0e-4f;
// Colour voice index that plays the user-loaded colour model; it is never written to the built-in
// voice selector.
constexpr int loadedColorVoice = 13;
// Amp voice indices that decide which tone control processAmpTone applies.
constexpr int superVoice = 0;
constexpr int roundhouseVoice = 5;
constexpr int loadNamVoice = 6;
} // namespace

void ZanthoRigAudioProcessor::processAmpColor (AmpPath& amp, int numSamples) noexcept
{
    const auto& p = amp.parameter;
    float* bus[] = { amp.bus };
    if (amp.ready)
        amp.module.preGate->process (bus, 1, numSamples, valueOf (p.preGate), isOn (p.preGateHard));

    // With colour off, the smoothers snap to their targets so switching it back on starts at the
    // current settings without a ramp from stale values; the colour gate is skipped too.
    if (! isOn (p.colorOn))
    {
        amp.colorLevel.setCurrentAndTargetValue (decibelsToGain (valueOf (p.colorLevel)));
        amp.colorMix.setCurrentAndTargetValue (valueOf (p.colorMix));
        return;
    }

    amp.colorLevel.setTargetValue (decibelsToGain (valueOf (p.colorLevel)));
    amp.colorMix.setTargetValue (valueOf (p.colorMix));
    if (amp.committedColorVoice != loadedColorVoice)
        amp.module.colorVoice->selectedVoice = amp.committedColorVoice;

    const auto coupled = isOn (colorParameter.couple);
    // Both the smoothed mix and its target must be at silence, so a mix still ramping down keeps
    // the voice running until it lands.
    if (isResting (amp.colorMix, inaudibleMix) && valueOf (p.colorMix) <= inaudibleMix)
    {
        // No voice to hear, but the coupling keeps shaping the amp.
        if (coupled)
        {
            setUpColorTone (amp);
            auto& tone = *amp.module.colorTone;
            for (int i = 0; i < numSamples; ++i)
                amp.bus[i] = tone.processSample (amp.bus[i]);
            tone.flushDenormals();
        }
        // The smoothers still advance by the slice length even though no sample used them.
        amp.colorLevel.skip (numSamples);
        amp.colorMix.skip (numSamples);
    }
    else
    {
        runColorVoice (amp, numSamples);
    }

    amp.module.colorGate->process (bus, 1, numSamples, valueOf (p.colorGate), isOn (p.colorGateHard));
}

// Keeps a dry copy, replaces the bus with the wet voice, then blends each sample as (1 - mix) *
// dry + level * wet * mix; with mix 0.25 and level 2 that is 0.75 dry plus 0.5 wet. Coupled, the
// whole blend goes through the colour tone; uncoupled, only the wet part is lowpassed.
void ZanthoRigAudioProcessor::runColorVoice (AmpPath& amp, int numSamples) noexcept
{
    // colorDry must hold at least numSamples values.
    std::copy_n (amp.bus, numSamples, amp.colorDry.data());
    if (amp.committedColorVoice == loadedColorVoice)
        amp.colorModel->process (amp.bus, numSamples);
    else
        amp.module.colorVoice->process (amp.bus, numSamples);

    const auto* dry = amp.colorDry.data();
    if (isOn (colorParameter.couple))
    {
        setUpColorTone (amp);
        auto& tone = *amp.module.colorTone;
        for (int i = 0; i < numSamples; ++i)
        {
            const auto level = amp.colorLevel.getNextValue();
            const auto mix = amp.colorMix.getNextValue();
            amp.bus[i] = tone.processSample ((1.0f - mix) * dry[i] + level * amp.bus[i] * mix);
        }
        tone.flushDenormals();
    }
    else
    {
        auto& lowpass = *amp.module.colorLowpass;
        for (int i = 0; i < numSamples; ++i)
        {
            const auto level = amp.colorLevel.getNextValue();
            const auto mix = amp.colorMix.getNextValue();
            amp.bus[i] = (1.0f - mix) * dry[i] + level * lowpass.processSample (amp.bus[i]) * mix;
        }
        lowpass.snapToZero();
    }
}

void ZanthoRigAudioProcessor::setUpColorTone (AmpPath& amp) noexcept
{
    auto& tone = *amp.module.colorTone;
    tone.setVoice (amp.committedColorVoice);
    tone.setTone (valueOf (colorParameter.tighten), valueOf (colorParameter.warmth), valueOf (colorParameter.give));
    // Bite is held to 0.6..3 before it becomes the tone's drive.
    tone.setDrive (clampedValueOf (colorParameter.bite, 0.6f, 3.0f));
}

void ZanthoRigAudioProcessor::processAmpSections (AmpPath& amp, int numSamples) noexcept
{
    processAmpTone (amp, numSamples);

    auto& character = *amp.module.character;
    // When the character stage is not run its smoothers still advance, so a later slice starts
    // from the current settings.
    if (amp.ready && isOn (amp.parameter.electronicsOn))
        character.process (amp.bus, numSamples);
    else
        character.skipSmoothing (numSamples);

    if (amp.ready)
    {
        float* bus[] = { amp.bus };
        amp.module.cabinet->process (bus, 1, numSamples);
    }
}

void ZanthoRigAudioProcessor::processAmpTone (AmpPath& amp, int numSamples) noexcept
{
    auto& toneStack = *amp.module.toneStack;
    const auto voice = amp.committedVoice;
    const auto& p = amp.parameter;
    // Voice 0, or an amp whose modules are not ready, leaves the tone stack idle apart from
    // advancing its smoothing.
    if (! amp.ready || voice == superVoice)
    {
        toneStack.skipSmoothing (numSamples);
    }
    else if (voice == roundhouseVoice)
    {
        // Bass and treble knobs map onto 0..1 with mid fixed at 0.5: bass 3 gives 0.5 and treble 6
        // gives 0.5, while bass at or below 1 and treble at or below 5 give 0.
        toneStack.setParameters (std::clamp ((valueOf (p.bass) - 1.0f) * 0.25f, 0.0f, 1.0f), 0.5f,
                                 std::clamp ((valueOf (p.treble) - 5.0f) * 0.5f, 0.0f, 1.0f));
        toneStack.process (amp.bus, numSamples);
    }
    else if (voice == loadNamVoice)
    {
        // Shelf gains are 6 dB per knob step from bass 3 and treble 5, so bass 5 gives +12 dB and
        // treble 4 gives -6 dB.
        amp.module.shelfEq->setGains ((valueOf (p.bass) - 3.0f) * 6.0f, (valueOf (p.treble) - 5.0f) * 6.0f);
        amp.module.shelfEq->process (amp.bus, numSamples);
        toneStack.skipSmoothing (numSamples);
    }
    else
    {
        toneStack.setParameters (valueOf (p.toneBass), valueOf (p.toneMid), valueOf (p.toneTreble));
        toneStack.process (amp.bus, numSamples);
    }
}
