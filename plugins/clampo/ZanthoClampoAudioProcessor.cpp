#include "plugins/clampo/ZanthoClampoAudioProcessor.h"

#include "plugins/clampo/ZanthoClampoAudioProcessorEditor.h"
#include "rig/processor/ParameterTextConversions.h"

namespace
{
std::unique_ptr<juce::AudioParameterFloat> makeFloat (const char* id, const char* name, float minimum, float maximum,
                                                      float step, float defaultValue,
                                                      const zantho::TextConversion& conversion)
{
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, name,
                                                        juce::NormalisableRange<float> (minimum, maximum, step),
                                                        defaultValue, zantho::floatAttributes (conversion));
}
} // namespace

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
    return { "4:1", "8:1", "12:1", "20:1", "All" };
}

juce::AudioProcessorValueTreeState::ParameterLayout ZanthoClampoAudioProcessor::createLayout()
{
    using namespace zantho::conversions;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "clampo_on", 1 }, "On", true));
    layout.add (makeFloat ("clampo_input", "Input", -12.0f, 36.0f, 0.1f, 0.0f, decibel));
    layout.add (makeFloat ("clampo_output", "Output", -24.0f, 24.0f, 0.1f, 0.0f, decibel));
    layout.add (makeFloat ("clampo_attack", "Attack", 0.0f, 1.0f, 0.001f, 0.2f, unitPercent));
    layout.add (makeFloat ("clampo_release", "Release", 0.0f, 1.0f, 0.001f, 0.4f, unitPercent));
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "clampo_ratio", 1 }, "Ratio",
                                                              ratioChoices(), 0));
    layout.add (makeFloat ("clampo_mix", "Mix", 0.0f, 1.0f, 0.001f, 1.0f, unitPercent));
    return layout;
}

void ZanthoClampoAudioProcessor::prepareToPlay (double sampleRate, int)
{
    compressor.prepare (sampleRate);
}

void ZanthoClampoAudioProcessor::processEffect (juce::AudioBuffer<float>& buffer) noexcept
{
    const auto numSamples = buffer.getNumSamples();
    const auto numChannels = std::min (buffer.getNumChannels(), 2);
    if (numSamples < 1 || numChannels < 1 || onValue->load() < 0.5f)
        return;

    compressor.setInputGainDb (inputValue->load());
    compressor.setOutputGainDb (outputValue->load());
    compressor.setAttack (attackValue->load());
    compressor.setRelease (releaseValue->load());
    compressor.setRatioIndex ((int) ratioValue->load());
    compressor.setMix (mixValue->load());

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
