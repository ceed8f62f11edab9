/*
 * Tests the refreshers, the editor code that shows, hides, enables or dims controls when
 * parameters change. They also cover the convolvers' IR names. Parameters are changed through
 * setNormalised or by toggling the bound button with a synchronous notification. The checks follow
 * straight after, with no tick, so these refreshers must react to the parameter change itself. The
 * IR names differ: they are re-read only after stateSerial is bumped and tick runs. Impulse files
 * are written into a temporary folder that TearDown deletes.
 */
#include "RigEditorFixture.h"

using namespace rigeditortest;
using zantho::Palette;

namespace
{
class EditorRefreshers : public RigEditorFixture
{
protected:
    // sendNotificationSync runs the button's listeners before setToggleState returns, so the bound
    // parameter and the dependent controls are updated for the next line.
    void click (juce::Button& button, bool on) { button.setToggleState (on, juce::sendNotificationSync); }

    // Writes a 64-sample mono 16-bit WAV at 48 kHz holding one unit impulse at sample 0. The
    // writer takes ownership of the FileOutputStream. When the unique_ptr is destroyed at the end
    // of the method, the writer is closed before the file is returned.
    juce::File writeImpulse (const juce::String& fileName)
    {
        const auto file = folder.getChildFile (fileName);
        juce::AudioBuffer<float> impulse (1, 64);
        impulse.clear();
        impulse.setSample (0, 0, 1.0f);
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (new juce::FileOutputStream (file), 48000.0, 1, 16, {}, 0));
        writer->writeFromAudioSampleBuffer (impulse, 0, impulse.getNumSamples());
        return file;
    }

    void TearDown() override { folder.deleteRecursively(); }

    // getNonexistentChildFile picks a name not yet used under the temp directory. Tests create the
    // folder on demand.
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("rig-refreshers", {});
};
} // namespace

TEST_F (EditorRefreshers, TheSpringEngineShowsOnlyItsOwnControls)
{
    struct Case
    {
        float engine;
        std::vector<const char*> shown, hidden;
        bool freezeRow, irRow;
    };
    // Normalised 0, 0.5 and 1 select the three spring engines. Each case lists the knobs that must
    // be visible and those that must be hidden, and says whether the freeze row (freeze and grab
    // length) and the IR row (Load IR and Clear) show.
    const Case cases[] = {
        { 0.0f,
          { "springgate", "mix", "spring_predelay", "spring_lowcut", "decay", "spring_fdndamp", "dispersion", "drive" },
          { "spring_fdnwidth", "spring_fdndensity", "spring_fdnmod", "spring_ir_level" }, false, false },
        { 0.5f, { "springgate", "mix", "decay", "spring_fdndamp", "spring_fdnwidth", "spring_fdndensity", "spring_fdnmod" },
          { "dispersion", "drive", "spring_ir_level" }, true, false },
        { 1.0f, { "springgate", "mix", "spring_predelay", "spring_lowcut", "spring_ir_level" },
          { "decay", "spring_fdndamp", "dispersion", "drive", "spring_fdnwidth", "spring_fdnmod" }, false, true },
    };
    openEditor();
    auto& loadIr = childWithText<juce::TextButton> ("Load IR");
    auto& freeze = controlFor ("spring_fdnfreeze");
    auto& grabLength = controlFor ("spring_fdnfrzlen");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.engine);
        setNormalised ("spring_engine", c.engine);
        for (const auto* id : c.shown)
            EXPECT_TRUE (controlFor (id).isVisible()) << id;
        for (const auto* id : c.hidden)
            EXPECT_FALSE (controlFor (id).isVisible()) << id;
        EXPECT_EQ (freeze.isVisible(), c.freezeRow);
        EXPECT_EQ (grabLength.isVisible(), c.freezeRow);
        EXPECT_EQ (loadIr.isVisible(), c.irRow);
        EXPECT_EQ (childWithText<juce::TextButton> ("Clear").isVisible(), c.irRow);
    }
}

TEST_F (EditorRefreshers, ThePhaserVoicingShowsTheKnobsItUses)
{
    struct Case
    {
        int voicing;
        std::vector<const char*> shown;
    };
    // Voicings 0 to 4 are set as v/4 on the normalised scale. A knob in the optional list but
    // absent from a case's list must be hidden, and brumo_output must stay visible in all five.
    const Case cases[] = {
        { 0, { "brumo_rate" } },
        { 1, { "brumo_rate", "brumo_color" } },
        { 2, { "brumo_rate", "brumo_depth", "brumo_mix" } },
        { 3, { "brumo_rate", "brumo_depth", "brumo_color", "brumo_stages" } },
        { 4, { "brumo_rate", "brumo_depth", "brumo_color", "brumo_stages", "brumo_width", "brumo_brumo", "brumo_mix" } },
    };
    const char* const optional[] = { "brumo_rate",  "brumo_depth", "brumo_color", "brumo_stages",
                                     "brumo_width", "brumo_brumo", "brumo_mix" };
    openEditor();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.voicing);
        setNormalised ("brumo_voicing", (float) c.voicing / 4.0f);
        for (const auto* id : optional)
        {
            // Comparing through juce::String matches the text. Literals from different arrays need
            // not share an address, so comparing raw pointers would not be reliable.
            const auto expected = std::find_if (c.shown.begin(), c.shown.end(),
                                                [id] (const char* s) { return juce::String (s) == id; })
                                  != c.shown.end();
            EXPECT_EQ (controlFor (id).isVisible(), expected) << id;
        }
        EXPECT_TRUE (controlFor ("brumo_output").isVisible());
    }
}

TEST_F (EditorRefreshers, SyncSwapsTheFreeTimeControlForTheDivision)
{
    struct Case
    {
        const char *sync, *free, *freeCaption, *division;
    };
    // Both delay-style effects follow the same rule: sync swaps the free time or rate control for
    // the division.
    const Case cases[] = { { "brumo_sync", "brumo_rate", "Rate", "brumo_division" },
                           { "plyzo_sync", "plyzo_time", "Time", "plyzo_division" } };
    openEditor();
    for (const auto& c : cases)
        for (const auto on : { true, false })
        {
            SCOPED_TRACE (juce::String (c.sync) + (on ? " on" : " off"));
            click (dynamic_cast<juce::Button&> (controlFor (c.sync)), on);
            auto& free = controlFor (c.free);
            auto& division = controlFor (c.division);
            // With sync on, the free control is disabled and its caption dimmed, while the
            // division is enabled with normal text. Off reverses both.
            EXPECT_EQ (free.isEnabled(), ! on);
            EXPECT_EQ (division.isEnabled(), on);
            EXPECT_EQ (captionOf (free, c.freeCaption).findColour (juce::Label::textColourId),
                       on ? Palette::textDim : Palette::text);
            EXPECT_EQ (captionOf (division, "Division").findColour (juce::Label::textColourId),
                       on ? Palette::text : Palette::textDim);
        }
}

TEST_F (EditorRefreshers, StereoChorusAloneShowsTheSpread)
{
    openEditor();
    auto& stereo = dynamic_cast<juce::Button&> (controlFor ("chorus_stereo"));
    auto& spread = controlFor ("chorus_spread");
    // The spread control is hidden for mono chorus and shown once stereo is switched on.
    for (const auto on : { false, true })
    {
        click (stereo, on);
        EXPECT_EQ (spread.isVisible(), on);
    }
}

TEST_F (EditorRefreshers, TheTunerControlsStayShownWhateverTheSwitch)
{
    openEditor();
    auto& tunerOn = dynamic_cast<juce::Button&> (controlFor ("tuner_on"));
    for (const auto on : { true, false })
    {
        // Toggling the tuner off must not hide the strobe or any tuner setting.
        click (tunerOn, on);
        EXPECT_TRUE (child<StrobeView>().isVisible());
        for (const auto* id : { "tuner_a4ref", "tuner_response", "tuner_gate", "tuner_transpose", "tuner_notelabel" })
            EXPECT_TRUE (controlFor (id).isVisible()) << id;
    }
}

TEST_F (EditorRefreshers, ImpulseResponseNamesFollowTheConvolvers)
{
    folder.createDirectory();
    // The name "Room.Cab.wav" checks that only the last extension is dropped, so the button reads
    // "Room.Cab".
    const auto room = writeImpulse ("Room.Cab.wav");
    const auto hall = writeImpulse ("Hall.wav");
    openEditor();
    // Before any load, the spring IR caption reads "No IR" and the cab A button shows "IR" in
    // plain text colour.
    EXPECT_NE (labelWithText ("No IR"), nullptr);
    auto& cabA = childWithText<juce::TextButton> ("IR");
    EXPECT_EQ (cabA.findColour (juce::TextButton::textColourOffId), Palette::text);

    // cabA is prepared for 48 kHz, 256-sample blocks and two channels. The loop then gives the
    // loaded response up to 200 rounds, each a silent block plus a 5 ms sleep, to become active.
    processor.cabA.prepare (48000.0, 256, 2);
    processor.cabA.loadImpulseResponse (room.getFullPathName());
    processor.springIr.loadImpulseResponse (hall.getFullPathName());
    for (int i = 0; i < 200 && ! processor.cabA.hasResponse(); ++i)
    {
        float left[256] {}, right[256] {};
        float* channels[] = { left, right };
        processor.cabA.process (channels, 2, 256);
        juce::Thread::sleep (5);
    }
    ASSERT_TRUE (processor.cabA.hasResponse());
    // The names are re-read only after stateSerial changes and a tick runs, so each check is
    // preceded by both.
    ++processor.stateSerial;
    tick();
    EXPECT_EQ (cabA.getButtonText(), "Room.Cab");
    EXPECT_NE (labelWithText ("Hall"), nullptr);
    EXPECT_EQ (cabA.findColour (juce::TextButton::textColourOffId), Palette::accent);

    // Once the file is gone, the button loses its name but keeps the accent colour, because cabA
    // still holds the loaded response.
    room.deleteFile();
    ++processor.stateSerial;
    tick();
    EXPECT_EQ (cabA.getButtonText(), "IR") << "a deleted file has no name";
    EXPECT_EQ (cabA.findColour (juce::TextButton::textColourOffId), Palette::accent) << "the response still plays";
}
