/*
 * Turns parameter values into the text a host shows and parses typed text back. Small shared
 * helpers handle rounding, signs and leading special words. The file also holds the tempo division
 * tables and builds the framework attribute objects that carry a pair of these functions.
 */
#include "rig/processor/ParameterTextConversions.h"

namespace zantho
{
namespace
{
juce::String rounded (float value)
{
    // Rounds in double precision to the nearest integer: 69.6 gives "70".
    return juce::String (juce::roundToInt ((double) value));
}

// The product is formed in single precision, as the stored values were.
int roundedPercent (float unitValue)
{
    return juce::roundToInt (unitValue * 100.0f);
}

// A value that rounds to zero prints without a sign, never "-0.0".
juce::String fixed (float value, int decimals)
{
    // A small negative value such as -0.04 formats as "-0.0". containsOnly checks that only minus
    // signs, zeros and points remain, and then the sign is dropped.
    auto text = juce::String ((double) value, decimals);
    if (text.startsWithChar ('-') && text.containsOnly ("-0."))
        return text.substring (1);
    return text;
}

juce::String withPlus (const juce::String& number)
{
    // Zero gets a plus as well: "0.0" becomes "+0.0".
    return number.startsWithChar ('-') ? number : "+" + number;
}

bool startsWithWord (const juce::String& text, const char* word)
{
    return text.trimStart().startsWithIgnoreCase (word);
}
} // namespace

juce::String percentText (float value, int)
{
    return rounded (value) + " %";
}

juce::String hertzText (float value, int)
{
    return rounded (value) + " Hz";
}

juce::String autoPercentText (float value, int maximumLength)
{
    // The threshold sits just above zero, so both 0 and 0.05 show "Auto", and the inverse turns
    // "Auto" back into 0.
    return value <= 0.05f ? juce::String ("Auto") : percentText (value, maximumLength);
}

juce::String decibelText (float value, int)
{
    return fixed (value, 1) + " dB";
}

juce::String millisecondText (float value, int)
{
    return rounded (value) + " ms";
}

juce::String unitPercentText (float value, int)
{
    return juce::String (roundedPercent (value)) + " %";
}

juce::String offPercentText (float value, int maximumLength)
{
    return value <= 0.05f ? juce::String ("Off") : percentText (value, maximumLength);
}

juce::String signedDecibelText (float value, int)
{
    return withPlus (fixed (value, 1)) + " dB";
}

juce::String signedUnitPercentText (float value, int)
{
    return withPlus (juce::String (roundedPercent (value))) + " %";
}

juce::String hertz2Text (float value, int)
{
    return fixed (value, 2) + " Hz";
}

juce::String gateDecibelText (float value, int maximumLength)
{
    return value <= -79.5f ? juce::String ("Off") : decibelText (value, maximumLength);
}

juce::String tunerGateText (float value, int maximumLength)
{
    return value <= -89.5f ? juce::String ("Off") : decibelText (value, maximumLength);
}

juce::String semitoneText (int value, int)
{
    // Zero gets no sign here, unlike the signed float conversions: 0 gives "0 semis".
    const auto number = value > 0 ? "+" + juce::String (value) : juce::String (value);
    return number + (std::abs (value) == 1 ? " semi" : " semis");
}

juce::String hertz1Text (float value, int)
{
    return fixed (value, 1) + " Hz";
}

juce::String panText (float value, int)
{
    // The magnitude is rounded before a side is chosen, so -0.004 rounds to 0 and shows "C" with
    // no side.
    const auto percent = roundedPercent (std::abs (value));
    if (percent == 0)
        return "C";
    return juce::String (percent) + (value < 0.0f ? " L" : " R");
}

float plainNumberToValue (const juce::String& text)
{
    // getDoubleValue reads the leading number and ignores the unit after it. Text with no number
    // gives 0.
    return (float) text.getDoubleValue();
}

float percentToUnitValue (const juce::String& text)
{
    return (float) (text.getDoubleValue() * 0.01);
}

float autoPercentToValue (const juce::String& text)
{
    return startsWithWord (text, "auto") ? 0.0f : plainNumberToValue (text);
}

float offPercentToValue (const juce::String& text)
{
    return startsWithWord (text, "off") ? 0.0f : plainNumberToValue (text);
}

float gateDecibelToValue (const juce::String& text)
{
    return startsWithWord (text, "off") ? -80.0f : plainNumberToValue (text);
}

float tunerGateToValue (const juce::String& text)
{
    return startsWithWord (text, "off") ? -90.0f : plainNumberToValue (text);
}

float panToValue (const juce::String& text)
{
    const auto trimmed = text.trim();
    // Any text starting with "c" is centre. Otherwise a side letter at the end sets the sign and
    // overrides a typed sign: "-35 R" gives 0.35.
    if (trimmed.startsWithIgnoreCase ("c"))
        return 0.0f;

    const auto percent = percentToUnitValue (trimmed);
    if (trimmed.endsWithIgnoreCase ("l"))
        return -std::abs (percent);
    if (trimmed.endsWithIgnoreCase ("r"))
        return std::abs (percent);
    // With no side letter the number keeps its own sign: "-20" gives -0.2.
    return percent;
}

int semitoneToValue (const juce::String& text)
{
    return juce::roundToInt (text.getDoubleValue());
}

const char* const tempoDivisionNames[numTempoDivisions] = {
    "1/1", "1/2", "1/4", "1/4.", "1/4T", "1/8", "1/8.", "1/8T", "1/16", "1/16T"
};

// Beats count in quarter notes. A triplet takes two thirds of the plain note and a dotted note one
// and a half times it, so 1/8T is 1/3.
const float tempoDivisionBeats[numTempoDivisions] = {
    4.0f, 2.0f, 1.0f, 1.5f, 2.0f / 3.0f, 0.5f, 0.75f, 1.0f / 3.0f, 0.25f, 1.0f / 6.0f
};

juce::StringArray tempoDivisionChoices()
{
    // Built from the name table, so each choice index matches the same entry of
    // tempoDivisionBeats.
    return juce::StringArray (tempoDivisionNames, numTempoDivisions);
}

juce::AudioParameterFloatAttributes floatAttributes (const TextConversion& conversion)
{
    return juce::AudioParameterFloatAttributes()
        .withStringFromValueFunction (conversion.valueToText)
        .withValueFromStringFunction (conversion.textToValue);
}

juce::AudioParameterIntAttributes semitoneAttributes()
{
    return juce::AudioParameterIntAttributes()
        .withStringFromValueFunction (semitoneText)
        .withValueFromStringFunction (semitoneToValue);
}
} // namespace zantho
