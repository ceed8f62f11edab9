/*
 * Covers the editor's preset bar: tag strings for factory presets, filter masks kept as boolean
 * flags in SkinManager, the ordered list of preset entries, selection by id and name, stepping
 * with wrap-around, and the preset menu with its text filter and filter commands. The PresetBar
 * fixture saves user presets through the processor before openEditor, so the editor lists them
 * when it is built. In these tests, entry id 1 is the factory preset and user presets run from
 * 1000 upward. Menu results 5000 to 5099 are filter commands that preset ids must avoid.
 */
#include "EditorMenuFixture.h"

#include "rig/processor/FactoryPresets.h"

#include <set>

using namespace menutest;

namespace
{
// Separator joined between tag codes in every expected tag string.
const juce::String dot = juce::CharPointer_UTF8 ("\xc2\xb7");
// Text of the disabled menu line that reports no factory match.
const juce::String noMatches = juce::CharPointer_UTF8 ("\xe2\x80\x94 no matches \xe2\x80\x94");

class PresetBar : public EditorMenus
{
protected:
    // Each name is saved with the current parameter values, which later tests set beforehand to
    // tell presets apart.
    void saveUserPresets (std::initializer_list<const char*> names)
    {
        for (const auto* name : names)
            ASSERT_TRUE (processor->saveUserPreset (name));
    }

    std::vector<int> presetIds() const
    {
        std::vector<int> ids;
        for (const auto& entry : editor->getAllPresetEntries())
            ids.push_back (entry.id);
        return ids;
    }

    juce::TextEditor& filterField()
    {
        for (auto* child : content().getChildren())
            if (auto* field = dynamic_cast<juce::TextEditor*> (child))
                return *field;
        throw std::runtime_error ("no filter field");
    }
};
} // namespace

TEST (PresetTags, JoinTheTagCodesAndTheSwitchedOnSections)
{
    struct Case
    {
        FactoryPreset preset;
        juce::String expected;
    };
    // namonb and amp_b_on, and likewise springon and spring_on, switch the same tag. Where two
    // keys for one section appear, the later value decides, so amp_b_on 0 removes 2xNAM, and
    // spring_on at 0.4 gives no vrb. The Outside preset's out-of-range indices yield the same tags
    // as the first factory preset.
    const Case cases[] = {
        { getFactoryPresets().front(), "CLN" + dot + "rhy" + dot + "mod" },
        { { "All", nullptr, { { "namonb", 1.0f }, { "couple_on", 1.0f }, { "plyzo_on", 0.5f }, { "springon", 1.0f } }, nullptr, 3, 1, 0, 2 },
          "HIG" + dot + "led" + dot + "vtg" + dot + "2xNAM" + dot + "cpl" + dot + "dly" + dot + "vrb" },
        { { "Outside", nullptr, {}, nullptr, 5, -1, 4, 9 }, "CLN" + dot + "rhy" + dot + "mod" },
        { { "Last wins", nullptr, { { "namonb", 1.0f }, { "amp_b_on", 0.0f }, { "spring_on", 0.4f } }, nullptr, 4, 4, 3, 0 },
          "FUZ" + dot + "utl" + dot + "std" },
        { { "Other name", nullptr, { { "amp_b_on", 1.0f }, { "spring_on", 1.0f } }, nullptr, 1, 2, 1, 0 },
          "BRK" + dot + "amb" + dot + "cls" + dot + "2xNAM" + dot + "vrb" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.preset.name);
        EXPECT_EQ (ZanthoRigAudioProcessorEditor::presetTagString (c.preset), c.expected);
    }
}

TEST_F (PresetBar, StoresTheFilterMasksAsFlagsAndReadsThemBackAtConstruction)
{
    openEditor();
    // The arguments are group, mask and bit count. loadPresetFilters reads back only the lowest
    // count bits, so group g read with 3 bits gives 0b101.
    editor->setPresetFilter ("g", 0b10101u, 5);
    editor->setPresetFilter ("u", 0xffffffffu, 2);
    editor->setPresetFilter ("c", 0b100u, 3);
    EXPECT_EQ (editor->loadPresetFilters ("g", 5), 0b10101u);
    EXPECT_EQ (editor->loadPresetFilters ("g", 3), 0b101u);
    EXPECT_EQ (editor->loadPresetFilters ("g", 0), 0u);
    EXPECT_EQ (editor->loadPresetFilters ("u", 5), 0b11u) << "only the counted bits are written";
    EXPECT_EQ (editor->loadPresetFilters ("e", 4), 0u) << "missing keys read as false";

    editor.reset();
    openEditor();
    // Construction reads the groups back in the order g, u, e, c.
    const std::array<juce::uint32, 4> expected { 0b10101u, 0b11u, 0u, 0b100u };
    EXPECT_EQ (editor->getPresetFilterMasks(), expected);
    // Bit 2 of group c's mask 0b100 is stored under pfilter.c2.
    EXPECT_TRUE (zanthoskin::SkinManager::getInstance()->getBool ("pfilter.c2"));
}

TEST_F (PresetBar, ListsFactoryThenUserPresetsAndSelectsASavedName)
{
    saveUserPresets ({ "beta", "Alpha" });
    openEditor();
    // User presets are listed after the factory one in name order ignoring case, so Alpha takes
    // 1000 and beta takes 1001.
    EXPECT_EQ (presetIds(), (std::vector<int> { 1, 1000, 1001 }));
    EXPECT_EQ (editor->getAllPresetEntries()[1].name, "Alpha");

    editor->rebuildPresetCombo ("beta");
    EXPECT_EQ (editor->getSelectedPresetId(), 1001);
    EXPECT_EQ (presetButton().getButtonText(), "beta");

    editor->rebuildPresetCombo ("Nobody");
    EXPECT_EQ (editor->getSelectedPresetId(), 1001) << "an unknown name keeps the selection";
    EXPECT_EQ (editor->getSelectedPresetName(), "beta");
}

TEST_F (PresetBar, ShowsTheTagsOfASelectedFactoryPresetUntilTheNextRebuild)
{
    openEditor();
    editor->selectPreset (1, "Default", false);
    // A factory preset shows its name, three spaces and its tag string until the next rebuild.
    EXPECT_EQ (presetButton().getButtonText(), "Default   CLN" + dot + "rhy" + dot + "mod");
    editor->rebuildPresetCombo ({});
    EXPECT_EQ (presetButton().getButtonText(), "Default");
    editor->selectPreset (42, "Ghost", false);
    EXPECT_EQ (presetButton().getButtonText(), "Ghost") << "an index outside the table shows the bare name";
    editor->selectPreset (0, {}, false);
    EXPECT_EQ (presetButton().getButtonText(), "- presets -");
}

TEST_F (PresetBar, OpensOnTheProcessorsCurrentPresetWithoutLoadingIt)
{
    setPlainValue ("amp_iron", 0.4f);
    saveUserPresets ({ "Keeper" });
    ASSERT_TRUE (processor->loadUserPreset ("Keeper"));
    setPlainValue ("amp_iron", 0.7f);

    openEditor();
    // The editor adopts the processor's current preset name; amp_iron keeping 0.7 shows nothing
    // was reloaded.
    EXPECT_EQ (editor->getSelectedPresetId(), 1000);
    EXPECT_EQ (presetButton().getButtonText(), "Keeper");
    EXPECT_NEAR (plainValue ("amp_iron"), 0.7f, 1e-4f);
}

TEST_F (PresetBar, StepsThroughEveryPresetAndWrapsAtBothEnds)
{
    saveUserPresets ({ "A", "B" });
    openEditor();
    struct Case
    {
        int from, direction, expected;
    };
    // With entries 1, 1000 and 1001, stepping past either end wraps to the other. From 0 a
    // backward step lands on 1001, and from 0 or an unknown id such as 77 a forward step lands on
    // 1.
    const Case cases[] = {
        { 0, 1, 1 }, { 0, -1, 1001 }, { 1, 1, 1000 }, { 1001, 1, 1 }, { 1, -1, 1001 }, { 1000, -1, 1 }, { 77, 1, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.from) + " by " + juce::String (c.direction));
        editor->selectPreset (c.from, {}, false);
        editor->stepPreset (c.direction);
        EXPECT_EQ (editor->getSelectedPresetId(), c.expected);
    }
}

TEST_F (PresetBar, SteppingLoadsTheNewPreset)
{
    setPlainValue ("amp_iron", 0.25f);
    saveUserPresets ({ "Iron" });
    openEditor();
    setPlainValue ("amp_iron", 0.9f);

    editor->selectPreset (1, "Default", false);
    editor->stepPreset (1);
    EXPECT_EQ (editor->getSelectedPresetName(), "Iron");
    // Stepping loads the preset, restoring the 0.25 saved with Iron, and tells the processor its
    // new name. The next step wraps back to Default.
    EXPECT_NEAR (plainValue ("amp_iron"), 0.25f, 1e-4f);
    EXPECT_EQ (processor->getCurrentPresetName(), "Iron");

    editor->stepPreset (1);
    EXPECT_EQ (processor->getCurrentPresetName(), "Default");
}

TEST_F (PresetBar, WithOneFactoryPresetTheMenuHasNoFilterAndIgnoresStoredFlags)
{
    saveUserPresets ({ "Alpha", "Bravo" });
    // A flag set by hand before opening, which the single-preset menu must not apply.
    zanthoskin::SkinManager::getInstance()->setBool ("pfilter.g3", true);
    openEditor();
    editor->selectPreset (1, "Default", false);

    const auto menu = editor->buildPresetMenu();
    EXPECT_EQ (texts (menu), (juce::StringArray { "Default", "---", "User" }));
    EXPECT_TRUE (lineWithText (menu, "Default")->isTicked);
    const auto user = lineWithText (menu, "User");
    ASSERT_NE (user->subMenu, nullptr);
    EXPECT_EQ (texts (*user->subMenu), (juce::StringArray { "Alpha", "Bravo" }));
}

TEST_F (PresetBar, TheFilterTextNarrowsUserPresetsAndReportsNoFactoryMatch)
{
    saveUserPresets ({ "Alpha", "Bravo", "alpine" });
    openEditor();
    struct Case
    {
        const char* text;
        juce::StringArray top, user;
    };
    // The filter text is trimmed and matched case-insensitively; Default does not match alp, so
    // the no-match line follows. With no user match, the User submenu is left out altogether.
    const Case cases[] = {
        { "   ", { "Default", "---", "User" }, { "Alpha", "alpine", "Bravo" } },
        { " ALP ", { "Default", "---", "User", noMatches }, { "Alpha", "alpine" } },
        { "zzz", { "Default", noMatches }, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        filterField().setText (c.text, juce::dontSendNotification);
        const auto menu = editor->buildPresetMenu();
        EXPECT_EQ (texts (menu), c.top);
        if (const auto user = lineWithText (menu, "User"))
            EXPECT_EQ (texts (*user->subMenu), c.user);
        if (const auto none = lineWithText (menu, noMatches))
            EXPECT_FALSE (none->isEnabled);
    }
}

TEST_F (PresetBar, FilterCommandsToggleStoreAndReopenTheMenu)
{
    openEditor();
    struct Step
    {
        int command;
        std::array<juce::uint32, 4> masks;
    };
    // Commands read as 5000 + 10 × group + bit. 5014 sets bit 4 (0b10000) of group 1, 5023 sets
    // bit 3 of group 2, and a second 5001 clears bit 1 again. 5005 and 5098 leave every mask as it
    // was.
    const Step steps[] = {
        { 5001, { 0b10u, 0, 0, 0 } },   { 5014, { 0b10u, 0b10000u, 0, 0 } }, { 5023, { 0b10u, 0b10000u, 0b1000u, 0 } },
        { 5030, { 0b10u, 0b10000u, 0b1000u, 1u } }, { 5001, { 0, 0b10000u, 0b1000u, 1u } },
        { 5005, { 0, 0b10000u, 0b1000u, 1u } }, { 5098, { 0, 0b10000u, 0b1000u, 1u } },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.command);
        editor->handlePresetMenuResult (step.command);
        EXPECT_EQ (editor->getPresetFilterMasks(), step.masks);
        // Group 1 is stored under u, so its flags on disk follow each command.
        EXPECT_EQ (editor->loadPresetFilters ("u", 5), step.masks[1]);
        EXPECT_TRUE (closeOpenMenu()) << "the menu reopens after every command";
    }

    filterField().setText ("crunch", juce::dontSendNotification);
    // 5099 resets all four masks, the filter text and the stored flags.
    editor->handlePresetMenuResult (5099);
    EXPECT_EQ (editor->getPresetFilterMasks(), (std::array<juce::uint32, 4> {}));
    EXPECT_TRUE (filterField().isEmpty());
    EXPECT_EQ (editor->loadPresetFilters ("e", 4), 0u);
    EXPECT_TRUE (closeOpenMenu());

    editor->handlePresetMenuResult (0);
    EXPECT_FALSE (closeOpenMenu()) << "a dismissed menu stays closed";
}

TEST_F (PresetBar, APresetChosenFromTheMenuLoads)
{
    setPlainValue ("amp_iron", 0.33f);
    saveUserPresets ({ "Chosen" });
    openEditor();
    setPlainValue ("amp_iron", 0.8f);

    editor->handlePresetMenuResult (1000);
    EXPECT_EQ (editor->getSelectedPresetName(), "Chosen");
    EXPECT_NEAR (plainValue ("amp_iron"), 0.33f, 1e-4f);
    EXPECT_FALSE (closeOpenMenu());
}

TEST_F (PresetBar, ManyUserPresetsNeverTakeTheCommandIds)
{
    const auto folder = ZanthoRigAudioProcessor::getPresetFolder();
    folder.createDirectory();
    // 4010 empty preset files, named with five zero-padded digits so that name order matches
    // number order.
    for (int i = 0; i < 4010; ++i)
        folder.getChildFile (juce::String (i).paddedLeft ('0', 5) + ".grunto").create();
    openEditor();

    const auto ids = presetIds();
    ASSERT_EQ (ids.size(), 4011u);
    for (const auto id : ids)
        EXPECT_FALSE (id >= 5000 && id <= 5099) << id;
    // Numbered straight from 1000, the last of 4010 user presets would be 5009 and fall inside the
    // command range.
    EXPECT_EQ (std::set<int> (ids.begin(), ids.end()).size(), ids.size());

    // The last id must select the preset rather than act as a filter command, which the unchanged
    // masks confirm.
    editor->handlePresetMenuResult (ids.back());
    EXPECT_EQ (editor->getSelectedPresetName(), "04009");
    EXPECT_EQ (editor->getPresetFilterMasks(), (std::array<juce::uint32, 4> {}));
}
