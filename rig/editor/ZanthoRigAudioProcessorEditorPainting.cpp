/*
 * Paints the rig editor's fixed chrome: a header band with logo, title and version text, input and
 * output level meters with a limiter overlay, titled frames for each effect section, and two
 * captioned activity bars. paint() runs every step in a fixed order, so later drawing lands on top
 * of earlier drawing. Everything after the scaling transform is laid out in design units rather
 * than pixels. The meter, frame and bar helpers take their rectangles and levels from editor
 * fields, and each returns early on an empty area. Decibel conversion and channel scaling are
 * shared file-local helpers.
 */
#include "rig/editor/RigHeaderText.h"
#include "rig/editor/ZanthoRigAudioProcessorEditor.h"
#include "rig/stages/ResourceTable.h"
#include "ui/lookandfeel/LookAndFeel.h"
#include "ui/lookandfeel/Palette.h"

#include <cmath>

using zantho::Palette;

namespace
{
const juce::Colour red { 0xffff0000 };

/** Each of red, green and blue scaled and truncated; alpha kept. */
juce::Colour scaledChannels (juce::Colour colour, float factor)
{
    // Truncation, not rounding: with factor 0.625 a channel of 255 gives 159.375, stored as 159.
    const auto scale = [factor] (juce::uint8 channel) { return (juce::uint8) (int) ((float) channel * factor); };
    return juce::Colour (scale (colour.getRed()), scale (colour.getGreen()), scale (colour.getBlue()),
                         colour.getAlpha());
}

/** The rig's logo, decoded once and kept for the rest of the process. */
const juce::Image& logo()
{
    // A function-local static, so the lambda decodes the resource only on the first call; a
    // missing resource yields a null image, which paintHeader checks with isValid before drawing.
    static const juce::Image image = [] {
        int size = 0;
        const auto* data = rigResourceTable().getNamedResource ("tarnwick_logo_png", size);
        return data != nullptr ? juce::ImageCache::getFromMemory (data, size) : juce::Image();
    }();
    return image;
}

// Zero or negative levels go straight to floor, and any result below floor is raised to it; for
// example 0.001 gives -60 and 0.5 gives about -6.02.
float decibels (float level, float floor)
{
    return level > 0.0f ? std::max (20.0f * std::log10 (level), floor) : floor;
}
} // namespace

void ZanthoRigAudioProcessorEditor::paint (juce::Graphics& g)
{
    // Filled before the transform so the background covers the whole component in real pixels; the
    // uniform scale then maps every later coordinate from design units, so an editor twice
    // designWidth wide draws everything at double size in both directions.
    g.fillAll (Palette::windowBg);
    g.addTransform (juce::AffineTransform::scale ((float) getWidth() / (float) designWidth));

    paintHeader (g);
    drawMeter (g, inMeterArea, inMeterLevel);
    drawMeter (g, outMeterArea, outMeterLevel);
    // Drawn after the output meter so its red bar overlays the meter's top inner edge.
    paintLimiterMark (g);
    paintSectionFrames (g);
    paintLooperStatus (g);
    // The scope strip is painted only when paintSkinEqualisers reports that it drew nothing.
    if (! paintSkinEqualisers (g))
        paintScopeStrip (g);
    // The last argument is the caption width; the caption sits to the left of the bar, outside its
    // area.
    drawActivityBar (g, brumoSweepArea, brumoSweepShown, "Sweep", 44.0f);
    paintTunerReadout (g);
    drawActivityBar (g, wahSweepArea, wahPedalShown, "Wah", 40.0f);
}

void ZanthoRigAudioProcessorEditor::paintHeader (juce::Graphics& g) const
{
    // The band fades vertically from a darkened purple at y 0 to a window/purple mix at y 72, the
    // same height as the rectangle filled below.
    const auto top = scaledChannels (Palette::purple, 0.7407407f);
    const auto bottom = Palette::windowBg.interpolatedWith (Palette::purple, 0.55f);
    g.setGradientFill (juce::ColourGradient (top, 0.0f, 0.0f, bottom, 0.0f, 72.0f, false));
    g.fillRect (0, 0, designWidth, 72);

    g.setColour (Palette::purpleLight.withAlpha (0.07f));
    // Faint one-unit scanlines every three units (y 5, 8, ... 65), then brighter edge lines at y 0
    // and y 71.
    for (int y = 5; y < 68; y += 3)
        g.fillRect (0, y, designWidth, 1);
    g.setColour (Palette::purpleLight.withAlpha ((juce::uint8) 128));
    g.fillRect (0, 0, designWidth, 1);
    g.setColour (Palette::accent.withAlpha ((juce::uint8) 140));
    g.fillRect (0, 71, designWidth, 1);

    const auto& image = logo();
    // Skipped when the clip region is empty, since nothing drawn would be visible.
    if (image.isValid() && ! g.getClipBounds().isEmpty())
    {
        // Keeps the aspect ratio at a 24-unit height: a 200x100 image gets width 48; the max
        // guards against a zero height.
        const auto logoWidth = 24.0f * (float) image.getWidth() / (float) std::max (image.getHeight(), 1);
        // onlyReduceInSize stops a small logo from being stretched up to fill the box.
        g.drawImage (image, { 16.0f, 24.0f, logoWidth, 24.0f },
                     juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize);
    }

    const auto titleFont = righeader::titleFont();
    const auto titleWidth = titleFont.getStringWidthFloat (righeader::title);
    g.setFont (titleFont);
    g.setColour (Palette::accent);
    // The title box is the measured string width plus 4, rounded to whole units, starting at x 52
    // just right of the logo.
    const juce::Rectangle<float> titleBox (52.0f, 19.0f, (float) juce::roundToInt (titleWidth + 4.0f), 34.0f);
    g.drawText (righeader::title, titleBox, juce::Justification::centredLeft, false);

    g.setColour (Palette::textDim);
    g.setFont (righeader::versionFont());
    // The version text starts 10 units after the measured end of the title, so it follows the
    // title's width.
    g.drawText (righeader::versionText(),
                juce::Rectangle<float> ((float) juce::roundToInt (52.0f + titleWidth + 10.0f), 21.0f, 140.0f, 32.0f),
                juce::Justification::centredLeft, false);
}

void ZanthoRigAudioProcessorEditor::paintLimiterMark (juce::Graphics& g) const
{
    // A shown gain at or above 0.999 counts as no limiting, so nothing is drawn.
    if (limiterGainShown >= 0.999f || outMeterArea.isEmpty())
        return;
    // Gain is floored at 0.063 (about -24 dB), and the reduction in dB divided by 12 is clamped to
    // 0.08..1. For gain 0.5 the reduction is 6.02 dB, so 0.50 × 0.4 gives a bar 20% of the inner
    // height; any gain at or below about 0.25 (12 dB) reaches the 40% cap.
    const auto gain = std::max (0.063f, limiterGainShown);
    const auto reduction = juce::jlimit (0.08f, 1.0f, -decibels (gain, -100.0f) / 12.0f);
    const auto area = outMeterArea.toFloat();
    const auto innerHeight = std::max (area.getHeight() - 3.0f, 0.0f);
    g.setColour (red);
    // Hangs down from the meter's top inner edge and is never shorter than 2 units.
    g.fillRoundedRectangle (area.getX() + 1.5f, area.getY() + 1.5f, std::max (area.getWidth() - 3.0f, 0.0f),
                            std::max (reduction * 0.4f * innerHeight, 2.0f), 1.5f);
}

void ZanthoRigAudioProcessorEditor::paintSectionFrames (juce::Graphics& g)
{
    // Each area is paired with the title drawn in its frame; an empty area is skipped inside
    // drawSectionFrame.
    const std::pair<juce::Rectangle<int>, const char*> sections[] = {
        { tunerArea, "TUNER" },   { clampoArea, "CLAMPO" },           { wahArea, "WAH" },
        { chorusArea, "CHORUS" }, { brumoArea, "BRUMO" },             { ampAArea, "AMP A" },
        { ampBArea, "AMP B" },    { electronicsArea, "ELECTRONICS" }, { plyzoArea, "PLYZO" },
        { springArea, "SPRING" }, { looperArea, "LOOPER" },
    };
    for (const auto& [area, title] : sections)
        drawSectionFrame (g, area, title);
}

void ZanthoRigAudioProcessorEditor::drawMeter (juce::Graphics& g, juce::Rectangle<int> area, float level)
{
    if (area.getWidth() <= 0 || area.getHeight() <= 0)
        return;
    const auto r = area.toFloat();
    g.setColour (Palette::well);
    g.fillRoundedRectangle (r, 2.0f);
    g.setColour (Palette::outline);
    g.drawRoundedRectangle (r.getX() + 0.5f, r.getY() + 0.5f, std::max (r.getWidth() - 1.0f, 0.0f),
                            std::max (r.getHeight() - 1.0f, 0.0f), 2.0f, 1.0f);

    // The level is floored at 0.0001 (-80 dB), and -60..0 dB maps to an empty..full bar: level 0.1
    // is -20 dB, giving fill (-20 + 60) / 60 ≈ 0.67. At or below about -59.4 dB (fill ≤ 0.01) no
    // bar is drawn, and anything above 0 dB fills it completely.
    const auto db = decibels (std::max (0.0001f, level), -100.0f);
    const auto fill = (db + 60.0f) / 60.0f;
    if (fill < 0.0f || std::min (fill, 1.0f) <= 0.01f)
        return;
    const auto innerHeight = std::max (r.getHeight() - 3.0f, 0.0f);
    const auto innerWidth = std::max (r.getWidth() - 3.0f, 0.0f);
    // The bar grows upward from the bottom of the area, inset by 1.5 units.
    const auto bottom = r.getY() + 1.5f + innerHeight;
    const auto top = bottom - innerHeight * std::min (fill, 1.0f);
    // Colour follows the level: above -1 dB red, above -9 dB amber, otherwise the accent colour.
    g.setColour (db > -1.0f ? red : db > -9.0f ? Palette::amber : Palette::accent);
    g.fillRoundedRectangle (r.getX() + 1.5f, top, innerWidth, std::max (bottom - top, 0.0f), 1.5f);
}

void ZanthoRigAudioProcessorEditor::drawSectionFrame (juce::Graphics& g, juce::Rectangle<int> area,
                                                      const juce::String& title)
{
    if (area.getWidth() <= 0 || area.getHeight() <= 0)
        return;
    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    g.setColour (Palette::panel);
    g.fillRect (area);
    // A darker outline with each RGB channel scaled to 62.5%, so 200 becomes 125.
    g.setColour (scaledChannels (Palette::outline, 0.625f));
    g.drawRect (area, 1);
    zantho::drawBevel (g, juce::Rectangle<int> (x + 1, y + 1, std::max (w - 2, 0), std::max (h - 2, 0)).toFloat(), true,
                       1.0f);

    // The title strip is the frame height capped at 30, minus 6: a 200-high frame gets 24, and the
    // purple marker beside it gets 22.
    const auto titleHeight = std::max (std::min (h, 30) - 6, 0);
    g.setColour (Palette::purple);
    g.fillRect (x + 14, y + 7, 3, titleHeight - 2);

    const juce::Rectangle<int> titleBox (x + 25, y + 6, std::max (std::max (w - 28, 0) - 11, 0), titleHeight);
    // A skin's text renderer gets the first chance; the bold fallback font is used only when it
    // declines.
    if (! lookAndFeel.drawSkinText (g, title, titleBox, juce::Justification::centredLeft, 2.0f))
    {
        g.setColour (Palette::accentSoft);
        g.setFont (zantho::sansFont (14.0f, juce::Font::bold).withExtraKerningFactor (0.16f));
        g.drawText (title, titleBox.toFloat(), juce::Justification::centredLeft, true);
    }

    // A one-unit divider under the title, inset 14 units on each side, drawn only when the frame
    // is wider than 28.
    if (w - 28 > 0)
    {
        g.setColour (Palette::outline);
        g.fillRect (x + 14, y + 32, w - 28, 1);
    }
}

void ZanthoRigAudioProcessorEditor::drawActivityBar (juce::Graphics& g, juce::Rectangle<int> area, float value,
                                                     const juce::String& caption, float captionWidth)
{
    if (area.getWidth() <= 0 || area.getHeight() <= 0)
        return;
    const auto r = area.toFloat();
    // The caption is right-aligned in a box captionWidth units wide that ends 4 units left of the
    // bar.
    const auto captionPixels = (int) captionWidth;
    g.setColour (Palette::textDim);
    g.setFont (zantho::sansFont (11.0f, juce::Font::plain));
    g.drawText (caption,
                juce::Rectangle<float> (r.getX() - (float) captionPixels - 4.0f, r.getY(),
                                        (float) std::max (captionPixels, 0), r.getHeight()),
                juce::Justification::centredRight, true);

    // Corner radius is half the bar height, capped at 3.
    const auto corner = std::min (r.getHeight() * 0.5f, 3.0f);
    g.setColour (Palette::well);
    g.fillRoundedRectangle (r, corner);

    // Value is clamped to 0..1; a fill of one unit or less is not drawn, and the gradient spans
    // only the filled part.
    const auto filled = r.getWidth() * juce::jlimit (0.0f, 1.0f, value);
    if (filled > 1.0f)
    {
        g.setGradientFill (juce::ColourGradient (Palette::accentMid, r.getX(), r.getY(), Palette::accent,
                                                 r.getX() + filled, r.getY(), false));
        g.fillRoundedRectangle (r.withWidth (filled), corner);
    }

    g.setColour (Palette::outline);
    g.drawRoundedRectangle (r.getX() + 0.5f, r.getY() + 0.5f, std::max (r.getWidth() - 1.0f, 0.0f),
                            std::max (r.getHeight() - 1.0f, 0.0f), corner, 1.0f);
}
