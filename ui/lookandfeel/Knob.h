#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** A labelled knob for one parameter. Members are destroyed in reverse order,
    so the attachment lets go of the slider and the parameter while both exist.
    Inert until the owner's set-up routine styles it and creates the attachment. */
struct Knob
{
    juce::Slider slider;
    juce::Label label;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
};
