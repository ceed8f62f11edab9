/*
 * Tests the rig editor's preset actions against real files: save-as, overwriting a user preset,
 * writing a factory override, importing, exporting, the file the export chooser proposes, and the
 * alert dialogs that guard saving. Most tests set amp_iron, run an editor action, move amp_iron
 * away, then reload through the processor and expect the saved value back, so a pass shows the
 * value reached disk. The fixture adds a scratch folder outside the preset folder for imports and
 * exports. answerDialog answers modal alerts by clicking their buttons and pumping the message
 * loop so their callbacks run.
 */
#include "EditorMenuFixture.h"

using namespace menutest;

namespace
{
class PresetFiles : public EditorMenus
{
protected:
    // The scratch folder must exist before any test writes state files or exports into it; its
    // path comes from the base fixture's home, which is built before this body runs.
    PresetFiles() { outside.createDirectory(); }

    // Plain values round-trip through a normalised float and a saved file, so they are compared
    // with a small tolerance.
    void expectIron (float expected) const { EXPECT_NEAR (plainValue ("amp_iron"), expected, 1e-4f); }

    juce::File userPresetFile (const juce::String& name) const
    {
        return ZanthoRigAudioProcessor::getPresetFolder().getChildFile (name + ".grunto");
    }

    /** A state file like the rig's own, with its root tag spelt as given. */
    juce::File writeStateWithRoot (const juce::String& name, const juce::String& rootTag)
    {
        // Starts from the same state tree the processor saves, so only the root tag differs from a
        // genuine preset; EXPECT_TRUE records a failed write without aborting the test.
        auto xml = processor->createStateTree().createXml();
        xml->setTagName (rootTag);
        const auto file = outside.getChildFile (name);
        EXPECT_TRUE (xml->writeTo (file));
        return file;
    }

    const juce::File outside = home.folder.getChildFile ("elsewhere");
};
} // namespace

TEST_F (PresetFiles, SaveAsTrimsTheNameSavesAndMakesItCurrent)
{
    openEditor();
    setPlainValue ("amp_iron", 0.3f);
    // Surrounding spaces are trimmed: the file, the selected name and the preset button all use
    // Crunchy, and the first user preset gets id 1000.
    editor->saveAsNamed ("  Crunchy  ");
    EXPECT_TRUE (userPresetFile ("Crunchy").existsAsFile());
    EXPECT_EQ (editor->getSelectedPresetName(), "Crunchy");
    EXPECT_EQ (editor->getSelectedPresetId(), 1000);
    EXPECT_EQ (presetButton().getButtonText(), "Crunchy");

    // A name of only spaces trims to empty and must leave the user preset list at exactly one
    // entry.
    editor->saveAsNamed ("   ");
    EXPECT_EQ (processor->getUserPresetNames(), juce::StringArray { "Crunchy" }) << "an empty name saves nothing";

    setPlainValue ("amp_iron", -0.6f);
    // Saving under an existing name replaces that file, so reloading after amp_iron moves to 0
    // gives -0.6 rather than 0.3.
    editor->saveAsNamed ("Crunchy");
    setPlainValue ("amp_iron", 0.0f);
    ASSERT_TRUE (processor->loadUserPreset ("Crunchy"));
    expectIron (-0.6f);
}

TEST_F (PresetFiles, OverwritingAUserPresetStoresTheCurrentSettings)
{
    setPlainValue ("amp_iron", 0.1f);
    ASSERT_TRUE (processor->saveUserPreset ("Mine"));
    openEditor();
    setPlainValue ("amp_iron", 0.9f);
    editor->overwriteUserPreset ("Mine");
    EXPECT_EQ (editor->getSelectedPresetName(), "Mine");

    setPlainValue ("amp_iron", 0.0f);
    ASSERT_TRUE (processor->loadUserPreset ("Mine"));
    expectIron (0.9f);
}

TEST_F (PresetFiles, AFactoryOverrideIsWrittenAndUsedByTheNextLoad)
{
    openEditor();
    // Id 1 with the factory name makes factory entry 0 current, the index the override below is
    // written for.
    editor->selectPreset (1, "Default", false);
    setPlainValue ("amp_iron", 0.45f);
    editor->writeFactoryOverride (0);

    const auto file = processor->getFactoryOverrideFile (0);
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_EQ (file.getParentDirectory().getFileName(), "_factory");
    EXPECT_EQ (editor->getSelectedPresetId(), 1) << "the factory preset stays current";
    EXPECT_EQ (presetButton().getButtonText(), "Default");

    setPlainValue ("amp_iron", -0.2f);
    // Loading the factory preset now reads the override file, so amp_iron returns to 0.45 instead
    // of staying at -0.2.
    processor->loadFactoryPreset (0);
    expectIron (0.45f);

    // Index 7 is past the factory table; the folder must still hold only the one file written for
    // index 0.
    editor->writeFactoryOverride (7);
    EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 1)
        << "an index outside the table writes nothing";
}

TEST_F (PresetFiles, ImportAcceptsTheRootTagInAnyCaseAndIgnoresOtherFiles)
{
    openEditor();
    setPlainValue ("amp_iron", 0.7f);
    // The root tag is the processor's own state type in upper case, so this import succeeds only
    // if tags are matched without regard to case.
    const auto upper = writeStateWithRoot ("upper.grunto", processor->parameters.state.getType().toString().toUpperCase());
    const auto foreign = writeStateWithRoot ("foreign.grunto", "SOMETHING_ELSE");
    const auto garbage = outside.getChildFile ("garbage.grunto");
    garbage.replaceWithText ("not xml at all <<<");

    setPlainValue ("amp_iron", -0.4f);
    editor->selectPreset (1, "Default", false);
    // A foreign root tag, text that is not XML, a file that does not exist and a folder must each
    // leave amp_iron at -0.4 and factory id 1 selected.
    for (const auto& ignored : { foreign, garbage, outside.getChildFile ("missing.grunto"), outside })
    {
        SCOPED_TRACE (ignored.getFileName());
        editor->importPresetFile (ignored);
        expectIron (-0.4f);
        EXPECT_EQ (editor->getSelectedPresetId(), 1);
    }

    // A successful import leaves the selection at id 0 with the placeholder button text, and
    // leaves lastPresetFolder empty.
    editor->importPresetFile (upper);
    expectIron (0.7f);
    EXPECT_EQ (editor->getSelectedPresetId(), 0);
    EXPECT_EQ (presetButton().getButtonText(), "- presets -");
    EXPECT_TRUE (processor->lastPresetFolder.isEmpty()) << "import does not move the last folder";
}

TEST_F (PresetFiles, ExportWritesAGruntoFileAndRemembersItsFolder)
{
    openEditor();
    setPlainValue ("amp_iron", 0.55f);
    struct Case
    {
        juce::String chosen, written;
    };
    // The cases trace the extension rule: a foreign .xml is replaced, a bare name gains .grunto,
    // an upper-case .GRUNTO is kept, and missing subfolders are created.
    const Case cases[] = {
        { "Mine.xml", "Mine.grunto" },
        { "Plain", "Plain.grunto" },
        { "Loud.GRUNTO", "Loud.GRUNTO" },
        { "new/folder/Deep.grunto", "new/folder/Deep.grunto" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.chosen);
        editor->exportPresetTo (outside.getChildFile (c.chosen));
        const auto written = outside.getChildFile (c.written);
        EXPECT_TRUE (written.existsAsFile());
        EXPECT_EQ (processor->lastPresetFolder, written.getParentDirectory().getFullPathName());
    }
    EXPECT_FALSE (outside.getChildFile ("Mine.xml").exists());

    setPlainValue ("amp_iron", 0.0f);
    editor->importPresetFile (outside.getChildFile ("Mine.grunto"));
    expectIron (0.55f);
}

TEST_F (PresetFiles, TheExportChooserProposesALegalNameInTheLastFolder)
{
    openEditor();
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    struct Case
    {
        juce::String presetName, lastFolder;
        juce::File expected;
    };
    // Empty name and folder give the fallback name in Documents; a padded name with a colon,
    // quotes and a question mark becomes Lead Hot in an existing folder; a folder that does not
    // exist, or a relative path, falls back to Documents.
    const Case cases[] = {
        { {}, {}, documents.getChildFile ("Zantho Grunto Preset.grunto") },
        { "  Lead: \"Hot\"?  ", outside.getFullPathName(), outside.getChildFile ("Lead Hot.grunto") },
        { "Solo", outside.getChildFile ("gone").getFullPathName(), documents.getChildFile ("Solo.grunto") },
        { "Solo", "relative/folder", documents.getChildFile ("Solo.grunto") },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.presetName);
        editor->selectPreset (1000, c.presetName, false);
        processor->lastPresetFolder = c.lastFolder;
        EXPECT_EQ (editor->defaultExportFile().getFullPathName(), c.expected.getFullPathName());
        EXPECT_EQ (editor->presetChooserFolder(), c.expected.getParentDirectory());
    }
}

namespace
{
/** Presses a button of the topmost modal alert window and lets its callback run. */
juce::String answerDialog (const juce::String& buttonText, const juce::String& typedName = {})
{
    // Only an AlertWindow counts; any other modal component, or none, returns an empty title so
    // the caller's title check fails.
    auto* window = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    if (window == nullptr)
        return {};
    const auto title = window->getName();
    // Text is typed only when the dialog has a field called name and a name was given, so a
    // prefilled field is left as it is otherwise.
    if (auto* field = window->getTextEditor ("name"); field != nullptr && typedName.isNotEmpty())
        field->setText (typedName);
    for (auto* child : window->getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == buttonText)
            button->triggerClick();
    // The click's callback may run asynchronously, so the message loop is pumped for 50 ms before
    // the answered dialog's title is returned.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    return title;
}
} // namespace

TEST_F (PresetFiles, SaveWithNoPresetAsksForANameFirst)
{
    openEditor();
    // Id 0 with no name means nothing is selected, so the prompt must go straight to the naming
    // dialog with an empty field.
    editor->selectPreset (0, {}, false);
    setPlainValue ("amp_iron", 0.2f);
    editor->promptSavePreset();
    auto* window = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (window, nullptr);
    ASSERT_NE (window->getTextEditor ("name"), nullptr);
    EXPECT_TRUE (window->getTextEditorContents ("name").isEmpty());

    EXPECT_EQ (answerDialog ("Save", " Fresh "), "Save Preset As");
    EXPECT_EQ (editor->getSelectedPresetName(), "Fresh");
    EXPECT_TRUE (userPresetFile ("Fresh").existsAsFile());
}

TEST_F (PresetFiles, OverwritingTheCurrentUserPresetAsksTwice)
{
    setPlainValue ("amp_iron", 0.1f);
    ASSERT_TRUE (processor->saveUserPreset ("Mine"));
    openEditor();
    editor->rebuildPresetCombo ("Mine");
    setPlainValue ("amp_iron", 0.8f);

    editor->promptSavePreset();
    // Overwrite in the first dialog leads to a confirmation; cancelling that confirmation must
    // keep the 0.1 stored earlier.
    EXPECT_EQ (answerDialog ("Overwrite"), "Save Preset");
    EXPECT_EQ (answerDialog ("Cancel"), "Overwrite preset?");
    setPlainValue ("amp_iron", 0.0f);
    ASSERT_TRUE (processor->loadUserPreset ("Mine"));
    expectIron (0.1f); // a cancelled confirmation saves nothing

    setPlainValue ("amp_iron", 0.8f);
    editor->promptSavePreset();
    // This time both dialogs are answered with Overwrite, so 0.8 is stored and no modal window
    // remains.
    answerDialog ("Overwrite");
    EXPECT_EQ (answerDialog ("Overwrite"), "Overwrite preset?");
    setPlainValue ("amp_iron", 0.0f);
    ASSERT_TRUE (processor->loadUserPreset ("Mine"));
    expectIron (0.8f);
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
}

TEST_F (PresetFiles, SaveAsOnAFactoryPresetSuggestsItsName)
{
    openEditor();
    editor->selectPreset (1, "Default", false);
    editor->promptSavePreset();
    // For a factory preset, Save As leads to the naming dialog prefilled with the factory name;
    // cancelling it creates no user preset.
    EXPECT_EQ (answerDialog ("Save As..."), "Save Preset");
    auto* window = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getTextEditorContents ("name"), "Default");
    EXPECT_EQ (answerDialog ("Cancel"), "Save Preset As");
    EXPECT_TRUE (processor->getUserPresetNames().isEmpty());
}
