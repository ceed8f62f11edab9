#pragma once

#include "ui/lookandfeel/LookAndFeel.h"
#include "ui/lookandfeel/SkinAtlas.h"

#include <memory>

namespace zanthoskin
{
/** One frame of the skin's equaliser slider, 0..27 over two rows of fourteen. */
Sprite eqSliderSprite (int frame);

/** The rig's look-and-feel: the family's drawing, and with a skin applied its
    palette recoloured from the skin, label and button text in the skin's
    letters, value boxes in its digits and horizontal sliders as its
    equaliser sliders or position bar. Anything the skin cannot supply is
    drawn as without a skin. */
class SkinnedZanthoLnF : public zantho::LookAndFeel
{
public:
    SkinnedZanthoLnF() = default;
    ~SkinnedZanthoLnF() override;

    /** Holds the skin (or none) and recolours the palette from it; the caller repaints. */
    void applySkin (std::shared_ptr<SkinAtlas> skin);
    SkinAtlas* getAtlas() const noexcept { return atlas.get(); }

    /** The text in the skin's 5 by 6 letters, each pixel scale times larger
        (scale 0: fitted to the area's height); false when nothing was drawn. */
    bool drawSkinText (juce::Graphics&, const juce::String& text, juce::Rectangle<int> area,
                       juce::Justification justification, float scale);

    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    void drawLabel (juce::Graphics&, juce::Label&) override;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPos, float minSliderPos, float maxSliderPos,
                           juce::Slider::SliderStyle, juce::Slider&) override;

private:
    bool drawSkinDigits (juce::Graphics&, juce::Label&, juce::Rectangle<int> area);
    bool drawEqualiserSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, juce::Slider&);
    bool drawPositionBar (juce::Graphics&, int x, int y, int width, int height, float sliderPos, juce::Slider&);
    static void drawAmberTint (juce::Graphics&, juce::Slider&, juce::Rectangle<float> area);

    std::shared_ptr<SkinAtlas> atlas;
};
} // namespace zanthoskin
