/*
 * Draws button text, labels and horizontal sliders from the skin's bitmaps while an atlas is held,
 * falling back to the base look-and-feel for anything the atlas cannot supply. applySkin stores
 * the shared atlas and recolours the palette; each draw override then tries a skin route (letters
 * from text.bmp, digits from numbers.bmp and nums_ex.bmp, sliders from eqmain.bmp or posbar.bmp)
 * and calls the base class when that route returns false. drawClipped clips every source rectangle
 * to its image, so a bitmap smaller than expected draws what it has or nothing.
 */
#include "ui/lookandfeel/SkinnedLookAndFeel.h"
#include "ui/lookandfeel/Palette.h"
#include "ui/lookandfeel/SkinColours.h"

#include <cmath>

namespace zanthoskin
{
namespace
{
/** Draws the part of the image, clipped to it, into the destination; false when nothing is left. */
bool drawClipped (juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> source, juce::Rectangle<int> destination)
{
    const auto clipped = source.getIntersection (image.getBounds());
    if (clipped.getWidth() < 1 || clipped.getHeight() < 1)
        return false;
    g.drawImage (image, destination.getX(), destination.getY(), destination.getWidth(), destination.getHeight(),
                 clipped.getX(), clipped.getY(), clipped.getWidth(), clipped.getHeight());
    return true;
}

bool isDigitText (const juce::String& text)
{
    // Digits, minus and space only; an empty value is refused, so an empty value box takes the
    // base drawing.
    return text.isNotEmpty() && text.containsOnly ("0123456789- ");
}

juce::Rectangle<int> letterSource (juce::juce_wchar c)
{
    // Glyphs are 5 by 6: letters on the row at y 0, digits on the row at y 6; for example 'c'
    // becomes 'C' and maps to x 10. Any other character gives an empty rectangle, which callers
    // skip.
    if (c >= 'a' && c <= 'z')
        c = c - 'a' + 'A';
    if (c >= 'A' && c <= 'Z')
        return { 5 * (int) (c - 'A'), 0, 5, 6 };
    if (c >= '0' && c <= '9')
        return { 5 * (int) (c - '0'), 6, 5, 6 };
    return {};
}
} // namespace

Sprite eqSliderSprite (int frame)
{
    // Frames 0 to 13 lie on the first row and 14 to 27 on the second; frame 20 gives x 13 + 15 * 6
    // = 103 and y 164 + 65 = 229.
    frame = juce::jlimit (0, 27, frame);
    return { "eqmain.bmp", 13 + 15 * (frame % 14), 164 + 65 * (frame / 14), 15, 65 };
}

SkinnedZanthoLnF::~SkinnedZanthoLnF()
{
    atlas.reset();
}

void SkinnedZanthoLnF::applySkin (std::shared_ptr<SkinAtlas> skin)
{
    atlas = std::move (skin);
    // The palette is rewritten before applyPalette runs, so the base drawing uses the new skin's
    // colours.
    applySkinColours (atlas.get());
    applyPalette();
}

bool SkinnedZanthoLnF::drawSkinText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
                                     juce::Justification justification, float scale)
{
    const auto* letters = atlas != nullptr ? atlas->find ("text.bmp") : nullptr;
    if (letters == nullptr || text.isEmpty())
        return false;

    // A given scale is truncated to a whole number of at least 1; scale 0 fits the 6-pixel glyph
    // to the area, so height 20 gives s 3 and 15 by 18 glyphs.
    const auto s = scale > 0.0f ? std::max ((int) scale, 1) : std::max (1, area.getHeight() / 6);
    // Each character takes 6 * s (5 pixels plus a gap), less the final gap: "AB" at s 3 is 33
    // wide.
    const auto total = 6 * text.length() * s - s;
    auto x = area.getX();
    if (justification.testFlags (juce::Justification::horizontallyCentred))
        x = area.getX() + area.getWidth() / 2 - total / 2;
    else if (justification.testFlags (juce::Justification::right))
        x = area.getX() + area.getWidth() - total;
    const auto y = area.getY() + area.getHeight() / 2 - 3 * s;

    auto drew = false;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        // Characters are dropped once the pen passes the right edge; with centred text wider than
        // the area, the first ones can still start left of it.
        if (x >= area.getRight())
            break;
        // Unknown characters draw nothing but still take their cell, so spaces keep their width.
        if (const auto source = letterSource (*p); ! source.isEmpty())
            drew = drawClipped (g, *letters, source, { x, y, 5 * s, 6 * s }) || drew;
        x += 6 * s;
    }
    return drew;
}

void SkinnedZanthoLnF::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down)
{
    // Falls back when there is no text.bmp, the text is empty or no glyph could be drawn.
    if (atlas != nullptr
        && drawSkinText (g, button.getButtonText(), { 0, 0, button.getWidth(), button.getHeight() },
                         juce::Justification::centred, 0.0f))
        return;
    zantho::LookAndFeel::drawButtonText (g, button, highlighted, down);
}

void SkinnedZanthoLnF::drawLabel (juce::Graphics& g, juce::Label& label)
{
    if (atlas == nullptr)
    {
        zantho::LookAndFeel::drawLabel (g, label);
        return;
    }

    const auto area = label.getBorderSize().subtractedFrom (label.getLocalBounds());
    const auto background = label.findColour (juce::Label::backgroundColourId);
    const auto fillBackground = [&] {
        if (background.getAlpha() != 0)
        {
            g.setColour (background);
            g.fillRect (label.getLocalBounds());
        }
    };

    // A label inside a slider is its value box: digit text with numbers.bmp gets the skin's
    // digits; any other case goes straight to the base drawing without the fill.
    if (dynamic_cast<juce::Slider*> (label.getParentComponent()) != nullptr)
    {
        if (! isDigitText (label.getText()) || atlas->find ("numbers.bmp") == nullptr)
        {
            zantho::LookAndFeel::drawLabel (g, label);
            return;
        }
        fillBackground();
        drawSkinDigits (g, label, area);
        return;
    }

    fillBackground();
    // The background is filled first, so a fallback here draws over it.
    if (! drawSkinText (g, label.getText(), area, label.getJustificationType(), 0.0f))
        zantho::LookAndFeel::drawLabel (g, label);
}

bool SkinnedZanthoLnF::drawSkinDigits (juce::Graphics& g, juce::Label& label, juce::Rectangle<int> area)
{
    const auto* numbers = atlas->find ("numbers.bmp");
    const auto* extraNumbers = atlas->find ("nums_ex.bmp");
    // Digits are 9 by 13 in the bitmap and scale with the area's height, never below 1; height 26
    // gives scale 2 and 18 by 26 cells.
    const auto scale = std::max ((float) area.getHeight() / 13.0f, 1.0f);
    const auto dw = juce::roundToInt (9.0f * scale), dh = juce::roundToInt (13.0f * scale);
    // Drawn from the last character leftwards, so the value hugs the right edge; the loop stops
    // once a cell would lie wholly left of the area.
    auto x = area.getRight() - dw;
    const auto y = area.getY() + area.getHeight() / 2 - dh / 2;

    const auto text = label.getText();
    auto drew = false;
    for (int i = text.length(); --i >= 0;)
    {
        if (x + dw <= area.getX())
            break;
        const auto c = text[i];
        const juce::Image* image = numbers;
        // Characters other than digits and minus (space included) use the cell right after '9' in
        // numbers.bmp, as does minus when nums_ex.bmp is missing.
        juce::Rectangle<int> source { 90, 0, 9, 13 };
        if (c >= '0' && c <= '9')
            source = { 9 * (int) (c - '0'), 0, 9, 13 };
        else if (c == '-' && extraNumbers != nullptr)
        {
            image = extraNumbers;
            source = { 99, 0, 9, 13 };
        }
        drew = drawClipped (g, *image, source, { x, y, dw, dh }) || drew;
        x -= dw;
    }
    return drew;
}

void SkinnedZanthoLnF::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                         float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                         juce::Slider& slider)
{
    const auto horizontal = style == juce::Slider::LinearHorizontal || style == juce::Slider::LinearBar;
    if (atlas != nullptr && horizontal
        && (drawEqualiserSlider (g, x, y, width, height, sliderPos, slider)
            || drawPositionBar (g, x, y, width, height, sliderPos, slider)))
        return;
    zantho::LookAndFeel::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
}

bool SkinnedZanthoLnF::drawEqualiserSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                            juce::Slider& slider)
{
    if (atlas->find ("eqmain.bmp") == nullptr || width < 9)
        return false;

    // sliderPos is a pixel position; p is its share of the width, so x 0, width 200 and sliderPos
    // 50 give p 0.25 and frame round(6.75) = 7.
    const auto p = juce::jlimit (0.0f, 1.0f, (sliderPos - (float) x) / (float) std::max (width, 1));
    auto frameSprite = eqSliderSprite (juce::roundToInt (27.0f * p));
    // The 15 by 65 cell is trimmed to 14 by 63, the size the transform below scales from.
    frameSprite.width = 14;
    frameSprite.height = 63;
    juce::Image image;
    juce::Rectangle<int> frame;
    // Any frame or thumb cut short by a small bitmap abandons the skin route rather than drawing a
    // distorted slider.
    if (! atlas->resolveSprite (frameSprite, image, frame) || frame.getWidth() != 14 || frame.getHeight() != 63)
        return false;
    const auto thumb = juce::Rectangle<int> (0, 164, 11, 11).getIntersection (image.getBounds());
    if (thumb.getWidth() != 11 || thumb.getHeight() != 11)
        return false;

    juce::Graphics::ScopedSaveState saved (g);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);

    // Thickness t is the height clamped to 8..16 and centred vertically.
    const auto t = (float) juce::jlimit (8, 16, height);
    const auto top = (float) y + (float) height / 2.0f - t / 2.0f;
    const auto length = std::max ((float) width - t, 8.0f);
    const auto angle = juce::MathConstants<float>::halfPi;
    const auto cosine = std::cos (angle), sine = std::sin (angle);
    // A quarter turn: source y (0..63) runs along the slider from right to left over length
    // pixels, and source x (0..14) fills the thickness t from the top down.
    const juce::AffineTransform turned (length / 63.0f * cosine, -length / 63.0f * sine, (float) x + t / 2.0f + length,
                                        t / 14.0f * sine, t / 14.0f * cosine, top);
    g.drawImageTransformed (image.getClippedImage (frame), turned);

    const auto thumbSize = (int) t;
    // The thumb is a t by t square whose left edge moves across width - t, so it never leaves the
    // slider.
    g.drawImage (image, x + juce::roundToInt (p * ((float) width - t)), (int) top, thumbSize, thumbSize,
                 thumb.getX(), thumb.getY(), thumb.getWidth(), thumb.getHeight());
    drawAmberTint (g, slider, { (float) x, top, (float) width, t });
    return true;
}

bool SkinnedZanthoLnF::drawPositionBar (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                        juce::Slider& slider)
{
    const auto* bar = atlas->find ("posbar.bmp");
    if (bar == nullptr)
        return false;

    // Bitmaps at least 277 wide use a 248-pixel track and 29-pixel thumb; narrower ones take the
    // thumb from W - 238 clamped to 6..29 and give the track the rest, so W 260 gives thumb 22 and
    // track 238.
    const auto W = bar->getWidth(), H = bar->getHeight();
    const auto thumbH = std::max (H, 1);
    const auto thumbW = W >= 277 ? 29 : juce::jlimit (6, 29, W - 238);
    const auto trackW = W >= 277 ? 248 : std::max (W - thumbW, 1);
    const juce::Rectangle<int> normalThumb { trackW, 0, thumbW, thumbH };
    // The pressed thumb is read after the normal one and a one-pixel gap only when it fits;
    // otherwise the normal thumb serves both states.
    const auto pressedThumb = 2 * thumbW + 1 + trackW <= W ? juce::Rectangle<int> { thumbW + 1 + trackW, 0, thumbW, thumbH }
                                                           : normalThumb;
    const auto sw = std::min (W, trackW), sh = std::min (H, thumbH);
    if (sw < 1 || sh < 1)
        return false;

    const auto cy = y + height / 2;
    // The track is at least 6 pixels high and centred on the slider.
    const auto th = (float) std::max (thumbH, 6);
    const auto trackTop = (float) cy - th / 2.0f;
    const juce::Rectangle<int> d { x, juce::roundToInt (trackTop), width, juce::roundToInt (th) };

    // Corner size c is at most 4 and limited by the track and source sizes; below 1 the track is
    // stretched in one piece, otherwise corners keep their size, edges stretch along one axis and
    // the centre along both, so the bevels stay sharp at any width.
    const auto k = trackW / 2 < 2 ? 1 : std::min (trackW / 2 - 1, 4);
    const auto c = std::min ({ k, sw / 2 - 1, sh / 2 - 1 });
    if (c < 1)
        drawClipped (g, *bar, { 0, 0, sw, sh }, d);
    else
    {
        const auto iw = d.getWidth() - 2 * c, ih = d.getHeight() - 2 * c;
        const auto siw = sw - 2 * c, sih = sh - 2 * c;
        const auto right = d.getRight() - c, bottom = d.getBottom() - c;
        drawClipped (g, *bar, { 0, 0, c, c }, { d.getX(), d.getY(), c, c });
        drawClipped (g, *bar, { sw - c, 0, c, c }, { right, d.getY(), c, c });
        drawClipped (g, *bar, { 0, sh - c, c, c }, { d.getX(), bottom, c, c });
        drawClipped (g, *bar, { sw - c, sh - c, c, c }, { right, bottom, c, c });
        if (iw > 0)
        {
            drawClipped (g, *bar, { c, 0, siw, c }, { d.getX() + c, d.getY(), iw, c });
            drawClipped (g, *bar, { c, sh - c, siw, c }, { d.getX() + c, bottom, iw, c });
        }
        if (ih > 0)
        {
            drawClipped (g, *bar, { 0, c, c, sih }, { d.getX(), d.getY() + c, c, ih });
            drawClipped (g, *bar, { sw - c, c, c, sih }, { right, d.getY() + c, c, ih });
        }
        if (iw > 0 && ih > 0)
            drawClipped (g, *bar, { c, c, siw, sih }, { d.getX() + c, d.getY() + c, iw, ih });
    }

    // The thumb is drawn at its bitmap size, centred on sliderPos and the track, and only while
    // some of it lies inside the bitmap.
    const auto thumb = (slider.isMouseButtonDown() ? pressedThumb : normalThumb).getIntersection (bar->getBounds());
    if (thumb.getWidth() >= 1 && thumb.getHeight() >= 1)
        drawClipped (g, *bar, thumb,
                     { juce::roundToInt (sliderPos) - thumb.getWidth() / 2, cy - thumb.getHeight() / 2, thumb.getWidth(),
                       thumb.getHeight() });

    drawAmberTint (g, slider, { (float) x, trackTop, (float) width, th });
    return true;
}

void SkinnedZanthoLnF::drawAmberTint (juce::Graphics& g, juce::Slider& slider, juce::Rectangle<float> area)
{
    // Only sliders whose rotary fill colour equals amber exactly get the 32% amber wash over the
    // drawn skin.
    if (slider.findColour (juce::Slider::rotarySliderFillColourId).getARGB() != zantho::Palette::amber.getARGB())
        return;
    g.setColour (zantho::Palette::amber.withAlpha (0.32f));
    g.fillRect (area);
}
} // namespace zanthoskin
