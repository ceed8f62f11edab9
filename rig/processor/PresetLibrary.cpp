/*
 * Maps preset names to files in one folder and its "_factory" subfolder, passing each name through
 * legalName before a path is built. It lists, prunes and steps through presets by file name
 * without extension.
 */
#include "rig/processor/PresetLibrary.h"

PresetLibrary::PresetLibrary (juce::File presetFolder) : folder (std::move (presetFolder)) {}

juce::File PresetLibrary::getFactoryFolder() const
{
    return folder.getChildFile ("_factory");
}

juce::StringArray PresetLibrary::getUserPresetNames() const
{
    auto names = presetNamesIn (folder);
    names.sort (true);
    return names;
}

juce::File PresetLibrary::getUserPresetFile (const juce::String& name) const
{
    return presetFileIn (folder, name);
}

juce::File PresetLibrary::getFactoryOverrideFile (const juce::String& factoryName) const
{
    return presetFileIn (getFactoryFolder(), factoryName);
}

void PresetLibrary::pruneFactoryOverrides (const juce::StringArray& factoryNames) const
{
    const auto factoryFolder = getFactoryFolder();
    // Returns when there is no factory folder, and also when the name list is empty, so an empty
    // list never deletes every override.
    if (! factoryFolder.isDirectory() || factoryNames.isEmpty())
        return;

    juce::StringArray keep;
    // Names are compared in the legal form that getFactoryOverrideFile uses for file names.
    // contains compares case-sensitively here.
    for (const auto& name : factoryNames)
        keep.add (legalName (name));

    for (const auto& file : factoryFolder.findChildFiles (juce::File::findFiles, false, juce::String ("*") + extension))
        if (! keep.contains (file.getFileNameWithoutExtension()))
            file.deleteFile();
}

juce::String PresetLibrary::legalName (const juce::String& name)
{
    return juce::File::createLegalFileName (name).trim();
}

int PresetLibrary::stepTarget (const juce::StringArray& entries, const juce::String& currentName, int direction)
{
    const auto n = entries.size();
    if (n == 0)
        return -1;
    // An empty name skips the search, so stepping starts from an end even when the list holds an
    // empty entry.
    const auto current = currentName.isNotEmpty() ? entries.indexOf (currentName) : -1;
    if (current < 0)
        return direction > 0 ? 0 : n - 1;
    // Wraps both ways. With n = 5, current 4 and direction +1 gives 0; current 0 and direction -1
    // gives (-1 % 5 + 5) % 5 = 4.
    return ((current + direction) % n + n) % n;
}

juce::StringArray PresetLibrary::presetNamesIn (const juce::File& directory)
{
    juce::StringArray names;
    if (directory.isDirectory())
        for (const auto& file : directory.findChildFiles (juce::File::findFiles, false, juce::String ("*") + extension))
            names.add (file.getFileNameWithoutExtension());
    return names;
}

juce::File PresetLibrary::presetFileIn (const juce::File& directory, const juce::String& name)
{
    const auto legal = legalName (name);
    if (legal.isEmpty())
        return {};

    // Joined by hand: getChildFile would take a name starting with '~' for a home-relative path.
    const juce::File file (directory.getFullPathName() + juce::File::getSeparatorString() + legal + extension);
    // The parent check turns any path that does not land directly in the directory into an empty
    // file.
    return file.getParentDirectory() == directory ? file : juce::File();
}
