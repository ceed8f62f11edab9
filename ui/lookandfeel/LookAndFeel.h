#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zantho
{
/** One-pixel bevel: light top and left edges when raised, dark when sunken. */
void drawBevel (juce::Graphics& g, juce::Rectangle<float> r, bool raised, float alpha);

/** The family's look: flat dark surfaces with bevels, a lime accent, purple for
    buttons that are on, and gradient knobs with a glowing value arc. Every
    routine reads the palette when it draws, so a palette change shows at the
    next repaint; the colour identifiers follow only after applyPalette. */
class LookAndFeel : public juce::LookAndFeel_V4
{
public:
    LookAndFeel();

    /** Pushes the current palette into the framework's colour identifiers. */
    void applyPalette();

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool highlighted, bool down) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;
    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h,
                      bool ticked, bool isEnabled, bool highlighted, bool down) override;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    juce::Font getPopupMenuFont() override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    void drawLabel (juce::Graphics&, juce::Label&) override;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPos, float minSliderPos, float maxSliderPos,
                           juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPos, float startAngle, float endAngle, juce::Slider&) override;
    juce::Font getSliderPopupFont (juce::Slider&) override;

protected:
    /** The fonts every routine draws with; the rig enlarges nominal sizes. */
    virtual juce::Font makeSansFont (float size, int styleFlags) const;
    virtual juce::Font makeMonoFont (float size) const;

    /** The halo under an enabled value arc. */
    virtual void drawValueArcGlow (juce::Graphics&, const juce::Path& arc, juce::Colour fill, float lineWidth);
    /** The knob body of the given radius around the centre, drawn at alpha a. */
    virtual void drawKnobBody (juce::Graphics&, juce::Point<float> centre, float radius, float a);

    static void drawComboChevron (juce::Graphics&, int width, int height, bool enabled);
    static juce::PathStrokeType arcStroke (float width);
};
} // namespace zantho
