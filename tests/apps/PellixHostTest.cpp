/*
 * Host-level tests that load the built bundle through the shared fixture, as a host would, and
 * check what it declares and does. The tests cover its factory entry, the latency it reports after
 * activation, its identity and bus layouts, all 196 parameters with their default texts, sine
 * processing at several rates, block sizes and channel counts, and a state round trip into a
 * second instance. Each test builds its own instances with the fixture's load(), which prepares at
 * 48 kHz and 512 samples unless told otherwise. SetUp stops every test first when the bundle
 * directory is missing.
 */
#include "PluginHost.h"

#include <gtest/gtest.h>

namespace
{
// Every parameter in index order, as a host shows it on a new instance.
const testhost::ParameterText defaultTexts[] = {
    { "Position", "0.5000" },
    { "Mode", "Kingston" },
    { "Output", "0.0" },
    { "Pedal Low", "0.0000" },
    { "Pedal High", "1.0000" },
    { "Invert", "Off" },
    { "Wah Routing", "First" },
    { "Wah Low Freq", "300 Hz" },
    { "Wah High Freq", "2000 Hz" },
    { "Amount", "33 %" },
    { "Decay", "60 %" },
    { "Dispersion", "50 %" },
    { "Boing", "0 %" },
    { "Amp Mode", "Series" },
    { "Amp A Level", "0.0 dB" },
    { "Amp B Level", "0.0 dB" },
    { "Amp A Pan", "C" },
    { "Amp B Pan", "100 R" },
    { "Amp A On", "On" },
    { "Amp B On", "Off" },
    { "Wah On", "Off" },
    { "Amp On", "On" },
    { "Spring On", "Off" },
    { "Spring Gate", "Off" },
    { "Spring Engine", "Allpass" },
    { "Spring Damp", "60 %" },
    { "Spring Width", "80 %" },
    { "Spring Density", "50 %" },
    { "Spring Mod", "25 %" },
    { "Spring Freeze", "Off" },
    { "Tuner On", "Off" },
    { "Reference A4", "440.0 Hz" },
    { "Transpose", "0 semis" },
    { "Response", "500 ms" },
    { "Instrument", "Guitar" },
    { "Input Gate", "Off" },
    { "Note Labels", "Sharps" },
    { "Amp B Mode", "Morph" },
    { "Amp B Gain", "6.00" },
    { "Amp B Treble", "5.00" },
    { "Amp B Bass", "3.00" },
    { "Amp B Quality", "2" },
    { "Vardek On", "Off" },
    { "Vardek Tone", "4.50" },
    { "Vardek Distortion", "5.00" },
    { "Vardek Level", "0.0 dB" },
    { "Vardek Quality", "4" },
    { "Amp B Voice", "Load NAM" },
    { "Amp B Tone", "Off" },
    { "Amp A Voice", "Load NAM" },
    { "Amp A Tone", "Off" },
    { "Amp A Gain", "6.00" },
    { "Amp A Treble", "5.00" },
    { "Amp A Bass", "3.00" },
    { "Amp A Quality", "2" },
    { "Brumo On", "Off" },
    { "Brumo Voicing", "Mist" },
    { "Brumo Rate", "0.50 Hz" },
    { "Brumo Sync", "Off" },
    { "Brumo Division", "1/8" },
    { "Brumo Depth", "70 %" },
    { "Brumo Color", "40 %" },
    { "Brumo Stages", "Voiced" },
    { "Brumo Width", "40 %" },
    { "Brumo Brumo", "0 %" },
    { "Brumo Mix", "50 %" },
    { "Brumo Output", "0.0 dB" },
    { "Plyzo On", "Off" },
    { "Plyzo Position", "Pre-Reverb" },
    { "Plyzo Time", "350 ms" },
    { "Plyzo Sync", "Off" },
    { "Plyzo Division", "1/8" },
    { "Plyzo Feedback", "45 %" },
    { "Plyzo Layout", "Dotted" },
    { "Plyzo Modulation", "30 %" },
    { "Plyzo Character", "40 %" },
    { "Plyzo Mix", "35 %" },
    { "Plyzo Width", "80 %" },
    { "Plyzo Freeze", "Off" },
    { "Plyzo Mod Wave", "Triangle" },
    { "Plyzo FB Drive", "0 %" },
    { "Plyzo Repeats LC", "80 Hz" },
    { "Plyzo Bandwidth", "15500 Hz" },
    { "Plyzo Repeat Damping", "40 %" },
    { "Plyzo Bit Depth", "12" },
    { "Color Voice", "Angry Blender" },
    { "Clampo On", "Off" },
    { "Clampo Input", "0.0 dB" },
    { "Clampo Output", "0.0 dB" },
    { "Clampo Attack", "20 %" },
    { "Clampo Release", "40 %" },
    { "Clampo Ratio", "4:1" },
    { "Clampo Mix", "100 %" },
    { "Color Gate", "Off" },
    { "Color Level", "-19.1 dB" },
    { "Color Mix", "63 %" },
    { "Amp A Color On", "Off" },
    { "Amp A Color Voice", "Load NAM" },
    { "Amp A Color Gate", "Off" },
    { "Amp A Color Level", "-19.1 dB" },
    { "Amp A Color Mix", "63 %" },
    { "Amp B Color On", "Off" },
    { "Amp B Color Voice", "Load NAM" },
    { "Amp B Color Gate", "Off" },
    { "Amp B Color Level", "-19.1 dB" },
    { "Amp B Color Mix", "63 %" },
    { "Amp A Pre Gate", "Off" },
    { "Amp A Pre Gate Hard", "Off" },
    { "Amp A Gate Hard", "Off" },
    { "Amp B Pre Gate", "Off" },
    { "Amp B Pre Gate Hard", "Off" },
    { "Amp B Gate Hard", "Off" },
    { "Scope On", "On" },
    { "Chorus On", "Off" },
    { "Chorus Rate", "0.35 Hz" },
    { "Chorus Depth", "65 %" },
    { "Chorus Voices", "6" },
    { "Chorus Spread", "70 %" },
    { "Chorus Mix", "60 %" },
    { "Tuner Mute", "Off" },
    { "Chorus Stereo", "Off" },
    { "Brumo Stereo", "Off" },
    { "Amp A Character", "86 %" },
    { "Amp B Character", "86 %" },
    { "Amp Iron", "+0 %" },
    { "Amp Sag", "+0 %" },
    { "Amp Presence", "+0.0 dB" },
    { "Amp Depth", "+0.0 dB" },
    { "Amp Air", "+0.0 dB" },
    { "Amp Glow", "0 %" },
    { "Amp A Electronics", "On" },
    { "Amp B Electronics", "On" },
    { "Shush", "Off" },
    { "Output", "0.0 dB" },
    { "Amp A Bass (Voice)", "0.500" },
    { "Amp A Mid (Voice)", "0.500" },
    { "Amp A Treble (Voice)", "0.500" },
    { "Amp B Bass (Voice)", "0.500" },
    { "Amp B Mid (Voice)", "0.500" },
    { "Amp B Treble (Voice)", "0.500" },
    { "Amp A Mic", "Mid" },
    { "Amp A Preamp", "Warm" },
    { "Amp B Mic", "Mid" },
    { "Amp B Preamp", "Warm" },
    { "Engine", "High" },
    { "Amp A Reverb", "Off" },
    { "Amp B Reverb", "Off" },
    { "Amp A Delay", "Off" },
    { "Amp B Delay", "Off" },
    { "Amp A Chorus", "Off" },
    { "Amp B Chorus", "Off" },
    { "Amp A Brumo", "Off" },
    { "Amp B Brumo", "Off" },
    { "Amp A Wah", "Off" },
    { "Amp B Wah", "Off" },
    { "Coupling", "Off" },
    { "Couple Tighten", "50 %" },
    { "Couple Warmth", "50 %" },
    { "Couple Give", "50 %" },
    { "Spring Pre-delay", "0 ms" },
    { "Spring Low Cut", "120 Hz" },
    { "Spring IR Level", "0.0 dB" },
    { "Spring Sustain", "84 %" },
    { "Spring Sparkle", "1.5 dB" },
    { "Spring Diffusion", "62 %" },
    { "Chorus Tone", "50 %" },
    { "Chorus Feedback", "Auto" },
    { "Gate Key HPF", "120 Hz" },
    { "Brumo Spread", "100 %" },
    { "Brumo Regen", "0.90" },
    { "Morph Drive", "1.50" },
    { "Morph X-Comp", "0.38" },
    { "Wah Q", "1.00" },
    { "Wah Grit", "0.00" },
    { "Wah Sweep", "1.00" },
    { "Couple Bite", "1.60" },
    { "Looper", "Off" },
    { "Looper Level", "0.0" },
    { "Looper Feedback", "1.00" },
    { "Looper Mode", "Free" },
    { "Looper Unit", "Bar" },
    { "Looper Stop", "Next Bar" },
    { "Looper Dub Punch", "Loop Top" },
    { "Looper Write", "Off" },
    { "Looper Play", "Off" },
    { "Looper Undo", "Off" },
    { "Looper Clear", "Off" },
    { "Looper Tap", "Off" },
    { "Input", "0.0" },
    { "Preset Back", "Off" },
    { "Preset Next", "Off" },
    { "Raw Leveling", "Off" },
    { "Freeze Length", "Grab (450 ms)" },
    { "Tempo Sync", "On" },
    { "Tempo", "120.0" },
    { "Wah Override", "Off" },
};

// Fixture binding the bundle name. The path is resolved by findBuildArtefact while the fixture is
// constructed, before SetUp checks that it is a directory.
class PellixHost : public testhost::BuiltBundleTest
{
protected:
    PellixHost() : BuiltBundleTest ("Pellix.vst3") {}
};
} // namespace

TEST_F (PellixHost, DeclaresItselfInTheFactory)
{
    // Only name, version and category vary per bundle. The vendor, the VST3 format name and the
    // non-instrument flag are fixed inside expectFactoryEntry.
    testhost::expectFactoryEntry (host, bundle, { "Pellix", "0.97.1", "Fx|Distortion" });
}

TEST_F (PellixHost, ReportsBusesLatencyAndTail)
{
    auto plugin = load();
    // A fatal assertion here ends the test. load() has already recorded the host's error message
    // alongside the failure.
    ASSERT_NE (plugin, nullptr);
    // The latency is set when the plug-in is activated and reaches the host
    // through its restart message, on the message thread.
    for (int i = 0; i < 100 && plugin->getLatencySamples() != 15; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    // The loop above pumps the message loop at most 100 times for 20 ms each, about 2 s in all,
    // and stops early once 15 arrives. If the value never comes, this check fails with whatever
    // latency was last read.
    EXPECT_EQ (plugin->getLatencySamples(), 15);
    // Expects a 12-second tail, MIDI input, no MIDI output, and two channels on each main bus.
    testhost::expectIdentity (*plugin, { "Pellix", 12.0, true });

    // The layout helper must be given a released instance, so resources are dropped before the bus
    // changes.
    plugin->releaseResources();
    // Leaves the buses stereo once mono, 5.1 and mono-to-stereo have been tried.
    testhost::expectMonoOrStereoMatchedLayouts (*plugin);
}

TEST_F (PellixHost, ShowsEveryParameterWithItsDefaultText)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    // Guards the table against drifting from the literal count passed on the next line. Adding a
    // row without updating both stops the test here instead of comparing a shifted range.
    ASSERT_EQ ((int) std::size (defaultTexts), 196);
    // Matching is positional: parameter 196 must be "Bypass", and entries 0 to 195 must match by
    // index. So the repeated name "Output", at indices 2 and 133, is still unambiguous.
    testhost::expectParametersThenBypass (*plugin, defaultTexts, 196);
}

TEST_F (PellixHost, ProcessesBlocksAtSeveralRatesAndSizes)
{
    struct Case
    {
        double rate;
        int block;
        int channels;
    };
    // Five cases. Only the 48 kHz, 32-sample case runs mono; the others keep the default stereo
    // buses.
    const Case cases[] = { { 44100.0, 64, 2 }, { 48000.0, 512, 2 }, { 96000.0, 1024, 2 },
                           { 48000.0, 32, 1 }, { 192000.0, 256, 2 } };

    for (const auto& c : cases)
    {
        // Labels any failure inside this iteration with the rate, block size and channel count of
        // the case.
        SCOPED_TRACE (juce::String (c.rate) + " Hz, block " + juce::String (c.block) + ", "
                      + juce::String (c.channels) + " channels");
        auto plugin = load (c.rate, c.block);
        ASSERT_NE (plugin, nullptr);
        // A layout change needs a released instance. So the mono case releases, switches both main
        // buses to mono, and prepares again at the same rate and size before processing.
        if (c.channels == 1)
        {
            plugin->releaseResources();
            ASSERT_TRUE (testhost::setMainLayout (*plugin, juce::AudioChannelSet::mono()));
            plugin->prepareToPlay (c.rate, c.block);
        }
        // Feeds 50 blocks of a 0.5-amplitude sine. A non-finite output makes processSine return
        // infinity, which fails this bound just as a peak above 1.0 does.
        EXPECT_LE (testhost::processSine (*plugin, c.channels, c.block, 50), 1.0f);
        // Each instance is released before it goes out of scope at the end of the iteration.
        plugin->releaseResources();
    }
}

TEST_F (PellixHost, RestoresItsState)
{
    auto first = load();
    ASSERT_NE (first, nullptr);
    // Normalised values for three parameters, by index. Index 133 is the second "Output" in the
    // table, not index 2.
    const std::vector<testhost::ParameterChange> changes = { { 14, 0.25f }, { 49, 2.0f / 6.0f }, { 133, 0.75f } };
    // Each value is set through setValueNotifyingHost, the same path a host's automation takes.
    testhost::applyChanges (*first, changes);

    const auto state = testhost::hostState (*first);
    // An empty state would make the restore below prove nothing, so it stops the test.
    ASSERT_GT (state.getSize(), 0u);

    // A fresh instance, prepared at the defaults, then given the saved state.
    auto second = loadWithState (state);
    ASSERT_NE (second, nullptr);
    // Normalised values must come back to within 0.001.
    testhost::expectChanges (*second, changes);
    // Also compares the displayed texts of both instances, so a value that restores numerically
    // but displays differently is still caught. The trace names the parameter index.
    for (const auto& change : changes)
    {
        SCOPED_TRACE (change.first);
        EXPECT_EQ (second->getParameters()[change.first]->getCurrentValueAsText(),
                   first->getParameters()[change.first]->getCurrentValueAsText());
    }
}
