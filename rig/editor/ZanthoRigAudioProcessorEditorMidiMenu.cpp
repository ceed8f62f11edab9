/*
 * Provides the right-click MIDI menu for parameters: learn a controller, clear one mapping, or
 * clear all of them. Buttons get an onRightClick callback, and components registered in
 * midiTargets are caught by the editor's mouseDown; both paths open the same asynchronous menu.
 * Choices write straight into the processor's learn target, parameterToCc and ccToParameter
 * tables, then save global settings and fire onMidiMapChanged.
 */
#include "rig/editor/ZanthoRigAudioProcessorEditor.h"

namespace
{
enum MidiMenuItem
{
    learnItem = 1,
    clearItem = 2,
    clearAllItem = 3
};

// A valid map slot lies in [0, midiMapSize); found indexes outside that range are treated as
// unmapped.
bool isMapIndex (int index) { return juce::isPositiveAndBelow (index, ZanthoRigAudioProcessor::midiMapSize); }
} // namespace

void ZanthoRigAudioProcessorEditor::bindMidiRightClick (MidiToggle& toggle, const juce::String& parameterID)
{
    toggle.onRightClick = [this, parameterID] { showMidiMenu (parameterID); };
}

void ZanthoRigAudioProcessorEditor::bindMidiRightClick (MidiTextButton& button, const juce::String& parameterID)
{
    button.onRightClick = [this, parameterID] { showMidiMenu (parameterID); };
}

void ZanthoRigAudioProcessorEditor::mouseDown (const juce::MouseEvent& event)
{
    // Only right-clicks on a registered component open the menu; other clicks and unregistered
    // components are ignored.
    if (! event.mods.isRightButtonDown())
        return;
    if (const auto target = midiTargets.find (event.eventComponent); target != midiTargets.end())
        showMidiMenu (target->second);
}

juce::PopupMenu ZanthoRigAudioProcessorEditor::buildMidiMenu (const juce::String& parameterID) const
{
    const auto index = rigProcessor.findParameterIndex (parameterID);
    // An unknown parameter or an index past the map shows as not mapped, which also disables the
    // clear item.
    const auto cc = isMapIndex (index) ? rigProcessor.parameterToCc[(size_t) index] : -1;

    juce::PopupMenu menu;
    menu.addSectionHeader (cc < 0 ? juce::String ("MIDI: not mapped") : "MIDI CC " + juce::String (cc));
    menu.addItem (learnItem, "MIDI Learn  (move a controller)");
    menu.addItem (clearItem, "Clear mapping", cc >= 0);
    menu.addSeparator();
    menu.addItem (clearAllItem, "Clear ALL MIDI mappings");
    return menu;
}

void ZanthoRigAudioProcessorEditor::showMidiMenu (const juce::String& parameterID)
{
    buildMidiMenu (parameterID)
        .showMenuAsync (juce::PopupMenu::Options(),
                        [safe = juce::Component::SafePointer<ZanthoRigAudioProcessorEditor> (this), parameterID] (
                            int result) {
                            if (safe != nullptr)
                                safe->handleMidiMenuResult (result, parameterID);
                        });
}

void ZanthoRigAudioProcessorEditor::handleMidiMenuResult (int result, const juce::String& parameterID)
{
    auto& processor = rigProcessor;
    const auto index = processor.findParameterIndex (parameterID);

    switch (result)
    {
        case learnItem:
            // Learning only rejects a negative index, while clearing below requires a valid map
            // slot.
            if (index < 0)
                return;
            // Cleared first, so the audio thread never commits a controller caught before this learn.
            processor.midiLearnedCc.store (-1);
            processor.midiLearnTarget.store (index);
            break;

        case clearItem:
            if (! isMapIndex (index))
                return;
            processor.parameterToCc[(size_t) index] = -1;
            // Clearing a parameter also cancels a learn that is still pending for that parameter.
            if (processor.midiLearnTarget.load() == index)
                processor.midiLearnTarget.store (-1);
            processor.rebuildCcMap();
            processor.saveGlobalSettings();
            break;

        case clearAllItem:
            // Clear-all empties both directions of the table and cancels any pending learn,
            // writing every reverse entry directly instead of calling rebuildCcMap.
            processor.parameterToCc.fill (-1);
            processor.midiLearnTarget.store (-1);
            for (auto& parameter : processor.ccToParameter)
                parameter.store (-1);
            processor.saveGlobalSettings();
            break;

        default:
            // Dismissal (0) and unknown IDs return early, so onMidiMapChanged fires only after a
            // learn, clear or clear-all.
            return;
    }

    if (processor.onMidiMapChanged)
        processor.onMidiMapChanged();
}
