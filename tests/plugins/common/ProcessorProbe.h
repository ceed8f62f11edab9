#pragma once

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cstring>

/** What the plug-in tests do to a processor and check of it: its parameter
    list, parameters set as a host would, and blocks run through it. */
namespace processorprobe
{
/** A parameter as a host first lists it. */
struct Listed
{
    const char* id;
    const char* name;
    const char* defaultText;
};

/** Expects exactly these parameters in this order, each version 1 of its
    id, with this name and this text before anything is changed. */
template <size_t count>
void expectParameters (juce::AudioProcessor& processor, const Listed (&expected)[count])
{
    const auto& parameters = processor.getParameters();
    ASSERT_EQ (parameters.size(), (int) count);
    for (size_t i = 0; i < count; ++i)
    {
        SCOPED_TRACE (expected[i].id);
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameters[(int) i]);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->getParameterID(), expected[i].id);
        EXPECT_EQ (withId->getVersionHint(), 1);
        EXPECT_EQ (withId->getName (100), expected[i].name);
        EXPECT_EQ (withId->getCurrentValueAsText(), expected[i].defaultText);
    }
}

/** Sets a parameter from its plain value, as a host would. */
inline void setPlainValue (juce::AudioProcessorValueTreeState& parameters, const char* id, float value)
{
    auto* parameter = parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

/** The block as the processor leaves it, with no MIDI. */
inline juce::AudioBuffer<float> processed (juce::AudioProcessor& processor, juce::AudioBuffer<float> buffer)
{
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    return buffer;
}

/** Whether one channel of two blocks holds the same bits from start to a's end. */
inline bool bitEqual (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int channel, int start = 0)
{
    return std::memcmp (a.getReadPointer (channel, start), b.getReadPointer (channel, start),
                        sizeof (float) * (size_t) (a.getNumSamples() - start))
           == 0;
}
} // namespace processorprobe
