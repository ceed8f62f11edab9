#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** How parameter values are shown as text, and how typed text becomes a value
    again. Shared by the rig and the effect plug-ins, so a knob reads the same
    everywhere.

    Every value-to-text conversion ignores the host's maximum length: a
    shortened "2000 Hz" would be misread. Every one has an inverse that reads
    the number the text begins with in the unit the text shows ("35 %" of a
    0 … 1 control gives 0.35, "35 L" gives -0.35) and understands the special
    words ("Off", "Auto", "C"), so text shown, typed back, gives the value
    shown. The framework limits the result to the parameter's range. */
namespace zantho
{
/** Rounded value, " %": 70 -> "70 %". */
juce::String percentText (float value, int maximumLength);
/** Rounded value, " Hz": 2000 -> "2000 Hz". */
juce::String hertzText (float value, int maximumLength);
/** "Auto" at 0.05 and below, else rounded value, " %". */
juce::String autoPercentText (float value, int maximumLength);
/** One decimal, " dB": -19.1 -> "-19.1 dB". */
juce::String decibelText (float value, int maximumLength);
/** Rounded value, " ms": 350 -> "350 ms". */
juce::String millisecondText (float value, int maximumLength);
/** Rounded value x 100, " %": 0.33 -> "33 %". */
juce::String unitPercentText (float value, int maximumLength);
/** "Off" at 0.05 and below, else rounded value, " %". */
juce::String offPercentText (float value, int maximumLength);
/** "+" unless negative, one decimal, " dB": 0 -> "+0.0 dB". */
juce::String signedDecibelText (float value, int maximumLength);
/** "+" unless negative, rounded value x 100, " %": 0.25 -> "+25 %". */
juce::String signedUnitPercentText (float value, int maximumLength);
/** Two decimals, " Hz": 0.5 -> "0.50 Hz". */
juce::String hertz2Text (float value, int maximumLength);
/** "Off" at -79.5 dB and below (the gates' floor is -80), else one decimal, " dB". */
juce::String gateDecibelText (float value, int maximumLength);
/** "Off" at -89.5 dB and below (the tuner gate's floor is -90), else one decimal, " dB". */
juce::String tunerGateText (float value, int maximumLength);
/** "+" above zero, the value, " semi" for a magnitude of 1, else " semis". */
juce::String semitoneText (int value, int maximumLength);
/** One decimal, " Hz": 440 -> "440.0 Hz". */
juce::String hertz1Text (float value, int maximumLength);
/** "C" when the rounded percentage is 0, else the percentage and " L" or " R". */
juce::String panText (float value, int maximumLength);

/** The number the text begins with, taken as the plain value: the inverse of
    every conversion that shows the plain value with a unit. */
float plainNumberToValue (const juce::String& text);
/** The number the text begins with, x 0.01: "45 %" -> 0.45, "+25 %" -> 0.25. */
float percentToUnitValue (const juce::String& text);
/** "Auto" -> 0, otherwise the number. */
float autoPercentToValue (const juce::String& text);
/** "Off" -> 0, otherwise the number. */
float offPercentToValue (const juce::String& text);
/** "Off" -> -80 dB, the gates' floor, otherwise the number. */
float gateDecibelToValue (const juce::String& text);
/** "Off" -> -90 dB, the tuner gate's floor, otherwise the number. */
float tunerGateToValue (const juce::String& text);
/** "35 L" -> -0.35, "35 R" -> 0.35, "C" -> 0; a bare number is a percentage,
    negative to the left. */
float panToValue (const juce::String& text);
/** "+3 semis" -> 3. */
int semitoneToValue (const juce::String& text);

/** A value-to-text conversion of a float parameter with its inverse. */
struct TextConversion
{
    juce::String (*valueToText) (float value, int maximumLength);
    float (*textToValue) (const juce::String& text);
};

namespace conversions
{
inline constexpr TextConversion percent { percentText, plainNumberToValue };
inline constexpr TextConversion hertz { hertzText, plainNumberToValue };
inline constexpr TextConversion autoPercent { autoPercentText, autoPercentToValue };
inline constexpr TextConversion decibel { decibelText, plainNumberToValue };
inline constexpr TextConversion millisecond { millisecondText, plainNumberToValue };
inline constexpr TextConversion unitPercent { unitPercentText, percentToUnitValue };
inline constexpr TextConversion offPercent { offPercentText, offPercentToValue };
inline constexpr TextConversion signedDecibel { signedDecibelText, plainNumberToValue };
inline constexpr TextConversion signedUnitPercent { signedUnitPercentText, percentToUnitValue };
inline constexpr TextConversion hertz2 { hertz2Text, plainNumberToValue };
inline constexpr TextConversion gateDecibel { gateDecibelText, gateDecibelToValue };
inline constexpr TextConversion tunerGate { tunerGateText, tunerGateToValue };
inline constexpr TextConversion hertz1 { hertz1Text, plainNumberToValue };
inline constexpr TextConversion pan { panText, panToValue };
} // namespace conversions

/** The note divisions a tempo-following choice parameter lists, longest
    first: "1/4." is a dotted quarter, "1/4T" a quarter-note triplet. */
inline constexpr int numTempoDivisions = 10;
extern const char* const tempoDivisionNames[numTempoDivisions];
/** Quarter-note beats of each division, in the order of the names. */
extern const float tempoDivisionBeats[numTempoDivisions];

/** The division names in table order, as a choice parameter lists them. */
juce::StringArray tempoDivisionChoices();

/** Float parameter attributes carrying both directions of a conversion. */
juce::AudioParameterFloatAttributes floatAttributes (const TextConversion& conversion);

/** Int parameter attributes for `semitoneText` and its inverse. */
juce::AudioParameterIntAttributes semitoneAttributes();
} // namespace zantho
