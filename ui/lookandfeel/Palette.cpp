#include "ui/lookandfeel/Palette.h"

namespace zantho
{
juce::Colour Palette::bgDeep      { 0xff070809 };
juce::Colour Palette::panel       { 0xff121317 };
juce::Colour Palette::text        { 0xffd6dae0 };
juce::Colour Palette::accentDim   { 0xff556b2a };
juce::Colour Palette::windowBg    { 0xff0b0c0e };
juce::Colour Palette::textDim     { 0xff7c828c };
juce::Colour Palette::accent      { 0xffb6ff1a };
juce::Colour Palette::well        { 0xff060709 };
juce::Colour Palette::panelAlt    { 0xff121317 };
juce::Colour Palette::buttonHover { 0xff20232a };
juce::Colour Palette::accentMid   { 0xff8fce2b };
juce::Colour Palette::outline     { 0xff2f333c };
juce::Colour Palette::knobBody    { 0xff191b20 };
juce::Colour Palette::accentSoft  { 0xff9fb84a };
juce::Colour Palette::black       { 0xff000000 };
juce::Colour Palette::purpleLight { 0xffb07bff };
juce::Colour Palette::purple      { 0xff8a2be2 };
juce::Colour Palette::purpleDim   { 0xff5a4a78 };
juce::Colour Palette::control     { 0xff191b20 };
juce::Colour Palette::panelDeep   { 0xff121317 };
juce::Colour Palette::amber       { 0xffffb31a };
juce::Colour Palette::amberDim    { 0xff6e5012 };
juce::Colour Palette::valueText   { 0xffb6ff1a };
juce::Colour Palette::bevelLight  { 0xff3c414c };
} // namespace zantho
