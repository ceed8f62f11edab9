/*
 * Defines the shared colour slots and fills them with the default colours while this file's
 * statics are initialised, through the defaultsSet flag at the bottom. A later restoreDefaults
 * call rewrites every slot at once, undoing any skin that changed them.
 */
#include "ui/lookandfeel/Palette.h"

namespace zantho
{
juce::Colour Palette::bgDeep;
juce::Colour Palette::panel;
juce::Colour Palette::text;
juce::Colour Palette::accentDim;
juce::Colour Palette::windowBg;
juce::Colour Palette::textDim;
juce::Colour Palette::accent;
juce::Colour Palette::well;
juce::Colour Palette::panelAlt;
juce::Colour Palette::buttonHover;
juce::Colour Palette::accentMid;
juce::Colour Palette::outline;
juce::Colour Palette::knobBody;
juce::Colour Palette::accentSoft;
juce::Colour Palette::black;
juce::Colour Palette::purpleLight;
juce::Colour Palette::purple;
juce::Colour Palette::purpleDim;
juce::Colour Palette::control;
juce::Colour Palette::panelDeep;
juce::Colour Palette::amber;
juce::Colour Palette::amberDim;
juce::Colour Palette::valueText;
juce::Colour Palette::bevelLight;

// Several slots share a value (panel, panelAlt and panelDeep; knobBody and control; accent and
// valueText), so they start out identical but can be reskinned separately.
void Palette::restoreDefaults()
{
    bgDeep      = juce::Colour (0xff070809);
    panel       = juce::Colour (0xff121317);
    text        = juce::Colour (0xffd6dae0);
    accentDim   = juce::Colour (0xff556b2a);
    windowBg    = juce::Colour (0xff0b0c0e);
    textDim     = juce::Colour (0xff7c828c);
    accent      = juce::Colour (0xffb6ff1a);
    well        = juce::Colour (0xff060709);
    panelAlt    = juce::Colour (0xff121317);
    buttonHover = juce::Colour (0xff20232a);
    accentMid   = juce::Colour (0xff8fce2b);
    outline     = juce::Colour (0xff2f333c);
    knobBody    = juce::Colour (0xff191b20);
    accentSoft  = juce::Colour (0xff9fb84a);
    black       = juce::Colour (0xff000000);
    purpleLight = juce::Colour (0xffb07bff);
    purple      = juce::Colour (0xff8a2be2);
    purpleDim   = juce::Colour (0xff5a4a78);
    control     = juce::Colour (0xff191b20);
    panelDeep   = juce::Colour (0xff121317);
    amber       = juce::Colour (0xffffb31a);
    amberDim    = juce::Colour (0xff6e5012);
    valueText   = juce::Colour (0xffb6ff1a);
    bevelLight  = juce::Colour (0xff3c414c);
}

namespace
{
// Runs after the definitions above, which come first in this file.
const bool defaultsSet = (Palette::restoreDefaults(), true);
} // namespace
} // namespace zantho
