/*
 * Tests MIDI learn in ZanthoRigAudioProcessor. processBlock leaves either a captured controller
 * for an armed learn or pending per-parameter values behind flags, and a timer on the message loop
 * then binds, saves or applies them. Each test arms a target, sends one block of controllers, runs
 * the loop through tick, and checks maps, parameter values or the settings file.
 */
#include "RigTestSupport.h"

namespace
{
class MidiLearn : public rigtest::RigFixture
{
protected:
    MidiLearn()
    {
        processor.setPlayConfigDetails (2, 2, 48000.0, 64);
        processor.prepareToPlay (48000.0, 64);
    }

    void sendControllers (std::initializer_list<std::pair<int, int>> controllers)
    {
        juce::MidiBuffer midi;
        // Controllers get rising sample positions in list order, so a later pair is a later event;
        // the tests on the last moved controller and the latest value depend on this.
        int position = 0;
        for (const auto& [number, value] : controllers)
            midi.addEvent (juce::MidiMessage::controllerEvent (1, number, value), position++);
        juce::AudioBuffer<float> silence (2, 64);
        silence.clear();
        processor.processBlock (silence, midi);
    }

    /** Runs the message loop until the 16 ms callback timer has taken what
        the audio thread left (a loaded machine can delay it), then once more. */
    void tick()
    {
        // True once no parameter flag is set and midiLearnedCc is back to -1, meaning the timer
        // has taken every value and capture; the loop waits at most 500 runs of 10 ms.
        const auto taken = [this] {
            const auto count = processor.getParameters().size();
            for (int i = 0; i < count; ++i)
                if (processor.pendingMidiFlags[(size_t) i].load())
                    return false;
            return processor.midiLearnedCc.load() == -1;
        };
        for (int i = 0; i < 500 && ! taken(); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }

    void arm (int index)
    {
        // -1 is the no-capture value that tick waits for, so the wait ends only after this learn's
        // capture has been taken.
        processor.midiLearnedCc = -1;
        processor.midiLearnTarget = index;
    }

    int indexOf (const char* id) const { return processor.findParameterIndex (id); }

    float normalised (const char* id) { return processor.parameters.getParameter (id)->getValue(); }

    ZanthoRigAudioProcessor processor;
};
} // namespace

TEST_F (MidiLearn, BindsTheControllerMovedLastAndSavesTheMap)
{
    arm (indexOf ("main_out"));
    // Controllers 3 then 9 arrive in one block: only the later one, 9, is bound, and 3 maps to
    // nothing.
    sendControllers ({ { 3, 10 }, { 9, 20 } });
    tick();

    EXPECT_EQ (processor.midiLearnTarget.load(), -1);
    EXPECT_EQ (processor.parameterToCc[(size_t) indexOf ("main_out")], 9);
    EXPECT_EQ (processor.ccToParameter[9].load(), indexOf ("main_out"));
    EXPECT_EQ (processor.ccToParameter[3].load(), -1);

    const auto saved = juce::XmlDocument::parse (ZanthoRigAudioProcessor::getGlobalSettingsFile());
    ASSERT_NE (saved, nullptr) << "a learn saves the settings at once";
    auto* child = saved->getChildByName ("cc");
    ASSERT_NE (child, nullptr);
    EXPECT_EQ (child->getStringAttribute ("param"), "main_out");
    EXPECT_EQ (child->getIntAttribute ("n"), 9);
}

TEST_F (MidiLearn, MovesAControllerAndReplacesAParametersController)
{
    const auto a = indexOf ("main_in"), b = indexOf ("main_out");
    arm (a);
    sendControllers ({ { 7, 0 } });
    tick();
    // Learning controller 7 for b takes it away from a, so no controller drives two parameters.
    arm (b);
    sendControllers ({ { 7, 0 } });
    tick();
    EXPECT_EQ (processor.parameterToCc[(size_t) a], -1) << "controller 7 left its former parameter";
    EXPECT_EQ (processor.parameterToCc[(size_t) b], 7);

    arm (b);
    sendControllers ({ { 8, 0 } });
    tick();
    EXPECT_EQ (processor.parameterToCc[(size_t) b], 8);
    EXPECT_EQ (processor.ccToParameter[7].load(), -1) << "the old controller drives nothing";

    const auto saved = juce::XmlDocument::parse (ZanthoRigAudioProcessor::getGlobalSettingsFile());
    // Only b's mapping to controller 8 remains, so the saved settings hold a single child.
    EXPECT_EQ (saved->getNumChildElements(), 1);
}

TEST_F (MidiLearn, TurnsControllerValuesIntoNormalisedParameterValues)
{
    processor.parameterToCc[(size_t) indexOf ("main_out")] = 11;
    processor.rebuildCcMap();

    struct Case
    {
        int value;
        float expected;
    };
    // Controller values divide by 127, so 64 gives 64/127 ≈ 0.503937; the expected value goes
    // through convertFrom0to1 and back so it snaps to main_out's 0.1 step just as the parameter
    // does.
    for (const auto& c : { Case { 0, 0.0f }, Case { 127, 1.0f }, Case { 64, 0.503937f } })
    {
        SCOPED_TRACE (c.value);
        sendControllers ({ { 11, c.value } });
        tick();
        EXPECT_NEAR (normalised ("main_out"), processor.parameters.getParameter ("main_out")->convertTo0to1 (
                                                  processor.parameters.getParameter ("main_out")->convertFrom0to1 (c.expected)),
                     1.0e-6f);
    }

    sendControllers ({ { 11, 127 }, { 11, 0 } });
    tick();
    EXPECT_EQ (normalised ("main_out"), 0.0f) << "the latest value of a block wins";
}

TEST_F (MidiLearn, AnArmedLearnHoldsBackMappedControllers)
{
    processor.parameterToCc[(size_t) indexOf ("main_out")] = 11;
    processor.rebuildCcMap();
    const auto before = normalised ("main_out");

    // With main_in armed, moving controller 11 is captured for main_in, and main_out, mapped to
    // 11, keeps its value.
    arm (indexOf ("main_in"));
    sendControllers ({ { 11, 127 } });
    tick();
    EXPECT_EQ (normalised ("main_out"), before);
    EXPECT_EQ (processor.parameterToCc[(size_t) indexOf ("main_in")], 11) << "the move was learnt instead";
}

TEST_F (MidiLearn, DiscardsACaptureWhoseLearnWasCancelled)
{
    arm (indexOf ("main_in"));
    sendControllers ({ { 5, 1 } });
    // The target is cleared after processBlock captured controller 5 but before the timer runs, so
    // the capture is dropped instead of bound.
    processor.midiLearnTarget = -1;
    tick();
    EXPECT_EQ (processor.ccToParameter[5].load(), -1);
    EXPECT_EQ (processor.midiLearnedCc.load(), -1);
}

TEST_F (MidiLearn, IgnoresPendingValuesBeyondTheParameterList)
{
    // Index 250 lies past the parameter count; the timer visits only indices below
    // getParameters().size(), which is also all tick checks, so tick returns while the flag stays
    // set.
    processor.pendingMidiValues[250] = 1.0f;
    processor.pendingMidiFlags[250] = true;
    tick();
    EXPECT_TRUE (processor.pendingMidiFlags[250].load()) << "index 250 names no parameter and is never visited";
}
