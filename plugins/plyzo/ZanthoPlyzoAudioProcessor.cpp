#include "plugins/plyzo/ZanthoPlyzoAudioProcessor.h"

#include "plugins/common/TempoSync.h"
#include "plugins/plyzo/ZanthoPlyzoAudioProcessorEditor.h"
#include "rig/processor/ParameterTextConversions.h"

namespace
{
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;

void addFloat (Layout& layout, const char* id, const char* name, juce::NormalisableRange<float> range,
               float defaultValue, const zantho::TextConversion& conversion)
{
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, name, range, defaultValue,
                                                             zantho::floatAttributes (conversion)));
}

void addUnit (Layout& layout, const char* id, const char* name, float defaultValue)
{
    addFloat (layout, id, name, { 0.0f, 1.0f, 0.001f }, defaultValue, zantho::conversions::unitPercent);
}

void addBool (Layout& layout, const char* id, const char* name, bool defaultValue)
{
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 1 }, name, defaultValue));
}

void addChoice (Layout& layout, const char* id, const char* name, const juce::StringArray& choices, int defaultIndex)
{
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, 1 }, name, choices, defaultIndex));
}

bool isOn (const std::atomic<float>* value)
{
    return value->load() > 0.5f;
}
} // namespace

ZanthoPlyzoAudioProcessor::ZanthoPlyzoAudioProcessor()
    : EffectPluginProcessor (createLayout(), Layouts::stereoOnly),
      onValue (parameters.getRawParameterValue ("plyzo_on")),
      timeValue (parameters.getRawParameterValue ("plyzo_time")),
      syncValue (parameters.getRawParameterValue ("plyzo_sync")),
      divisionValue (parameters.getRawParameterValue ("plyzo_division")),
      feedbackValue (parameters.getRawParameterValue ("plyzo_feedback")),
      layoutValue (parameters.getRawParameterValue ("plyzo_layout")),
      modulationValue (parameters.getRawParameterValue ("plyzo_mod")),
      characterValue (parameters.getRawParameterValue ("plyzo_character")),
      mixValue (parameters.getRawParameterValue ("plyzo_mix")),
      widthValue (parameters.getRawParameterValue ("plyzo_width")),
      freezeValue (parameters.getRawParameterValue ("plyzo_freeze")),
      modWaveValue (parameters.getRawParameterValue ("plyzo_modwave")),
      feedbackDriveValue (parameters.getRawParameterValue ("plyzo_fbdrive")),
      lowCutValue (parameters.getRawParameterValue ("plyzo_lowcut")),
      bandwidthValue (parameters.getRawParameterValue ("plyzo_bandwidth")),
      dampingValue (parameters.getRawParameterValue ("plyzo_damp")),
      bitsValue (parameters.getRawParameterValue ("plyzo_bits"))
{
}

juce::StringArray ZanthoPlyzoAudioProcessor::layoutChoices()
{
    return { "Slap", "Ping-Pong", "Dotted", "Chorus", "Wash" };
}

juce::StringArray ZanthoPlyzoAudioProcessor::modWaveChoices()
{
    return { "Triangle", "Sine" };
}

juce::StringArray ZanthoPlyzoAudioProcessor::bitDepthChoices()
{
    return { "16", "12", "11", "8" };
}

juce::AudioProcessorValueTreeState::ParameterLayout ZanthoPlyzoAudioProcessor::createLayout()
{
    using namespace zantho::conversions;
    Layout layout;
    addBool (layout, "plyzo_on", "On", true);
    addFloat (layout, "plyzo_time", "Time", { 20.0f, 1500.0f, 1.0f, 0.35f }, 350.0f, millisecond);
    addBool (layout, "plyzo_sync", "Sync", false);
    addChoice (layout, "plyzo_division", "Division", tempoDivisionChoices(), 5);
    addUnit (layout, "plyzo_feedback", "Feedback", 0.45f);
    addChoice (layout, "plyzo_layout", "Layout", layoutChoices(), DualDelay::dotted);
    addUnit (layout, "plyzo_mod", "Modulation", 0.3f);
    addUnit (layout, "plyzo_character", "Character", 0.4f);
    addUnit (layout, "plyzo_mix", "Mix", 0.35f);
    addUnit (layout, "plyzo_width", "Width", 0.8f);
    addBool (layout, "plyzo_freeze", "Freeze", false);
    addChoice (layout, "plyzo_modwave", "Mod Wave", modWaveChoices(), 0);
    addUnit (layout, "plyzo_fbdrive", "FB Drive", 0.0f);
    addFloat (layout, "plyzo_lowcut", "Repeats LC", { 40.0f, 200.0f, 1.0f, 0.5f }, 80.0f, hertz);
    addFloat (layout, "plyzo_bandwidth", "Bandwidth", { 2000.0f, 16000.0f, 1.0f, 0.35f }, 15500.0f, hertz);
    addUnit (layout, "plyzo_damp", "Damping", 0.4f);
    addChoice (layout, "plyzo_bits", "Bit Depth", bitDepthChoices(), 1);
    return layout;
}

void ZanthoPlyzoAudioProcessor::prepareToPlay (double sampleRate, int)
{
    delay.prepare (sampleRate);
}

void ZanthoPlyzoAudioProcessor::applyParameters() noexcept
{
    const auto sync = isOn (syncValue);
    const auto tempo = hostTempoWhenSynced (syncValue->load(), getPlayHead());

    delay.setLayout ((int) layoutValue->load());
    delay.setTime (timeValue->load());
    delay.setSyncedTime (sync, syncedTimeMs (tempo, divisionBeats (divisionValue->load())));
    delay.setFeedback (feedbackValue->load());
    delay.setModulation (modulationValue->load());
    delay.setCharacter (characterValue->load());
    delay.setMix (isOn (onValue) ? mixValue->load() : 0.0f);
    delay.setWidth (widthValue->load());
    delay.setFreeze (isOn (freezeValue));
    delay.setSineWave ((int) modWaveValue->load() == 1);
    delay.setFeedbackDrive (feedbackDriveValue->load());
    delay.setLowCut (lowCutValue->load());
    delay.setBandwidth (bandwidthValue->load());
    delay.setDamping (dampingValue->load());
    delay.setBits (DualDelay::bitsOfChoice ((int) bitsValue->load()));
}

void ZanthoPlyzoAudioProcessor::processEffect (juce::AudioBuffer<float>& buffer) noexcept
{
    const auto numSamples = buffer.getNumSamples();
    const auto numChannels = std::min (buffer.getNumChannels(), 2);
    if (numSamples < 1 || numChannels < 1)
        return;

    applyParameters();
    delay.process (buffer.getArrayOfWritePointers(), numChannels, numSamples);
}

juce::AudioProcessorEditor* ZanthoPlyzoAudioProcessor::createEditor()
{
    return new ZanthoPlyzoAudioProcessorEditor (*this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new ZanthoPlyzoAudioProcessor();
}
