/*
 * Checks a default Knob and a Knob whose slider a SliderAttachment binds to a parameter of
 * OneParameterProcessor. Parameter changes reach the slider through the message thread, so the
 * test runs the dispatch loop for 20 ms before each check. Destroying the Knob inside its scope
 * drops the attachment, and a later parameter change must still go through to the processor.
 */
#include "ui/lookandfeel/Knob.h"

#include "ui/lookandfeel/OneParameterProcessor.h"

#include <gtest/gtest.h>


TEST (KnobTest, InertKnobDestroysAndBoundKnobLetsGoOfItsParameter)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    {
        // Creating and destroying a default Knob checks the teardown with nothing bound.
        const Knob inert;
        EXPECT_EQ (inert.attachment, nullptr);
        EXPECT_TRUE (inert.label.getText().isEmpty());
    }

    OneParameterProcessor processor ("level", 0.5f);
    auto* parameter = processor.parameters.getParameter ("level");
    {
        Knob knob;
        knob.attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (processor.parameters, "level",
                                                                                                 knob.slider);
        // The range is 0 to 1, so the normalised 0.8 is also the slider's value.
        parameter->setValueNotifyingHost (0.8f);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        EXPECT_NEAR (knob.slider.getValue(), 0.8, 1.0e-6);
    }
    // The Knob and its attachment are already destroyed, so this change must not reach a dead
    // slider and must still set the parameter.
    parameter->setValueNotifyingHost (0.1f);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_NEAR (processor.parameters.getRawParameterValue ("level")->load(), 0.1f, 1.0e-6f);
}
