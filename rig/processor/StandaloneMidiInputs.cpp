/*
 * Lets the MIDI input rescan work on the standalone shell's audio device manager. The plugin
 * holder is found by scanning the desktop's components for a standalone filter window. The adapter
 * lists the system's MIDI inputs and reads or enables them on that manager. Outside the standalone
 * shell no window matches, so the factory returns null.
 */
#include "rig/processor/MidiInputRescan.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace
{
class StandaloneMidiInputs : public MidiInputRescan::Inputs
{
public:
    explicit StandaloneMidiInputs (juce::AudioDeviceManager& manager) : deviceManager (manager) {}

    juce::Array<juce::MidiDeviceInfo> available() override { return juce::MidiInput::getAvailableDevices(); }
    bool isEnabled (const juce::String& identifier) override { return deviceManager.isMidiInputDeviceEnabled (identifier); }
    void enable (const juce::String& identifier) override { deviceManager.setMidiInputDeviceEnabled (identifier, true); }

private:
    juce::AudioDeviceManager& deviceManager;
};

// The shell's own lookup answers only inside the standalone wrapper's
// compilation, so the holder is found the same way here.
juce::StandalonePluginHolder* findPluginHolder()
{
    auto& desktop = juce::Desktop::getInstance();
    // The first matching window decides. The adapter keeps a reference to its holder's manager, so
    // it must not outlive that holder.
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = dynamic_cast<juce::StandaloneFilterWindow*> (desktop.getComponent (i)))
            return window->getPluginHolder();
    return nullptr;
}
} // namespace

std::unique_ptr<MidiInputRescan::Inputs> standaloneMidiInputs()
{
    if (auto* holder = findPluginHolder())
        return std::make_unique<StandaloneMidiInputs> (holder->deviceManager);
    return nullptr;
}
