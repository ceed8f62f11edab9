/*
 * Gives each wah mode its own invert and output values and switches between them. switchWahMode
 * first stores the two values for the mode last seen (wahModeSeen) as state-tree properties. It
 * then restores the new mode's stored values, if any, and applies the mode. wireWahCalibration
 * makes the set buttons copy the live pedal position into the low or high limit.
 */
#include "rig/editor/ZanthoRigAudioProcessorEditor.h"

// Each wah mode keeps its own invert and output settings, as properties of
// the state tree so that they travel with the host state and presets.

namespace
{
juce::Identifier wahMemoryKey (int mode, const char* suffix)
{
    // For example, mode 2 with suffix "inv" gives the key "m2_inv".
    return "m" + juce::String (mode) + "_" + suffix;
}
} // namespace

void ZanthoRigAudioProcessorEditor::wireWahCalibration()
{
    setLowButton.onClick = [this] {
        // A synchronous notification pushes the value through the slider's listeners before the
        // click handler returns.
        wahPedalLow.slider.setValue (wahPedal.slider.getValue(), juce::sendNotificationSync);
    };
    setHighButton.onClick = [this] {
        wahPedalHigh.slider.setValue (wahPedal.slider.getValue(), juce::sendNotificationSync);
    };
}

void ZanthoRigAudioProcessorEditor::rememberWahSetting (int mode, const char* parameterID, const char* suffix)
{
    rigProcessor.parameters.state.setProperty (wahMemoryKey (mode, suffix), (double) plainValue (parameterID), nullptr);
}

void ZanthoRigAudioProcessorEditor::recallWahSetting (int mode, const char* parameterID, const char* suffix)
{
    const auto& state = rigProcessor.parameters.state;
    const auto key = wahMemoryKey (mode, suffix);
    auto* parameter = rigProcessor.parameters.getParameter (parameterID);
    // A mode that has never been stored keeps the parameter's current value.
    if (parameter == nullptr || ! state.hasProperty (key))
        return;
    const auto stored = (float) (double) state.getProperty (key);
    const auto& range = parameter->getNormalisableRange();
    // The stored plain value is snapped to a legal step, then normalised, because
    // setValueNotifyingHost takes 0 to 1.
    parameter->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (stored)));
}

void ZanthoRigAudioProcessorEditor::switchWahMode (int mode)
{
    // A negative wahModeSeen means no earlier mode, so nothing is stored.
    if (wahModeSeen >= 0)
    {
        rememberWahSetting (wahModeSeen, "invert", "inv");
        rememberWahSetting (wahModeSeen, "output", "out");
    }
    recallWahSetting (mode, "invert", "inv");
    recallWahSetting (mode, "output", "out");
    applyWahMode();
}
