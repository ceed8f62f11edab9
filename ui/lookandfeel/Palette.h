#pragma once

#include <juce_graphics/juce_graphics.h>

namespace zantho
{
/** The family's colours, read by every look-and-feel and editor when it draws.
    One set per process; a rig skin rewrites all but amber, amberDim and black. */
struct Palette
{
    /** Puts every slot back to the family's own colours. */
    static void restoreDefaults();

    static juce::Colour bgDeep;
    static juce::Colour panel;
    static juce::Colour text;
    static juce::Colour accentDim;
    static juce::Colour windowBg;
    static juce::Colour textDim;
    static juce::Colour accent;
    static juce::Colour well;
    static juce::Colour panelAlt;
    static juce::Colour buttonHover;
    static juce::Colour accentMid;
    static juce::Colour outline;
    static juce::Colour knobBody;
    static juce::Colour accentSoft;
    static juce::Colour black;
    static juce::Colour purpleLight;
    static juce::Colour purple;
    static juce::Colour purpleDim;
    static juce::Colour control;
    static juce::Colour panelDeep;
    static juce::Colour amber;
    static juce::Colour amberDim;
    static juce::Colour valueText;
    static juce::Colour bevelLight;
};
} // namespace zantho
