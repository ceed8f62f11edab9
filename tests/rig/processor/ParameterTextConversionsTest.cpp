/*
 * Checks the parameter text conversions in both directions. Value-to-text functions are compared
 * with exact strings, and text-to-value functions with typed input. Each conversion pair is swept
 * across its range with the shown text typed back, and the attribute builders are wired into real
 * JUCE parameters. Table cases carry the conversion's name, so a failure's SCOPED_TRACE names the
 * conversion that broke. The functions are called through plain function pointers, so each must
 * match the (float, int) or (const juce::String&) signature the tables declare.
 */
#include "rig/processor/ParameterTextConversions.h"

#include <gtest/gtest.h>

using namespace zantho;

namespace
{
using ValueToText = juce::String (*) (float, int);
using TextToValue = float (*) (const juce::String&);

// One expected rendering: toText is called with value and the fixed short host length and must
// return expected exactly.
struct TextCase
{
    const char* conversion;
    ValueToText toText;
    float value;
    const char* expected;
};

// A host asking for 3 characters still gets the whole text.
constexpr int shortHostLength = 3;

// These cases pin the rounding and threshold edges. Ties go to the even integer, so 12.5 shows 12
// % and 13.5 shows 14 %. Auto and Off cover values up to 0.05, while 0.06 already shows 0 %. A
// tiny negative decibel shows 0.0 dB rather than -0.0. The gates read Off until half a decibel
// above their floor, so -79.5 is Off and -79.4 is not. Pan shows C within 0.004 of centre, and 6/7
// as a unit value rounds to 86 %.
const TextCase textCases[] = {
    { "percent", percentText, 70.0f, "70 %" },
    { "percent", percentText, 12.5f, "12 %" },
    { "percent", percentText, 13.5f, "14 %" },
    { "hertz", hertzText, 2000.0f, "2000 Hz" },
    { "autoPercent", autoPercentText, 0.0f, "Auto" },
    { "autoPercent", autoPercentText, 0.05f, "Auto" },
    { "autoPercent", autoPercentText, 0.06f, "0 %" },
    { "autoPercent", autoPercentText, 45.0f, "45 %" },
    { "decibel", decibelText, -19.1f, "-19.1 dB" },
    { "decibel", decibelText, 0.0f, "0.0 dB" },
    { "decibel", decibelText, -0.00001f, "0.0 dB" },
    { "millisecond", millisecondText, 350.0f, "350 ms" },
    { "unitPercent", unitPercentText, 0.33f, "33 %" },
    { "unitPercent", unitPercentText, 6.0f / 7.0f, "86 %" },
    { "offPercent", offPercentText, 0.0f, "Off" },
    { "offPercent", offPercentText, 0.05f, "Off" },
    { "offPercent", offPercentText, 0.06f, "0 %" },
    { "offPercent", offPercentText, 12.3f, "12 %" },
    { "signedDecibel", signedDecibelText, 0.0f, "+0.0 dB" },
    { "signedDecibel", signedDecibelText, -2.5f, "-2.5 dB" },
    { "signedDecibel", signedDecibelText, -0.00001f, "+0.0 dB" },
    { "signedUnitPercent", signedUnitPercentText, 0.25f, "+25 %" },
    { "signedUnitPercent", signedUnitPercentText, -0.4f, "-40 %" },
    { "signedUnitPercent", signedUnitPercentText, 0.0f, "+0 %" },
    { "hertz2", hertz2Text, 0.5f, "0.50 Hz" },
    { "gateDecibel", gateDecibelText, -80.0f, "Off" },
    { "gateDecibel", gateDecibelText, -79.5f, "Off" },
    { "gateDecibel", gateDecibelText, -79.4f, "-79.4 dB" },
    { "gateDecibel", gateDecibelText, -60.0f, "-60.0 dB" },
    { "tunerGate", tunerGateText, -90.0f, "Off" },
    { "tunerGate", tunerGateText, -89.5f, "Off" },
    { "tunerGate", tunerGateText, -70.0f, "-70.0 dB" },
    { "hertz1", hertz1Text, 440.0f, "440.0 Hz" },
    { "pan", panText, 0.0f, "C" },
    { "pan", panText, 0.004f, "C" },
    { "pan", panText, -0.004f, "C" },
    { "pan", panText, -0.35f, "35 L" },
    { "pan", panText, 1.0f, "100 R" },
};

// One typed-text case: toValue parses text and must land within 1e-6 of expected.
struct TypedCase
{
    const char* conversion;
    TextToValue toValue;
    const char* text;
    float expected;
};

// Parsing accepts what a user might type. The unit may be missing: "150" gives 1.5, with no
// clamping at this level. Junk gives 0. Special words match regardless of case and leading spaces.
// Pan reads "L", a lower-case "l" or a minus sign as left. plainNumberToValue skips a leading plus
// and any unit suffix.
const TypedCase typedCases[] = {
    { "unitPercent", percentToUnitValue, "45 %", 0.45f },
    { "unitPercent", percentToUnitValue, "150", 1.5f },
    { "unitPercent", percentToUnitValue, "x", 0.0f },
    { "signedUnitPercent", percentToUnitValue, "+25 %", 0.25f },
    { "signedUnitPercent", percentToUnitValue, "-40 %", -0.4f },
    { "autoPercent", autoPercentToValue, "Auto", 0.0f },
    { "autoPercent", autoPercentToValue, "45 %", 45.0f },
    { "offPercent", offPercentToValue, "off", 0.0f },
    { "gateDecibel", gateDecibelToValue, "Off", -80.0f },
    { "gateDecibel", gateDecibelToValue, " OFF", -80.0f },
    { "gateDecibel", gateDecibelToValue, "-60.0 dB", -60.0f },
    { "tunerGate", tunerGateToValue, "Off", -90.0f },
    { "pan", panToValue, "C", 0.0f },
    { "pan", panToValue, "35 L", -0.35f },
    { "pan", panToValue, "35 R", 0.35f },
    { "pan", panToValue, "35l", -0.35f },
    { "pan", panToValue, "-35", -0.35f },
    { "signedDecibel", plainNumberToValue, "+2.5 dB", 2.5f },
    { "hertz", plainNumberToValue, "2000 Hz", 2000.0f },
};

// A conversion pair swept from minimum to maximum in increments of step.
struct RoundTripCase
{
    const char* conversion;
    TextConversion pair;
    float minimum, maximum, step;
    float tolerance; // half of what the text can show
};

// Tolerances follow the shown precision: whole-number texts get 0.5 and one-decimal texts get
// 0.05. Unit values shown as whole percent get 0.005, because one percent is 0.01.
const RoundTripCase roundTripCases[] = {
    { "percent", conversions::percent, 0.0f, 200.0f, 0.1f, 0.5f },
    { "hertz", conversions::hertz, 40.0f, 16000.0f, 1.0f, 0.5f },
    { "autoPercent", conversions::autoPercent, 0.0f, 90.0f, 1.0f, 0.5f },
    { "decibel", conversions::decibel, -36.0f, 36.0f, 0.1f, 0.05f },
    { "millisecond", conversions::millisecond, 0.0f, 1500.0f, 0.1f, 0.5f },
    { "unitPercent", conversions::unitPercent, 0.0f, 1.0f, 0.001f, 0.005f },
    { "offPercent", conversions::offPercent, 0.0f, 100.0f, 0.1f, 0.5f },
    { "signedDecibel", conversions::signedDecibel, -6.0f, 6.0f, 0.1f, 0.05f },
    { "signedUnitPercent", conversions::signedUnitPercent, -1.0f, 1.0f, 0.001f, 0.005f },
    { "hertz2", conversions::hertz2, 0.02f, 10.0f, 0.01f, 0.005f },
    { "gateDecibel", conversions::gateDecibel, -80.0f, -24.0f, 0.1f, 0.05f },
    { "tunerGate", conversions::tunerGate, -90.0f, -40.0f, 0.1f, 0.05f },
    { "hertz1", conversions::hertz1, 415.0f, 466.0f, 0.1f, 0.05f },
    { "pan", conversions::pan, -1.0f, 1.0f, 0.001f, 0.005f },
};
} // namespace

TEST (ParameterTextConversions, ShowValuesWithUnitsAndSpecialWords)
{
    for (const auto& c : textCases)
    {
        SCOPED_TRACE (juce::String (c.conversion) + " of " + juce::String (c.value));
        EXPECT_EQ (c.toText (c.value, shortHostLength), juce::String (c.expected));
    }
}

TEST (ParameterTextConversions, SemitonesSignAndPlural)
{
    // Positive counts carry a plus and zero carries no sign. Only a magnitude of one takes the
    // singular "semi".
    const std::pair<int, const char*> cases[] = { { 1, "+1 semi" }, { -1, "-1 semi" }, { 0, "0 semis" },
                                                  { -12, "-12 semis" }, { 12, "+12 semis" } };
    for (const auto& [value, expected] : cases)
    {
        SCOPED_TRACE (value);
        const auto text = semitoneText (value, shortHostLength);
        EXPECT_EQ (text, juce::String (expected));
        // Each rendered text must parse back to the same integer, so the parser has to read the
        // sign and the plural suffix.
        EXPECT_EQ (semitoneToValue (text), value);
    }
}

TEST (ParameterTextConversions, ReadTypedTextInTheUnitShown)
{
    for (const auto& c : typedCases)
    {
        SCOPED_TRACE (juce::String (c.conversion) + " of \"" + c.text + "\"");
        EXPECT_NEAR (c.toValue (c.text), c.expected, 1.0e-6f);
    }
}

namespace
{
// These words stand for a whole band of values, so they can only be checked by rendering again,
// not by distance.
bool isSpecialWord (const juce::String& text)
{
    return text == "Off" || text == "Auto" || text == "C";
}
} // namespace

// Whatever a knob shows, typed back, gives the value shown: within the text's
// precision of the original, or the same special word.
TEST (ParameterTextConversions, ShownTextTypedBackGivesTheSameValue)
{
    for (const auto& c : roundTripCases)
    {
        SCOPED_TRACE (c.conversion);
        // Rounding the step count keeps the sweep from losing its last point when the quotient
        // comes out just below a whole number, which truncation would drop.
        const auto steps = juce::roundToInt ((c.maximum - c.minimum) / c.step);
        for (int i = 0; i <= steps; ++i)
        {
            // Each value is rebuilt from its index rather than accumulated, so float error does
            // not grow along the sweep.
            const auto value = c.minimum + (float) i * c.step;
            // Length 0 here, unlike the short host length used in the table tests.
            const auto text = c.pair.valueToText (value, 0);
            const auto parsed = c.pair.textToValue (text);
            SCOPED_TRACE (text);
            // A special word covers a band: autoPercent shows Auto for 0.05 but reads Auto back as
            // 0. The check is therefore that the parsed value renders to the same word.
            if (isSpecialWord (text))
                ASSERT_EQ (c.pair.valueToText (parsed, 0), text);
            else
                ASSERT_NEAR (parsed, value, c.tolerance + 1.0e-5f);
        }
    }
}

TEST (ParameterTextConversions, AttributesCarryBothDirections)
{
    // The gate's range starts at -80, so typing Off gives the bottom of the range, which
    // normalises to 0.
    juce::AudioParameterFloat gate ({ "gate", 1 }, "Gate", { -80.0f, -24.0f, 0.1f }, -60.0f,
                                    floatAttributes (conversions::gateDecibel));
    juce::AudioProcessorParameter& gateParameter = gate;
    EXPECT_EQ (gateParameter.getCurrentValueAsText(), "-60.0 dB");
    EXPECT_FLOAT_EQ (gateParameter.getValueForText ("Off"), 0.0f);

    juce::AudioParameterFloat amount ({ "amount", 1 }, "Amount", { 0.0f, 1.0f, 0.001f }, 0.5f,
                                      floatAttributes (conversions::unitPercent));
    juce::AudioProcessorParameter& amountParameter = amount;
    EXPECT_NEAR (amountParameter.getValueForText ("35 %"), 0.35f, 1.0e-6f);
    // "150" parses to 1.5, which the parameter clamps to the top of its range, normalised 1.
    EXPECT_FLOAT_EQ (amountParameter.getValueForText ("150"), 1.0f);

    juce::AudioParameterInt transpose ({ "transpose", 1 }, "Transpose", -12, 12, 0, semitoneAttributes());
    juce::AudioProcessorParameter& transposeParameter = transpose;
    EXPECT_EQ (transposeParameter.getCurrentValueAsText(), "0 semis");
    // getValueForText returns a normalised value; converting it back through the -12 to 12 range
    // must give 3.
    EXPECT_FLOAT_EQ (transpose.convertFrom0to1 (transposeParameter.getValueForText ("+3 semis")), 3.0f);
}
