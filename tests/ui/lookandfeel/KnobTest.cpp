#include "ui/lookandfeel/Knob.h"

#include <gtest/gtest.h>

namespace
{
class OneParameterProcessor : public juce::AudioProcessor
{
public:
    OneParameterProcessor()
        : parameters (*this, nullptr, "PARAMETERS",
                      { std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "level", 1 }, "Level", 0.0f, 1.0f, 0.5f) })
    {
    }

    const juce::String getName() const override { return "One"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    juce::AudioProcessorValueTreeState parameters;
};
} // namespace

TEST (KnobTest, InertKnobDestroysAndBoundKnobLetsGoOfItsParameter)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    {
        const Knob inert;
        EXPECT_EQ (inert.attachment, nullptr);
        EXPECT_TRUE (inert.label.getText().isEmpty());
    }

    OneParameterProcessor processor;
    auto* parameter = processor.parameters.getParameter ("level");
    {
        Knob knob;
        knob.attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (processor.parameters, "level",
                                                                                                 knob.slider);
        parameter->setValueNotifyingHost (0.8f);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        EXPECT_NEAR (knob.slider.getValue(), 0.8, 1.0e-6);
    }
    parameter->setValueNotifyingHost (0.1f);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_NEAR (processor.parameters.getRawParameterValue ("level")->load(), 0.1f, 1.0e-6f);
}
