/*
 * Brings stored state trees into the current form. sanitisedCopy deep-copies the tree and drops
 * PARAM children that hold no finite number. It clamps known parameters into their ranges and adds
 * the current value for every ranged parameter left without a child. readFacts must see the tree
 * as stored, before it is applied, because the migrations need values the apply overwrites.
 * migrate runs after the apply, and steps that read current parameter values see what earlier
 * steps set, so their order matters.
 */
#include "rig/processor/StoredState.h"
#include "rig/processor/ParameterSnapshot.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace zantho::StoredState
{
namespace
{
const juce::Identifier paramType { "PARAM" };

// The first PARAM child with this id wins; children of other types are skipped, and no match gives
// an invalid tree.
juce::ValueTree findParam (const juce::ValueTree& tree, const juce::String& id)
{
    for (const auto& child : tree)
        if (child.hasType (paramType) && child.getProperty ("id").toString() == id)
            return child;
    return {};
}

std::optional<double> storedValue (const juce::ValueTree& tree, const juce::String& id)
{
    const auto param = findParam (tree, id);
    if (! param.isValid())
        return std::nullopt;
    return storedNumber (param.getProperty ("value"));
}

// Indices in stored trees are small; anything beyond this is nonsense, kept
// finite so the conversion to int is defined.
int toIndex (double value)
{
    // Truncation rounds toward zero: 3.9 gives 3, -2.5 gives -2, and 1e9 is held at 1e6.
    return (int) std::trunc (std::clamp (value, -1.0e6, 1.0e6));
}

std::optional<int> storedIndex (const juce::ValueTree& tree, const juce::String& id)
{
    if (const auto value = storedValue (tree, id))
        return toIndex (*value);
    return std::nullopt;
}

bool hasModelPath (const juce::ValueTree& tree, const char* childType)
{
    // A missing child is an invalid tree whose path reads as empty, so it counts as no model.
    return tree.getChildWithName (childType).getProperty ("path").toString().isNotEmpty();
}

float currentValue (juce::AudioProcessorValueTreeState& parameters, const char* id)
{
    const auto* parameter = parameters.getParameter (id);
    return parameter != nullptr ? ParameterSnapshot::plainValue (*parameter) : 0.0f;
}

void set (juce::AudioProcessorValueTreeState& parameters, const char* id, double value)
{
    ParameterSnapshot::setPlainValue (parameters, id, (float) value);
}

// Version 38 spread the character knob over a new curve.
double characterCurve (double c)
{
    // Piecewise-linear through six points spaced 0.2 apart. For example, 0.3 lies between 0.2 and
    // 0.4 and maps to 2/7 + 0.1 * (1/7) / 0.2 = 2.5/7, about 0.357.
    constexpr std::array<std::pair<double, double>, 6> points { { { 0.0, 0.0 }, { 0.2, 2.0 / 7.0 }, { 0.4, 3.0 / 7.0 },
                                                                   { 0.6, 5.0 / 7.0 }, { 0.8, 6.0 / 7.0 }, { 1.0, 1.0 } } };
    c = std::clamp (c, 0.0, 1.0);
    for (size_t i = 1; i < points.size(); ++i)
    {
        const auto [x0, y0] = points[i - 1];
        const auto [x1, y1] = points[i];
        if (c <= x1)
            return y0 + (c - x0) * (y1 - y0) / (x1 - x0);
    }
    return 1.0;
}

// Before version 32 the voice list held the clean voices and the characters of one amp.
int remapPre32Voice (int version, int x)
{
    // The two remaps chain. Below version 27 both apply, so a stored 4 becomes 7 and then 9, while
    // a stored 5 becomes 4 and stays 4.
    if (version < 27)
    {
        if (x == 4)
            x = 7;
        else if (x == 5)
            x = 4;
    }
    if (version < 31)
    {
        if (x == 5)
            x = 6;
        else if (x == 6)
            x = 7;
        else if (x == 7)
            x = 9;
    }
    return x;
}

std::optional<double> pre32Character (int x)
{
    // Indices 9 and above, and negatives, get no character; they only decide the voice.
    switch (x)
    {
        case 1: return 5.0 / 7.0;
        case 3: return 2.0 / 7.0;
        case 5: return 1.0;
        case 6: return 3.0 / 7.0;
        case 8: return 0.0;
        case 0: case 2: case 4: case 7: return 6.0 / 7.0;
        default: return std::nullopt;
    }
}

void migratePre32Voice (juce::AudioProcessorValueTreeState& parameters, int version, int storedVoice,
                        const char* voiceId, const char* characterId)
{
    const auto x = remapPre32Voice (version, storedVoice);
    // Only a remapped index of 9 or more becomes voice 1. The parameter is written only when the
    // result differs from the stored index, so a stored 0 stays untouched.
    const auto voice = x >= 9 ? 1 : 0;
    if (voice != storedVoice)
        set (parameters, voiceId, voice);
    if (const auto character = pre32Character (x))
        set (parameters, characterId, *character);
}

// Version 42 moved the clean voices behind their own list.
void migratePre42Voice (juce::AudioProcessorValueTreeState& parameters, const char* voiceId, int cleanVoice)
{
    // Reads the value just applied or set by earlier steps. 1 moves to 5, and 2 or more takes the
    // stored clean voice clamped to 0..2 plus one, so a clean voice of 7 gives 3; 0 stays.
    const auto c = juce::roundToInt (currentValue (parameters, voiceId));
    const auto migrated = c == 1 ? 5 : (c >= 2 ? std::clamp (cleanVoice, 0, 2) + 1 : c);
    if (migrated != c)
        set (parameters, voiceId, migrated);
}

void migratePre45Voice (juce::AudioProcessorValueTreeState& parameters, const char* voiceId)
{
    // Every tree below 42 is also below 45, so a voice the pre-42 step moved to 5 ends at 6.
    if (juce::roundToInt (currentValue (parameters, voiceId)) == 5)
        set (parameters, voiceId, 6);
}
} // namespace

std::optional<double> storedNumber (const juce::var& value)
{
    double number = 0.0;
    // Text goes through strtod on the trimmed string and counts only if every character was
    // consumed: " 1.5 " gives 1.5, while "1.5dB" and empty text give nothing. Booleans count as 0
    // or 1. Other var kinds, and infinite or NaN results from any source, give nothing.
    if (value.isString())
    {
        const auto text = value.toString().trim().toStdString();
        char* end = nullptr;
        number = std::strtod (text.c_str(), &end);
        if (text.empty() || end != text.c_str() + text.size())
            return std::nullopt;
    }
    else if (value.isInt() || value.isInt64() || value.isDouble() || value.isBool())
    {
        number = (double) value;
    }
    else
    {
        return std::nullopt;
    }
    return std::isfinite (number) ? std::optional<double> (number) : std::nullopt;
}

juce::ValueTree sanitisedCopy (const juce::ValueTree& tree, juce::AudioProcessorValueTreeState& parameters)
{
    auto copy = tree.createCopy();
    // Walks backwards so that removing a child leaves the indices still to visit unchanged.
    for (int i = copy.getNumChildren(); --i >= 0;)
    {
        auto child = copy.getChild (i);
        if (! child.hasType (paramType))
            continue;

        // An unusable value removes the whole child. The loop below then adds it back with the
        // current value, so the parameter keeps its value instead of falling to its default.
        const auto number = storedNumber (child.getProperty ("value"));
        if (! number)
        {
            copy.removeChild (i, nullptr);
            continue;
        }

        if (auto* parameter = parameters.getParameter (child.getProperty ("id").toString()))
        {
            const auto& range = parameter->getNormalisableRange();
            // A stored 15 for a parameter ranged 0..10 is rewritten as 10; ids the layout does not
            // know keep their number unclamped.
            const auto clamped = std::clamp (*number, (double) range.start, (double) range.end);
            if (clamped != *number)
                child.setProperty ("value", clamped, nullptr);
        }
    }

    // The framework would reset a parameter without a child to its default.
    for (auto* parameter : parameters.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (! findParam (copy, ranged->getParameterID()).isValid())
                copy.appendChild (juce::ValueTree (paramType, { { "id", ranged->getParameterID() },
                                                                { "value", ParameterSnapshot::plainValue (*ranged) } }),
                                  nullptr);
    return copy;
}

Facts readFacts (const juce::ValueTree& tree)
{
    Facts facts;
    // A missing or unreadable "sv" leaves version 0, so every versioned migration treats the tree
    // as the oldest form.
    if (const auto version = storedNumber (tree.getProperty ("sv")))
        facts.version = toIndex (*version);

    facts.hasAmpBMode = findParam (tree, "ampbmode").isValid();
    facts.ampAVoice = storedIndex (tree, "ampavoice");
    facts.ampBVoice = storedIndex (tree, "ampbvoice");
    facts.wahRoute = storedIndex (tree, "wahroute").value_or (0);
    facts.ampACleanVoice = storedIndex (tree, "ampa_clean_voice").value_or (0);
    facts.ampBCleanVoice = storedIndex (tree, "ampb_clean_voice").value_or (0);
    facts.ampACharacter = storedValue (tree, "ampa_character");
    facts.ampBCharacter = storedValue (tree, "ampb_character");
    facts.plyzoCharacter = storedValue (tree, "plyzo_character");
    const auto ampSwitch = storedValue (tree, "namon");
    // Only a stored value below 0.5 counts as off; a missing "namon" does not.
    facts.ampSwitchedOff = ampSwitch.has_value() && *ampSwitch < 0.5;
    facts.hasWahAfter = findParam (tree, "wahafter").isValid();
    facts.legacyAmpLevel = storedValue (tree, "namvol");
    facts.ampAHasModelPath = hasModelPath (tree, "NAM_A") || hasModelPath (tree, "NAM");
    facts.ampBHasModelPath = hasModelPath (tree, "NAM_B");
    return facts;
}

void migrate (const Facts& facts, juce::AudioProcessorValueTreeState& parameters)
{
    const auto v = facts.version;
    // Trees from a newer version are applied as they are, with no migration.
    if (v > currentVersion)
        return;

    if (v < 62 && facts.plyzoCharacter)
    {
        // For example, a stored 0.8 sets damping 0.8 and bits 2, while 0.5 sets bits 1.
        const auto d = std::clamp (*facts.plyzoCharacter, 0.0, 1.0);
        set (parameters, "plyzo_damp", d);
        set (parameters, "plyzo_bits", d > 0.66 ? 2 : 1);
    }

    if (v < 38)
    {
        // The curve is applied to the characters read before the apply. Trees below 32 then pass
        // through the pre-32 step, which overwrites the character for every listed index.
        if (facts.ampACharacter)
            set (parameters, "ampa_character", characterCurve (*facts.ampACharacter));
        if (facts.ampBCharacter)
            set (parameters, "ampb_character", characterCurve (*facts.ampBCharacter));
    }

    if (v < 32)
    {
        if (facts.ampAVoice)
            migratePre32Voice (parameters, v, *facts.ampAVoice, "ampavoice", "ampa_character");
        if (facts.ampBVoice)
            migratePre32Voice (parameters, v, *facts.ampBVoice, "ampbvoice", "ampb_character");
    }

    if (v < 33 && facts.ampSwitchedOff)
    {
        set (parameters, "namona", 0);
        set (parameters, "namonb", 0);
    }

    // The route goes to 0 when the tree carries "wahafter", or when it has no amp A voice and a
    // stored route of 1 or more.
    if (facts.hasWahAfter || (! facts.ampAVoice && facts.wahRoute >= 1))
        set (parameters, "wahroute", 0);

    if (facts.legacyAmpLevel)
        set (parameters, "namvola", *facts.legacyAmpLevel);

    if (! facts.ampBVoice)
    {
        // A tree that had "ampbmode" decides through its applied value; otherwise amp B's model
        // path decides.
        const auto single = facts.hasAmpBMode ? currentValue (parameters, "ampbmode") > 0.5f : facts.ampBHasModelPath;
        set (parameters, "ampbvoice", single ? 1 : 0);
    }

    if (! facts.ampAVoice)
        set (parameters, "ampavoice", facts.ampAHasModelPath ? 1 : 0);

    // Voices written above for trees without one also pass through here: below version 42, a
    // written 1 becomes 5 and then 6.
    if (v < 42)
    {
        migratePre42Voice (parameters, "ampavoice", facts.ampACleanVoice);
        migratePre42Voice (parameters, "ampbvoice", facts.ampBCleanVoice);
    }

    if (v < 45)
    {
        migratePre45Voice (parameters, "ampavoice");
        migratePre45Voice (parameters, "ampbvoice");
    }
}
} // namespace zantho::StoredState
