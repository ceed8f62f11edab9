/*
 * Pins the processor's parameter layout against a table of rows: count, order, identifiers, names,
 * JUCE parameter class, ranges, skews and defaults. Further tests check fixed indices, the centre
 * of the gate key filter range, choice item lists, and that the text a parameter shows parses back
 * to the same text and value. Each test builds a fresh processor inside a JUCE GUI initialiser, so
 * every parameter still holds its default when read.
 */
#include "rig/processor/ZanthoRigAudioProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// The four parameter classes a row can name; kindOf maps JUCE's float, int and bool parameter
// classes to the first three and anything else to choice.
enum class Kind
{
    floating,
    integer,
    boolean,
    choice
};

// One expected parameter: identifier, display name, class, and the NormalisableRange start, end,
// interval and skew, with the default given in plain, unnormalised units.
struct Row
{
    const char* id;
    const char* name;
    Kind kind;
    // A step of 0 marks a continuous range, for which the default tolerance falls back to 1e-4; a
    // skew of 1 is linear, and one below 1, such as wahlow's 0.5, gives more of the normalised
    // range to values near the minimum.
    float minimum, maximum, step, skew, defaultValue;
};

// Index order is what hosts and the MIDI map see: never reorder.
const Row rows[] = {
    { "position", "Position", Kind::floating, 0.0f, 1.0f, 0.0001f, 1.0f, 0.5f },
    { "mode", "Mode", Kind::choice, 0.0f, 3.0f, 1.0f, 1.0f, 0.0f },
    { "output", "Output", Kind::floating, -12.0f, 12.0f, 0.1f, 1.0f, 0.0f },
    { "pedallow", "Pedal Low", Kind::floating, -0.25f, 1.25f, 0.0001f, 1.0f, 0.0f },
    { "pedalhigh", "Pedal High", Kind::floating, -0.25f, 1.25f, 0.0001f, 1.0f, 1.0f },
    { "invert", "Invert", Kind::boolean, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f },
    { "wahroute", "Wah Routing", Kind::choice, 0.0f, 2.0f, 1.0f, 1.0f, 0.0f },
    { "wahlow", "Wah Low Freq", Kind::floating, 50.0f, 1500.0f, 1.0f, 0.5f, 300.0f },
    { "wahhigh", "Wah High Freq", Kind::floating, 500.0f, 5000.0f, 1.0f, 0.5f, 2000.0f },
    { "mix", "Amount", Kind::floating, 0.0f, 1.0f, 0.001f, 1.0f, 0.33f },
    { "decay", "Decay", Kind::floating, 0.0f, 1.0f, 0.001f, 1.0f, 0.6f },
    { "dispersion", "Dispersion", Kind::floating, 0.0f, 1.0f, 0.001f, 1.0f, 0.5f },
    { "drive", "Boing", Kind::floating, 0.0f, 1.0f, 0.001f, 1.0f, 0.0f },
    { "nammode", "Amp Mode", Kind::choice, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f },
    { "namvola", "Amp A Level", Kind::floating, -24.0f, 24.0f, 0.1f, 1.0f, 0.0f },
    { "namvolb", "Amp B Level", Kind::floating, -24.0f, 24.0f, 0.1f, 1.0f, 0.0f },
    { "nampana", "Amp A Pan", Kind::floating, -1.0f, 1.0f, 0.001f, 1.0f, 0.0f },
    { "nampanb", "Amp B Pan", Kind::floating, -1.0f, 1.0f, 0.001f, 1.0f, 1.0f },
    { "namona", "Amp A On", Kind::boolean, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f },
    { "namonb", "Amp B On", Kind::boolean, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f },
    { "wahon", "Wah On", Kind::boolean, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f },
    { "namon", "Amp On", Kind::boolean, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f },
    { "springon", "Spring On", Kind::boolean, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f },
    { "springgate", "Spring Gate", Kind::floating, -80.0f, -24.0f, 0.1f, 1.0f, -80.0f },
    { "spring_engine", "Spring Engine", Kind::choice, 0.0f, 2.0f, 1.0f, 1.0f, 0.0f },
    { "spring_fdndamp", "Spring Damp", Kind::floating, 0.0f, 1.0f, 0.001f, 1.0f, 0.6f },
    { "spring_fdnwidth", "Spring Width", Kind::floating, 0.0f, 1.0f, 0.001f, 1.0f, 0.8f },
    { "spring_fdndensity", "Spring Density", Kind::floating, 0.0f, 1.0f, 0.001f, 1.0f, 0.5f },
    { "spring_fdnmod", "Spring Mod", Kind::floating, 0.0f, 1.0f, 0.001f, 1.0f, 0.25f },
    { "spring_fdnfreeze", "Spring Freeze", Kind::boolean, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f },
    { "tuner_on", "Tuner On", Kind::boolean, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f },
    { "tuner_a4ref", "Reference A4", Kind::floating, 415.0f, 466.0f, 0.1f, 1.0f, 440.0f },
    { "tuner_transpose", "Transpose", Kind::integer, -12.0f, 12.0f, 1.0f, 1.0f, 0.0f },
    { "tuner_response", "Response", Kind::floating, 100.0f, 1000.0f, 1.0f, 1.0f, 500.0f },
    { "tuner_instrument", "Instrument", Kind::choice, 0.0f, 2.0f, 1.0f, 1.0f, 0.0f },
    { "tuner_gate", "Input Gate", Kind::floating, -90.0f, -40.0f, 0.1f, 1.0f, -90.0f },
    { "tuner_notelabel", "Note Labels", Kind::choice, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f },
    { "ampbmode", "Amp B Mode", Kind::choice, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f },
    { "ampb_gain", "Amp B Gain", Kind::floating, 2.0f, 10.0f, 0.01f, 1.0f, 6.0f },
    { "ampb_treble", "Amp B Treble", Kind::floating, 5.0f, 7.0f, 0.01f, 1.0f, 5.0f },
    { "ampb_bass", "Amp B Bass", Kind::floating, 1.0f, 5.0f, 0.01f, 1.0f, 3.0f },
    { "ampb_quality", "Amp B Quality", Kind::choice, 0.0f, 6.0f, 1.0f, 1.0f, 0.0f },
    { "vardek_on", "Vardek On", Kind::boolean, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f },
    { "vardek_tone", "Vardek Tone", Kind::floating, 2.0f, 7.0f, 0.01f, 1.0f, 4.5f },
    { "vardek_dist", "Vardek Distortion", Kind::floating, 0.0f, 10.0f, 0.01f, 1.0f, 5.0f },
    { "vardek_vol", "Vardek Level", Kind::floating, -24.0f, 12.0f, 0.1f, 1.0f, 0.0f },
    { "vardek_quality", "Vardek Quality", Kind::choice, 0.0f, 2.0f, 1.0f, 1.0f, 2.0f },
    { "ampbvoice", "Amp B Voice", Kind::choice, 0.0f, 6.0f, 1.0f, 1.0f, 6.0f },
    { "ampbtone", "Amp B Tone", Kind::boolean, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f },
    { "ampavoice", "Amp A Voice", Kind::choice, 0.0f, 6.0f, 1.0f, 1.0f, 6.0f },
    { "ampatone", "Amp A Tone", Kind::boolean, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f },
    { "ampa_gain", "Amp A Gain", Kind::floating, 2.0f, 10.0f, 0.01f, 1.0f, 6.0f },
    { "ampa_treble", "Amp A Treble", Kind::floating, 5.0f, 7.0f, 0.01f, 1.0f, 5.0f },
    { "ampa_bass", "Amp A Bass", Kind::floating, 1.0f, 5.0f, 0.01f, 1.0f, 3.0f },
    { "ampa_quality", "Amp A Quality", Kind::choice, 0.0f, 6.0f, 1.0f, 1.0f, 0.0f },
    { "brumo_on", "Brumo On", Kind::boolean, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f },
    { "brumo_voicing", "Brumo Voicing", Kind::choice, 0.0f, 4.0f, 1.0f, 1.0f, 0.0f },
    { "brumo_rate", "Brumo Rate", Kind::floating, 0.02f, 10.0f, 0.0f, 0.3f, 0.5f },
    { "brumo_sync", "Brumo Sync", Kind::boolean, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f },
    { "brumo_division", "Brumo Division", Kind::choice, 0.0f, 9.0f, 1.0f, 1.0f, 5.0f },
    { "brumo_depth", "Brumo Depth", Kind::floating, 0.0f, 100.0f, 0.1f, 1.0f, 70.0f },
    { "brumo_color", "Brumo Color", Kind::floating, 0.0f, 97.0f, 0.1f, 1.0f, 40.0f },
    { "brumo_stages", "Brumo Stages", Kind::choice, 0.0f, 6.0f, 1.0f, 1.0f, 0.0f },
    { "brumo_width", "Brumo Width", Kind::floating, 0.0f, 100.0f, 0.1f, 1.0f, 40.0f },
    { "brumo_brumo", "Brumo Brumo", Kind::floating, 0.0f, 100.0f, 0.1f, 1.0f, 0.0f },
    { "brumo_mix", "Brumo Mix", Kind::floating, 0.0f, 100.0f, 0.1f, 1.0f, 50.0f },
    { "brumo_output", "Brumo Output", Kind::floating, -24.0f, 12.0f, 0.1f, 1.0f, 0.0f },
    { "plyzo_on", "Plyzo On", Kind::boolean, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f },
    { "plyzo_pos", "Plyzo Position", Kind::choice, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f },
    { "plyzo_time", "Plyzo Time", Kind::floating, 20.0f, 1500.0f, 1.0f, 0.35f, 350.0f },
    { "plyzo_sync", "Plyzo Sync", Kind::boolean, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f },
    { "plyzo_division", "Plyzo Division", Kind::choice, 0.0f, 9.0f, 1.0f, 1.0f, 5.0f },
    { "plyzo_feedback", "Plyzo Feedback", Kind::floating, 0.0f, 1.0f, 0.001f, 1.0f, 0.45f },
    { "plyzo_layout", "Plyzo Layout", Kind::choice, 0.0f, 4.0f, 1.0f, 1.0f, 2.0f },
    { "plyzo_mod", "Plyzo Modulation", Kind::floating, 0.0f, 1.0f, 0.001f, 1.0f, 0.3f },
    { "plyzo_character", "Plyzo Character", Kind::floating, 0.0f, 1.0f, 0.001f, 1.0f, 0.4f },
    { "plyzo_mix", "Plyzo Mix", Kind::floating, 0.0f, 1.0f, 0.001f, 1.0f, 0.35f },
    { "plyzo_width", "Plyzo Width", Kind::floating, 0.0f, 1.0f, 0.001f, 1.0f, 0.8f },
    { "plyzo_freeze", "Plyzo Freeze", Kind::boolean, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f },
    { "plyzo_modwave", "Plyzo Mod Wave", Kind::choice, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f },
    { "plyzo_fbdrive", "Plyzo FB Drive", Kind::floating, 0.0f, 1.0f, 0.001f, 1.0f, 0.0f },
    { "plyzo_lowcut", "Plyzo Repeats LC", Kind::floating, 40.0f, 200.0f, 1.0f, 0.5f, 80.0f },
    { "plyzo_bandwidth", "Plyzo Bandwidth", Kind::floating, 2000.0f, 16000.0f, 1.0f, 0.35f, 15500.0f },
    { "plyzo_damp", "Plyzo Repeat Damping", Kind::floating, 0.0f, 1.0f, 0.001f, 1.0f, 0.4f },
    { "plyzo_bits", "Plyzo Bit Depth", Kind::choice, 0.0f, 3.0f, 1.0f, 1.0f, 1.0f },
    { "fuzz_voice", "Color Voice", Kind::choice, 0.0f, 12.0f, 1.0f, 1.0f, 0.0f },
    { "clampo_on", "Clampo On", Kind::boolean, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f },
    { "clampo_input", "Clampo Input", Kind::floating, -12.0f, 36.0f, 0.1f, 1.0f, 0.0f },
    { "clampo_output", "Clampo Output", Kind::floating, -24.0f, 24.0f, 0.1f, 1.0f, 0.0f },
    { "clampo_attack", "Clampo Attack", Kind::floating, 0.0f, 1.0f, 0.001f, 1.0f, 0.2f },
    { "clampo_release", "Clampo Release", Kind::floating, 0.0f, 1.0f, 0.001f, 1.0f, 0.4f },
    { "clampo_ratio", "Clampo Ratio", Kind::choice, 0.0f, 4.0f, 1.0f, 1.0f, 0.0f },
    { "clampo_mix", "Clampo Mix", Kind::floating, 0.0f, 1.0f, 0.001f, 1.0f, 1.0f },
    { "fuzz_gate", "Color Gate", Kind::floating, -80.0f, -24.0f, 0.1f, 1.0f, -80.0f },
    { "fuzz_level", "Color Level", Kind::floating, -36.0f, 6.0f, 0.1f, 1.0f, -19.1f },
    { "fuzz_mix", "Color Mix", Kind::floating, 0.0f, 1.0f, 0.005f, 1.0f, 0.63f },
    { "ampa_fuzz_on", "Amp A Color On", Kind::boolean, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f },
    { "ampa_fuzz_voice", "Amp A Color Voice", Kind::choice, 0.0f, 13.0f, 1.0f, 1.0f, 13.0f },
    { "ampa_fuzz_gate", "Amp A Color Gate", Kind::floating, -80.0f, -24.0f, 0.1f, 1.0f, -80.0f },
    { "ampa_fuzz_level", "Amp A Color Level", Kind::floating, -36.0f, 6.0f, 0.1f, 1.0f, -19.1f },
    { "ampa_fuzz_mix", "Amp A Color Mix", Kind::floating, 0.0f, 1.0f, 0.005f, 1.0f, 0.63f },
    { "ampb_fuzz_on", "Amp B Color On", Kind::boolean, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f },
    { "ampb_fuzz_voice", "Amp B Color Voice", Kind::choice, 0.0f, 13.0f, 1.0f, 1.0f, 13.0f },
    { "ampb_fuzz_gate", "Amp B Color Gate", Kind::floating, -80.0f, -24.0f, 0.1f, 1.0f, -80.0f },
    { "ampb_fuzz_level", "Amp B Color Level", Kind::floating, -36.0f, 6.0f, 0.1f, 1.0f, -19.1f },
    { "ampb_fuzz_mix", "Amp B Color Mix", Kind::floating, 0.0f, 1.0f, 0.005f, 1.0f, 0.63f },
    { "ampa_pregate", "Amp A Pre Gate", Kind::floating, -80.0f, -24.0f, 0.1f, 1.0f, -80.0f },
    { "ampa_pregate_hard", "Amp A Pre Gate Hard", Kind::boolean, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f },
    { "ampa_gate_hard", "Amp A Gate Hard", Kind::boolean, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f },
    { "ampb_pregate", "Amp B Pre Gate", Kind::floating, -80.0f, -24.0f, 0.1f, 1.0f, -80.0f },
    { "ampb_pregate_hard", "Amp B Pre Gate Hard", Kind::boolean, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f },
    { "ampb_gate_hard", "Amp B Gate Hard", Kind::boolean, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f },
    { "scope_on", "Scope On", Kind::boolean, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f },
    { "chorus_on", "Chorus On", Kind::boolean, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f },
    { "chorus_rate", "Chorus Rate", Kind::floating, 0.02f, 8.0f, 0.0f, 0.35f, 0.35f },
    { "chorus_depth", "Chorus Depth", Kind::floating, 0.0f, 100.0f, 0.1f, 1.0f, 65.0f },
    { "chorus_voices", "Chorus Voices", Kind::choice, 0.0f, 4.0f, 1.0f, 1.0f, 4.0f },
    { "chorus_spread", "Chorus Spread", Kind::floating, 0.0f, 100.0f, 0.1f, 1.0f, 70.0f },
    { "chorus_mix", "Chorus Mix", Kind::floating, 0.0f, 100.0f, 0.1f, 1.0f, 60.0f },
    { "tuner_mute", "Tuner Mute", Kind::boolean, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f },
    { "chorus_stereo", "Chorus Stereo", Kind::boolean, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f },
    { "brumo_stereo", "Brumo Stereo", Kind::boolean, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f },
    { "ampa_character", "Amp A Character", Kind::floating, 0.0f, 1.0f, 0.001f, 1.0f, 6.0f / 7.0f },
    { "ampb_character", "Amp B Character", Kind::floating, 0.0f, 1.0f, 0.001f, 1.0f, 6.0f / 7.0f },
    { "amp_iron", "Amp Iron", Kind::floating, -1.0f, 1.0f, 0.001f, 1.0f, 0.0f },
    { "amp_sag", "Amp Sag", Kind::floating, -1.0f, 1.0f, 0.001f, 1.0f, 0.0f },
    { "amp_presence", "Amp Presence", Kind::floating, -6.0f, 6.0f, 0.1f, 1.0f, 0.0f },
    { "amp_depth", "Amp Depth", Kind::floating, -6.0f, 6.0f, 0.1f, 1.0f, 0.0f },
    { "amp_air", "Amp Air", Kind::floating, 0.0f, 6.0f, 0.1f, 1.0f, 0.0f },
    { "amp_glow", "Amp Glow", Kind::floating, 0.0f, 1.0f, 0.001f, 1.0f, 0.0f },
    { "ampa_elec_on", "Amp A Electronics", Kind::boolean, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f },
    { "ampb_elec_on", "Amp B Electronics", Kind::boolean, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f },
    { "hush", "Shush", Kind::floating, 0.0f, 100.0f, 0.1f, 1.0f, 0.0f },
    { "main_out", "Output", Kind::floating, -24.0f, 12.0f, 0.1f, 1.0f, 0.0f },
    { "ampa_tone_bass", "Amp A Bass (Voice)", Kind::floating, 0.0f, 1.0f, 0.001f, 1.0f, 0.5f },
    { "ampa_tone_mid", "Amp A Mid (Voice)", Kind::floating, 0.0f, 1.0f, 0.001f, 1.0f, 0.5f },
    { "ampa_tone_treble", "Amp A Treble (Voice)", Kind::floating, 0.0f, 1.0f, 0.001f, 1.0f, 0.5f },
    { "ampb_tone_bass", "Amp B Bass (Voice)", Kind::floating, 0.0f, 1.0f, 0.001f, 1.0f, 0.5f },
    { "ampb_tone_mid", "Amp B Mid (Voice)", Kind::floating, 0.0f, 1.0f, 0.001f, 1.0f, 0.5f },
    { "ampb_tone_treble", "Amp B Treble (Voice)", Kind::floating, 0.0f, 1.0f, 0.001f, 1.0f, 0.5f },
    { "ampa_rh_mic", "Amp A Mic", Kind::choice, 0.0f, 2.0f, 1.0f, 1.0f, 1.0f },
    { "ampa_rh_preamp", "Amp A Preamp", Kind::choice, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f },
    { "ampb_rh_mic", "Amp B Mic", Kind::choice, 0.0f, 2.0f, 1.0f, 1.0f, 1.0f },
    { "ampb_rh_preamp", "Amp B Preamp", Kind::choice, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f },
    { "engine", "Engine", Kind::choice, 0.0f, 3.0f, 1.0f, 1.0f, 2.0f },
    { "ampa_reverb_on", "Amp A Reverb", Kind::boolean, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f },
    { "ampb_reverb_on", "Amp B Reverb", Kind::boolean, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f },
    { "ampa_delay_on", "Amp A Delay", Kind::boolean, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f },
    { "ampb_delay_on", "Amp B Delay", Kind::boolean, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f },
    { "ampa_chorus_on", "Amp A Chorus", Kind::boolean, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f },
    { "ampb_chorus_on", "Amp B Chorus", Kind::boolean, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f },
    { "ampa_brumo_on", "Amp A Brumo", Kind::boolean, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f },
    { "ampb_brumo_on", "Amp B Brumo", Kind::boolean, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f },
    { "ampa_wah_on", "Amp A Wah", Kind::boolean, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f },
    { "ampb_wah_on", "Amp B Wah", Kind::boolean, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f },
    { "couple_on", "Coupling", Kind::boolean, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f },
    { "couple_tighten", "Couple Tighten", Kind::floating, 0.0f, 1.0f, 0.001f, 1.0f, 0.5f },
    { "couple_warmth", "Couple Warmth", Kind::floating, 0.0f, 1.0f, 0.001f, 1.0f, 0.5f },
    { "couple_give", "Couple Give", Kind::floating, 0.0f, 1.0f, 0.001f, 1.0f, 0.5f },
    { "spring_predelay", "Spring Pre-delay", Kind::floating, 0.0f, 200.0f, 0.1f, 1.0f, 0.0f },
    { "spring_lowcut", "Spring Low Cut", Kind::floating, 20.0f, 500.0f, 1.0f, 0.35f, 120.0f },
    { "spring_ir_level", "Spring IR Level", Kind::floating, -24.0f, 12.0f, 0.1f, 1.0f, 0.0f },
    { "spring_sustain", "Spring Sustain", Kind::floating, 0.6f, 0.985f, 0.001f, 1.0f, 0.84f },
    { "spring_sparkle", "Spring Sparkle", Kind::floating, 0.0f, 6.0f, 0.1f, 1.0f, 1.5f },
    { "spring_diffuse", "Spring Diffusion", Kind::floating, 0.0f, 0.9f, 0.001f, 1.0f, 0.62f },
    { "chorus_tone", "Chorus Tone", Kind::floating, 0.0f, 100.0f, 1.0f, 1.0f, 50.0f },
    { "chorus_feedback", "Chorus Feedback", Kind::floating, 0.0f, 90.0f, 1.0f, 1.0f, 0.0f },
    { "gate_keyhpf", "Gate Key HPF", Kind::floating, 40.0f, 400.0f, 1.0f, 0.460845f, 120.0f },
    { "brumo_spread", "Brumo Spread", Kind::floating, 0.0f, 200.0f, 1.0f, 1.0f, 100.0f },
    { "brumo_fbdrive", "Brumo Regen", Kind::floating, 0.3f, 1.5f, 0.01f, 1.0f, 0.9f },
    { "morph_drive", "Morph Drive", Kind::floating, 0.0f, 3.0f, 0.01f, 1.0f, 1.5f },
    { "morph_xcomp", "Morph X-Comp", Kind::floating, 0.0f, 1.0f, 0.01f, 1.0f, 0.38f },
    { "wahreso", "Wah Q", Kind::floating, 0.25f, 4.0f, 0.01f, 1.0f, 1.0f },
    { "wahgrit", "Wah Grit", Kind::floating, 0.0f, 1.0f, 0.01f, 1.0f, 0.0f },
    { "wahtaper", "Wah Sweep", Kind::floating, 0.5f, 2.0f, 0.01f, 1.0f, 1.0f },
    { "couple_bite", "Couple Bite", Kind::floating, 0.6f, 3.0f, 0.01f, 1.0f, 1.6f },
    { "looper_on", "Looper", Kind::boolean, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f },
    { "looper_level", "Looper Level", Kind::floating, -24.0f, 12.0f, 0.1f, 1.0f, 0.0f },
    { "looper_feedback", "Looper Feedback", Kind::floating, 0.0f, 1.0f, 0.01f, 1.0f, 1.0f },
    { "looper_mode", "Looper Mode", Kind::choice, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f },
    { "looper_unit", "Looper Unit", Kind::choice, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f },
    { "looper_stop", "Looper Stop", Kind::choice, 0.0f, 2.0f, 1.0f, 1.0f, 0.0f },
    { "looper_punch", "Looper Dub Punch", Kind::choice, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f },
    { "looper_write", "Looper Write", Kind::boolean, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f },
    { "looper_play", "Looper Play", Kind::boolean, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f },
    { "looper_undo", "Looper Undo", Kind::boolean, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f },
    { "looper_eject", "Looper Clear", Kind::boolean, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f },
    { "looper_tap", "Looper Tap", Kind::boolean, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f },
    { "main_in", "Input", Kind::floating, -24.0f, 24.0f, 0.1f, 1.0f, 0.0f },
    { "preset_prev", "Preset Back", Kind::boolean, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f },
    { "preset_next", "Preset Next", Kind::boolean, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f },
    { "lvl_raw", "Raw Leveling", Kind::boolean, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f },
    { "spring_fdnfrzlen", "Freeze Length", Kind::choice, 0.0f, 7.0f, 1.0f, 1.0f, 0.0f },
    { "bpm_sync", "Tempo Sync", Kind::boolean, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f },
    { "bpm_manual", "Tempo", Kind::floating, 40.0f, 300.0f, 0.1f, 1.0f, 120.0f },
    { "wah_override", "Wah Override", Kind::boolean, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f },
};

// Tries the casts in a fixed order and returns choice for any parameter that is none of float, int
// or bool, so a class outside these four also reads as choice.
Kind kindOf (juce::AudioProcessorParameter& parameter)
{
    if (dynamic_cast<juce::AudioParameterFloat*> (&parameter) != nullptr)
        return Kind::floating;
    if (dynamic_cast<juce::AudioParameterInt*> (&parameter) != nullptr)
        return Kind::integer;
    if (dynamic_cast<juce::AudioParameterBool*> (&parameter) != nullptr)
        return Kind::boolean;
    return Kind::choice;
}

// Each test gets a new fixture, so parameters are read at their defaults and no state carries over
// between tests.
class ParameterLayout : public ::testing::Test
{
protected:
    // Declared before processor so JUCE is initialised before the processor is built and shut down
    // only after it is destroyed, since members construct in declaration order and destroy in
    // reverse.
    juce::ScopedJuceInitialiser_GUI juce;
    ZanthoRigAudioProcessor processor;
    // A reference into the processor's own parameter array; it must follow processor so the
    // processor exists when it binds. Position i here is the index that hosts and the MIDI map
    // use.
    const juce::Array<juce::AudioProcessorParameter*>& list = processor.getParameters();

    // Looks a parameter up by identifier in the processor's parameter tree and records a failure
    // naming the identifier when none is found.
    juce::RangedAudioParameter& parameter (const char* id)
    {
        auto* found = processor.parameters.getParameter (id);
        EXPECT_NE (found, nullptr) << id;
        return *found;
    }
};
} // namespace

TEST_F (ParameterLayout, MatchesTheTableInOrder)
{
    // Both counts are asserted rather than expected, so the test stops before rows[index] could
    // run past the table if the processor gains or loses a parameter.
    ASSERT_EQ (list.size(), 196);
    ASSERT_EQ ((int) std::size (rows), 196);

    for (int index = 0; index < list.size(); ++index)
    {
        const auto& row = rows[index];
        SCOPED_TRACE (juce::String (index) + " " + row.id);
        // Every parameter must be a RangedAudioParameter; the assert ends this iteration before
        // ranged would be dereferenced.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (list[index]);
        ASSERT_NE (ranged, nullptr);
        const auto& range = ranged->getNormalisableRange();

        // The identifier is compared on its own, and every parameter must carry version hint 1.
        EXPECT_EQ (ranged->getParameterID(), juce::String (row.id));
        EXPECT_EQ (ranged->getVersionHint(), 1);
        // getName is given 100 characters so no table name is shortened before comparing.
        EXPECT_EQ (ranged->getName (100), juce::String (row.name));
        EXPECT_EQ (ranged->getLabel(), juce::String());
        // Every parameter must be automatable, not a meta parameter, and in the generic category.
        EXPECT_TRUE (ranged->isAutomatable());
        EXPECT_FALSE (ranged->isMetaParameter());
        EXPECT_EQ (ranged->getCategory(), juce::AudioProcessorParameter::genericParameter);
        EXPECT_EQ (kindOf (*ranged), row.kind);
        EXPECT_FLOAT_EQ (range.start, row.minimum);
        EXPECT_FLOAT_EQ (range.end, row.maximum);
        EXPECT_FLOAT_EQ (range.interval, row.step);
        // Skew is compared with a tolerance because some table skews are rounded decimals;
        // gate_keyhpf's 0.460845 is checked against its formula in a later test.
        EXPECT_NEAR (range.skew, row.skew, 1.0e-6f);
        EXPECT_FALSE (range.symmetricSkew);

        // Normalising snaps to the step: 6/7 reads back as 0.857.
        const auto tolerance = std::max (1.0e-4f, 0.5f * row.step);
        // getDefaultValue is normalised, so it is converted back to plain units before it is
        // compared with the table.
        const auto defaultValue = range.convertFrom0to1 (ranged->getDefaultValue());
        EXPECT_NEAR (defaultValue, row.defaultValue, tolerance);
        // These two check the table itself: a normalised default converts to a value inside the
        // range, so a row default outside its range could never be matched by the parameter.
        EXPECT_GE (row.defaultValue, row.minimum);
        EXPECT_LE (row.defaultValue, row.maximum);
        // The current value is checked too, so a fresh processor must start each parameter at its
        // default and not only declare it.
        EXPECT_NEAR (ranged->convertFrom0to1 (ranged->getValue()), row.defaultValue, tolerance);
    }
}

TEST_F (ParameterLayout, IdentifiersAreUniqueAndIndexedWhereTheMidiMapExpectsThem)
{
    std::set<juce::String> seen;
    // set::insert reports false in .second for an identifier already seen, so each duplicate fails
    // once.
    for (auto* p : list)
        EXPECT_TRUE (seen.insert (dynamic_cast<juce::RangedAudioParameter*> (p)->getParameterID()).second);

    // Fixed positions from the first index, 0, to the last, 195; inserting or reordering a
    // parameter before any of them changes the identifier found there and fails by name.
    const std::pair<int, const char*> known[] = { { 0, "position" }, { 167, "gate_keyhpf" }, { 188, "main_in" },
                                                  { 189, "preset_prev" }, { 190, "preset_next" }, { 195, "wah_override" } };
    for (const auto& [index, id] : known)
        EXPECT_EQ (dynamic_cast<juce::RangedAudioParameter*> (list[index])->getParameterID(), juce::String (id));
}

TEST_F (ParameterLayout, GateKeyFilterIsCentredAt120Hz)
{
    const auto& range = parameter ("gate_keyhpf").getNormalisableRange();
    // The range runs from 40 to 400 Hz, so 120 Hz lies 80/360 = 2/9 of the way up. JUCE maps
    // normalised v to start + (end − start)·v^(1/skew), so v = 0.5 lands on 2/9 when skew = ln 0.5
    // / ln(2/9) ≈ 0.4608, the table's 0.460845.
    EXPECT_NEAR (range.skew, std::log (0.5) / std::log (80.0 / 360.0), 1.0e-6);
    // The 1e-3 Hz tolerance allows for float rounding through the power function.
    EXPECT_NEAR (range.convertFrom0to1 (0.5f), 120.0f, 1.0e-3f);
}

TEST_F (ParameterLayout, ChoiceItems)
{
    struct Case
    {
        const char* id;
        int count;
        int defaultIndex;
        const char* defaultText;
    };
    // Each case gives the number of items, the default index and the text shown at that default;
    // engine, for example, has 4 items and starts at index 2, shown as High.
    const Case cases[] = {
        { "ampavoice", 7, 6, "Load NAM" },        { "ampbvoice", 7, 6, "Load NAM" },
        { "ampa_fuzz_voice", 14, 13, "Load NAM" }, { "ampb_fuzz_voice", 14, 13, "Load NAM" },
        { "fuzz_voice", 13, 0, "Angry Blender" },  { "brumo_division", 10, 5, "1/8" },
        { "plyzo_division", 10, 5, "1/8" },        { "engine", 4, 2, "High" },
        { "spring_fdnfrzlen", 8, 0, "Grab (450 ms)" }, { "vardek_quality", 3, 2, "4" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        // The cast yields null for a parameter that is not a choice, and the assert then ends that
        // case.
        auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&parameter (c.id));
        ASSERT_NE (choice, nullptr);
        // choices is the item list, so a missing or extra item changes the count and would shift
        // every later index.
        EXPECT_EQ (choice->choices.size(), c.count);
        EXPECT_EQ (choice->getIndex(), c.defaultIndex);
        // The text is read at the current index, which on a fresh processor is the default.
        EXPECT_EQ (choice->getCurrentValueAsText(), juce::String (c.defaultText));
    }
}

// Typing the text a control shows gives back the value it shows.
TEST_F (ParameterLayout, ShownTextTypedBackKeepsTheValue)
{
    struct Case
    {
        const char* id;
        float plainValue;
    };
    // The cases cover range ends such as -80 and -90, negative and fractional values, zero,
    // several table defaults and the integer tuner_transpose.
    const Case cases[] = {
        { "springgate", -80.0f },      { "springgate", -61.3f },  { "ampa_pregate", -80.0f },
        { "tuner_gate", -90.0f },      { "nampana", -0.35f },     { "nampanb", 0.72f },
        { "nampana", 0.0f },           { "plyzo_feedback", 0.35f }, { "mix", 0.33f },
        { "ampa_character", 0.5f },    { "amp_iron", -0.4f },     { "amp_air", 2.5f },
        { "hush", 0.0f },              { "hush", 12.0f },         { "chorus_feedback", 0.0f },
        { "chorus_feedback", 45.0f },  { "wahlow", 300.0f },      { "fuzz_level", -19.1f },
        { "brumo_rate", 0.5f },        { "tuner_a4ref", 440.0f }, { "tuner_transpose", -3.0f },
        { "spring_sustain", 0.84f },   { "plyzo_time", 350.0f },  { "position", 0.25f },
    };
    for (const auto& c : cases)
    {
        auto& p = parameter (c.id);
        // Plain value to normalised, then to the text a control would show, then back to
        // normalised through the parameter's own parser.
        const auto normalised = p.convertTo0to1 (c.plainValue);
        const auto text = p.getText (normalised, 0);
        SCOPED_TRACE (juce::String (c.id) + " \"" + text + "\"");
        const auto typedBack = p.getValueForText (text);
        // The text must match exactly, so formatting and parsing have to agree on rounding and
        // units.
        EXPECT_EQ (p.getText (typedBack, 0), text);
        // The tolerance is 0.6% of the range width: springgate's -80 to -24 allows 0.336 and
        // hush's 0 to 100 allows 0.6, enough for rounding to the digits shown.
        EXPECT_NEAR (p.convertFrom0to1 (typedBack), c.plainValue, 0.006f * (p.getNormalisableRange().end - p.getNormalisableRange().start));
    }
}

// Every parameter's text reads back to itself, so no conversion lacks its inverse.
TEST_F (ParameterLayout, EveryParameterReadsItsOwnTextBack)
{
    // Walks every parameter, choices and booleans included, at 21 evenly spaced normalised points:
    // 0, 0.05 and so on up to 1.
    for (auto* p : list)
    {
        for (int step = 0; step <= 20; ++step)
        {
            const auto normalised = (float) step / 20.0f;
            const auto text = p->getText (normalised, 0);
            SCOPED_TRACE (p->getName (100) + " \"" + text + "\"");
            // Text is compared rather than value, because several points of a choice or boolean
            // share one item, so only the shown text has to survive the round trip.
            EXPECT_EQ (p->getText (p->getValueForText (text), 0), text);
        }
    }
}
