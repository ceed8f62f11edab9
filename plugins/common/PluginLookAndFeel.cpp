/*
 * Overrides the family look-and-feel's drawing for plug-in editors. Font requests go to the
 * plug-in font helpers, the knob body becomes a flat outlined disc and the value-arc glow is
 * dropped. Buttons, tick boxes, popup menus, combo boxes and linear sliders are drawn as flat
 * rounded palette shapes. Disabled controls are shown mainly by lowering alpha. Only the
 * horizontal, bar and vertical linear styles are drawn here; any other style goes to
 * LookAndFeel_V4.
 */
#include "plugins/common/PluginLookAndFeel.h"

#include "plugins/common/PluginFonts.h"
#include "ui/lookandfeel/Palette.h"

namespace zantho
{
namespace
{
juce::Rectangle<float> halfPixelInset (int width, int height)
{
    // The half-pixel offset puts a 1 px stroke on pixel centres so it stays sharp; shrinking by 1
    // keeps the right and bottom edges inside, and max guards zero sizes.
    return { 0.5f, 0.5f, (float) std::max (width - 1, 0), (float) std::max (height - 1, 0) };
}

void drawSliderThumb (juce::Graphics& g, juce::Point<float> centre, float radius, float a, juce::Colour tick)
{
    const auto circle = juce::Rectangle<float> (radius * 2.0f, radius * 2.0f).withCentre (centre);
    g.setColour (Palette::well.withMultipliedAlpha (a));
    g.fillEllipse (circle);
    g.setColour (tick.withMultipliedAlpha (a));
    g.drawEllipse (circle, 1.5f);
}
} // namespace

juce::Font PluginLookAndFeel::makeSansFont (float size, int styleFlags) const
{
    return plugin::sansFont (size, styleFlags);
}

juce::Font PluginLookAndFeel::makeMonoFont (float size) const
{
    return plugin::monoFont (size);
}

// Empty on purpose: no glow is drawn under the value arc.
void PluginLookAndFeel::drawValueArcGlow (juce::Graphics&, const juce::Path&, juce::Colour, float)
{
}

void PluginLookAndFeel::drawKnobBody (juce::Graphics& g, juce::Point<float> centre, float radius, float a)
{
    const auto body = juce::Rectangle<float> (radius * 2.0f, radius * 2.0f).withCentre (centre);
    g.setColour (Palette::well.withMultipliedAlpha (a));
    g.fillEllipse (body);
    g.setColour (Palette::outline.withMultipliedAlpha (a));
    g.drawEllipse (body, 1.0f);
}

void PluginLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                              bool highlighted, bool down)
{
    const auto r = halfPixelInset (button.getWidth(), button.getHeight());
    const auto on = button.getToggleState();
    // The toggle state wins over hover, so a highlighted button that is on stays purple; pressing
    // then darkens whichever fill was chosen by 20%.
    auto fill = on ? Palette::purple : highlighted ? Palette::buttonHover : Palette::control;
    auto edge = on ? Palette::purpleLight : highlighted ? Palette::bevelLight : Palette::outline;

    if (down)
        fill = fill.darker (0.2f);
    if (! button.isEnabled())
    {
        fill = fill.withMultipliedAlpha (0.5f);
        // The edge alpha is set rather than multiplied, so every disabled edge ends up equally
        // faint.
        edge = edge.withAlpha ((juce::uint8) 0x66);
    }

    g.setColour (fill);
    g.fillRoundedRectangle (r, 3.0f);
    g.setColour (edge);
    g.drawRoundedRectangle (r, 3.0f, 1.0f);
}

void PluginLookAndFeel::drawTickBox (juce::Graphics& g, juce::Component&, float x, float y, float w, float h,
                                     bool ticked, bool isEnabled, bool highlighted, bool)
{
    // A square 2 px smaller than the shorter side, centred: for w 24 and h 18, s is 16 and the box
    // starts at x + 4, y + 1. The corner radius is 28% of the side.
    const auto s = std::min (w, h) - 2.0f;
    const juce::Rectangle<float> box (x + (w - s) / 2.0f, y + (h - s) / 2.0f, s, s);
    const auto k = s * 0.28f;

    g.setColour (Palette::well);
    g.fillRoundedRectangle (box, k);

    const auto edge = isEnabled ? (highlighted ? Palette::bevelLight : Palette::outline)
                                : Palette::outline.withAlpha ((juce::uint8) 0x66);
    g.setColour (edge);
    // Inset half a pixel with side s - 1 so the 1 px stroke lies inside the filled box.
    g.drawRoundedRectangle (box.getX() + 0.5f, box.getY() + 0.5f, s - 1.0f, s - 1.0f, k, 1.0f);

    if (ticked)
    {
        const auto tick = isEnabled ? Palette::accent : Palette::accentDim;
        g.setColour (tick.withAlpha ((juce::uint8) 0x38));
        // A faint halo reaching 1.5 px past the box on each side, under the solid tick.
        g.fillRoundedRectangle (box.getX() - 1.5f, box.getY() - 1.5f, s + 3.0f, s + 3.0f, k + 1.0f);

        // The tick square is inset 22% per side: for s 16, m is 3.52 and the tick is about 9 px
        // wide.
        const auto m = s * 0.22f;
        g.setColour (tick);
        g.fillRoundedRectangle (box.getX() + m, box.getY() + m, s - 2.0f * m, s - 2.0f * m, k * 0.6f);
    }
}

void PluginLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    const auto r = halfPixelInset (width, height);
    g.setColour (Palette::panel);
    g.fillRoundedRectangle (r, 5.0f);
    g.setColour (Palette::outline);
    g.drawRoundedRectangle (r, 5.0f, 1.0f);
}

void PluginLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                      juce::ComboBox& box)
{
    const auto enabled = box.isEnabled();
    const auto r = halfPixelInset (width, height);

    // A disabled combo box gets half the fill alpha and a half-alpha outline.
    g.setColour (Palette::control.withMultipliedAlpha (enabled ? 1.0f : 0.5f));
    g.fillRoundedRectangle (r, 3.0f);
    g.setColour (enabled ? Palette::outline : Palette::outline.withAlpha ((juce::uint8) 0x80));
    g.drawRoundedRectangle (r, 3.0f, 1.0f);
    drawComboChevron (g, width, height, enabled);
}

void PluginLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                          float sliderPos, float minSliderPos, float maxSliderPos,
                                          juce::Slider::SliderStyle style, juce::Slider& slider)
{
    const auto enabled = slider.isEnabled();
    const auto a = enabled ? 1.0f : 0.45f;
    const auto tick = enabled ? Palette::accent : Palette::accentDim;
    const auto left = (float) x, top = (float) y, w = (float) width, h = (float) height;

    if (style == juce::Slider::LinearHorizontal || style == juce::Slider::LinearBar)
    {
        // The track is 28% of the height but at least 4 px: 5.6 px for a 20 px slider.
        const auto t = std::max (h * 0.28f, 4.0f);
        const auto cy = top + h / 2.0f;
        g.setColour (Palette::outline.withMultipliedAlpha (a));
        g.fillRoundedRectangle (left, cy - t / 2.0f, w, t, t / 2.0f);

        const auto p = juce::jlimit (left, left + w, sliderPos);
        // The filled part is skipped under 1 px, so a slider at its minimum shows no sliver of
        // accent.
        if (p - left > 1.0f)
        {
            g.setColour (tick.withMultipliedAlpha (a));
            g.fillRoundedRectangle (left, cy - t / 2.0f, p - left, t, t / 2.0f);
        }
        drawSliderThumb (g, { sliderPos, cy }, std::max (h * 0.34f, 5.0f), a, tick);
    }
    else if (style == juce::Slider::LinearVertical)
    {
        // The vertical track is 16% of the width, at least 4 px; the fill runs from the thumb down
        // to the bottom, where the minimum lies.
        const auto t = std::max (w * 0.16f, 4.0f);
        const auto cx = left + w / 2.0f;
        const auto bottom = top + h;
        g.setColour (Palette::outline.withMultipliedAlpha (a));
        g.fillRoundedRectangle (cx - t / 2.0f, top, t, h, t / 2.0f);

        const auto p = juce::jlimit (top, bottom, sliderPos);
        if (bottom - p > 1.0f)
        {
            g.setColour (tick.withMultipliedAlpha (a));
            g.fillRoundedRectangle (cx - t / 2.0f, p, t, bottom - p, t / 2.0f);
        }
        drawSliderThumb (g, { cx, p }, std::max (w * 0.18f, 6.0f), a, tick);
    }
    else
    {
        juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
    }
}
} // namespace zantho
