#pragma once

#include <juce_core/juce_core.h>

/** The preset files of one preset folder: user presets "<name>.grunto"
    directly in it and factory overrides in its "_factory" subfolder. Every
    name becomes a legal, trimmed file name before it touches the disk, so no
    name can reach outside the folder. Message thread only. */
class PresetLibrary
{
public:
    static constexpr const char* extension = ".grunto";

    explicit PresetLibrary (juce::File presetFolder);

    const juce::File& getFolder() const noexcept { return folder; }
    juce::File getFactoryFolder() const;

    /** The names of the user preset files, sorted ignoring case; empty without a folder. */
    juce::StringArray getUserPresetNames() const;

    /** The user preset file of a name; an empty file value when the name has no legal form. */
    juce::File getUserPresetFile (const juce::String& name) const;

    /** The override file of a factory preset name (it need not exist); empty when the name has no legal form. */
    juce::File getFactoryOverrideFile (const juce::String& factoryName) const;

    /** Deletes every override file that belongs to none of the factory names. */
    void pruneFactoryOverrides (const juce::StringArray& factoryNames) const;

    /** The name as a file name: the framework's legal form, trimmed. */
    static juce::String legalName (const juce::String& name);

    /** The index stepPreset moves to in a list of n entries: from the first
        entry equal to the current name, or from the start or end without one;
        -1 for an empty list. */
    static int stepTarget (const juce::StringArray& entries, const juce::String& currentName, int direction);

private:
    static juce::StringArray presetNamesIn (const juce::File& directory);
    static juce::File presetFileIn (const juce::File& directory, const juce::String& name);

    juce::File folder;
};
