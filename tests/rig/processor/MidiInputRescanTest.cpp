/*
 * Tests MidiInputRescan against a fake device list in which unplugging a device removes its map
 * entry. Inputs found enabled are remembered, remembered ones that vanish are listed as missing
 * and re-enabled when they return disabled, and one switched off while present is forgotten; a
 * last test checks the tick counter that paces rescans.
 */
#include "rig/processor/MidiInputRescan.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
/** Devices by name; an unplugged one is simply absent. */
class FakeInputs : public MidiInputRescan::Inputs
{
public:
    // Builds one entry per map key, using the key as the name and "id:" plus the key as the
    // identifier; isEnabled and enable strip that prefix to reach the key again.
    juce::Array<juce::MidiDeviceInfo> available() override
    {
        juce::Array<juce::MidiDeviceInfo> devices;
        for (const auto& [name, enabled] : present)
            devices.add ({ name, "id:" + name });
        return devices;
    }

    // std::map::operator[] inserts a disabled entry for a name it lacks, so querying an absent
    // identifier makes that device appear in the next available() list.
    bool isEnabled (const juce::String& identifier) override { return present[identifier.fromFirstOccurrenceOf ("id:", false, false)]; }
    void enable (const juce::String& identifier) override { present[identifier.fromFirstOccurrenceOf ("id:", false, false)] = true; }

    std::map<juce::String, bool> present;
};
} // namespace

TEST (MidiInputRescan, ReenablesAnInputThatCameBack)
{
    FakeInputs inputs;
    MidiInputRescan rescan;
    inputs.present = { { "Pedal", true }, { "Keys", false } };
    rescan.rescan (inputs);
    EXPECT_EQ (rescan.rememberedMidiInputs, juce::StringArray ("Pedal"));

    inputs.present.erase ("Pedal");
    rescan.rescan (inputs);
    EXPECT_EQ (rescan.missingMidiInputs, juce::StringArray ("Pedal"));

    inputs.present["Pedal"] = false; // plugged in again: the device manager starts it disabled
    rescan.rescan (inputs);
    EXPECT_TRUE (inputs.present["Pedal"]);
    EXPECT_TRUE (rescan.missingMidiInputs.isEmpty());
    EXPECT_EQ (rescan.rememberedMidiInputs, juce::StringArray ("Pedal"));
}

TEST (MidiInputRescan, ForgetsAnInputSwitchedOffWhilePresent)
{
    FakeInputs inputs;
    MidiInputRescan rescan;
    inputs.present = { { "Pedal", true } };
    rescan.rescan (inputs);
    inputs.present["Pedal"] = false;
    rescan.rescan (inputs);
    EXPECT_TRUE (rescan.rememberedMidiInputs.isEmpty());

    inputs.present.erase ("Pedal");
    rescan.rescan (inputs);
    EXPECT_TRUE (rescan.missingMidiInputs.isEmpty()) << "a forgotten input is not missed";
}

TEST (MidiInputRescan, RescansOnEvery120thTick)
{
    MidiInputRescan rescan;
    int rescans = 0;
    // 360 ticks with one rescan per 120 give three, and the counter ends back at 0 after the last.
    for (int tick = 0; tick < 360; ++tick)
        rescans += rescan.countTick() ? 1 : 0;
    EXPECT_EQ (rescans, 3);
    EXPECT_EQ (rescan.tickCounter, 0);
}
