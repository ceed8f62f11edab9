/*
 * Builds the compressor plug-in's parameter layout, keeps a raw atomic pointer to each parameter,
 * and on each block copies their current values into the FrontEndCompressor before it processes
 * the first one or two channels in place. prepareToPlay hands the sample rate to the compressor.
 * With "clampo_on" off, an empty buffer or no channels, the block is left exactly as it came in.
 */
#include "plugins/clampo/ZanthoClampoAudioProcessor.h"

#include "plugins/clampo/ZanthoClampoAudioProcessorEditor.h"
#include "rig/processor/ParameterMakers.h"

// The base class builds the parameter tree from createLayout() first, so each ID looked up here
// has to be one that createLayout() adds.
ZanthoClampoAudioProcessor::ZanthoClampoAudioProcessor()
    : EffectPluginProcessor (createLayout(), Layouts::monoOrStereo),
      onValue (parameters.getRawParameterValue ("clampo_on")),
      inputValue (parameters.getRawParameterValue ("clampo_input")),
      outputValue (parameters.getRawParameterValue ("clampo_output")),
      attackValue (parameters.getRawParameterValue ("clampo_attack")),
      releaseValue (parameters.getRawParameterValue ("clampo_release")),
      ratioValue (parameters.getRawParameterValue ("clampo_ratio")),
      mixValue (parameters.getRawParameterValue ("clampo_mix"))
{
}

juce::StringArray ZanthoClampoAudioProcessor::ratioChoices()
{
    // The position in this list is the parameter's index: 0 is "4:1" and 4 is "All". The editor
    // fills its combo box from the same list, so the two stay aligned.
    return { "4:1", "8:1", "12:1", "20:1", "All" };
}

juce::AudioProcessorValueTreeState::ParameterLayout ZanthoClampoAudioProcessor::createLayout()
{
    using zantho::conversions::decibel;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (makeBoolParameter ("clampo_on", "On", true));
    layout.add (makeFloatParameter ("clampo_input", "Input", { -12.0f, 36.0f, 0.1f }, 0.0f, decibel));
    layout.add (makeFloatParameter ("clampo_output", "Output", { -24.0f, 24.0f, 0.1f }, 0.0f, decibel));
    addUnitParameter (layout, "clampo_attack", "Attack", 0.2f);
    addUnitParameter (layout, "clampo_release", "Release", 0.4f);
    layout.add (makeChoiceParameter ("clampo_ratio", "Ratio", ratioChoices(), 0));
    addUnitParameter (layout, "clampo_mix", "Mix", 1.0f);
    return layout;
}

void ZanthoClampoAudioProcessor::prepareToPlay (double sampleRate, int)
{
    compressor.prepare (sampleRate);
}

void ZanthoClampoAudioProcessor::processEffect (juce::AudioBuffer<float>& buffer) noexcept
{
    const auto numSamples = buffer.getNumSamples();
    // Only the first two channels are compressed; any further channel passes through unchanged.
    const auto numChannels = std::min (buffer.getNumChannels(), 2);
    // The bool parameter is stored as 0 or 1, so anything below 0.5 counts as off.
    if (numSamples < 1 || numChannels < 1 || onValue->load() < 0.5f)
        return;

    compressor.setInputGainDb (inputValue->load());
    compressor.setOutputGainDb (outputValue->load());
    compressor.setAttack (attackValue->load());
    compressor.setRelease (releaseValue->load());
    // The choice parameter holds its index as a float, so the cast yields 0 to 4 in ratioChoices()
    // order.
    compressor.setRatioIndex ((int) ratioValue->load());
    compressor.setMix (mixValue->load());

    // A mono buffer passes nullptr as the second channel.
    compressor.process (buffer.getWritePointer (0), numChannels > 1 ? buffer.getWritePointer (1) : nullptr, numSamples);
}

juce::AudioProcessorEditor* ZanthoClampoAudioProcessor::createEditor()
{
    return new ZanthoClampoAudioProcessorEditor (*this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new ZanthoClampoAudioProcessor();
}
