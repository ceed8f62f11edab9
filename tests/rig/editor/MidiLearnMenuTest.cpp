/*
 * Exercises the editor's MIDI learn context menu against a live processor: the menu's lines,
 * arming a learn, catching a controller, clearing one or all mappings, persistence across a new
 * processor, and which right clicks open the menu. The fixture writes mappings straight into the
 * processor's parameterToCc table. moveController drives a CC through processBlock and then pumps
 * the message loop so the processor's timer can finish the learn, so tests that call it must call
 * prepareToPlay first.
 */
#include "EditorMenuFixture.h"

using namespace menutest;

namespace
{
// Menu result ids handed to handleMidiMenuResult; other values such as 0 or 7 change nothing, as
// the persistence test checks.
enum
{
    learn = 1,
    clearMapping = 2,
    clearAll = 3
};

class MidiLearnMenu : public EditorMenus
{
protected:
    int indexOf (const juce::String& id) const { return processor->findParameterIndex (id); }

    // rebuildCcMap follows the write so that ccToParameter, which the clearing tests read by CC
    // number, agrees with the new entry.
    void map (const juce::String& id, int cc)
    {
        processor->parameterToCc[(size_t) indexOf (id)] = cc;
        processor->rebuildCcMap();
    }

    int ccOf (const juce::String& id) const { return processor->parameterToCc[(size_t) indexOf (id)]; }

    /** One block carrying a controller move, then the processor's message-thread tick. */
    void moveController (int cc)
    {
        // Two channels of 256 silent samples, plus one controller event on channel 1 with value
        // 100 at sample 0.
        juce::AudioBuffer<float> buffer (2, 256);
        buffer.clear();
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, cc, 100), 0);
        processor->processBlock (buffer, midi);
        // Until the processor's 16 ms timer has taken the move; a loaded machine can delay it.
        for (int i = 0; i < 500 && processor->midiLearnedCc.load() != -1; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        // A further 20 ms pump, longer than the 16 ms timer period, runs even when the loop above
        // exits at once because no learned CC was pending.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }

    juce::Component& registeredControlFor (const juce::String& id)
    {
        // A thrown runtime_error fails the calling test with the identifier in its message.
        for (const auto& [component, parameterID] : editor->getMidiTargets())
            if (parameterID == id)
                return *component;
        throw std::runtime_error ("no registered control for " + id.toStdString());
    }

    static juce::MouseEvent pressOn (juce::Component& component, juce::ModifierKeys mods)
    {
        const juce::Point<float> centre = component.getLocalBounds().getCentre().toFloat();
        // Pressure 1, one click and no drag. The component is both event component and originator,
        // and the press position is its local centre.
        return { juce::Desktop::getInstance().getMainMouseSource(), centre, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                 &component, &component, juce::Time::getCurrentTime(), centre, juce::Time::getCurrentTime(), 1, false };
    }
};
} // namespace

TEST_F (MidiLearnMenu, TheHeaderShowsTheMappedControllerAndEnablesClearing)
{
    openEditor();
    map ("amp_iron", 74);
    struct Case
    {
        const char* id;
        juce::String header;
        bool clearEnabled;
    };
    const Case cases[] = {
        { "amp_iron", "MIDI CC 74", true },
        { "amp_sag", "MIDI: not mapped", false },
        { "no_such_parameter", "MIDI: not mapped", false },
    };
    // Whatever the identifier, the menu has the same five lines; only the header text and whether
    // Clear mapping is enabled change.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        const auto menu = editor->buildMidiMenu (c.id);
        EXPECT_EQ (texts (menu), (juce::StringArray { c.header, "MIDI Learn  (move a controller)", "Clear mapping", "---",
                                                      "Clear ALL MIDI mappings" }));
        EXPECT_TRUE (lines (menu)[0].isSectionHeader);
        EXPECT_EQ (lineWithText (menu, "Clear mapping")->isEnabled, c.clearEnabled);
        EXPECT_TRUE (lineWithText (menu, "Clear ALL MIDI mappings")->isEnabled);
    }
}

TEST_F (MidiLearnMenu, ALaterLearnReplacesTheArmedOneAndTheNextControllerGoesThere)
{
    processor->prepareToPlay (48000.0, 256);
    openEditor();
    int changes = 0;
    processor->onMidiMapChanged = [&changes] { ++changes; };

    // Fakes a controller caught before the learn; arming must drop it so it cannot be assigned to
    // amp_iron.
    processor->midiLearnedCc = 9;
    editor->handleMidiMenuResult (learn, "amp_iron");
    EXPECT_EQ (processor->midiLearnedCc.load(), -1) << "a controller caught before the learn is dropped";
    EXPECT_EQ (processor->midiLearnTarget.load(), indexOf ("amp_iron"));
    editor->handleMidiMenuResult (learn, "amp_sag");
    EXPECT_EQ (processor->midiLearnTarget.load(), indexOf ("amp_sag"));
    // Each arm, including the one that replaces the first, fires onMidiMapChanged once.
    EXPECT_EQ (changes, 2);

    // Only the last armed parameter takes the CC, and catching it disarms the learn.
    moveController (21);
    EXPECT_EQ (ccOf ("amp_sag"), 21);
    EXPECT_EQ (ccOf ("amp_iron"), -1);
    EXPECT_EQ (processor->midiLearnTarget.load(), -1);

    editor->handleMidiMenuResult (learn, "no_such_parameter");
    EXPECT_EQ (processor->midiLearnTarget.load(), -1) << "an unknown identifier arms nothing";
    processor->releaseResources();
}

TEST_F (MidiLearnMenu, ClearingTheArmedParameterCancelsItsLearnAndIsSaved)
{
    openEditor();
    map ("amp_iron", 20);
    map ("amp_sag", 30);
    editor->handleMidiMenuResult (learn, "amp_iron");
    editor->handleMidiMenuResult (clearMapping, "amp_iron");
    EXPECT_EQ (ccOf ("amp_iron"), -1);
    EXPECT_EQ (processor->ccToParameter[20].load(), -1);
    EXPECT_EQ (processor->midiLearnTarget.load(), -1);

    editor->handleMidiMenuResult (learn, "amp_iron");
    editor->handleMidiMenuResult (clearMapping, "amp_sag");
    EXPECT_EQ (processor->midiLearnTarget.load(), indexOf ("amp_iron")) << "another parameter's learn stays armed";

    // The editor goes before the processor it was opened on is replaced. The fresh processor then
    // shows whether the cleared mapping was saved.
    editor.reset();
    processor = std::make_unique<ZanthoRigAudioProcessor>();
    EXPECT_EQ (ccOf ("amp_iron"), -1);
    EXPECT_EQ (ccOf ("amp_sag"), -1);
}

TEST_F (MidiLearnMenu, ClearingAllMappingsSurvivesARestart)
{
    openEditor();
    map ("amp_iron", 20);
    map ("amp_sag", 30);
    // Saving puts 20 and 30 on disk, so the reads after the restart prove that Clear ALL writes
    // its own result.
    processor->saveGlobalSettings();
    processor->midiLearnedCc = 5;
    editor->handleMidiMenuResult (learn, "amp_air");
    int changes = 0;
    processor->onMidiMapChanged = [&changes] { ++changes; };

    // Clear ALL works even with an unknown identifier, and one notification covers every entry.
    editor->handleMidiMenuResult (clearAll, "no_such_parameter");
    EXPECT_EQ (changes, 1);
    EXPECT_EQ (processor->midiLearnTarget.load(), -1);
    for (const auto cc : processor->parameterToCc)
        EXPECT_EQ (cc, -1);
    for (const auto& parameter : processor->ccToParameter)
        EXPECT_EQ (parameter.load(), -1);

    editor->handleMidiMenuResult (0, "amp_iron");
    editor->handleMidiMenuResult (7, "amp_iron");
    EXPECT_EQ (changes, 1) << "a dismissed menu or another id changes nothing";

    editor.reset();
    processor = std::make_unique<ZanthoRigAudioProcessor>();
    EXPECT_EQ (ccOf ("amp_iron"), -1);
    EXPECT_EQ (processor->ccToParameter[30].load(), -1);
}

TEST_F (MidiLearnMenu, OnlyARightClickOnARegisteredControlOpensTheMenu)
{
    openEditor();
    for (const auto* id : { "amp_iron", "position" })
    {
        SCOPED_TRACE (id);
        auto& control = registeredControlFor (id);
        editor->mouseDown (pressOn (control, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)));
        // closeOpenMenu's result tells whether the press opened a menu; a left click must not.
        EXPECT_FALSE (closeOpenMenu());
        editor->mouseDown (pressOn (control, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier)));
        EXPECT_TRUE (closeOpenMenu());
    }
    editor->mouseDown (pressOn (*editor, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier)));
    EXPECT_FALSE (closeOpenMenu()) << "the editor itself is no target";
}

TEST_F (MidiLearnMenu, EveryMidiButtonOpensTheMenuOnARightClick)
{
    openEditor();
    int buttons = 0;
    for (auto* child : content().getChildren())
    {
        std::function<void()>* rightClick = nullptr;
        // Both button types expose onRightClick. Taking its address lets one path check and invoke
        // either.
        if (auto* toggle = dynamic_cast<MidiToggle*> (child))
            rightClick = &toggle->onRightClick;
        else if (auto* button = dynamic_cast<MidiTextButton*> (child))
            rightClick = &button->onRightClick;
        if (rightClick == nullptr)
            continue;

        SCOPED_TRACE (dynamic_cast<juce::Button*> (child)->getButtonText());
        ++buttons;
        ASSERT_TRUE (*rightClick);
        (*rightClick)();
        EXPECT_TRUE (closeOpenMenu());
    }
    // A lower bound, so adding buttons keeps the test passing while losing several fails it.
    EXPECT_GE (buttons, 19);
}
