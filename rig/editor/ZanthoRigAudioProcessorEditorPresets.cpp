/*
 * Builds and drives the preset bar: a button opening a popup menu of factory presets (top-level
 * and grouped), user presets and tag filters, plus previous and next stepping. rebuildPresetCombo
 * fills the entry lists from the factory table and the processor's user names. buildPresetMenu
 * filters those lists by four tag masks and the search field. handlePresetMenuResult either
 * selects a preset or toggles a filter and reopens the menu. Menu ids are split into factory ids
 * from 1, user ids from 1000 skipping 5000-5099, and filter commands inside 5000-5099; masks
 * persist in skinManager as one boolean per tag bit.
 */
#include "rig/editor/ZanthoRigAudioProcessorEditor.h"
#include "rig/processor/FactoryPresets.h"
#include "ui/lookandfeel/Fonts.h"
#include "ui/lookandfeel/Palette.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <optional>

namespace
{
constexpr int firstUserPresetId = 1000;
constexpr int firstCommandId = 5000;
constexpr int lastCommandId = 5099;
constexpr int noMatchesId = 5098;
// Both sit in the command range but outside every filter's block, so toggling leaves all masks
// alone for them.
constexpr int clearFiltersId = 5099;
/** User presets past this many take ids above the command range, so a preset is never read as a command. */
constexpr int usersBelowCommands = firstCommandId - firstUserPresetId;
constexpr const char* noPresetText = "- presets -";

/** One tag filter: its menu, the item and code per tag value, and the code of values outside the list. */
struct TagFilter
{
    const char* title;
    const char* letter;
    // Menu id of the first item; item i uses firstCommand + i and bit i of the filter's mask.
    int firstCommand;
    std::initializer_list<const char*> items;
    std::initializer_list<const char*> codes;
    // Code that tagCode returns for a value outside codes.
    const char* otherCode;
};

// Command blocks start 10 apart (5000, 5010, 5020, 5030), so no filter's ids overlap another's.
const TagFilter gainTags { "Gain", "g", 5000, { "Clean", "Breakup", "Crunch", "Hi-Gain", "Fuzz" },
                           { "CLN", "BRK", "CRN", "HIG", "FUZ" }, "CLN" };
const TagFilter useTags { "Use", "u", 5010, { "Rhythm", "Lead", "Ambient", "Texture", "Utility" },
                          { "rhy", "led", "amb", "tex", "utl" }, "rhy" };
const TagFilter eraTags { "Era", "e", 5020, { "Vintage", "Classic", "Modern", "Studio" },
                          { "vtg", "cls", "mod", "std" }, "mod" };
const TagFilter cpuTags { "CPU", "c", 5030, { "L1 (light)", "L2", "L3 (heavy)" }, { "L1", "L2", "L3" }, "L1" };

int itemCount (const TagFilter& filter) { return (int) filter.items.size(); }

juce::String tagCode (const TagFilter& filter, std::int32_t value)
{
    // Out-of-range tag values fall back to otherCode, so a gain of 7 shows as CLN.
    if (value < 0 || value >= (std::int32_t) filter.codes.size())
        return filter.otherCode;
    return filter.codes.begin()[value];
}

bool maskPasses (juce::uint32 mask, std::int32_t value)
{
    // An empty mask passes everything; otherwise the value's bit must be set, so mask 0b00100
    // passes only gain value 2 (Crunch).
    return mask == 0 || (mask & (1u << ((juce::uint32) value & 31u))) != 0;
}

/** True when the last value stored for any of the identifiers is at least 0.5. */
bool switchedOn (const FactoryPreset& preset, std::initializer_list<const char*> parameterIDs)
{
    // Every listed id is checked across the whole value list, and the last match wins: amp_b_on 1
    // followed by namonb 0 reads as off.
    std::optional<float> last;
    for (const auto& [id, value] : preset.values)
        for (const auto* wanted : parameterIDs)
            if (std::strcmp (id, wanted) == 0)
                last = value;
    return last.has_value() && *last >= 0.5f;
}

/** The preset's menu group; empty for a preset at the top level. */
juce::String groupLabel (const FactoryPreset& preset)
{
    // valuesGroup takes precedence over nameGroup.
    return juce::String (preset.valuesGroup != nullptr ? preset.valuesGroup : preset.nameGroup);
}

int userPresetId (int index)
{
    // Index 0 gets id 1000 and index 3999 gets 4999; index 4000 jumps to 5100, past the command
    // range.
    return index < usersBelowCommands ? firstUserPresetId + index : lastCommandId + 1 + (index - usersBelowCommands);
}

const FactoryPreset* factoryPresetFor (int id)
{
    const auto& table = getFactoryPresets();
    // Only ids 1-999 that fall inside the table map to a factory preset; user, command and zero
    // ids give nullptr.
    if (id < 1 || id >= firstUserPresetId || id - 1 >= (int) table.size())
        return nullptr;
    return &table[(size_t) (id - 1)];
}

bool isCommand (int result) { return result >= firstCommandId && result <= lastCommandId; }

void addTagFilterMenu (juce::PopupMenu& filterMenu, const TagFilter& filter, juce::uint32 mask)
{
    juce::PopupMenu items;
    for (int bit = 0; bit < itemCount (filter); ++bit)
        items.addItem (filter.firstCommand + bit, filter.items.begin()[bit], true, (mask & (1u << bit)) != 0);
    filterMenu.addSubMenu (filter.title, items);
}

void stylePresetControls (juce::TextButton& button, juce::TextEditor& filterField)
{
    using zantho::Palette;
    button.setColour (juce::TextButton::buttonColourId, Palette::panel);
    button.setColour (juce::TextButton::textColourOffId, Palette::text);
    filterField.setFont (zantho::sansFont (12.0f, juce::Font::plain));
    filterField.setJustification (juce::Justification::centredLeft);
    filterField.setColour (juce::TextEditor::backgroundColourId, Palette::panel);
    filterField.setColour (juce::TextEditor::textColourId, Palette::text);
    filterField.setColour (juce::TextEditor::outlineColourId, Palette::accentSoft.withAlpha (0.4f));
}

void addEntry (juce::PopupMenu& menu, const ZanthoRigAudioProcessorEditor::PresetEntry& entry, int selectedId)
{
    menu.addItem (entry.id, entry.name, true, entry.id == selectedId);
}
} // namespace

void ZanthoRigAudioProcessorEditor::wirePresetBar()
{
    // Restores each filter from its saved bits, for example key pfilter.g2 for the third gain tag.
    gainFilter = loadPresetFilters (gainTags.letter, itemCount (gainTags));
    useFilter = loadPresetFilters (useTags.letter, itemCount (useTags));
    eraFilter = loadPresetFilters (eraTags.letter, itemCount (eraTags));
    cpuFilter = loadPresetFilters (cpuTags.letter, itemCount (cpuTags));

    stylePresetControls (presetButton, presetFilterField);
    presetButton.onClick = [this] { showPresetMenu(); };
    presetFilterField.onReturnKey = [this] { showPresetMenu(); };
    previousPresetButton.onClick = [this] { stepPreset (-1); };
    nextPresetButton.onClick = [this] { stepPreset (1); };
    bindMidiRightClick (previousPresetButton, "preset_prev");
    bindMidiRightClick (nextPresetButton, "preset_next");
    saveButton.onClick = [this] { promptSavePreset(); };
    exportButton.onClick = [this] { exportPreset(); };
    importButton.onClick = [this] { importPreset(); };

    // The lists are built before matching the processor's current preset name; the first entry
    // with that name is selected without loading, since the processor already holds that state.
    rebuildPresetCombo ({});
    const auto current = rigProcessor.getCurrentPresetName();
    if (current.isEmpty())
        return;
    for (const auto& entry : allPresetEntries)
        if (entry.name == current)
        {
            selectPreset (entry.id, entry.name, false);
            return;
        }
}

juce::String ZanthoRigAudioProcessorEditor::presetTagString (const FactoryPreset& preset)
{
    // Gain, use and era codes first, then a code for each feature switch that is on; the CPU code
    // is not part of this string.
    juce::StringArray codes { tagCode (gainTags, preset.gain), tagCode (useTags, preset.use),
                              tagCode (eraTags, preset.era) };
    if (switchedOn (preset, { "namonb", "amp_b_on" }))
        codes.add ("2xNAM");
    if (switchedOn (preset, { "couple_on" }))
        codes.add ("cpl");
    if (switchedOn (preset, { "plyzo_on" }))
        codes.add ("dly");
    if (switchedOn (preset, { "springon", "spring_on" }))
        codes.add ("vrb");
    // Codes are joined with a UTF-8 separator character.
    return codes.joinIntoString (juce::CharPointer_UTF8 ("\xc2\xb7"));
}

juce::uint32 ZanthoRigAudioProcessorEditor::loadPresetFilters (const juce::String& letter, int count)
{
    juce::uint32 mask = 0;
    for (int bit = 0; bit < count; ++bit)
        if (skinManager->getBool ("pfilter." + letter + juce::String (bit)))
            mask |= 1u << bit;
    return mask;
}

void ZanthoRigAudioProcessorEditor::setPresetFilter (const juce::String& letter, juce::uint32 mask, int count)
{
    for (int bit = 0; bit < count; ++bit)
        skinManager->setBool ("pfilter." + letter + juce::String (bit), (mask & (1u << bit)) != 0);
}

void ZanthoRigAudioProcessorEditor::rebuildPresetCombo (const juce::String& userNameToSelect)
{
    // All four lists are rebuilt from scratch, so entries for removed user presets disappear.
    ungroupedFactoryEntries.clear();
    factoryGroups.clear();
    userEntries.clear();
    allPresetEntries.clear();

    const auto& table = getFactoryPresets();
    for (size_t index = 0; index < table.size(); ++index)
    {
        const PresetEntry entry { (int) index + 1, table[index].name };
        const auto label = groupLabel (table[index]);
        // Presets without a group label go to the top level of the menu.
        if (label.isEmpty())
        {
            ungroupedFactoryEntries.push_back (entry);
            continue;
        }
        auto group = std::find_if (factoryGroups.begin(), factoryGroups.end(),
                                   [&label] (const PresetGroup& g) { return g.label == label; });
        // Groups keep the order in which their label first appears in the table.
        if (group == factoryGroups.end())
            group = factoryGroups.insert (factoryGroups.end(), PresetGroup { label, {} });
        group->entries.push_back (entry);
    }

    const auto userNames = rigProcessor.getUserPresetNames();
    for (int index = 0; index < userNames.size(); ++index)
        userEntries.push_back ({ userPresetId (index), userNames[index] });

    // allPresetEntries order is top-level factory entries, then each group, then user presets;
    // stepPreset walks this order.
    allPresetEntries = ungroupedFactoryEntries;
    for (const auto& group : factoryGroups)
        allPresetEntries.insert (allPresetEntries.end(), group.entries.begin(), group.entries.end());
    allPresetEntries.insert (allPresetEntries.end(), userEntries.begin(), userEntries.end());

    // The selection changes only when a user name matches; otherwise the previous selection stays,
    // and the button shows the bare name without tags.
    for (const auto& entry : userEntries)
        if (entry.name == userNameToSelect)
        {
            selectedPresetId = entry.id;
            selectedPresetName = entry.name;
            break;
        }

    presetButton.setButtonText (selectedPresetName.isEmpty() ? juce::String (noPresetText) : selectedPresetName);
}

void ZanthoRigAudioProcessorEditor::selectPreset (int id, const juce::String& name, bool load)
{
    selectedPresetId = id;
    selectedPresetName = name;

    auto shown = name;
    // The tag string is appended to the shown text only for a factory id with a name.
    if (const auto* preset = factoryPresetFor (id); preset != nullptr && name.isNotEmpty())
        shown << "   " << presetTagString (*preset);
    presetButton.setButtonText (shown.isEmpty() ? juce::String (noPresetText) : shown);

    // Display only when load is false or nothing is selected.
    if (! load || id < 1)
        return;
    // Ids below 1000 load factory index id - 1; user ids load by name, and an empty name loads
    // nothing.
    if (id < firstUserPresetId)
        rigProcessor.loadFactoryPreset (id - 1);
    else if (name.isNotEmpty())
        rigProcessor.loadUserPreset (name);
}

void ZanthoRigAudioProcessorEditor::stepPreset (int direction)
{
    if (allPresetEntries.empty())
        return;

    const auto count = (int) allPresetEntries.size();
    const auto current = std::find_if (allPresetEntries.begin(), allPresetEntries.end(),
                                       [this] (const PresetEntry& e) { return e.id == selectedPresetId; });
    // With no current selection, forward starts at the first entry and backward at the last.
    int next = direction > 0 ? 0 : count - 1;
    if (current != allPresetEntries.end())
        next = (((int) (current - allPresetEntries.begin()) + direction) % count + count) % count;

    const auto entry = allPresetEntries[(size_t) next];
    selectPreset (entry.id, entry.name, true);
}

juce::PopupMenu ZanthoRigAudioProcessorEditor::buildPresetMenu()
{
    const auto& table = getFactoryPresets();
    // The filter submenu and tag filtering apply only when there are at least two factory presets.
    const auto withFilters = table.size() >= 2;
    const auto filtersActive = withFilters && (gainFilter | useFilter | eraFilter | cpuFilter) != 0;
    const auto search = presetFilterField.getText().trim();
    const auto needle = search.toLowerCase();
    const auto narrowed = filtersActive || search.isNotEmpty();

    juce::PopupMenu menu;
    if (withFilters)
    {
        juce::PopupMenu filterMenu;
        addTagFilterMenu (filterMenu, gainTags, gainFilter);
        addTagFilterMenu (filterMenu, useTags, useFilter);
        addTagFilterMenu (filterMenu, eraTags, eraFilter);
        addTagFilterMenu (filterMenu, cpuTags, cpuFilter);
        filterMenu.addSeparator();
        filterMenu.addItem (clearFiltersId, "Clear filters", narrowed);
        menu.addSubMenu (narrowed ? juce::String (juce::CharPointer_UTF8 ("Filter \xe2\x9c\x93")) : juce::String ("Filter"),
                         filterMenu);
        menu.addSeparator();
    }

    // Top-level factory entries are always listed, unaffected by filters or search, and they are
    // not counted in matches.
    for (const auto& entry : ungroupedFactoryEntries)
        addEntry (menu, entry, selectedPresetId);

    const auto passes = [&] (const PresetEntry& entry) {
        const auto* preset = factoryPresetFor (entry.id);
        // An entry without a factory preset always passes.
        if (preset == nullptr)
            return true;
        if (filtersActive
            && ! (maskPasses (gainFilter, preset->gain) && maskPasses (useFilter, preset->use)
                  && maskPasses (eraFilter, preset->era) && maskPasses (cpuFilter, preset->cpu)))
            return false;
        if (search.isEmpty())
            return true;
        // The search matches the name, the tag string and the CPU code, ignoring case, so "l3"
        // finds heavy-CPU presets.
        const auto text = entry.name + " " + presetTagString (*preset) + " " + tagCode (cpuTags, preset->cpu);
        return text.toLowerCase().contains (needle);
    };

    int matches = 0;
    for (const auto& group : factoryGroups)
    {
        juce::PopupMenu groupMenu;
        for (const auto& entry : group.entries)
            if (passes (entry))
            {
                addEntry (groupMenu, entry, selectedPresetId);
                ++matches;
            }
        // Groups left empty by the filters are omitted.
        if (groupMenu.getNumItems() > 0)
            menu.addSubMenu (group.label, groupMenu);
    }

    // User presets carry no tags, so they are hidden whenever a tag filter is on and matched by
    // name only otherwise; they never add to matches.
    if (! userEntries.empty() && ! filtersActive)
    {
        juce::PopupMenu userMenu;
        for (const auto& entry : userEntries)
            if (entry.name.toLowerCase().contains (needle))
                addEntry (userMenu, entry, selectedPresetId);
        if (userMenu.getNumItems() > 0)
        {
            menu.addSeparator();
            menu.addSubMenu ("User", userMenu);
        }
    }

    // The disabled notice appears when no grouped factory preset matched while filters or search
    // were narrowing the list.
    if (matches == 0 && narrowed)
        menu.addItem (noMatchesId, juce::CharPointer_UTF8 ("\xe2\x80\x94 no matches \xe2\x80\x94"), false);
    return menu;
}

void ZanthoRigAudioProcessorEditor::showPresetMenu()
{
    buildPresetMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&presetButton),
                                     [safe = juce::Component::SafePointer<ZanthoRigAudioProcessorEditor> (this)] (
                                         int result) {
                                         if (safe != nullptr)
                                             safe->handlePresetMenuResult (result);
                                     });
}

void ZanthoRigAudioProcessorEditor::handlePresetMenuResult (int result)
{
    // 0 means the menu was dismissed.
    if (result == 0)
        return;

    if (! isCommand (result))
    {
        const auto entry = std::find_if (allPresetEntries.begin(), allPresetEntries.end(),
                                         [result] (const PresetEntry& e) { return e.id == result; });
        // Non-command ids are presets; an id not in the list gets an empty name.
        selectPreset (result, entry != allPresetEntries.end() ? entry->name : juce::String(), true);
        return;
    }

    const auto toggle = [result] (juce::uint32& mask, const TagFilter& filter) {
        // Only the filter whose block contains result flips a bit: 5012 is use bit 2 (Ambient),
        // while for gain it gives 12 and for era -8, both out of range.
        const auto bit = result - filter.firstCommand;
        if (bit >= 0 && bit < itemCount (filter))
            mask ^= 1u << bit;
    };
    // Clear zeroes all masks and the search text; its id lies outside every block, so the toggles
    // below change nothing.
    if (result == clearFiltersId)
    {
        gainFilter = useFilter = eraFilter = cpuFilter = 0;
        presetFilterField.setText ({}, juce::dontSendNotification);
    }
    toggle (gainFilter, gainTags);
    toggle (useFilter, useTags);
    toggle (eraFilter, eraTags);
    toggle (cpuFilter, cpuTags);

    // All masks are saved back every time, then the menu reopens so several filters can be changed
    // in a row.
    setPresetFilter (gainTags.letter, gainFilter, itemCount (gainTags));
    setPresetFilter (useTags.letter, useFilter, itemCount (useTags));
    setPresetFilter (eraTags.letter, eraFilter, itemCount (eraTags));
    setPresetFilter (cpuTags.letter, cpuFilter, itemCount (cpuTags));
    showPresetMenu();
}
