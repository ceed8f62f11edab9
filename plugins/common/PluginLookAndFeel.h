/*
 * Declares the plug-in look-and-feel, a subclass of the family LookAndFeel. It overrides JUCE's
 * public drawing callbacks for buttons, tick boxes, popup menus, combo boxes and linear sliders,
 * and protected hooks of the base class for fonts, the value-arc glow and the knob body.
 */
#pragma once

#include "ui/lookandfeel/LookAndFeel.h"

namespace zantho
{
/** The effect plug-ins' form of the family look: the same colours, fonts at
    their nominal sizes, and flatter rounded drawing without bevels. */
class PluginLookAndFeel : public LookAndFeel
{
public:
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool highlighted, bool down) override;
    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h,
                      bool ticked, bool isEnabled, bool highlighted, bool down) override;
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPos, float minSliderPos, float maxSliderPos,
                           juce::Slider::SliderStyle, juce::Slider&) override;

protected:
    // These override virtual hooks of the base LookAndFeel, not JUCE callbacks, so what they
    // change depends on where that base class calls them.
    juce::Font makeSansFont (float size, int styleFlags) const override;
    juce::Font makeMonoFont (float size) const override;
    void drawValueArcGlow (juce::Graphics&, const juce::Path& arc, juce::Colour fill, float lineWidth) override;
    void drawKnobBody (juce::Graphics&, juce::Point<float> centre, float radius, float a) override;
};
} // namespace zantho
