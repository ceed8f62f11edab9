/*
 * Binds the processor's effect parameter groups to the raw parameter values held in the value
 * tree, points each amp slot's module table at its A or B processing objects, and prepares or
 * clears every effect for a given sample rate and block size. setUpEffectParameters and
 * setUpAmpModules fill the tables that prepareEffects reads through valueOf, indexOf and
 * amp.module, so both must run before the first prepare. prepareEffects calls
 * prepareSharedModulation, prepareSharedSpring and preparePrivatePaths, and starts each smoothing
 * ramp at the parameter's current value rather than at zero. releaseEffects resets effect state
 * while keeping the parameter and module tables in place.
 */
#include "rig/processor/ZanthoRigAudioProcessor.h"

using namespace rigchain;

namespace
{
// Butterworth Q (1/sqrt 2) at 5.5 kHz; prepareEffects recomputes each amp's colour low-pass from
// these whenever the sample rate changes.
constexpr double colorLowpassHz = 5500.0;
constexpr double colorLowpassQ = 0.7071;
// Longest shared spring predelay, matching the 0–200 ms range of spring_predelay; at 48 kHz each
// predelay line gets ceil(9600) + 4 = 9604 samples.
constexpr double predelaySeconds = 0.2;
} // namespace

// Every ID passed here must exist in createLayout; the assertion stops a debug build on a missing
// or misspelt ID instead of leaving a null entry in a group.
ZanthoRigAudioProcessor::Parameter ZanthoRigAudioProcessor::raw (const char* parameterID) const
{
    auto* parameter = parameters.getRawParameterValue (parameterID);
    jassert (parameter != nullptr);
    return parameter;
}

void ZanthoRigAudioProcessor::setUpEffectParameters()
{
    // Braced initialisation fills each group's members in declaration order, so the order of IDs
    // here must match the member order of the matching struct; swapping two entries silently swaps
    // which control drives which setting.
    wahParameter = { raw ("wahon"), raw ("position"), raw ("mode"), raw ("output"), raw ("invert"), raw ("wahroute"),
                     raw ("wahlow"), raw ("wahhigh"), raw ("wahreso"), raw ("wahgrit"), raw ("wahtaper") };
    phaserParameter = { raw ("brumo_on"), raw ("brumo_voicing"), raw ("brumo_rate"), raw ("brumo_sync"),
                        raw ("brumo_division"), raw ("brumo_depth"), raw ("brumo_color"), raw ("brumo_stages"),
                        raw ("brumo_width"), raw ("brumo_brumo"), raw ("brumo_mix"), raw ("brumo_output"),
                        raw ("brumo_spread"), raw ("brumo_fbdrive"), raw ("brumo_stereo") };
    chorusParameter = { raw ("chorus_on"), raw ("chorus_rate"), raw ("chorus_depth"), raw ("chorus_voices"),
                        raw ("chorus_spread"), raw ("chorus_mix"), raw ("chorus_tone"), raw ("chorus_feedback"),
                        raw ("chorus_stereo") };
    delayParameter = { raw ("plyzo_on"), raw ("plyzo_pos"), raw ("plyzo_time"), raw ("plyzo_sync"),
                       raw ("plyzo_division"), raw ("plyzo_feedback"), raw ("plyzo_layout"), raw ("plyzo_mod"),
                       raw ("plyzo_character"), raw ("plyzo_mix"), raw ("plyzo_width"), raw ("plyzo_freeze"),
                       raw ("plyzo_modwave"), raw ("plyzo_fbdrive"), raw ("plyzo_lowcut"), raw ("plyzo_bandwidth"),
                       raw ("plyzo_damp"), raw ("plyzo_bits") };
    // The spring group also takes the unprefixed "mix", "decay", "dispersion" and "drive" IDs,
    // which the layout registers near the wah parameters.
    springParameter = { raw ("springon"), raw ("springgate"), raw ("spring_engine"), raw ("mix"), raw ("decay"),
                        raw ("dispersion"), raw ("drive"), raw ("spring_fdndamp"), raw ("spring_fdnwidth"),
                        raw ("spring_fdndensity"), raw ("spring_fdnmod"), raw ("spring_fdnfreeze"),
                        raw ("spring_fdnfrzlen"), raw ("spring_predelay"), raw ("spring_lowcut"),
                        raw ("spring_ir_level"), raw ("spring_sustain"), raw ("spring_sparkle"),
                        raw ("spring_diffuse") };
    looperParameter = { raw ("looper_on"), raw ("looper_level"), raw ("looper_feedback"), raw ("looper_mode"),
                        raw ("looper_unit"), raw ("looper_stop"), raw ("looper_punch"),
                        { raw ("looper_write"), raw ("looper_play"), raw ("looper_undo"), raw ("looper_eject") } };
    compressorParameter = { raw ("clampo_on"), raw ("clampo_input"), raw ("clampo_output"), raw ("clampo_attack"),
                            raw ("clampo_release"), raw ("clampo_ratio"), raw ("clampo_mix") };
    colorParameter = { raw ("couple_on"), raw ("couple_tighten"), raw ("couple_warmth"), raw ("couple_give"),
                       raw ("couple_bite") };
    characterParameter = { raw ("amp_iron"), raw ("amp_sag"), raw ("amp_presence"), raw ("amp_depth"),
                           raw ("amp_air"), raw ("amp_glow"), raw ("hush") };
    bpmSync = raw ("bpm_sync");
    bpmManual = raw ("bpm_manual");

    for (auto& amp : amps)
    {
        // The first slot is found by address, so it reads "ampa_" IDs and any other slot reads
        // "ampb_" IDs.
        const juce::String prefix = &amp == &amps[0] ? "ampa_" : "ampb_";
        // Builds the full ID, e.g. "ampa_" + "wah_on" gives "ampa_wah_on"; the UTF-8 pointer comes
        // from a temporary String that lives until raw returns.
        const auto ampRaw = [this, &prefix] (const char* name) { return raw ((prefix + name).toRawUTF8()); };
        auto& p = amp.parameter;
        p.wahOn = ampRaw ("wah_on");
        p.chorusOn = ampRaw ("chorus_on");
        p.phaserOn = ampRaw ("brumo_on");
        p.delayOn = ampRaw ("delay_on");
        p.reverbOn = ampRaw ("reverb_on");
        p.preGate = ampRaw ("pregate");
        p.preGateHard = ampRaw ("pregate_hard");
        // The colour gate reads the "fuzz_gate" suffix but its hard switch reads "gate_hard",
        // giving ampa_fuzz_gate and ampa_gate_hard.
        p.colorGate = ampRaw ("fuzz_gate");
        p.colorGateHard = ampRaw ("gate_hard");
        p.colorLevel = ampRaw ("fuzz_level");
        p.colorMix = ampRaw ("fuzz_mix");
        p.toneBass = ampRaw ("tone_bass");
        p.toneMid = ampRaw ("tone_mid");
        p.toneTreble = ampRaw ("tone_treble");
        p.electronicsOn = ampRaw ("elec_on");
    }
}

void ZanthoRigAudioProcessor::setUpAmpModules()
{
    // Positional like the parameter groups: both lists must keep the module struct's member order,
    // and the objects must outlive the amps that point at them.
    amps[0].module = { &wahA, &chorusA, &brumoA, &preGateA, &colorGateA, &colorVoiceA, &colorLowpassA, &colorToneA,
                       &toneStackA, &shelfEqA, &characterA, &cabA, &delayA, &springA, &springGateA };
    amps[1].module = { &wahB, &chorusB, &brumoB, &preGateB, &colorGateB, &colorVoiceB, &colorLowpassB, &colorToneB,
                       &toneStackB, &shelfEqB, &characterB, &cabB, &delayB, &springB, &springGateB };
}

void ZanthoRigAudioProcessor::prepareEffects (double sampleRate, int blockSize)
{
    // A host block size of zero or less becomes 1, so every buffer and vector sized from block has
    // at least one sample.
    const auto block = std::max (1, blockSize);
    // The wah and spring IR are capped at two channels, while the main spring below is prepared
    // with the full channel count.
    const auto stereoChannels = std::min (preparedChannels, 2);

    wahMain.prepare (sampleRate, stereoChannels);
    prepareRamp (pedalRamp, sampleRate, 0.020, valueOf (wahParameter.position));
    wahOutputGain = decibelsToGain (valueOf (wahParameter.output));
    // One-pole coefficient for a 20 ms time constant, 1 - exp(-1 / (0.02 * fs)); at 48 kHz this is
    // about 0.00104. The max with 1.0 keeps the division away from a zero rate.
    wahOutputCoefficient = 1.0f - (float) std::exp (-1.0 / (0.02 * std::max (sampleRate, 1.0)));
    prepareSharedModulation (sampleRate);

    compressor.prepare (sampleRate);
    for (auto* section : { &toneStackA, &toneStackB })
        section->prepare (sampleRate);
    for (auto* section : { &shelfEqA, &shelfEqB })
        section->prepare (sampleRate);
    for (auto* section : { &characterA, &characterB })
        section->prepare (sampleRate);
    airGlow.prepare (sampleRate);
    airGlow.setAir (valueOf (characterParameter.air));
    airGlow.setGlow (valueOf (characterParameter.glow));

    springMain.prepare (sampleRate, block, preparedChannels);
    // Spring settings are applied only after prepare has sized the spring for the new rate and
    // block.
    setUpSpring (springMain);
    springIr.prepare (sampleRate, block, stereoChannels);
    cabA.prepare (sampleRate, block, 1);
    cabB.prepare (sampleRate, block, 1);
    // Must follow springIr.prepare, because prepareSharedSpring reads springIr.normalisationGain
    // for its IR gain ramp.
    prepareSharedSpring (sampleRate, block);

    for (auto* gate : { &springGate, &springGateA, &springGateB, &preGateA, &preGateB, &colorGateA, &colorGateB })
        gate->prepare (sampleRate);
    delayMain.prepare (sampleRate);
    // A re-prepare starts with the shared delay marked off and no samples of run-out pending.
    sharedDelayOn = false;
    delayRunOut = 0;
    preparePrivatePaths (sampleRate, block);

    noiseReducer.prepare (sampleRate, valueOf (characterParameter.hush));

    for (auto& amp : amps)
    {
        // The colour level ramp holds linear gain, converted from the dB parameter, not decibels.
        prepareRamp (amp.colorLevel, sampleRate, 0.010, decibelsToGain (valueOf (amp.parameter.colorLevel)));
        prepareRamp (amp.colorMix, sampleRate, 0.010, valueOf (amp.parameter.colorMix));
        amp.colorDry.assign ((size_t) block, 0.0f);
        amp.wahRan = amp.chorusRan = amp.phaserRan = amp.privatePathRan = false;
        // Coefficients are recomputed for the new rate first, then reset clears filter history
        // from the old rate.
        lowpassBiquad (*amp.module.colorLowpass, sampleRate, colorLowpassHz, colorLowpassQ);
        amp.module.colorLowpass->reset();
        amp.module.colorTone->prepare (sampleRate);
    }
}

// Puts the shared phaser and chorus into a known state; percent parameters are divided by 100, so
// a depth of 70 gives a ramp target of 0.7.
void ZanthoRigAudioProcessor::prepareSharedModulation (double sampleRate)
{
    brumoMain.sampleRate = sampleRate;
    brumoMain.reset();
    brumoMain.setVoicing (indexOf (phaserParameter.voicing));
    // -1 lies outside every voicing index, so the stored voicing cannot match any choice until it
    // is set again.
    sharedPhaser.voicing = -1;
    sharedPhaser.running = false;
    prepareRamp (sharedPhaser.depth, sampleRate, 0.020, valueOf (phaserParameter.depth) * 0.01f);
    prepareRamp (sharedPhaser.feedback, sampleRate, 0.020, valueOf (phaserParameter.feedback) * 0.01f);
    prepareRamp (sharedPhaser.width, sampleRate, 0.020, valueOf (phaserParameter.width) * 0.01f);
    prepareRamp (sharedPhaser.chaos, sampleRate, 0.020, valueOf (phaserParameter.chaos) * 0.01f);
    prepareRamp (sharedPhaser.mix, sampleRate, 0.020, valueOf (phaserParameter.mix) * 0.01f);
    prepareRamp (sharedPhaser.output, sampleRate, 0.020, decibelsToGain (valueOf (phaserParameter.output)));

    chorusMain.prepare (sampleRate);
    chorusMain.setWetLevel (1.0f);
    // The choice index is offset by EnsembleChorus::minVoices to turn a list position into a voice
    // count.
    chorusMain.setVoiceCount (indexOf (chorusParameter.voices) + EnsembleChorus::minVoices);
    sharedChorus.running = false;
    prepareRamp (sharedChorus.depth, sampleRate, 0.020, valueOf (chorusParameter.depth) * 0.01f);
    prepareRamp (sharedChorus.spread, sampleRate, 0.020, valueOf (chorusParameter.spread) * 0.01f);
    prepareRamp (sharedChorus.mix, sampleRate, 0.020, valueOf (chorusParameter.mix) * 0.01f);

    // A prepare is no placement change: nothing restarts.
    chorusBehindAmps = isOn (chorusParameter.stereo);
    phaserBehindAmps = isOn (phaserParameter.stereo);
}

// Each amp's private buffers and effects are always two channels, whatever the prepared channel
// count, and are cleared so no audio from before the prepare is replayed.
void ZanthoRigAudioProcessor::preparePrivatePaths (double sampleRate, int blockSize)
{
    privateReturn.setSize (2, blockSize);
    reverbDry.setSize (2, blockSize);
    privateReturn.clear();
    reverbDry.clear();

    for (auto& amp : amps)
    {
        amp.module.spring->prepare (sampleRate, blockSize, 2);
        amp.module.delay->prepare (sampleRate);
        amp.module.chorus->prepare (sampleRate);
        amp.module.chorus->setWetLevel (1.0f);
        amp.module.phaser->sampleRate = sampleRate;
        amp.module.phaser->reset();
        // Same -1 marker as the shared phaser, kept per amp.
        amp.phaserVoicing = -1;
        amp.module.wah->prepare (sampleRate, 2);

        amp.privatePath.setSize (2, blockSize);
        amp.privatePath.clear();
        prepareRamp (amp.privateLevel, sampleRate, 0.010, decibelsToGain (valueOf (amp.parameter.level)));
        prepareRamp (amp.privatePan, sampleRate, 0.010, valueOf (amp.parameter.pan));
        // Each amp's private reverb mix starts from the shared spring "mix" amount.
        prepareRamp (amp.privateReverbMix, sampleRate, 0.020, valueOf (springParameter.mix));
    }
}

// Sizes the shared spring's dry buffer and predelay lines for the new rate and zeroes all its
// history, so the first block after a prepare reads silence from the lines.
void ZanthoRigAudioProcessor::prepareSharedSpring (double sampleRate, int blockSize)
{
    auto& spring = sharedSpring;
    spring.dry.setSize (preparedChannels, blockSize);
    spring.dry.clear();
    // At 44.1 kHz this is ceil(8820) + 4 = 8824 samples; the max keeps each line at least one
    // sample long.
    const auto lineLength = (size_t) std::max (1, (int) std::ceil (sampleRate * predelaySeconds) + 4);
    for (auto& line : spring.predelayLines)
        line.assign (lineLength, 0.0f);
    spring.writeIndex = 0;
    spring.smoothedPredelay = 0.0f;
    for (auto& states : spring.lowCut)
        states.fill (0.0f);
    spring.ran = false;
    // The wet mix ramp starts at zero instead of at the "mix" parameter.
    prepareRamp (spring.wetMix, sampleRate, 0.020, 0.0f);
    // The IR gain combines the response's normalisation gain with the dB level, e.g. -6 dB scales
    // it by about 0.5.
    prepareRamp (spring.irGain, sampleRate, 0.020,
                 springIr.normalisationGain() * decibelsToGain (valueOf (springParameter.irLevel)));
}

// Clears effect state without touching the parameter or module tables; the compressor is cleared
// by preparing it again at the last prepared rate passed through safeRate.
void ZanthoRigAudioProcessor::releaseEffects()
{
    wahMain.reset();
    brumoMain.reset();
    chorusMain.resetVoices();
    colorVoiceA.release();
    colorVoiceB.release();
    compressor.prepare (safeRate (preparedSampleRate));
    springMain.resetLines();
    springMain.getFdn().reset();
    delayMain.reset();
    noiseReducer.reset();
}
