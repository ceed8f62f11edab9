/*
 * Copies one amp's settings onto the other. A fixed table of paired parameter IDs is copied
 * through the host-notifying setter. Model files are copied only when the source's voice or Color
 * voice actually plays a file. Then the destination panel's cached indices and lamps are reset and
 * the view is refreshed. copyAmpSettings is the entry point, and it runs copyAmpParameters before
 * copyModelFiles.
 */
#include "rig/editor/ModelFilePath.h"
#include "rig/editor/ZanthoRigAudioProcessorEditor.h"

namespace
{
/** The amp settings a copy carries over (amp A's, amp B's), in the order they
    are sent. The clean voice and everything both amps share stay as they are. */
constexpr const char* copiedSettings[][2] = {
    { "ampavoice", "ampbvoice" },
    { "ampa_character", "ampb_character" },
    { "ampa_gain", "ampb_gain" },
    { "ampa_treble", "ampb_treble" },
    { "ampa_bass", "ampb_bass" },
    { "ampa_quality", "ampb_quality" },
    { "namvola", "namvolb" },
    { "nampana", "nampanb" },
    { "namona", "namonb" },
    { "ampa_elec_on", "ampb_elec_on" },
    { "ampa_fuzz_on", "ampb_fuzz_on" },
    { "ampa_fuzz_voice", "ampb_fuzz_voice" },
    { "ampa_fuzz_gate", "ampb_fuzz_gate" },
    { "ampa_fuzz_level", "ampb_fuzz_level" },
    { "ampa_fuzz_mix", "ampb_fuzz_mix" },
    { "ampa_pregate", "ampb_pregate" },
    { "ampa_pregate_hard", "ampb_pregate_hard" },
    { "ampa_gate_hard", "ampb_gate_hard" },
    { "ampa_tone_bass", "ampb_tone_bass" },
    { "ampa_tone_mid", "ampb_tone_mid" },
    { "ampa_tone_treble", "ampb_tone_treble" },
    { "ampa_rh_mic", "ampb_rh_mic" },
    { "ampa_rh_preamp", "ampb_rh_preamp" },
    { "ampa_reverb_on", "ampb_reverb_on" },
    { "ampa_delay_on", "ampb_delay_on" },
    { "ampa_chorus_on", "ampb_chorus_on" },
    { "ampa_brumo_on", "ampb_brumo_on" },
    { "ampa_wah_on", "ampb_wah_on" },
};

// Copies the normalised value, so each pair must share one range. It skips a missing ID, and it
// also skips a destination that already matches, so no host gesture is sent for it.
void copyParameter (juce::AudioProcessorValueTreeState& parameters, const char* sourceID, const char* destinationID)
{
    auto* source = parameters.getParameter (sourceID);
    auto* destination = parameters.getParameter (destinationID);
    if (source == nullptr || destination == nullptr)
        return;
    const auto value = source->getValue();
    if (destination->getValue() == value)
        return;
    // Wrapping the set in a gesture makes hosts record it as one edit.
    destination->beginChangeGesture();
    destination->setValueNotifyingHost (value);
    destination->endChangeGesture();
}
} // namespace

void ZanthoRigAudioProcessorEditor::copyAmpSettings (bool aToB)
{
    auto& destinationPanel = aToB ? voicePanelB : voicePanelA;
    copyAmpParameters (aToB);
    copyModelFiles (aToB);

    // Asks the processor for a fresh amp fade-in and a snap of the destination's morph, so the
    // copied sound is not blended with the old one.
    rigProcessor.ampFadeReset = true;
    (aToB ? rigProcessor.morphB : rigProcessor.morphA).snapRequest = true;

    // Resyncs both voice indices and clears the lamp caches, so the next timer tick treats the
    // copied state as current.
    destinationPanel.changedVoiceIndex = destinationPanel.shownVoiceIndex = currentIndex (destinationPanel.ids.voice);
    destinationPanel.postGateOpen = destinationPanel.preGateOpen = -1;

    refreshAmpEnables();
    refreshAmpVoicePanel (destinationPanel);
    resized();
}

void ZanthoRigAudioProcessorEditor::copyAmpParameters (bool aToB)
{
    // aToB true reads column 0 (amp A) and writes column 1 (amp B); false does the reverse.
    for (const auto& pair : copiedSettings)
        copyParameter (rigProcessor.parameters, pair[aToB ? 0 : 1], pair[aToB ? 1 : 0]);
}

void ZanthoRigAudioProcessorEditor::copyModelFiles (bool aToB)
{
    const auto& source = aToB ? voicePanelA.ids : voicePanelB.ids;
    if (currentIndex (source.voice) == AmpVoicePanel::loadNamVoice)
    {
        juce::ValueTree copy ("AMPCOPY");
        (aToB ? rigProcessor.namA : rigProcessor.namB).writeState (copy);
        // Reads the path property from the first child the source stage wrote, and loads it only
        // when namesExistingModelFile accepts it.
        const auto path = copy.getChild (0).getProperty ("path").toString();
        if (namesExistingModelFile (path))
            (aToB ? rigProcessor.namB : rigProcessor.namA).setModelFile (path);
    }

    if (currentIndex (source.colorVoice) == AmpVoicePanel::loadNamColorVoice)
    {
        const auto path = (aToB ? rigProcessor.colorNamA : rigProcessor.colorNamB).getModelPath();
        if (namesExistingModelFile (path))
            (aToB ? rigProcessor.colorNamB : rigProcessor.colorNamA).setModelFile (path);
    }
}
