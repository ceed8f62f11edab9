#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The tuner's strobe: three bands of stripes whose drift follows the cents
    offset, a centre mark that lights when the note is in tune, and "no
    signal" while the tuner hears nothing. Paints only; the editor's timer
    writes the fields and repaints it. */
class StrobeView : public juce::Component
{
public:
    StrobeView();
    ~StrobeView() override;

    void paint (juce::Graphics& g) override;

    float phase[3] = { 0.0f, 0.0f, 0.0f };
    float level = 0.0f;
    float smoothedCents = 0.0f;
    float silenceTime = 0.0f;
    bool inTune = false;
    float displayCents = 0.0f;

private:
    juce::Colour stripeColour() const;
    void paintBand (juce::Graphics& g, int band, float bandHeight, float boxWidth, juce::Colour colour) const;
    void paintCentreMark (juce::Graphics& g, float boxWidth, float boxHeight) const;
};
