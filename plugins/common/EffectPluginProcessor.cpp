/*
 * Implements the shared effect processor. The constructor declares stereo input and output buses
 * and builds the parameter tree under the "PARAMETERS" type. processBlock flushes denormals and
 * hands the buffer to the subclass's processEffect. The state chunk saves and restores that whole
 * tree as XML. The layout check is either strict stereo in and out or the rig's mono-or-stereo
 * rule, whichever was chosen at construction.
 */
#include "plugins/common/EffectPluginProcessor.h"

#include "rig/processor/BusLayoutRule.h"

namespace
{
// Also the tag a loaded chunk must carry, so a chunk with any other root is ignored.
const juce::Identifier stateType { "PARAMETERS" };

bool isStereoMatchedLayout (const juce::AudioProcessor::BusesLayout& layouts)
{
    const auto output = layouts.getMainOutputChannelSet();
    // Both sides must be stereo, so mono-in/stereo-out and stereo-in/mono-out are refused.
    return output == juce::AudioChannelSet::stereo() && layouts.getMainInputChannelSet() == output;
}
} // namespace

// The undo manager is null, so parameter changes made through the tree are not recorded for undo.
EffectPluginProcessor::EffectPluginProcessor (juce::AudioProcessorValueTreeState::ParameterLayout layout,
                                              Layouts layoutsToAccept)
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, stateType, std::move (layout)),
      acceptedLayouts (layoutsToAccept)
{
}

void EffectPluginProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedNoDenormals noDenormals;
    processEffect (buffer);
}

void EffectPluginProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    // When the tree yields no XML, destination is left as the host passed it.
    if (const auto xml = parameters.copyState().createXml())
        copyXmlToBinary (*xml, destination);
}

void EffectPluginProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = getXmlFromBinary (data, sizeInBytes);
    // replaceState swaps in the whole tree, so extra properties kept on it, such as mode memories,
    // come back with the parameter values.
    if (xml != nullptr && xml->hasTagName (stateType.toString()))
        parameters.replaceState (juce::ValueTree::fromXml (*xml));
}

bool EffectPluginProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return acceptedLayouts == Layouts::stereoOnly ? isStereoMatchedLayout (layouts)
                                                  : zantho::isMonoOrStereoMatchedLayout (layouts);
}
