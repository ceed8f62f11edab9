/*
 * Tests how ZanthoRigAudioProcessor saves and restores its whole state for a host and applies
 * stored parameter trees. getStateInformation and setStateInformation wrap the tree in a binary
 * block, while applyState takes a PARAMETERS tree directly. The second argument of applyState
 * picks host-state or preset handling, which differ in what happens to the looper settings. The
 * helpers build such trees by hand, with an optional sv version, so each test can feed the
 * migration code the layout an older version wrote. stateSerial counts accepted loads, which lets
 * a test show that rejected input changed nothing.
 */
#include "rig/processor/RigTestSupport.h"

#include <map>
#include <string>

namespace
{
using rigtest::RigFixture;

class HostState : public RigFixture
{
protected:
    // The value is a var so tests can store numbers or strings such as "nan" and "12abc".
    static juce::ValueTree param (const char* id, const juce::var& value)
    {
        juce::ValueTree child ("PARAM");
        child.setProperty ("id", id, nullptr);
        child.setProperty ("value", value, nullptr);
        return child;
    }

    /** A stored tree as an older version (or none, for sv < 0) wrote it. */
    static juce::ValueTree storedTree (int version, std::initializer_list<std::pair<const char*, juce::var>> values)
    {
        juce::ValueTree tree ("PARAMETERS");
        if (version >= 0)
            tree.setProperty ("sv", version, nullptr);
        for (const auto& [id, value] : values)
            tree.appendChild (param (id, value), nullptr);
        return tree;
    }

    static juce::MemoryBlock stateOf (ZanthoRigAudioProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    // Joins the normalised value of every parameter in getParameters order, so two processors
    // compare equal only if all parameters agree at the printed precision.
    static juce::String parameterText (ZanthoRigAudioProcessor& processor)
    {
        juce::String text;
        for (auto* parameter : processor.getParameters())
            text << parameter->getValue() << " ";
        return text;
    }
};
} // namespace

TEST_F (HostState, RoundTripsIntoAFreshProcessor)
{
    // The path sits under settingsRoot but is never created, so the model file does not exist.
    const auto missingModel = settingsRoot.getChildFile ("gone/amp.nam").getFullPathName();
    juce::MemoryBlock state;
    juce::String expectedValues;
    {
        ZanthoRigAudioProcessor processor;
        setPlainValue (processor, "namvola", -6.5f);
        setPlainValue (processor, "ampavoice", 2.0f);
        setPlainValue (processor, "plyzo_time", 777.0f);
        setPlainValue (processor, "looper_level", -3.0f);
        // An extra property on the state tree, checked after the round trip to show such
        // properties travel with the state.
        processor.parameters.state.setProperty ("uiW", 1234, nullptr);
        processor.namB.setModelFile (missingModel);
        // Captured before saving, so the restored values are compared with what the first
        // processor actually held.
        expectedValues = parameterText (processor);
        state = stateOf (processor);
    }
    // The header checks follow the layout blockOf builds below: four marker bytes, a 32-bit length
    // and the text, and the block ends in a zero byte.
    ASSERT_GT (state.getSize(), 9u);
    EXPECT_EQ (std::memcmp (state.getData(), "VC2!", 4), 0);
    EXPECT_EQ (static_cast<const char*> (state.getData())[state.getSize() - 1], '\0');

    ZanthoRigAudioProcessor restored;
    // Taken before the load to show that one accepted load raises the serial by exactly one.
    const auto serialBefore = restored.stateSerial.load();
    restored.setStateInformation (state.getData(), (int) state.getSize());

    EXPECT_EQ (parameterText (restored), expectedValues);
    EXPECT_EQ (restored.namB.getModelPath(), missingModel) << "a missing file keeps its path";
    EXPECT_EQ ((int) restored.parameters.state.getProperty ("uiW"), 1234);
    EXPECT_EQ (restored.getCurrentPresetName(), juce::String()) << "a host state clears the preset name";
    EXPECT_EQ (restored.stateSerial.load(), serialBefore + 1);
    // A finished load leaves stateLoading off and leaves amp fade and looper resync requests
    // raised; LooperChain shows what the resync does to held buttons.
    EXPECT_FALSE (restored.stateLoading.load());
    EXPECT_TRUE (restored.ampFadeReset.load());
    EXPECT_TRUE (restored.looperResync.load());

    // The tree written back carries version 62, one child per model, colour and morph slot, and no
    // VOICE_A child.
    const auto tree = restored.createStateTree();
    EXPECT_EQ ((int) tree.getProperty ("sv"), 62);
    for (auto* tag : { "NAM_A", "NAM_B", "COLOR_NAM_A", "COLOR_NAM_B", "MORPH_A", "MORPH_B" })
    {
        int count = 0;
        for (const auto& child : tree)
            count += child.hasType (tag) ? 1 : 0;
        EXPECT_EQ (count, 1) << tag;
    }
    EXPECT_FALSE (tree.getChildWithName ("VOICE_A").isValid());
}

TEST_F (HostState, StoresTheImpulseResponsePaths)
{
    const auto cabinet = settingsRoot.getChildFile ("cab.wav");
    {
        // A 64-sample buffer holding a single 0.5 sample is enough for a readable impulse file.
        juce::AudioBuffer<float> impulse (1, 64);
        impulse.clear();
        impulse.setSample (0, 0, 0.5f);
        std::unique_ptr<juce::OutputStream> stream (cabinet.createOutputStream().release());
        ASSERT_NE (stream, nullptr);
        std::unique_ptr<juce::AudioFormatWriter> writer (
            juce::WavAudioFormat().createWriterFor (stream.get(), 48000.0, 1, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        // Released only once the writer exists, because the writer then owns the stream; if
        // creation failed, the unique_ptr still deletes it.
        stream.release();
        // The writer is destroyed when this block ends, which finishes the file before any
        // processor reads it.
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (impulse, 0, impulse.getNumSamples()));
    }

    juce::MemoryBlock state;
    {
        ZanthoRigAudioProcessor processor;
        processor.cabA.loadImpulseResponse (cabinet.getFullPathName());
        processor.springIr.loadImpulseResponse (cabinet.getFullPathName());
        state = stateOf (processor);
    }
    ZanthoRigAudioProcessor restored;
    // Cabinet B is loaded before the state is applied, to show that a load clears slots the state
    // doesn't mention.
    restored.cabB.loadImpulseResponse (cabinet.getFullPathName());
    restored.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (restored.cabA.getPath(), cabinet.getFullPathName());
    EXPECT_EQ (restored.springIr.getPath(), cabinet.getFullPathName());
    EXPECT_EQ (restored.cabB.getPath(), juce::String()) << "the state had no cabinet B";

    const auto tree = restored.createStateTree();
    for (auto* tag : { "SPRING_IR", "CAB_A", "CAB_B" })
    {
        int count = 0;
        for (const auto& child : tree)
            count += child.hasType (tag) ? 1 : 0;
        EXPECT_EQ (count, 1) << tag;
    }

    // Deleting the file between save and load shows how a path is handled once its file is gone.
    ASSERT_TRUE (cabinet.deleteFile());
    ZanthoRigAudioProcessor moved;
    moved.setStateInformation (state.getData(), (int) state.getSize());
    // This differs from the model path at the start, which is kept even when its file is missing.
    EXPECT_EQ (moved.cabA.getPath(), juce::String()) << "a response file that is gone is forgotten";
}

TEST_F (HostState, MigratesOlderTrees)
{
    struct Case
    {
        const char* name;
        juce::ValueTree tree;
        std::map<std::string, float> expected;
    };
    // Adds an old-style child carrying only a path, used by the case where amp A is read from a
    // NAM child.
    auto withChild = [] (juce::ValueTree tree, const char* type, const char* path)
    {
        juce::ValueTree child (type);
        child.setProperty ("path", path, nullptr);
        tree.appendChild (child, nullptr);
        return tree;
    };
    // Checks include copying a version-61 plyzo_character into plyzo_damp, with plyzo_bits 2 for
    // 0.7 but 1 at 0.66. A version-30 namon of 0 switches both amps off, and a version above 62 is
    // left unmigrated.
    const Case cases[] = {
        { "no version, voice 4 ends as the loaded model",
          storedTree (-1, { { "ampavoice", 4 }, { "ampa_character", 0.5 } }),
          { { "ampavoice", 6.0f }, { "ampa_character", 4.0f / 7.0f } } },
        { "no version, voice 1 ends as Super",
          storedTree (-1, { { "ampavoice", 1 } }), { { "ampavoice", 0.0f }, { "ampa_character", 5.0f / 7.0f } } },
        { "version 26, voices 5 and 6", storedTree (26, { { "ampavoice", 5 }, { "ampbvoice", 6 } }),
          { { "ampavoice", 0.0f }, { "ampa_character", 6.0f / 7.0f }, { "ampbvoice", 0.0f }, { "ampb_character", 6.0f / 7.0f } } },
        { "version 31, voices 6 and 8", storedTree (31, { { "ampavoice", 6 }, { "ampbvoice", 8 } }),
          { { "ampavoice", 0.0f }, { "ampa_character", 3.0f / 7.0f }, { "ampbvoice", 0.0f }, { "ampb_character", 0.0f } } },
        { "version 20, voice 9 and up", storedTree (20, { { "ampavoice", 12 }, { "ampa_character", 0.3 } }),
          { { "ampavoice", 6.0f }, { "ampa_character", 2.0f / 7.0f + 0.5f / 7.0f } } },
        { "version 40, Glass stays", storedTree (40, { { "ampavoice", 2 }, { "ampa_clean_voice", 1 } }), { { "ampavoice", 2.0f } } },
        { "version 40, clean voice picks the voice", storedTree (40, { { "ampavoice", 3 }, { "ampa_clean_voice", 7 } }), { { "ampavoice", 3.0f } } },
        { "version 40, voice 1 is the loaded model", storedTree (40, { { "ampavoice", 1 } }), { { "ampavoice", 6.0f } } },
        { "version 44, Roundhouse slot", storedTree (44, { { "ampavoice", 5 }, { "ampbvoice", 5 } }),
          { { "ampavoice", 6.0f }, { "ampbvoice", 6.0f } } },
        { "version 61, bright repeats", storedTree (61, { { "plyzo_character", 0.7 } }), { { "plyzo_damp", 0.7f }, { "plyzo_bits", 2.0f } } },
        { "version 61, at the edge", storedTree (61, { { "plyzo_character", 0.66 } }), { { "plyzo_damp", 0.66f }, { "plyzo_bits", 1.0f } } },
        { "version 62 keeps its repeats", storedTree (62, { { "plyzo_character", 0.9 }, { "plyzo_bits", 0 } }),
          { { "plyzo_damp", 0.4f }, { "plyzo_bits", 0.0f } } },
        { "version 30, amp off", storedTree (30, { { "namon", 0 }, { "namona", 1 }, { "namonb", 1 } }),
          { { "namona", 0.0f }, { "namonb", 0.0f } } },
        { "version 30, amp on", storedTree (30, { { "namon", 1 }, { "namona", 1 }, { "namonb", 1 } }),
          { { "namona", 1.0f }, { "namonb", 1.0f } } },
        { "old wah flag", storedTree (62, { { "wahafter", 1 }, { "wahroute", 2 }, { "ampavoice", 6 } }), { { "wahroute", 0.0f } } },
        { "routing without voices", storedTree (62, { { "wahroute", 1 }, { "ampbvoice", 6 } }), { { "wahroute", 0.0f } } },
        { "old amp level", storedTree (62, { { "namvol", -4.5 }, { "ampavoice", 6 }, { "ampbvoice", 6 } }), { { "namvola", -4.5f } } },
        { "amp B from its mode", storedTree (62, { { "ampbmode", 1 }, { "ampavoice", 6 } }), { { "ampbvoice", 1.0f } } },
        { "amp A from an old model child",
          withChild (storedTree (50, { { "ampbvoice", 6 } }), "NAM", "/models/a.nam"), { { "ampavoice", 1.0f } } },
        { "amp A without a model", storedTree (50, { { "ampbvoice", 6 } }), { { "ampavoice", 0.0f } } },
        { "newer version is not migrated", storedTree (63, { { "plyzo_character", 0.9 } }), { { "plyzo_bits", 1.0f }, { "ampavoice", 6.0f } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A fresh processor per case keeps one migration from leaking into the next; only the
        // listed identifiers are checked, within 1e-3 so fractions such as 4/7 compare.
        ZanthoRigAudioProcessor processor;
        processor.applyState (c.tree, false);
        for (const auto& [id, value] : c.expected)
            EXPECT_NEAR (plainValue (processor, id.c_str()), value, 1.0e-3f) << id;
    }
}

TEST_F (HostState, KeepsTheInstallationParametersAndTheWahWhileOverridden)
{
    ZanthoRigAudioProcessor processor;
    // wah_override is itself one of the kept parameters, so it stays on even though the incoming
    // tree sets it to 0.
    const std::pair<const char*, float> installation[] = { { "pedallow", 0.1f }, { "pedalhigh", 0.8f }, { "scope_on", 0.0f },
                                                           { "preset_prev", 1.0f }, { "preset_next", 1.0f }, { "lvl_raw", 1.0f },
                                                           { "engine", 0.0f }, { "wah_override", 1.0f } };
    for (const auto& [id, value] : installation)
        setPlainValue (processor, id, value);
    setPlainValue (processor, "wahlow", 444.0f);
    setPlainValue (processor, "wahroute", 2.0f);
    setPlainValue (processor, "looper_level", -5.0f);

    // The incoming tree differs on every kept parameter and carries wahafter, which the old wah
    // flag migration above turns into wahroute 0.
    auto incoming = storedTree (62, { { "pedallow", 0.5 }, { "pedalhigh", 0.5 }, { "scope_on", 1 }, { "preset_prev", 0 },
                                      { "preset_next", 0 }, { "lvl_raw", 0 }, { "engine", 3 }, { "wah_override", 0 },
                                      { "wahlow", 100 }, { "wahafter", 1 }, { "looper_level", 3 }, { "namvola", 2 } });
    // Applied as a host state: kept parameters and the overridden wah stay, while the amp level
    // and looper level come from the tree.
    processor.applyState (incoming, false);
    for (const auto& [id, value] : installation)
        EXPECT_FLOAT_EQ (plainValue (processor, id), value) << id;
    EXPECT_FLOAT_EQ (plainValue (processor, "wahlow"), 444.0f);
    EXPECT_FLOAT_EQ (plainValue (processor, "wahroute"), 2.0f) << "the override outranks the migration";
    EXPECT_FLOAT_EQ (plainValue (processor, "namvola"), 2.0f);
    EXPECT_FLOAT_EQ (plainValue (processor, "looper_level"), 3.0f) << "a host state brings its looper settings";

    // The tree cannot switch the override off because that parameter is kept, so the test does it
    // directly.
    setPlainValue (processor, "wah_override", 0.0f);
    // Applied as a preset: the wah now comes from the tree and wahafter migrates wahroute to 0.
    // The looper level of 3 stays from the host load, and the second apply after setting -7 shows
    // a preset leaves it alone.
    processor.applyState (incoming, true);
    EXPECT_FLOAT_EQ (plainValue (processor, "wahlow"), 100.0f) << "without the override the wah comes from the tree";
    EXPECT_FLOAT_EQ (plainValue (processor, "wahroute"), 0.0f);
    EXPECT_FLOAT_EQ (plainValue (processor, "looper_level"), 3.0f) << "a preset keeps the looper settings";
    setPlainValue (processor, "looper_level", -7.0f);
    processor.applyState (incoming, true);
    EXPECT_FLOAT_EQ (plainValue (processor, "looper_level"), -7.0f);
}

TEST_F (HostState, RejectedDataChangesNothing)
{
    ZanthoRigAudioProcessor processor;
    setPlainValue (processor, "namvola", -3.0f);
    const auto before = parameterText (processor);
    const auto serial = processor.stateSerial.load();

    // Builds the marker, the four bytes of length as they lie in memory, then the UTF-8 text with
    // no terminator.
    auto blockOf = [] (const juce::String& text, juce::int32 length)
    {
        juce::MemoryBlock block ("VC2!", 4);
        block.append (&length, 4);
        block.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
        return block;
    };
    // Each block breaks the format in one way: no bytes, a length with no text, a zero length, a
    // root other than PARAMETERS, XML cut off mid-attribute, and an entity definition. The namvola
    // of 5 in each would show if any were accepted.
    const juce::MemoryBlock blocks[] = {
        juce::MemoryBlock(),
        juce::MemoryBlock ("VC2!\x05\0\0\0", 8),
        blockOf ("<PARAMETERS><PARAM id=\"namvola\" value=\"5\"/></PARAMETERS>", 0),
        blockOf ("<OTHER><PARAM id=\"namvola\" value=\"5\"/></OTHER>", 60),
        blockOf ("<PARAMETERS><PARAM id=\"namvola\" value=", 60),
        blockOf ("<!DOCTYPE x [<!ENTITY e \"5\">]><PARAMETERS><PARAM id=\"namvola\" value=\"&e;\"/></PARAMETERS>", 120),
    };
    for (const auto& block : blocks)
        processor.setStateInformation (block.getData(), (int) block.getSize());
    // A null pointer with zero size is turned away as well.
    processor.setStateInformation (nullptr, 0);
    EXPECT_EQ (parameterText (processor), before);
    EXPECT_EQ (processor.stateSerial.load(), serial);

    // A tree of another type and an invalid tree are both ignored, in either mode, without raising
    // the serial.
    processor.applyState (juce::ValueTree ("SOMETHING"), false);
    processor.applyState (juce::ValueTree(), true);
    EXPECT_EQ (processor.stateSerial.load(), serial);
}

TEST_F (HostState, RefusesNumbersThatAreNotFinite)
{
    ZanthoRigAudioProcessor processor;
    setPlainValue (processor, "namvola", -3.0f);
    setPlainValue (processor, "ampbvoice", 2.0f);
    // Every value is a string that is either not finite, out of range or only partly a number.
    processor.applyState (storedTree (-1, { { "namvola", "nan" }, { "ampbvoice", "inf" }, { "ampavoice", "-1e400" },
                                            { "plyzo_character", "1e300" }, { "main_out", "12abc" } }),
                          false);

    for (auto* parameter : processor.getParameters())
        EXPECT_TRUE (std::isfinite (parameter->getValue())) << parameter->getName (40);
    EXPECT_FLOAT_EQ (plainValue (processor, "namvola"), -3.0f) << "a value that is no number is ignored";
    // 1e300 reaches plyzo_damp through the unversioned migration and is clamped to 1 rather than
    // refused.
    EXPECT_FLOAT_EQ (plainValue (processor, "plyzo_damp"), 1.0f) << "a huge value is clamped";
    EXPECT_FLOAT_EQ (plainValue (processor, "main_out"), 0.0f);
    const auto sv = juce::var (std::numeric_limits<double>::quiet_NaN());
    auto tree = storedTree (-1, { { "ampavoice", 3 } });
    // A NaN version is stored as a double var to exercise reading sv itself.
    tree.setProperty ("sv", sv, nullptr);
    processor.applyState (tree, false);
    // Read as version 0, the tree is migrated, and ampavoice 3 ends as 0.
    EXPECT_FLOAT_EQ (plainValue (processor, "ampavoice"), 0.0f) << "an unreadable version counts as 0";
}
