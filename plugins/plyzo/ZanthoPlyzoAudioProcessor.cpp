/*
 * Implements the dual-delay plug-in's processor. The constructor caches pointers to each
 * parameter's atomic raw value, and createLayout defines those parameters with their ranges and
 * defaults. Once per block, processEffect passes every value to the DualDelay engine through
 * applyParameters and then processes at most two channels in place. The host play head is asked
 * for the tempo only while sync is on, and only stereo-in, stereo-out layouts are accepted.
 * Switches count as on above 0.5, and choices are read by truncating their raw index.
 */
#include "plugins/plyzo/ZanthoPlyzoAudioProcessor.h"

#include "rig/processor/ParameterMakers.h"
#include "plugins/common/TempoSync.h"
#include "plugins/plyzo/ZanthoPlyzoAudioProcessorEditor.h"

namespace
{
bool isOn (const std::atomic<float>* value)
{
    return value->load() > 0.5f;
}
} // namespace

// Each id must match one made in createLayout, because these pointers are loaded every block with
// no null check.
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
    // A choice's raw value is its index here, and the layout default comes from DualDelay::dotted,
    // so this order has to agree with DualDelay's numbering.
    return { "Slap", "Ping-Pong", "Dotted", "Chorus", "Wash" };
}

juce::StringArray ZanthoPlyzoAudioProcessor::modWaveChoices()
{
    return { "Triangle", "Sine" };
}

juce::StringArray ZanthoPlyzoAudioProcessor::bitDepthChoices()
{
    // The chosen index is turned into a bit depth by DualDelay::bitsOfChoice; the default index 1
    // is "12".
    return { "16", "12", "11", "8" };
}

juce::AudioProcessorValueTreeState::ParameterLayout ZanthoPlyzoAudioProcessor::createLayout()
{
    using namespace zantho::conversions;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (makeBoolParameter ("plyzo_on", "On", true));
    // 20 to 1500 ms in 1 ms steps; a skew of 0.35 gives the short times more knob travel. The
    // default is 350 ms.
    layout.add (makeFloatParameter ("plyzo_time", "Time", { 20.0f, 1500.0f, 1.0f, 0.35f }, 350.0f, millisecond));
    layout.add (makeBoolParameter ("plyzo_sync", "Sync", false));
    layout.add (makeChoiceParameter ("plyzo_division", "Division", tempoDivisionChoices(), 5));
    addUnitParameter (layout, "plyzo_feedback", "Feedback", 0.45f);
    layout.add (makeChoiceParameter ("plyzo_layout", "Layout", layoutChoices(), DualDelay::dotted));
    addUnitParameter (layout, "plyzo_mod", "Modulation", 0.3f);
    addUnitParameter (layout, "plyzo_character", "Character", 0.4f);
    addUnitParameter (layout, "plyzo_mix", "Mix", 0.35f);
    addUnitParameter (layout, "plyzo_width", "Width", 0.8f);
    layout.add (makeBoolParameter ("plyzo_freeze", "Freeze", false));
    layout.add (makeChoiceParameter ("plyzo_modwave", "Mod Wave", modWaveChoices(), 0));
    addUnitParameter (layout, "plyzo_fbdrive", "FB Drive", 0.0f);
    layout.add (makeFloatParameter ("plyzo_lowcut", "Repeats LC", { 40.0f, 200.0f, 1.0f, 0.5f }, 80.0f, hertz));
    layout.add (makeFloatParameter ("plyzo_bandwidth", "Bandwidth", { 2000.0f, 16000.0f, 1.0f, 0.35f }, 15500.0f, hertz));
    addUnitParameter (layout, "plyzo_damp", "Damping", 0.4f);
    layout.add (makeChoiceParameter ("plyzo_bits", "Bit Depth", bitDepthChoices(), 1));
    return layout;
}

void ZanthoPlyzoAudioProcessor::prepareToPlay (double sampleRate, int)
{
    delay.prepare (sampleRate);
}

void ZanthoPlyzoAudioProcessor::applyParameters() noexcept
{
    const auto sync = isOn (syncValue);
    // The sync value is loaded twice, once as a bool and once for the tempo helper, which skips
    // the play head when sync is off.
    const auto tempo = hostTempoWhenSynced (syncValue->load(), getPlayHead());

    delay.setLayout ((int) layoutValue->load());
    delay.setTime (timeValue->load());
    // The synced time is always computed, at 120 BPM when the host gives no tempo, and the engine
    // is told separately whether to use it instead of the free time.
    delay.setSyncedTime (sync, syncedTimeMs (tempo, divisionBeats (divisionValue->load())));
    delay.setFeedback (feedbackValue->load());
    delay.setModulation (modulationValue->load());
    delay.setCharacter (characterValue->load());
    // Turning the plug-in off only sets the engine's mix to 0; the engine still processes the
    // block.
    delay.setMix (isOn (onValue) ? mixValue->load() : 0.0f);
    delay.setWidth (widthValue->load());
    delay.setFreeze (isOn (freezeValue));
    // Choice index 1 is "Sine"; any other index keeps the triangle.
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
    // Channels beyond the first two are left untouched.
    const auto numChannels = std::min (buffer.getNumChannels(), 2);
    // An empty block returns before applyParameters, so neither the parameters nor the tempo are
    // read for it.
    if (numSamples < 1 || numChannels < 1)
        return;

    applyParameters();
    delay.process (buffer.getArrayOfWritePointers(), numChannels, numSamples);
}

juce::AudioProcessorEditor* ZanthoPlyzoAudioProcessor::createEditor()
{
    // The caller takes ownership of the returned editor.
    return new ZanthoPlyzoAudioProcessorEditor (*this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The entry point the JUCE plug-in wrapper calls to create the processor.
    return new ZanthoPlyzoAudioProcessor();
}
