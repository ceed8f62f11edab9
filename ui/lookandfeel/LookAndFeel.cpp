/*
 * Draws the family's controls in a flat, bevelled style on top of juce::LookAndFeel_V4. Each
 * override reads the shared Palette at draw time, while applyPalette copies palette slots into the
 * framework colour identifiers that stock drawing and findColour lookups use. The free drawBevel
 * routine gives most surfaces their one-pixel light and dark edges, and two local helpers split
 * linear sliders into horizontal and vertical painters. Disabled controls are mostly drawn by
 * scaling alpha through alphaFor, with dim accent variants swapped in where needed. Button, menu,
 * combo box and slider pop-up fonts come from makeSansFont or makeMonoFont, which a subclass can
 * override to change them together.
 */
#include "ui/lookandfeel/LookAndFeel.h"

#include "ui/lookandfeel/Fonts.h"
#include "ui/lookandfeel/Palette.h"

namespace zantho
{
namespace
{
constexpr juce::uint32 white = 0xffffffff;
// Fully transparent colour, used so the slider text box draws neither a background nor an outline.
constexpr juce::uint32 transparent = 0x00000000;

// Alpha multiplier for a control's enabled state: 1 when enabled, otherwise the caller's
// disabledAlpha (0.4 to 0.5 across this file), so a disabled control keeps its colours but fades.
float alphaFor (bool enabled, float disabledAlpha)
{
    return enabled ? 1.0f : disabledAlpha;
}

// Paints a groove across the full width with the value fill running from the left edge to
// sliderPos, then a raised thumb centred on sliderPos with a one-pixel highlight line down its
// middle. Example: height 20 gives a groove 6 pixels high (0.3 x 20, above the 5-pixel floor)
// centred vertically, and a thumb 7 pixels wide (0.34 x 20 = 6.8, raised to the 7 floor).
void drawHorizontalSlider (juce::Graphics& g, int x, int y, int width, int height,
                           float sliderPos, float a, juce::Colour hi)
{
    const auto gh = std::max ((float) height * 0.3f, 5.0f);
    const juce::Rectangle<float> groove ((float) x, (float) juce::roundToInt ((float) y + (float) height / 2.0f - gh / 2.0f),
                                         (float) width, (float) juce::roundToInt (gh));
    g.setColour (Palette::well.withMultipliedAlpha (a));
    g.fillRect (groove);

    // sliderPos is clamped into the groove before measuring the fill; a fill of 2 pixels or less
    // is skipped because the 1-pixel inset on each side would leave nothing to draw.
    const auto fillW = juce::jlimit ((float) x, (float) (x + width), sliderPos) - (float) x;
    if (fillW > 2.0f)
    {
        g.setColour (hi.withMultipliedAlpha (a));
        g.fillRect (groove.getX() + 1.0f, groove.getY() + 1.0f,
                    std::max (fillW - 2.0f, 0.0f), std::max (groove.getHeight() - 2.0f, 0.0f));
    }
    zantho::drawBevel (g, groove, false, a);

    const auto tw = std::max ((float) height * 0.34f, 7.0f);
    const juce::Rectangle<float> thumb ((float) juce::roundToInt (sliderPos - tw / 2.0f), (float) juce::roundToInt ((float) y + 1.0f),
                                        (float) juce::roundToInt (tw), (float) juce::roundToInt ((float) height - 2.0f));
    g.setColour (Palette::control.withMultipliedAlpha (a));
    g.fillRect (thumb);
    zantho::drawBevel (g, thumb, true, a);

    g.setColour (hi.withMultipliedAlpha (a));
    g.fillRect (thumb.getX() + thumb.getWidth() / 2.0f - 0.5f, thumb.getY() + 2.0f, 1.0f, thumb.getHeight() - 4.0f);
}

// Vertical counterpart: the groove is a centred column 22% of the width (at least 5 pixels), and
// the fill rises from the bottom up to the clamped position. Example: width 30 gives a 7-pixel
// groove (6.6 rounded) and a thumb 15 pixels tall (0.5 x 30, above the 7 floor) spanning the width
// minus 2.
void drawVerticalSlider (juce::Graphics& g, int x, int y, int width, int height,
                         float sliderPos, float a, juce::Colour hi)
{
    const auto gw = std::max ((float) width * 0.22f, 5.0f);
    const juce::Rectangle<float> groove ((float) juce::roundToInt ((float) x + (float) width / 2.0f - gw / 2.0f), (float) y,
                                         (float) juce::roundToInt (gw), (float) height);
    g.setColour (Palette::well.withMultipliedAlpha (a));
    g.fillRect (groove);

    const auto bottom = (float) (y + height);
    const auto p = juce::jlimit ((float) y, bottom, sliderPos);
    if (bottom - p > 2.0f)
    {
        g.setColour (hi.withMultipliedAlpha (a));
        g.fillRect (groove.getX() + 1.0f, p + 1.0f,
                    std::max (groove.getWidth() - 2.0f, 0.0f), std::max (bottom - p - 2.0f, 0.0f));
    }
    zantho::drawBevel (g, groove, false, a);

    const auto th = std::max ((float) width * 0.5f, 7.0f);
    // Unlike the horizontal thumb, this one is centred on the clamped position p.
    const juce::Rectangle<float> thumb ((float) juce::roundToInt ((float) x + 1.0f), (float) juce::roundToInt (p - th / 2.0f),
                                        (float) juce::roundToInt ((float) width - 2.0f), (float) juce::roundToInt (th));
    g.setColour (Palette::control.withMultipliedAlpha (a));
    g.fillRect (thumb);
    zantho::drawBevel (g, thumb, true, a);

    g.setColour (hi.withMultipliedAlpha (a));
    g.fillRect (thumb.getX() + 2.0f, thumb.getY() + thumb.getHeight() / 2.0f - 0.5f, thumb.getWidth() - 4.0f, 1.0f);
}
} // namespace

// Draws four one-pixel strips just inside r: top and left in the first colour, bottom and right in
// the second, so swapping light and dark turns a raised edge into a sunken one. The bottom and
// right strips are drawn second, so they win at the top-right and bottom-left corner pixels. alpha
// scales both colours.
void drawBevel (juce::Graphics& g, juce::Rectangle<float> r, bool raised, float alpha)
{
    const auto light = Palette::bevelLight.withMultipliedAlpha (alpha);
    // The dark edge is the well colour, the same colour that grooves and tick boxes are filled
    // with.
    const auto dark = Palette::well.withMultipliedAlpha (alpha);

    g.setColour (raised ? light : dark);
    g.fillRect (r.getX(), r.getY(), r.getWidth(), 1.0f);
    g.fillRect (r.getX(), r.getY(), 1.0f, r.getHeight());

    g.setColour (raised ? dark : light);
    g.fillRect (r.getX(), r.getBottom() - 1.0f, r.getWidth(), 1.0f);
    g.fillRect (r.getRight() - 1.0f, r.getY(), 1.0f, r.getHeight());
}

LookAndFeel::LookAndFeel()
{
    applyPalette();
}

// Copies palette slots into the identifiers used by stock drawing and by findColour. The overrides
// here mostly read Palette directly, but drawButtonText, drawToggleButton, drawLabel and
// drawRotarySlider go through these identifiers, so they keep the old colours after a palette
// change until this runs again.
void LookAndFeel::applyPalette()
{
    using P = Palette;
    const juce::Colour whiteColour { white };
    const juce::Colour transparentColour { transparent };

    setColour (juce::ResizableWindow::backgroundColourId, P::windowBg);
    setColour (juce::Slider::rotarySliderFillColourId, P::accent);
    setColour (juce::Slider::rotarySliderOutlineColourId, P::outline);
    setColour (juce::Slider::thumbColourId, P::accent);
    setColour (juce::Slider::trackColourId, P::accent);
    setColour (juce::Slider::backgroundColourId, P::outline);
    setColour (juce::Slider::textBoxTextColourId, P::valueText);
    // Transparent text-box background and outline leave only the value text over whatever lies
    // behind the slider.
    setColour (juce::Slider::textBoxBackgroundColourId, transparentColour);
    setColour (juce::Slider::textBoxOutlineColourId, transparentColour);
    setColour (juce::Label::textColourId, P::text);
    setColour (juce::ComboBox::backgroundColourId, P::control);
    setColour (juce::ComboBox::textColourId, P::text);
    setColour (juce::ComboBox::outlineColourId, P::outline);
    setColour (juce::ComboBox::arrowColourId, P::accent);
    setColour (juce::PopupMenu::backgroundColourId, P::panel);
    setColour (juce::PopupMenu::textColourId, P::text);
    // Highlighted menu rows use partly transparent purple; highlighted text is opaque white.
    setColour (juce::PopupMenu::highlightedBackgroundColourId, P::purple.withAlpha ((juce::uint8) 0x8c));
    setColour (juce::PopupMenu::highlightedTextColourId, whiteColour);
    setColour (juce::TextButton::buttonColourId, P::control);
    setColour (juce::TextButton::buttonOnColourId, P::purple);
    setColour (juce::TextButton::textColourOffId, P::text);
    setColour (juce::TextButton::textColourOnId, whiteColour);
    setColour (juce::ToggleButton::textColourId, P::text);
    setColour (juce::ToggleButton::tickColourId, P::accent);
    setColour (juce::ToggleButton::tickDisabledColourId, P::textDim);
    setColour (juce::AlertWindow::backgroundColourId, P::panel);
    setColour (juce::AlertWindow::textColourId, P::text);
    setColour (juce::AlertWindow::outlineColourId, P::outline);
    setColour (juce::TextEditor::backgroundColourId, P::well);
    setColour (juce::TextEditor::textColourId, P::text);
    setColour (juce::TextEditor::outlineColourId, P::outline);
    setColour (juce::TextEditor::focusedOutlineColourId, P::purple);
    setColour (juce::TextEditor::highlightColourId, P::purple.withAlpha ((juce::uint8) 0x66));
}

// The default fonts come straight from the Fonts helpers; makeMonoFont always uses the plain
// style.
juce::Font LookAndFeel::makeSansFont (float size, int styleFlags) const
{
    return sansFont (size, styleFlags);
}

juce::Font LookAndFeel::makeMonoFont (float size) const
{
    return monoFont (size, juce::Font::plain);
}

// Curved joints and rounded caps, used for the rotary arcs and the combo chevron, so stroke ends
// are round rather than square.
juce::PathStrokeType LookAndFeel::arcStroke (float width)
{
    return { width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
}

// Picks fill and edge by priority: toggled on (purple) over hovered over idle, then darkens the
// fill while pressed and halves its alpha when disabled. The passed background colour is ignored,
// so button colour identifiers set on a component do not change this fill.
void LookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                        bool highlighted, bool down)
{
    const juce::Rectangle<float> r (0.0f, 0.0f, (float) std::max (button.getWidth() - 1, 0),
                                    (float) std::max (button.getHeight() - 1, 0));
    const auto on = button.getToggleState();
    auto fill = on ? Palette::purple : highlighted ? Palette::buttonHover : Palette::control;
    auto edge = on ? Palette::purpleLight : highlighted ? Palette::bevelLight : Palette::outline;
    const auto enabled = button.isEnabled();

    if (down)
        fill = fill.darker (0.2f);
    if (! enabled)
    {
        fill = fill.withMultipliedAlpha (0.5f);
        // The disabled edge alpha is replaced outright rather than multiplied.
        edge = edge.withAlpha ((juce::uint8) 0x66);
    }

    g.setColour (fill);
    g.fillRect (r);
    g.setColour (edge.darker (0.5f));
    g.drawRect (r, 1.0f);
    // The bevel sits one pixel inside the outline and flips to sunken while the button is down.
    zantho::drawBevel (g, { 1.0f, 1.0f, std::max (r.getWidth() - 2.0f, 0.0f), std::max (r.getHeight() - 2.0f, 0.0f) },
               ! down, alphaFor (enabled, 0.5f));
}

// Bold at 55% of the button height, capped at 14; a 20-pixel button gets 11. drawButtonText below
// computes its own size at 50% instead, so a 20-pixel button is painted at 10.
juce::Font LookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    return makeSansFont (std::min ((float) buttonHeight * 0.55f, 14.0f), juce::Font::bold);
}

// Text colour follows the toggle state through the colour identifiers set by applyPalette, fades
// to half alpha when disabled, and is fitted to a single centred line at half the button height,
// capped at 14.
void LookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto colourId = button.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId;
    g.setColour (button.findColour (colourId).withMultipliedAlpha (alphaFor (button.isEnabled(), 0.5f)));
    g.setFont (makeSansFont (std::min ((float) button.getHeight() * 0.5f, 14.0f), juce::Font::bold));
    g.drawFittedText (button.getButtonText(), 0, 0, button.getWidth(), button.getHeight(),
                      juce::Justification::centred, 1);
}

// Draws a tick-box area of at most 16 pixels, vertically centred 3 pixels from the left, then the
// label on one line starting 7 pixels past that area. Example: height 24 gives a 16-pixel area at
// y 4 and text from x 23 in a 13-point font (0.6 x 24 = 14.4, capped at 13).
void LookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down)
{
    const auto height = button.getHeight();
    const auto side = std::min ((float) height, 16.0f);
    drawTickBox (g, button, 3.0f, ((float) height - side) / 2.0f, side, side,
                 button.getToggleState(), button.isEnabled(), highlighted, down);

    const auto textX = juce::roundToInt (side) + 7;
    g.setColour (button.findColour (juce::ToggleButton::textColourId)
                     .withMultipliedAlpha (alphaFor (button.isEnabled(), 0.5f)));
    g.setFont (makeSansFont (std::min ((float) height * 0.6f, 13.0f), juce::Font::plain));
    g.drawFittedText (button.getButtonText(), textX, 0, std::max (button.getWidth() - textX, 0), height,
                      juce::Justification::centredLeft, 1);
}

// Draws a sunken square 2 pixels smaller than the smaller of w and h, centred in that area and
// snapped to whole pixels; hover adds a light outline only when enabled. When ticked, a faint
// accent wash is laid over the box grown by one pixel, after the bevel so it tints the bevel too,
// then a solid inner square inset by 22% of the side (at least 2 pixels). Example: w = h = 16
// gives s = 14 and an inset of 3.08, leaving a mark about 7.8 pixels across.
void LookAndFeel::drawTickBox (juce::Graphics& g, juce::Component&, float x, float y, float w, float h,
                               bool ticked, bool isEnabled, bool highlighted, bool)
{
    const auto s = std::min (w, h) - 2.0f;
    const juce::Rectangle<float> box ((float) juce::roundToInt (x + (w - s) / 2.0f), (float) juce::roundToInt (y + (h - s) / 2.0f),
                                      (float) juce::roundToInt (s), (float) juce::roundToInt (s));
    g.setColour (Palette::well);
    g.fillRect (box);

    if (isEnabled && highlighted)
    {
        g.setColour (Palette::bevelLight);
        g.drawRect (box, 1.0f);
    }
    zantho::drawBevel (g, box, false, alphaFor (isEnabled, 0.5f));

    if (ticked)
    {
        const auto tick = isEnabled ? Palette::accent : Palette::accentDim;
        g.setColour (tick.withAlpha ((juce::uint8) 0x33));
        g.fillRect (box.expanded (1.0f));
        g.setColour (tick);
        g.fillRect (box.reduced (std::max (s * 0.22f, 2.0f)));
    }
}

// Panel fill with a black one-pixel frame and a raised bevel just inside it, always at full alpha.
void LookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    const juce::Rectangle<float> r (0.0f, 0.0f, (float) width, (float) height);
    g.setColour (Palette::panel);
    g.fillRect (r);
    g.setColour (juce::Colour (0xff000000));
    g.drawRect (r, 1.0f);
    zantho::drawBevel (g, { 1.0f, 1.0f, (float) std::max (width - 2, 0), (float) std::max (height - 2, 0) }, true, 1.0f);
}

juce::Font LookAndFeel::getPopupMenuFont()
{
    return makeSansFont (14.0f, juce::Font::plain);
}

// A downward V 8 pixels wide and 4.5 tall, centred vertically, whose tip sits 15 pixels from the
// right edge; its position depends only on the box size.
void LookAndFeel::drawComboChevron (juce::Graphics& g, int width, int height, bool enabled)
{
    const auto w = (float) width;
    const auto midY = (float) height / 2.0f;
    juce::Path chevron;
    chevron.startNewSubPath (w - 19.0f, midY - 2.25f);
    chevron.lineTo (w - 15.0f, midY + 2.25f);
    chevron.lineTo (w - 11.0f, midY - 2.25f);
    g.setColour (enabled ? Palette::accent : Palette::accentDim);
    g.strokePath (chevron, arcStroke (1.6f));
}

// Draws the whole box as one raised control and ignores the button-area arguments. The outline is
// the outline colour darkened by half, starting from half alpha when the box is disabled.
void LookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                juce::ComboBox& box)
{
    const auto enabled = box.isEnabled();
    const auto a = alphaFor (enabled, 0.5f);
    const juce::Rectangle<float> r (0.0f, 0.0f, (float) width, (float) height);

    g.setColour (Palette::control.withMultipliedAlpha (a));
    g.fillRect (r);
    g.setColour (enabled ? Palette::outline.darker (0.5f) : Palette::outline.withAlpha ((juce::uint8) 0x80).darker (0.5f));
    g.drawRect (r, 1.0f);
    zantho::drawBevel (g, { 1.0f, 1.0f, (float) std::max (width - 2, 0), (float) std::max (height - 2, 0) }, true, a);
    drawComboChevron (g, width, height, enabled);
}

juce::Font LookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return makeSansFont (13.5f, juce::Font::plain);
}

// The text label is inset 10 pixels on the left and one on top and bottom, and its right edge
// falls 16 pixels before the box's.
void LookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    label.setBounds (10, 1, box.getWidth() - 26, box.getHeight() - 2);
    label.setFont (getComboBoxFont (box));
}

// Fills the background only when its colour has some alpha, then fits the text into the bounds
// minus the border, allowing as many lines as whole font heights fit and at least one. Example: a
// 40-pixel text area with a 15-pixel font allows 2 lines. No outline is drawn, and the text is
// painted whatever the edit state.
void LookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    const auto background = label.findColour (juce::Label::backgroundColourId);
    if (background.getAlpha() != 0)
    {
        g.setColour (background);
        g.fillRect (label.getLocalBounds());
    }

    const auto area = label.getBorderSize().subtractedFrom (label.getLocalBounds());
    const auto font = label.getFont();
    g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (alphaFor (label.isEnabled(), 0.5f)));
    g.setFont (font);
    g.drawFittedText (label.getText(), area, label.getJustificationType(),
                      std::max (1, (int) ((float) area.getHeight() / font.getHeight())),
                      label.getMinimumHorizontalScale());
}

// LinearBar is drawn as a horizontal slider; two-value, three-value and LinearBarVertical styles
// fall through to the stock drawing. Disabled sliders fade to 0.45 alpha and swap the accent for
// its dim variant.
void LookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                    float sliderPos, float minSliderPos, float maxSliderPos,
                                    juce::Slider::SliderStyle style, juce::Slider& slider)
{
    const auto enabled = slider.isEnabled();
    const auto a = alphaFor (enabled, 0.45f);
    const auto hi = enabled ? Palette::accent : Palette::accentDim;

    if (style == juce::Slider::LinearHorizontal || style == juce::Slider::LinearBar)
        drawHorizontalSlider (g, x, y, width, height, sliderPos, a, hi);
    else if (style == juce::Slider::LinearVertical)
        drawVerticalSlider (g, x, y, width, height, sliderPos, a, hi);
    else
        juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
}

// The halo is the same arc stroked 2.3 times wider at low alpha beneath the real stroke, so it
// shows as a faint band on both sides of it.
void LookAndFeel::drawValueArcGlow (juce::Graphics& g, const juce::Path& arc, juce::Colour fill, float lineWidth)
{
    g.setColour (fill.withAlpha ((juce::uint8) 0x33));
    g.strokePath (arc, arcStroke (lineWidth * 2.3f));
}

// Fills a circle of the given radius with a vertical gradient from the knob-body colour at the top
// to the well colour at the bottom, then a one-pixel outline; a scales every colour.
void LookAndFeel::drawKnobBody (juce::Graphics& g, juce::Point<float> centre, float radius, float a)
{
    const auto body = juce::Rectangle<float> (radius * 2.0f, radius * 2.0f).withCentre (centre);
    g.setGradientFill (juce::ColourGradient (Palette::knobBody.withMultipliedAlpha (a), centre.x, centre.y - radius,
                                             Palette::well.withMultipliedAlpha (a), centre.x, centre.y + radius, false));
    g.fillEllipse (body);
    g.setColour (Palette::outline.withMultipliedAlpha (a));
    g.drawEllipse (body, 1.0f);
}

// Paints, back to front: the full track arc, the value arc up to the current angle (with a halo
// when enabled), the gradient body, a pointer and a centre dot. Everything is sized from radius,
// half the smaller side after a 4-pixel inset. Example: an 80 by 80 slider gives radius 36, arc
// radius 34, stroke 5.76, body radius 25.92 and a pointer 3.96 wide.
void LookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                    float sliderPos, float startAngle, float endAngle, juce::Slider& slider)
{
    const juce::Rectangle<float> bounds ((float) (x + 4), (float) (y + 4),
                                         (float) std::max (width - 8, 0), (float) std::max (height - 8, 0));
    const auto centre = bounds.getCentre();
    const auto radius = std::min (bounds.getWidth(), bounds.getHeight()) / 2.0f;
    // sliderPos is the 0 to 1 proportion, so the angle moves linearly between the two end angles.
    const auto angle = startAngle + sliderPos * (endAngle - startAngle);

    const auto enabled = slider.isEnabled();
    const auto a = alphaFor (enabled, 0.4f);
    const auto fill = slider.findColour (juce::Slider::rotarySliderFillColourId);
    // When disabled, the value colour is mixed 55% toward the well colour before the 0.4 alpha
    // fade.
    const auto valueColour = (enabled ? fill : fill.interpolatedWith (Palette::well, 0.55f)).withMultipliedAlpha (a);

    const auto lineW = std::max (radius * 0.16f, 3.0f);
    const auto arcRadius = radius - 2.0f;
    const auto bodyRadius = radius - std::max (radius * 0.28f, 6.0f);

    juce::Path track;
    track.addCentredArc (centre.x, centre.y, arcRadius, arcRadius, 0.0f, startAngle, endAngle, true);
    g.setColour (Palette::outline.withMultipliedAlpha (a));
    g.strokePath (track, arcStroke (lineW));

    // At the minimum no value arc is drawn, so only the track shows.
    if (angle > startAngle + 0.001f)
    {
        juce::Path value;
        value.addCentredArc (centre.x, centre.y, arcRadius, arcRadius, 0.0f, startAngle, angle, true);
        if (enabled)
            drawValueArcGlow (g, value, fill, lineW);
        g.setColour (valueColour);
        g.strokePath (value, arcStroke (lineW));
    }

    drawKnobBody (g, centre, bodyRadius, a);

    // Angles run clockwise from twelve o'clock, so x follows sin and y follows minus cos; the
    // pointer runs from 28% of the body radius out to 1.5 pixels inside its rim.
    const auto s = std::sin (angle);
    const auto c = std::cos (angle);
    const auto pointerWidth = std::max (radius * 0.11f, 2.0f);
    g.setColour (valueColour);
    g.drawLine (centre.x + s * bodyRadius * 0.28f, centre.y - c * bodyRadius * 0.28f,
                centre.x + s * (bodyRadius - 1.5f), centre.y - c * (bodyRadius - 1.5f), pointerWidth);

    // The centre dot is twice the pointer width across.
    g.setColour ((enabled ? Palette::purpleLight : Palette::purpleDim).withMultipliedAlpha (a));
    g.fillEllipse (juce::Rectangle<float> (pointerWidth * 2.0f, pointerWidth * 2.0f).withCentre (centre));
}

// Value pop-ups use the monospaced font at 13, so digits keep a steady width as the value changes.
juce::Font LookAndFeel::getSliderPopupFont (juce::Slider&)
{
    return makeMonoFont (13.0f);
}
} // namespace zantho
