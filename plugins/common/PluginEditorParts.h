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

/** How a knob looks: the size of its editable value box below the rotary,
    and whether its caption takes the small sans font in the text colour
    (otherwise the look-and-feel's label font and colour). */
struct KnobForm
{
    int boxWidth;
    int boxHeight;
    bool smallCaption;

    /** The spring reverb's roomy form: an 80 x 20 box. */
    static const KnobForm roomy;
    /** The compact form: a 64 x 16 box and a small sans caption. */
    static const KnobForm compact;
    /** The modulation plug-ins' form: a 70 x 18 box. */
    static const KnobForm standard;
};

inline constexpr KnobForm KnobForm::roomy { 80, 20, false };
inline constexpr KnobForm KnobForm::compact { 64, 16, true };
inline constexpr KnobForm KnobForm::standard { 70, 18, false };

/** Styles a knob as a rotary with an editable text box below, captions it,
    adds both to parent and binds the slider to the parameter. */
void setupPluginKnob (Knob& knob, juce::Component& parent, juce::AudioProcessorValueTreeState& parameters,
                      const juce::String& caption, const juce::String& parameterId, const KnobForm& form);

/** While synced the free rate knob is disabled with a dimmed caption and the
    division choice is live; otherwise the other way round, the choice faded. */
void showTempoSync (Knob& rateKnob, juce::ComboBox& divisionBox, bool synced);
