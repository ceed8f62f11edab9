#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace zantho
{
/** The layouts the rig and the effect plug-ins accept: a mono or stereo main
    output with the main input equal to it. */
bool isMonoOrStereoMatchedLayout (const juce::AudioProcessor::BusesLayout& layouts);
} // namespace zantho
