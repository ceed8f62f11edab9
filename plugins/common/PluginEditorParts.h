#pragma once

#include "ui/lookandfeel/Knob.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The header strip of every plug-in editor: the window fill, a purple band
    with scan lines, the logo, "ZANTHO " and the product word, the version and
    the subtitle. */
void drawPluginHeader (juce::Graphics& g, int width, int height, const juce::String& productWord,
                       const juce::String& version, const juce::String& subtitle, const juce::Image& logo);

/** The small embedded logo every plug-in header shows. */
juce::Image loadPluginLogo();

/** Knob forms: the spring reverb's roomy one, and the compact one with a
    small sans caption. */
enum class KnobForm
{
    roomy,
    compact
};

/** Styles a knob as a rotary with an editable text box below, captions it,
    adds both to parent and binds the slider to the parameter. */
void setupPluginKnob (Knob& knob, juce::Component& parent, juce::AudioProcessorValueTreeState& parameters,
                      const juce::String& caption, const juce::String& parameterId, KnobForm form);
