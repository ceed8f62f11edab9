/*
 * Builds the complete parameter layout: each call adds one float, bool, choice or integer
 * parameter with an ID, display name, range, default and, for many floats, a text conversion. The
 * IDs are the keys the effects set-up reads through raw, so renaming or dropping one here breaks
 * that lookup. Choice defaults are indices into their item lists, and float ranges are JUCE
 * NormalisableRange values whose optional fourth field is a skew. Per-amp controls come in pairs
 * with "ampa_" and "ampb_" prefixes that differ only in ID and name.
 */
#include "rig/processor/ZanthoRigAudioProcessor.h"
#include "rig/processor/ParameterMakers.h"
#include "rig/processor/ParameterTextConversions.h"

#include <optional>

namespace
{
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;

// With no conversion the four-argument makeFloatParameter overload is used, so the value shows
// with default formatting.
void addFloat (Layout& layout, const char* id, const char* name, juce::NormalisableRange<float> range,
               float defaultValue, std::optional<zantho::TextConversion> conversion = {})
{
    layout.add (conversion ? makeFloatParameter (id, name, range, defaultValue, *conversion)
                           : makeFloatParameter (id, name, range, defaultValue));
}

void addBool (Layout& layout, const char* id, const char* name, bool defaultValue)
{
    layout.add (makeBoolParameter (id, name, defaultValue));
}

void addChoice (Layout& layout, const char* id, const char* name, const juce::StringArray& items, int defaultIndex)
{
    layout.add (makeChoiceParameter (id, name, items, defaultIndex));
}

// setSkewForCentre picks the skew that puts centre at the middle of the control; for gate_keyhpf
// (40–400 Hz, centre 120) that is log 0.5 / log(80 / 360), about 0.46.
juce::NormalisableRange<float> centredRange (float minimum, float maximum, float step, float centre)
{
    juce::NormalisableRange<float> range { minimum, maximum, step };
    range.setSkewForCentre (centre);
    return range;
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout ZanthoRigAudioProcessor::createLayout()
{
    using namespace zantho;

    // "Load NAM" is index 6 here, the default for both amp voice choices.
    const juce::StringArray ampVoices { "Super", "Chime", "Glass", "Twang", "Crunch", "Roundhouse", "Load NAM" };
    const juce::StringArray colorVoices { "Angry Blender", "Marshmallow", "Dumpster Juice", "Popcorn Machine",
                                          "Velvet Sledgehammer", "Rent Due", "Grandpa's Razor", "Mud Pie",
                                          "Juice Box", "Dungeon Master", "Lava Lamp", "Tape Worm", "Mullet" };
    // The per-amp colour choices get "Load NAM" appended at index 13, which is their default; the
    // global fuzz_voice uses the 13-item list without it.
    auto colorVoicesOrModel = colorVoices;
    colorVoicesOrModel.add ("Load NAM");
    const auto tempoDivisions = tempoDivisionChoices();
    // Quality items are text labels, so choice index 0 is "2" and index 6 is "8".
    const juce::StringArray ampQualities { "2", "3", "4", "5", "6", "7", "8" };

    Layout layout;
    addFloat (layout, "position", "Position", { 0.0f, 1.0f, 0.0001f }, 0.5f);
    addChoice (layout, "mode", "Mode", { "Kingston", "Chicago", "Seattle", "Manual" }, 0);
    addFloat (layout, "output", "Output", { -12.0f, 12.0f, 0.1f }, 0.0f);
    // Pedal limits may reach 0.25 beyond each end of the 0–1 position range.
    addFloat (layout, "pedallow", "Pedal Low", { -0.25f, 1.25f, 0.0001f }, 0.0f);
    addFloat (layout, "pedalhigh", "Pedal High", { -0.25f, 1.25f, 0.0001f }, 1.0f);
    addBool (layout, "invert", "Invert", false);
    addChoice (layout, "wahroute", "Wah Routing", { "First", "After Brumo", "After Color" }, 0);
    // The fourth range field is a skew; 0.5 spreads the low frequencies over more of the control's
    // travel.
    addFloat (layout, "wahlow", "Wah Low Freq", { 50.0f, 1500.0f, 1.0f, 0.5f }, 300.0f, conversions::hertz);
    addFloat (layout, "wahhigh", "Wah High Freq", { 500.0f, 5000.0f, 1.0f, 0.5f }, 2000.0f, conversions::hertz);
    // These four unprefixed IDs are read by the spring group, not by a wah or amp group.
    addUnitParameter (layout, "mix", "Amount", 0.33f);
    addUnitParameter (layout, "decay", "Decay", 0.6f);
    addUnitParameter (layout, "dispersion", "Dispersion", 0.5f);
    addUnitParameter (layout, "drive", "Boing", 0.0f);
    addChoice (layout, "nammode", "Amp Mode", { "Series", "Stereo" }, 0);
    addFloat (layout, "namvola", "Amp A Level", { -24.0f, 24.0f, 0.1f }, 0.0f, conversions::decibel);
    addFloat (layout, "namvolb", "Amp B Level", { -24.0f, 24.0f, 0.1f }, 0.0f, conversions::decibel);
    addFloat (layout, "nampana", "Amp A Pan", { -1.0f, 1.0f, 0.001f }, 0.0f, conversions::pan);
    // Amp B pan defaults to fully right (1.0) while Amp A sits in the centre.
    addFloat (layout, "nampanb", "Amp B Pan", { -1.0f, 1.0f, 0.001f }, 1.0f, conversions::pan);
    addBool (layout, "namona", "Amp A On", true);
    addBool (layout, "namonb", "Amp B On", false);
    addBool (layout, "wahon", "Wah On", false);
    addBool (layout, "namon", "Amp On", true);
    addBool (layout, "springon", "Spring On", false);
    // Gate thresholds run from -80 to -24 dB and default to the -80 dB bottom of the range.
    addFloat (layout, "springgate", "Spring Gate", { -80.0f, -24.0f, 0.1f }, -80.0f, conversions::gateDecibel);
    addChoice (layout, "spring_engine", "Spring Engine", { "Allpass", "FDN", "Convolution" }, 0);
    addUnitParameter (layout, "spring_fdndamp", "Spring Damp", 0.6f);
    addUnitParameter (layout, "spring_fdnwidth", "Spring Width", 0.8f);
    addUnitParameter (layout, "spring_fdndensity", "Spring Density", 0.5f);
    addUnitParameter (layout, "spring_fdnmod", "Spring Mod", 0.25f);
    addBool (layout, "spring_fdnfreeze", "Spring Freeze", false);
    addBool (layout, "tuner_on", "Tuner On", false);
    addFloat (layout, "tuner_a4ref", "Reference A4", { 415.0f, 466.0f, 0.1f }, 440.0f, conversions::hertz1);
    // Built directly because the helpers here only make float, bool and choice parameters; the ID
    // carries version hint 1.
    layout.add (std::make_unique<juce::AudioParameterInt> (juce::ParameterID { "tuner_transpose", 1 }, "Transpose",
                                                           -12, 12, 0, semitoneAttributes()));
    addFloat (layout, "tuner_response", "Response", { 100.0f, 1000.0f, 1.0f }, 500.0f, conversions::millisecond);
    addChoice (layout, "tuner_instrument", "Instrument", { "Guitar", "Bass", "Wide" }, 0);
    addFloat (layout, "tuner_gate", "Input Gate", { -90.0f, -40.0f, 0.1f }, -90.0f, conversions::tunerGate);
    addChoice (layout, "tuner_notelabel", "Note Labels", { "Sharps", "Flats" }, 0);
    addChoice (layout, "ampbmode", "Amp B Mode", { "Morph", "Single" }, 0);
    addFloat (layout, "ampb_gain", "Amp B Gain", { 2.0f, 10.0f, 0.01f }, 6.0f);
    addFloat (layout, "ampb_treble", "Amp B Treble", { 5.0f, 7.0f, 0.01f }, 5.0f);
    addFloat (layout, "ampb_bass", "Amp B Bass", { 1.0f, 5.0f, 0.01f }, 3.0f);
    addChoice (layout, "ampb_quality", "Amp B Quality", ampQualities, 0);
    addBool (layout, "vardek_on", "Vardek On", false);
    addFloat (layout, "vardek_tone", "Vardek Tone", { 2.0f, 7.0f, 0.01f }, 4.5f);
    addFloat (layout, "vardek_dist", "Vardek Distortion", { 0.0f, 10.0f, 0.01f }, 5.0f);
    addFloat (layout, "vardek_vol", "Vardek Level", { -24.0f, 12.0f, 0.1f }, 0.0f, conversions::decibel);
    // Default index 2 selects "4".
    addChoice (layout, "vardek_quality", "Vardek Quality", { "2", "3", "4" }, 2);
    addChoice (layout, "ampbvoice", "Amp B Voice", ampVoices, 6);
    addBool (layout, "ampbtone", "Amp B Tone", false);
    addChoice (layout, "ampavoice", "Amp A Voice", ampVoices, 6);
    addBool (layout, "ampatone", "Amp A Tone", false);
    addFloat (layout, "ampa_gain", "Amp A Gain", { 2.0f, 10.0f, 0.01f }, 6.0f);
    addFloat (layout, "ampa_treble", "Amp A Treble", { 5.0f, 7.0f, 0.01f }, 5.0f);
    addFloat (layout, "ampa_bass", "Amp A Bass", { 1.0f, 5.0f, 0.01f }, 3.0f);
    addChoice (layout, "ampa_quality", "Amp A Quality", ampQualities, 0);
    addBool (layout, "brumo_on", "Brumo On", false);
    addChoice (layout, "brumo_voicing", "Brumo Voicing", { "Mist", "Swirl", "Cathedral", "Storm", "Advanced" }, 0);
    // A zero interval makes the rate continuous, and skew 0.3 gives slow rates more of the travel.
    addFloat (layout, "brumo_rate", "Brumo Rate", { 0.02f, 10.0f, 0.0f, 0.3f }, 0.5f, conversions::hertz2);
    addBool (layout, "brumo_sync", "Brumo Sync", false);
    // Both sync divisions default to index 5 of the shared tempo division list.
    addChoice (layout, "brumo_division", "Brumo Division", tempoDivisions, 5);
    addFloat (layout, "brumo_depth", "Brumo Depth", { 0.0f, 100.0f, 0.1f }, 70.0f, conversions::percent);
    // Colour tops out at 97%, not 100%.
    addFloat (layout, "brumo_color", "Brumo Color", { 0.0f, 97.0f, 0.1f }, 40.0f, conversions::percent);
    addChoice (layout, "brumo_stages", "Brumo Stages", { "Voiced", "2", "4", "6", "8", "10", "12" }, 0);
    addFloat (layout, "brumo_width", "Brumo Width", { 0.0f, 100.0f, 0.1f }, 40.0f, conversions::percent);
    addFloat (layout, "brumo_brumo", "Brumo Brumo", { 0.0f, 100.0f, 0.1f }, 0.0f, conversions::percent);
    addFloat (layout, "brumo_mix", "Brumo Mix", { 0.0f, 100.0f, 0.1f }, 50.0f, conversions::percent);
    addFloat (layout, "brumo_output", "Brumo Output", { -24.0f, 12.0f, 0.1f }, 0.0f, conversions::decibel);
    addBool (layout, "plyzo_on", "Plyzo On", false);
    addChoice (layout, "plyzo_pos", "Plyzo Position", { "Pre-Reverb", "Post-Reverb" }, 0);
    // Delay time skew 0.35 favours short times between 20 and 1500 ms.
    addFloat (layout, "plyzo_time", "Plyzo Time", { 20.0f, 1500.0f, 1.0f, 0.35f }, 350.0f, conversions::millisecond);
    addBool (layout, "plyzo_sync", "Plyzo Sync", false);
    addChoice (layout, "plyzo_division", "Plyzo Division", tempoDivisions, 5);
    addFloat (layout, "plyzo_feedback", "Plyzo Feedback", { 0.0f, 1.0f, 0.001f }, 0.45f, conversions::unitPercent);
    // Default index 2 selects "Dotted".
    addChoice (layout, "plyzo_layout", "Plyzo Layout", { "Slap", "Ping-Pong", "Dotted", "Chorus", "Wash" }, 2);
    addFloat (layout, "plyzo_mod", "Plyzo Modulation", { 0.0f, 1.0f, 0.001f }, 0.3f, conversions::unitPercent);
    addFloat (layout, "plyzo_character", "Plyzo Character", { 0.0f, 1.0f, 0.001f }, 0.4f, conversions::unitPercent);
    addFloat (layout, "plyzo_mix", "Plyzo Mix", { 0.0f, 1.0f, 0.001f }, 0.35f, conversions::unitPercent);
    addFloat (layout, "plyzo_width", "Plyzo Width", { 0.0f, 1.0f, 0.001f }, 0.8f, conversions::unitPercent);
    addBool (layout, "plyzo_freeze", "Plyzo Freeze", false);
    addChoice (layout, "plyzo_modwave", "Plyzo Mod Wave", { "Triangle", "Sine" }, 0);
    addFloat (layout, "plyzo_fbdrive", "Plyzo FB Drive", { 0.0f, 1.0f, 0.001f }, 0.0f, conversions::unitPercent);
    addFloat (layout, "plyzo_lowcut", "Plyzo Repeats LC", { 40.0f, 200.0f, 1.0f, 0.5f }, 80.0f, conversions::hertz);
    addFloat (layout, "plyzo_bandwidth", "Plyzo Bandwidth", { 2000.0f, 16000.0f, 1.0f, 0.35f }, 15500.0f, conversions::hertz);
    addFloat (layout, "plyzo_damp", "Plyzo Repeat Damping", { 0.0f, 1.0f, 0.001f }, 0.4f, conversions::unitPercent);
    // Default index 1 selects "12" bits.
    addChoice (layout, "plyzo_bits", "Plyzo Bit Depth", { "16", "12", "11", "8" }, 1);
    addChoice (layout, "fuzz_voice", "Color Voice", colorVoices, 0);
    addBool (layout, "clampo_on", "Clampo On", false);
    addFloat (layout, "clampo_input", "Clampo Input", { -12.0f, 36.0f, 0.1f }, 0.0f, conversions::decibel);
    addFloat (layout, "clampo_output", "Clampo Output", { -24.0f, 24.0f, 0.1f }, 0.0f, conversions::decibel);
    addFloat (layout, "clampo_attack", "Clampo Attack", { 0.0f, 1.0f, 0.001f }, 0.2f, conversions::unitPercent);
    addFloat (layout, "clampo_release", "Clampo Release", { 0.0f, 1.0f, 0.001f }, 0.4f, conversions::unitPercent);
    // Ratio items are labels; index 0, "4:1", is the default.
    addChoice (layout, "clampo_ratio", "Clampo Ratio", { "4:1", "8:1", "12:1", "20:1", "All" }, 0);
    addFloat (layout, "clampo_mix", "Clampo Mix", { 0.0f, 1.0f, 0.001f }, 1.0f, conversions::unitPercent);
    addFloat (layout, "fuzz_gate", "Color Gate", { -80.0f, -24.0f, 0.1f }, -80.0f, conversions::gateDecibel);
    // Colour level defaults to -19.1 dB, well below unity.
    addFloat (layout, "fuzz_level", "Color Level", { -36.0f, 6.0f, 0.1f }, -19.1f, conversions::decibel);
    addFloat (layout, "fuzz_mix", "Color Mix", { 0.0f, 1.0f, 0.005f }, 0.63f, conversions::unitPercent);
    addBool (layout, "ampa_fuzz_on", "Amp A Color On", false);
    // Default 13 is the appended "Load NAM" entry.
    addChoice (layout, "ampa_fuzz_voice", "Amp A Color Voice", colorVoicesOrModel, 13);
    addFloat (layout, "ampa_fuzz_gate", "Amp A Color Gate", { -80.0f, -24.0f, 0.1f }, -80.0f, conversions::gateDecibel);
    addFloat (layout, "ampa_fuzz_level", "Amp A Color Level", { -36.0f, 6.0f, 0.1f }, -19.1f, conversions::decibel);
    addFloat (layout, "ampa_fuzz_mix", "Amp A Color Mix", { 0.0f, 1.0f, 0.005f }, 0.63f, conversions::unitPercent);
    addBool (layout, "ampb_fuzz_on", "Amp B Color On", false);
    addChoice (layout, "ampb_fuzz_voice", "Amp B Color Voice", colorVoicesOrModel, 13);
    addFloat (layout, "ampb_fuzz_gate", "Amp B Color Gate", { -80.0f, -24.0f, 0.1f }, -80.0f, conversions::gateDecibel);
    addFloat (layout, "ampb_fuzz_level", "Amp B Color Level", { -36.0f, 6.0f, 0.1f }, -19.1f, conversions::decibel);
    addFloat (layout, "ampb_fuzz_mix", "Amp B Color Mix", { 0.0f, 1.0f, 0.005f }, 0.63f, conversions::unitPercent);
    addFloat (layout, "ampa_pregate", "Amp A Pre Gate", { -80.0f, -24.0f, 0.1f }, -80.0f, conversions::gateDecibel);
    addBool (layout, "ampa_pregate_hard", "Amp A Pre Gate Hard", false);
    addBool (layout, "ampa_gate_hard", "Amp A Gate Hard", false);
    addFloat (layout, "ampb_pregate", "Amp B Pre Gate", { -80.0f, -24.0f, 0.1f }, -80.0f, conversions::gateDecibel);
    addBool (layout, "ampb_pregate_hard", "Amp B Pre Gate Hard", false);
    addBool (layout, "ampb_gate_hard", "Amp B Gate Hard", false);
    addBool (layout, "scope_on", "Scope On", true);
    addBool (layout, "chorus_on", "Chorus On", false);
    addFloat (layout, "chorus_rate", "Chorus Rate", { 0.02f, 8.0f, 0.0f, 0.35f }, 0.35f, conversions::hertz2);
    addFloat (layout, "chorus_depth", "Chorus Depth", { 0.0f, 100.0f, 0.1f }, 65.0f, conversions::percent);
    // Default index 4 selects "6" voices.
    addChoice (layout, "chorus_voices", "Chorus Voices", { "2", "3", "4", "5", "6" }, 4);
    addFloat (layout, "chorus_spread", "Chorus Spread", { 0.0f, 100.0f, 0.1f }, 70.0f, conversions::percent);
    addFloat (layout, "chorus_mix", "Chorus Mix", { 0.0f, 100.0f, 0.1f }, 60.0f, conversions::percent);
    addBool (layout, "tuner_mute", "Tuner Mute", false);
    addBool (layout, "chorus_stereo", "Chorus Stereo", false);
    addBool (layout, "brumo_stereo", "Brumo Stereo", false);
    // Character defaults to 6/7, about 0.857, within the 0–1 range.
    addFloat (layout, "ampa_character", "Amp A Character", { 0.0f, 1.0f, 0.001f }, 6.0f / 7.0f, conversions::unitPercent);
    addFloat (layout, "ampb_character", "Amp B Character", { 0.0f, 1.0f, 0.001f }, 6.0f / 7.0f, conversions::unitPercent);
    addFloat (layout, "amp_iron", "Amp Iron", { -1.0f, 1.0f, 0.001f }, 0.0f, conversions::signedUnitPercent);
    addFloat (layout, "amp_sag", "Amp Sag", { -1.0f, 1.0f, 0.001f }, 0.0f, conversions::signedUnitPercent);
    addFloat (layout, "amp_presence", "Amp Presence", { -6.0f, 6.0f, 0.1f }, 0.0f, conversions::signedDecibel);
    addFloat (layout, "amp_depth", "Amp Depth", { -6.0f, 6.0f, 0.1f }, 0.0f, conversions::signedDecibel);
    // Air has a 0–6 dB range but uses the signed decibel display.
    addFloat (layout, "amp_air", "Amp Air", { 0.0f, 6.0f, 0.1f }, 0.0f, conversions::signedDecibel);
    addFloat (layout, "amp_glow", "Amp Glow", { 0.0f, 1.0f, 0.001f }, 0.0f, conversions::unitPercent);
    addBool (layout, "ampa_elec_on", "Amp A Electronics", true);
    addBool (layout, "ampb_elec_on", "Amp B Electronics", true);
    // Shush runs 0–100 with the off-percent display; the effects set-up passes its value to the
    // noise reducer at prepare.
    addFloat (layout, "hush", "Shush", { 0.0f, 100.0f, 0.1f }, 0.0f, conversions::offPercent);
    addFloat (layout, "main_out", "Output", { -24.0f, 12.0f, 0.1f }, 0.0f, conversions::decibel);
    addFloat (layout, "ampa_tone_bass", "Amp A Bass (Voice)", { 0.0f, 1.0f, 0.001f }, 0.5f);
    addFloat (layout, "ampa_tone_mid", "Amp A Mid (Voice)", { 0.0f, 1.0f, 0.001f }, 0.5f);
    addFloat (layout, "ampa_tone_treble", "Amp A Treble (Voice)", { 0.0f, 1.0f, 0.001f }, 0.5f);
    addFloat (layout, "ampb_tone_bass", "Amp B Bass (Voice)", { 0.0f, 1.0f, 0.001f }, 0.5f);
    addFloat (layout, "ampb_tone_mid", "Amp B Mid (Voice)", { 0.0f, 1.0f, 0.001f }, 0.5f);
    addFloat (layout, "ampb_tone_treble", "Amp B Treble (Voice)", { 0.0f, 1.0f, 0.001f }, 0.5f);
    addChoice (layout, "ampa_rh_mic", "Amp A Mic", { "Close", "Mid", "Far" }, 1);
    addChoice (layout, "ampa_rh_preamp", "Amp A Preamp", { "Warm", "Bright" }, 0);
    addChoice (layout, "ampb_rh_mic", "Amp B Mic", { "Close", "Mid", "Far" }, 1);
    addChoice (layout, "ampb_rh_preamp", "Amp B Preamp", { "Warm", "Bright" }, 0);
    // Default index 2 selects "High".
    addChoice (layout, "engine", "Engine", { "Eco", "Low", "High", "Full" }, 2);
    addBool (layout, "ampa_reverb_on", "Amp A Reverb", false);
    addBool (layout, "ampb_reverb_on", "Amp B Reverb", false);
    addBool (layout, "ampa_delay_on", "Amp A Delay", false);
    addBool (layout, "ampb_delay_on", "Amp B Delay", false);
    addBool (layout, "ampa_chorus_on", "Amp A Chorus", false);
    addBool (layout, "ampb_chorus_on", "Amp B Chorus", false);
    addBool (layout, "ampa_brumo_on", "Amp A Brumo", false);
    addBool (layout, "ampb_brumo_on", "Amp B Brumo", false);
    addBool (layout, "ampa_wah_on", "Amp A Wah", false);
    addBool (layout, "ampb_wah_on", "Amp B Wah", false);
    addBool (layout, "couple_on", "Coupling", false);
    addFloat (layout, "couple_tighten", "Couple Tighten", { 0.0f, 1.0f, 0.001f }, 0.5f, conversions::unitPercent);
    addFloat (layout, "couple_warmth", "Couple Warmth", { 0.0f, 1.0f, 0.001f }, 0.5f, conversions::unitPercent);
    addFloat (layout, "couple_give", "Couple Give", { 0.0f, 1.0f, 0.001f }, 0.5f, conversions::unitPercent);
    addFloat (layout, "spring_predelay", "Spring Pre-delay", { 0.0f, 200.0f, 0.1f }, 0.0f, conversions::millisecond);
    addFloat (layout, "spring_lowcut", "Spring Low Cut", { 20.0f, 500.0f, 1.0f, 0.35f }, 120.0f, conversions::hertz);
    addFloat (layout, "spring_ir_level", "Spring IR Level", { -24.0f, 12.0f, 0.1f }, 0.0f, conversions::decibel);
    addFloat (layout, "spring_sustain", "Spring Sustain", { 0.6f, 0.985f, 0.001f }, 0.84f, conversions::unitPercent);
    addFloat (layout, "spring_sparkle", "Spring Sparkle", { 0.0f, 6.0f, 0.1f }, 1.5f, conversions::decibel);
    addFloat (layout, "spring_diffuse", "Spring Diffusion", { 0.0f, 0.9f, 0.001f }, 0.62f, conversions::unitPercent);
    addFloat (layout, "chorus_tone", "Chorus Tone", { 0.0f, 100.0f, 1.0f }, 50.0f, conversions::percent);
    // Chorus feedback stops at 90, with its own auto-percent display.
    addFloat (layout, "chorus_feedback", "Chorus Feedback", { 0.0f, 90.0f, 1.0f }, 0.0f, conversions::autoPercent);
    // The only range built with centredRange, so 120 Hz sits at mid-travel.
    addFloat (layout, "gate_keyhpf", "Gate Key HPF", centredRange (40.0f, 400.0f, 1.0f, 120.0f), 120.0f, conversions::hertz);
    addFloat (layout, "brumo_spread", "Brumo Spread", { 0.0f, 200.0f, 1.0f }, 100.0f, conversions::percent);
    addFloat (layout, "brumo_fbdrive", "Brumo Regen", { 0.3f, 1.5f, 0.01f }, 0.9f);
    addFloat (layout, "morph_drive", "Morph Drive", { 0.0f, 3.0f, 0.01f }, 1.5f);
    addFloat (layout, "morph_xcomp", "Morph X-Comp", { 0.0f, 1.0f, 0.01f }, 0.38f);
    addFloat (layout, "wahreso", "Wah Q", { 0.25f, 4.0f, 0.01f }, 1.0f);
    addFloat (layout, "wahgrit", "Wah Grit", { 0.0f, 1.0f, 0.01f }, 0.0f);
    addFloat (layout, "wahtaper", "Wah Sweep", { 0.5f, 2.0f, 0.01f }, 1.0f);
    addFloat (layout, "couple_bite", "Couple Bite", { 0.6f, 3.0f, 0.01f }, 1.6f);
    addBool (layout, "looper_on", "Looper", false);
    // Looper level has no text conversion, so it shows unformatted dB values.
    addFloat (layout, "looper_level", "Looper Level", { -24.0f, 12.0f, 0.1f }, 0.0f);
    addFloat (layout, "looper_feedback", "Looper Feedback", { 0.0f, 1.0f, 0.01f }, 1.0f);
    addChoice (layout, "looper_mode", "Looper Mode", { "Free", "Sync" }, 0);
    addChoice (layout, "looper_unit", "Looper Unit", { "Bar", "Beat" }, 0);
    addChoice (layout, "looper_stop", "Looper Stop", { "Next Bar", "Loop End", "Instant" }, 0);
    addChoice (layout, "looper_punch", "Looper Dub Punch", { "Loop Top", "Instant" }, 0);
    // Looper, tap and preset step actions are plain bool parameters.
    addBool (layout, "looper_write", "Looper Write", false);
    addBool (layout, "looper_play", "Looper Play", false);
    addBool (layout, "looper_undo", "Looper Undo", false);
    addBool (layout, "looper_eject", "Looper Clear", false);
    addBool (layout, "looper_tap", "Looper Tap", false);
    addFloat (layout, "main_in", "Input", { -24.0f, 24.0f, 0.1f }, 0.0f);
    addBool (layout, "preset_prev", "Preset Back", false);
    addBool (layout, "preset_next", "Preset Next", false);
    addBool (layout, "lvl_raw", "Raw Leveling", false);
    // Default index 0 selects the grab length; the other items are note, bar and fixed-time
    // lengths.
    addChoice (layout, "spring_fdnfrzlen", "Freeze Length", { "Grab (450 ms)", "1/4 Note", "1/2 Note", "1 Bar",
                                                        "250 ms", "500 ms", "1 s", "2 s" }, 0);
    // Tempo sync defaults on; the manual tempo runs 40–300 BPM with a default of 120.
    addBool (layout, "bpm_sync", "Tempo Sync", true);
    addFloat (layout, "bpm_manual", "Tempo", { 40.0f, 300.0f, 0.1f }, 120.0f);
    addBool (layout, "wah_override", "Wah Override", false);
    // The layout is returned by value, holding every parameter added above.
    return layout;
}
