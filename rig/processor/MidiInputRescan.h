#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

/** Keeps the standalone program's MIDI inputs across unplugging: inputs the
    user enables are remembered, an input that comes back after it was missing
    is enabled again, and one the user switches off while present is forgotten. */
class MidiInputRescan
{
public:
    /** The shell's MIDI inputs as the rescan sees them. */
    struct Inputs
    {
        virtual ~Inputs() = default;
        virtual juce::Array<juce::MidiDeviceInfo> available() = 0;
        virtual bool isEnabled (const juce::String& identifier) = 0;
        virtual void enable (const juce::String& identifier) = 0;
    };

    static constexpr int ticksPerRescan = 120;

    /** Counts one timer tick; true on every 120th. */
    bool countTick() noexcept;

    void rescan (Inputs& inputs);

    int tickCounter = 0;
    juce::StringArray rememberedMidiInputs;
    juce::StringArray missingMidiInputs;
};

/** The running standalone shell's inputs, through its device manager; null
    inside a plug-in host or before the shell's window exists. */
std::unique_ptr<MidiInputRescan::Inputs> standaloneMidiInputs();
