/*
 * Checks which bus layouts the rule accepts. Only one mono or stereo input matched by the same set
 * on the output passes. Mismatched sets, a disabled input, and surround sets such as quadraphonic
 * or 5.1 are rejected.
 */
#include "rig/processor/BusLayoutRule.h"

#include <gtest/gtest.h>

TEST (BusLayoutRule, AcceptsMonoOrStereoWithMatchingInput)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        const char* name;
        Set input, output;
        bool accepted;
    };
    const Case cases[] = {
        { "mono in, mono out", Set::mono(), Set::mono(), true },
        { "stereo in, stereo out", Set::stereo(), Set::stereo(), true },
        { "mono in, stereo out", Set::mono(), Set::stereo(), false },
        { "stereo in, mono out", Set::stereo(), Set::mono(), false },
        { "no input, stereo out", Set::disabled(), Set::stereo(), false },
        { "no buses", Set::disabled(), Set::disabled(), false },
        { "quadraphonic", Set::quadraphonic(), Set::quadraphonic(), false },
        { "5.1", Set::create5point1(), Set::create5point1(), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case builds a layout with exactly one input bus and one output bus.
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.input);
        layout.outputBuses.add (c.output);
        EXPECT_EQ (zantho::isMonoOrStereoMatchedLayout (layout), c.accepted);
    }
}
