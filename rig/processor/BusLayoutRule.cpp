/*
 * Accepts only a mono or stereo main output whose main input is the same set, so stereo in with
 * mono out is refused.
 */
#include "rig/processor/BusLayoutRule.h"

namespace zantho
{
bool isMonoOrStereoMatchedLayout (const juce::AudioProcessor::BusesLayout& layouts)
{
    const auto output = layouts.getMainOutputChannelSet();
    const auto isMonoOrStereo = output == juce::AudioChannelSet::mono()
                                || output == juce::AudioChannelSet::stereo();
    return isMonoOrStereo && layouts.getMainInputChannelSet() == output;
}
} // namespace zantho
