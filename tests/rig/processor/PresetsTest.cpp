/*
 * Exercises the processor's preset handling end to end, inside a settings root of the fixture's
 * own. It covers the built-in Default preset, saving and loading user presets by sanitised name,
 * and stepping through factory then user entries. It also covers factory override files in the
 * _factory subfolder and the pedal parameters that step presets from a timer. Several checks read
 * stateSerial, which a factory load raises by one and a rejected load leaves unchanged, and
 * getCurrentPresetName, which loads set and saves leave alone.
 */
#include "rig/processor/RigTestSupport.h"
#include "rig/processor/FactoryPresets.h"

namespace
{
class Presets : public rigtest::RigFixture
{
protected:
    juce::File factoryFolder = presetFolder.getChildFile ("_factory");
};
} // namespace

TEST_F (Presets, NewProcessorStartsFromTheDefaultPreset)
{
    ASSERT_EQ (getFactoryPresets().size(), 1u);
    const auto& preset = getFactoryPresets().front();
    EXPECT_STREQ (preset.name, "Default");
    EXPECT_EQ (preset.values.size(), 22u);
    EXPECT_EQ (std::tie (preset.gain, preset.use, preset.era, preset.cpu), std::make_tuple (0, 0, 2, 0));

    ZanthoRigAudioProcessor processor;
    EXPECT_EQ (processor.getCurrentPresetName(), "Default");
    EXPECT_EQ (processor.getFactoryPresetNames(), juce::StringArray ({ "Default" }));
    // A new processor carries Default's values, for example ampavoice at 6 and namona at 1.
    EXPECT_FLOAT_EQ (plainValue (processor, "ampavoice"), 6.0f);
    EXPECT_FLOAT_EQ (plainValue (processor, "namona"), 1.0f);
    // The preset folder is the one the fixture derives from its settings root.
    EXPECT_EQ (processor.getPresetFolder(), presetFolder);
}

TEST_F (Presets, BuiltInDefaultResetsTheSoundButKeepsTheInstallation)
{
    ZanthoRigAudioProcessor processor;
    const auto modelPath = settingsRoot.getChildFile ("models/a.nam").getFullPathName();
    processor.namA.setModelFile (modelPath);
    // These installation parameters must survive a preset load, while namvola, plyzo_time and
    // namonb are sound settings that it resets.
    const std::pair<const char*, float> kept[] = { { "engine", 0.0f }, { "scope_on", 0.0f }, { "pedallow", 0.2f },
                                                   { "looper_level", -4.0f }, { "bpm_manual", 90.0f } };
    for (const auto& [id, value] : kept)
        setPlainValue (processor, id, value);
    setPlainValue (processor, "namvola", 5.0f);
    setPlainValue (processor, "plyzo_time", 900.0f);
    setPlainValue (processor, "namonb", 1.0f);
    const auto serial = processor.stateSerial.load();

    // Loading Default resets namvola and namonb to the preset's values and plyzo_time to its
    // parameter default, while the model file and the kept parameters stay. The load must raise
    // stateSerial by exactly one, request an amp fade reset and leave stateLoading cleared.
    processor.loadFactoryPreset (0);
    for (const auto& [id, value] : kept)
        EXPECT_FLOAT_EQ (plainValue (processor, id), value) << id;
    EXPECT_FLOAT_EQ (plainValue (processor, "namvola"), 0.0f);
    EXPECT_FLOAT_EQ (plainValue (processor, "plyzo_time"), 350.0f) << "back to its default";
    EXPECT_FLOAT_EQ (plainValue (processor, "namonb"), 0.0f);
    EXPECT_EQ (processor.namA.getModelPath(), modelPath) << "model files stay";
    EXPECT_EQ (processor.stateSerial.load(), serial + 1);
    EXPECT_TRUE (processor.ampFadeReset.load());
    EXPECT_FALSE (processor.stateLoading.load());

    // Indexes 1 and -1 name no preset, so neither load changes stateSerial, and neither has an
    // override file.
    processor.loadFactoryPreset (1);
    processor.loadFactoryPreset (-1);
    EXPECT_EQ (processor.stateSerial.load(), serial + 1) << "no such preset";
    EXPECT_EQ (processor.getFactoryOverrideFile (1), juce::File());
}

TEST_F (Presets, SavesListsAndLoadsUserPresetsInsideTheFolder)
{
    ZanthoRigAudioProcessor processor;
    EXPECT_TRUE (processor.getUserPresetNames().isEmpty());
    setPlainValue (processor, "namvola", -9.0f);
    // Names are sanitised on save: "../x" is stored as ..x.grunto and "  b:c  " as bc.grunto,
    // while " / " leaves nothing and fails.
    EXPECT_TRUE (processor.saveUserPreset ("Lead"));
    EXPECT_TRUE (processor.saveUserPreset ("../x"));
    EXPECT_TRUE (processor.saveUserPreset ("  b:c  "));
    EXPECT_FALSE (processor.saveUserPreset (" / "));
    EXPECT_EQ (processor.getCurrentPresetName(), "Default") << "saving keeps the name";

    // The list is sorted without regard to case. Nothing is written into the folder above Presets.
    EXPECT_EQ (processor.getUserPresetNames(), juce::StringArray ({ "..x", "bc", "Lead" }));
    EXPECT_FALSE (settingsRoot.getChildFile ("Zantho/Zantho Grunto/x.grunto").exists());
    const auto text = presetFolder.getChildFile ("Lead.grunto").loadFileAsString();
    // Saved files are XML with a UTF-8 declaration, CRLF line ends and a PARAMETERS root carrying
    // sv="62".
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    EXPECT_TRUE (text.contains ("\r\n<PARAMETERS "));
    EXPECT_TRUE (text.contains ("sv=\"62\""));

    setPlainValue (processor, "namvola", 3.0f);
    // Loading sanitises the name the same way, so "../x" finds ..x.grunto, and the current name
    // becomes the sanitised form.
    EXPECT_TRUE (processor.loadUserPreset ("../x")) << "loaded under the same legal name as saved";
    EXPECT_FLOAT_EQ (plainValue (processor, "namvola"), -9.0f);
    EXPECT_EQ (processor.getCurrentPresetName(), "..x");

    // A file outside the folder that the raw name would reach is never read.
    ASSERT_TRUE (presetFolder.getParentDirectory().getChildFile ("outside.grunto").replaceWithText (text));
    const auto serial = processor.stateSerial.load();
    // Each of these loads fails and leaves stateSerial and the current name unchanged.
    // "../outside" sanitises to a name with no file in the folder, and "missing" has no file at
    // all. "broken" is malformed XML, and "other" has the wrong root.
    EXPECT_FALSE (processor.loadUserPreset ("../outside"));
    EXPECT_FALSE (processor.loadUserPreset ("missing"));
    ASSERT_TRUE (presetFolder.getChildFile ("broken.grunto").replaceWithText ("<PARAMETERS"));
    EXPECT_FALSE (processor.loadUserPreset ("broken"));
    ASSERT_TRUE (presetFolder.getChildFile ("other.grunto").replaceWithText ("<OTHER/>"));
    EXPECT_FALSE (processor.loadUserPreset ("other"));
    EXPECT_EQ (processor.stateSerial.load(), serial);
    EXPECT_EQ (processor.getCurrentPresetName(), "..x");

    ASSERT_TRUE (presetFolder.getChildFile ("lower.grunto").replaceWithText ("<parameters><PARAM id=\"namvola\" value=\"1.5\"/></parameters>"));
    // A lower-case parameters root is accepted.
    EXPECT_TRUE (processor.loadUserPreset ("lower"));
    EXPECT_FLOAT_EQ (plainValue (processor, "namvola"), 1.5f);
}

TEST_F (Presets, StepsThroughFactoryThenUserPresets)
{
    ZanthoRigAudioProcessor processor;
    // With Default the only entry, stepping either way lands on it again.
    processor.stepPreset (1);
    EXPECT_EQ (processor.getCurrentPresetName(), "Default") << "alone, Default follows Default";
    processor.stepPreset (-1);
    EXPECT_EQ (processor.getCurrentPresetName(), "Default");

    setPlainValue (processor, "namvola", -9.0f);
    EXPECT_TRUE (processor.saveUserPreset ("Default"));
    setPlainValue (processor, "namvola", -3.0f);
    EXPECT_TRUE (processor.saveUserPreset ("Zed"));
    processor.loadFactoryPreset (0);

    // Entries: factory "Default", user "Default", user "Zed"; a name matches its first entry.
    struct Case
    {
        int direction;
        const char* expectedName;
        float expectedLevel;
    };
    // The name Default matches the factory entry first, so forward keeps landing on the user
    // Default at -9. Back wraps from the factory entry to Zed at -3. Forward from Zed wraps to the
    // factory Default with level 0.
    const Case walk[] = { { 1, "Default", -9.0f }, { 1, "Default", -9.0f }, { -1, "Zed", -3.0f }, { 1, "Default", 0.0f } };
    for (const auto& step : walk)
    {
        processor.stepPreset (step.direction);
        EXPECT_EQ (processor.getCurrentPresetName(), step.expectedName);
        EXPECT_FLOAT_EQ (plainValue (processor, "namvola"), step.expectedLevel);
    }

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    processor.setStateInformation (state.getData(), (int) state.getSize());
    // Restoring a saved state clears the current name.
    ASSERT_EQ (processor.getCurrentPresetName(), juce::String());
    processor.stepPreset (-1);
    EXPECT_EQ (processor.getCurrentPresetName(), "Zed") << "from no name the back pedal takes the last entry";
}

TEST_F (Presets, OverrideFilesWinAndStaleOnesArePrunedAtStart)
{
    {
        ZanthoRigAudioProcessor processor;
        setPlainValue (processor, "namvola", -12.0f);
        // The override for factory index 0 lives in _factory under the preset's name.
        const auto overrideFile = processor.getFactoryOverrideFile (0);
        EXPECT_EQ (overrideFile, factoryFolder.getChildFile ("Default.grunto"));
        ASSERT_TRUE (factoryFolder.createDirectory());
        // This processor writes its current state as the override, plus a stale Retired file. Both
        // are in place when the next processor is constructed.
        ASSERT_TRUE (processor.createStateTree().createXml()->writeTo (overrideFile));
        ASSERT_TRUE (factoryFolder.getChildFile ("Retired.grunto").replaceWithText ("<PARAMETERS/>"));
    }

    ZanthoRigAudioProcessor processor;
    // At construction the processor loads Default's override and prunes Retired, which matches no
    // factory preset.
    EXPECT_FLOAT_EQ (plainValue (processor, "namvola"), -12.0f) << "the override of Default is loaded at start";
    EXPECT_EQ (processor.getCurrentPresetName(), "Default");
    EXPECT_TRUE (factoryFolder.getChildFile ("Default.grunto").existsAsFile());
    EXPECT_FALSE (factoryFolder.getChildFile ("Retired.grunto").exists());

    ASSERT_TRUE (factoryFolder.getChildFile ("Default.grunto").replaceWithText ("not xml"));
    processor.loadFactoryPreset (0);
    EXPECT_FLOAT_EQ (plainValue (processor, "namvola"), 0.0f) << "an unreadable override falls back to the built-in values";
    // The unreadable override is not deleted by the fallback.
    EXPECT_TRUE (factoryFolder.getChildFile ("Default.grunto").existsAsFile());
}

TEST_F (Presets, PedalParametersStepOnTheCallbackTimer)
{
    ZanthoRigAudioProcessor processor;
    EXPECT_TRUE (processor.saveUserPreset ("Zed"));
    // Setting the next pedal lets the processor's timer step. The loop pumps the message thread in
    // 20 ms slices, for at most 50 slices, until the name changes.
    setPlainValue (processor, "preset_next", 1.0f);
    for (int i = 0; i < 50 && processor.getCurrentPresetName() != "Zed"; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (processor.getCurrentPresetName(), "Zed");
    EXPECT_FLOAT_EQ (plainValue (processor, "preset_next"), 1.0f) << "the pedal is an installation parameter";
}
