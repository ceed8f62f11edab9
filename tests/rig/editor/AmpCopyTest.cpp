/*
 * Tests the buttons that copy one amp's settings onto the other. The AmpCopy fixture attaches a
 * HostEar listener to the processor. The listener records which parameter indices the host sees
 * change, and which ones get gesture begin and end calls. copy() clicks "Copy A" in amp B's area
 * to copy A onto B, or "Copy B" in amp A's area for the reverse. The tests check four things:
 * every paired setting lands on the destination only; model files follow only for voices that load
 * them; an identical copy sends no parameter changes yet still reloads and requests a fade; and
 * the destination panel re-shows controls for the copied voice.
 */
#include "RigEditorPanelSupport.h"

#include <set>

namespace
{
using paneltest::RigEditorPanels;
using paneltest::writeModel;

/** The 28 settings a copy carries, amp A's then amp B's. */
const std::pair<const char*, const char*> copied[] = {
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

/** What the host hears of the parameters. */
struct HostEar : juce::AudioProcessorListener
{
    // Sets keep each index once, so the tests count distinct parameters, not how many
    // notifications each one sent.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { changed.insert (index); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        gestures.insert (index);
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ended.insert (index); }

    // Indices that reported a value change, a gesture begin and a gesture end. listen() empties
    // all three before attaching.
    std::set<int> changed, gestures, ended;
};

class AmpCopy : public RigEditorPanels
{
protected:
    // Detaches ear before the member is destroyed, so the processor is not left holding a pointer
    // to it.
    ~AmpCopy() override { processor.removeListener (&ear); }

    float normalised (const char* id) { return processor.parameters.getParameter (id)->getValue(); }
    int indexOf (const char* id) { return processor.findParameterIndex (id); }

    // Clears the record first, so only notifications after this call count. Changes made during
    // setup therefore never show up in ear.
    void listen()
    {
        for (auto* indices : { &ear.changed, &ear.gestures, &ear.ended })
            indices->clear();
        processor.addListener (&ear);
    }

    // onClick is called directly rather than through a mouse event, so the copy runs synchronously
    // and the checks right after it see its effects.
    void copy (bool aToB) { buttonIn (aToB ? "Copy A" : "Copy B", aToB ? ampBArea() : ampAArea()).onClick(); }

    HostEar ear;
};
} // namespace

TEST_F (AmpCopy, CopiesEverySettingOfTheAmpOneWayOnly)
{
    // Both directions run on one processor. Each pass sets every pair again, so nothing carries
    // over from the first pass.
    for (const auto aToB : { true, false })
    {
        SCOPED_TRACE (aToB);
        for (const auto& [a, b] : copied)
        {
            // Source at normalised 1 and destination at 0, so a working copy shows as every
            // destination reaching 1.
            setNormalised (aToB ? a : b, 1.0f);
            setNormalised (aToB ? b : a, 0.0f);
        }
        // amp_iron is not in the copied list. A distinctive plain value lets the test confirm
        // afterwards that the copy left it alone.
        setPlain ("amp_iron", 0.25f);
        openEditor();
        listen();
        // The flags are cleared after the editor opens, so any raised by setup or construction do
        // not count; the copy must raise them itself.
        processor.ampFadeReset = false;
        processor.morphA.snapRequest = false;
        processor.morphB.snapRequest = false;

        copy (aToB);
        for (const auto& [a, b] : copied)
        {
            SCOPED_TRACE (a);
            EXPECT_EQ (normalised (aToB ? b : a), 1.0f);
            EXPECT_EQ (normalised (aToB ? a : b), 1.0f) << "the source stays";
            const auto destination = indexOf (aToB ? b : a);
            EXPECT_EQ (ear.gestures.count (destination), 1u) << "inside a change gesture";
            EXPECT_EQ (ear.ended.count (destination), 1u);
            // The source's index must not appear among the changes at all.
            EXPECT_EQ (ear.changed.count (indexOf (aToB ? a : b)), 0u);
        }
        EXPECT_NEAR (plain ("amp_iron"), 0.25f, 1e-6f);
        // All 28 destinations start at 0, so exactly 28 indices change, one per pair. This proves
        // no other parameter was notified.
        EXPECT_EQ (ear.changed.size(), std::size (copied));

        // exchange(false) reads the flag and clears it in one step, leaving it off for the next
        // pass.
        EXPECT_TRUE (processor.ampFadeReset.exchange (false));
        // Only the destination amp's morph is asked to snap; the source's stays unrequested.
        EXPECT_TRUE ((aToB ? processor.morphB : processor.morphA).snapRequest.exchange (false));
        EXPECT_FALSE ((aToB ? processor.morphA : processor.morphB).snapRequest.load());
        processor.removeListener (&ear);
        // The editor is rebuilt on the next pass by openEditor, after ear is detached.
        editor.reset();
    }
}

TEST_F (AmpCopy, MatchingAmpsSendNothingButStillReloadAndFadeIn)
{
    const auto model = writeModel (models, "Twin.nam");
    processor.namA.setModelFile (model.getFullPathName());
    openEditor();
    // The first copy makes B equal to A. B's model is then cleared and the fade flag reset, so the
    // second copy has no parameter to change but still a model to reload.
    copy (true);
    processor.ampFadeReset = false;
    processor.namB.clearModel();
    listen();

    copy (true);
    EXPECT_TRUE (ear.changed.empty());
    EXPECT_TRUE (ear.gestures.empty());
    EXPECT_EQ (processor.namB.getModelPath(), model.getFullPathName());
    EXPECT_TRUE (processor.ampFadeReset.load());
}

TEST_F (AmpCopy, CopiesTheModelFilesOfLoadNamVoicesThatExist)
{
    struct Case
    {
        const char* name;
        int voice, colorVoice;
        bool modelExists, colorExists;
        bool copiesModel, copiesColor;
    };
    const Case cases[] = {
        { "both files", 6, 13, true, true, true, true },
        { "a morph voice keeps the model", 0, 13, true, true, false, true },
        { "another Color voice keeps the Color model", 6, 2, true, true, true, false },
        { "deleted files are not copied", 6, 13, false, false, false, false },
    };
    // Files amp A starts with. A case that does not copy must leave them in place.
    const auto keptModel = writeModel (models, "Kept.nam");
    const auto keptColor = writeModel (models, "KeptColor.nam");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto model = writeModel (models, "Source.nam");
        const auto color = writeModel (models, "SourceColor.nam");
        // B is the source because copy(false) copies B onto A.
        processor.namB.setModelFile (model.getFullPathName());
        processor.colorNamB.setModelFile (color.getFullPathName());
        processor.namA.setModelFile (keptModel.getFullPathName());
        processor.colorNamA.setModelFile (keptColor.getFullPathName());
        setPlain ("ampbvoice", (float) c.voice);
        setPlain ("ampb_fuzz_voice", (float) c.colorVoice);
        // Deleting after setModelFile leaves the stage pointing at a file that no longer exists.
        if (! c.modelExists)
            model.deleteFile();
        if (! c.colorExists)
            color.deleteFile();
        openEditor();

        copy (false);
        EXPECT_EQ (processor.namA.getModelPath(), (c.copiesModel ? model : keptModel).getFullPathName());
        EXPECT_EQ (processor.colorNamA.getModelPath(), (c.copiesColor ? color : keptColor).getFullPathName());
        // ampavoice takes B's voice in every case, even when no model file follows.
        EXPECT_EQ ((int) plain ("ampavoice"), c.voice) << "the parameters are copied either way";
        editor.reset();
    }
}

TEST_F (AmpCopy, TheDestinationPanelShowsTheCopiedVoice)
{
    // Voice 1 on amp B hides its gain knob. Copying voice 5 from A must show gain and the rh
    // controls and hide the tone stack, matching the per-voice table in AmpPanelsTest.
    setPlain ("ampavoice", 5.0f);
    setPlain ("ampbvoice", 1.0f);
    openEditor();
    EXPECT_FALSE (controlFor ("ampb_gain").isVisible());
    copy (true);
    EXPECT_TRUE (controlFor ("ampb_gain").isVisible());
    EXPECT_TRUE (controlFor ("ampb_rh_mic").isVisible());
    EXPECT_FALSE (controlFor ("ampb_tone_mid").isVisible());
}
