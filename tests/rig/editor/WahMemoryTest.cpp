/*
 * Tests that the wah section remembers invert and output separately for each mode. It stores them
 * in the processor's ValueTree as "m<mode>_inv" and "m<mode>_out" when a mode is left, and recalls
 * them when a mode that has a memory is picked. A mode change is always driven in the same order:
 * the "mode" parameter is set first, then switchWahMode is called. That way the editor already
 * sees the new mode when it stores the old one's values. The file also covers Set Low and Set
 * High, recall clamping, and which modes enable the manual frequency range.
 */
#include "RigEditorPanelSupport.h"

namespace
{
using paneltest::RigEditorPanels;

class WahMemory : public RigEditorPanels
{
protected:
    juce::ValueTree& state() { return processor.parameters.state; }

    /** What the timer does when the user picks another mode. */
    void pickMode (int mode)
    {
        setPlain ("mode", (float) mode);
        editor->switchWahMode (mode);
    }

    // The caption is looked up through buttonIn together with the canvas rectangle at x 476, y 92,
    // 300 wide and 336 high.
    juce::TextButton& button (const juce::String& text) { return buttonIn (text, { 476, 92, 300, 336 }); }
};
} // namespace

TEST_F (WahMemory, SetLowAndSetHighTakeThePedalPosition)
{
    openEditor();
    // The list includes both ends of the pedal's range, 0 and 1, as well as a value between them.
    // Set Low and Set High must copy each of them within 1e-4.
    for (const auto position : { 0.37f, 0.0f, 1.0f })
    {
        SCOPED_TRACE (position);
        setPlain ("position", position);
        button ("Set Low").onClick();
        EXPECT_NEAR (plain ("pedallow"), position, 1e-4f);
        button ("Set High").onClick();
        EXPECT_NEAR (plain ("pedalhigh"), position, 1e-4f);
    }
}

TEST_F (WahMemory, EachModeKeepsItsInvertAndOutput)
{
    setPlain ("invert", 1.0f);
    setPlain ("output", 3.5f);
    openEditor();

    // Leaving mode 0 writes its invert 1 and output 3.5 under m0_*. Mode 1 has never been left, so
    // it has no m1_* entry, and the live parameters are not touched.
    pickMode (1);
    EXPECT_EQ ((double) state().getProperty ("m0_inv"), 1.0);
    EXPECT_NEAR ((double) state().getProperty ("m0_out"), 3.5, 1e-6);
    EXPECT_FALSE (state().hasProperty ("m1_inv")) << "Chicago has no memory yet";
    EXPECT_EQ (plain ("invert"), 1.0f) << "so its settings stay";
    EXPECT_NEAR (plain ("output"), 3.5f, 1e-6f);

    // Leaving mode 1 stores 0 and -7.2 under m1_*. Arriving at mode 0 then recalls the 1 and 3.5
    // stored when it was left.
    setPlain ("invert", 0.0f);
    setPlain ("output", -7.2f);
    pickMode (0);
    EXPECT_EQ ((double) state().getProperty ("m1_inv"), 0.0);
    EXPECT_NEAR ((double) state().getProperty ("m1_out"), -7.2, 1e-5);
    EXPECT_EQ (plain ("invert"), 1.0f);
    EXPECT_NEAR (plain ("output"), 3.5f, 1e-6f);

    // Mode 1 now has a memory, so its 0 and -7.2 come back. Mode 2 has never been visited, so
    // nothing was written for it.
    pickMode (1);
    EXPECT_EQ (plain ("invert"), 0.0f);
    EXPECT_NEAR (plain ("output"), -7.2f, 1e-5f);
    EXPECT_FALSE (state().hasProperty ("m2_out"));
}

TEST_F (WahMemory, RecalledValuesSnapToTheParameterRange)
{
    struct Case
    {
        double stored;
        float expected;
    };
    // Each recalled output lands inside -12 to 12. For example, 40 becomes 12, -99 becomes -12,
    // and 2.04 is rounded to 2.0.
    const Case cases[] = { { 40.0, 12.0f }, { -99.0, -12.0f }, { 2.04, 2.0f } };
    openEditor();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        // The injected value must be written after mode 3 is left. Leaving a mode writes its
        // m*_out, so doing it the other way round would overwrite the test value. From the second
        // case on, the editor is still in mode 3 here.
        pickMode (0);
        state().setProperty ("m3_out", c.stored, nullptr);
        pickMode (3);
        EXPECT_NEAR (plain ("output"), c.expected, 1e-5f);
    }
}

TEST_F (WahMemory, ASwitchEnablesTheManualRange)
{
    openEditor();
    auto& low = controlFor ("wahlow");
    // Mode 3 enables the wah's low-frequency control and mode 2 disables it again, all within one
    // open editor.
    pickMode (3);
    EXPECT_TRUE (low.isEnabled());
    pickMode (2);
    EXPECT_FALSE (low.isEnabled());
}
