/*
 * Morphs between neural amp captures: knob positions are slewed, turned into capture weights
 * through the morph banks, and mixed from models held in a fixed set of slots. setTargets builds
 * mix targets from ready slots plus a look-ahead load list, and wakes a loader thread that builds
 * models and installs them under slotLock, checked against a slot generation that bank and size
 * changes bump. process only tries that lock and fades to the dry signal when it cannot mix.
 * scanEmbeddedVoices fills the banks, and prepare must run before process so buffers and smoothers
 * exist.
 */
#include "rig/stages/MorphNamStage.h"

#include "rig/stages/ModelFromMemory.h"
#include "rig/stages/ModelLoudness.h"

#include "engine/model_loader.h"
#include "engine/slimmable.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <regex>

namespace
{
// Samples a slot must stay idle before evictUnlisted may free it; idleCount saturates here.
constexpr int idleLimit = 8192;
// Per-sample rise of a slot's fade-in, so a newly active slot reaches full fade after 256 samples.
constexpr float fadeStep = 1.0f / 256.0f;
// Knob offset used to probe nearby positions when choosing captures to preload.
constexpr float lookAheadStep = 0.18f;

// Single-voice slots and their trims; slots 1 and 3 are dropped voices.
const std::array<const char*, 5> singleVoiceNames { "voice_beetle_basher", "(dropped)", "voice_baja_breezy", "(dropped)", "voice_jazzbox" };
constexpr std::array<float, 5> singleVoiceTrimDb {};
constexpr std::array<float, 8> sectionTrimDb {};

float trimGain (float db)
{
    // Levels at or below -100 dB count as silence instead of a tiny gain.
    return db <= -100.0f ? 0.0f : std::pow (10.0f, db / 20.0f);
}

// The int at the start of the text after `tag`, or `fallback` when the tag is missing.
int intAfter (const juce::String& name, const char* tag, int fallback)
{
    // getIntValue reads the leading digits after the tag, so "_g1" gives 1; no digits give 0.
    const int at = name.indexOf (tag);
    if (at < 0)
        return fallback;
    return name.substring (at + (int) std::strlen (tag)).getIntValue();
}

int micGridIndex (int mic, int preamp, int step, int gain)
{
    // Packs mic (0..2), preamp (0..1), step (0..4) and gain (0..1), with gain varying fastest.
    // Example: mic 1, preamp 0, step 3, gain 1 give ((2)*5+3)*2+1 = 27; the largest index is 59.
    return ((mic * 2 + preamp) * 5 + step) * 2 + gain;
}
} // namespace

//==============================================================================
void MorphNamStage::SlewedRamp::advance (int samples) noexcept
{
    ramp.skip (samples);
    const float value = ramp.getCurrentValue();
    const float largest = (float) std::max (samples, 1) * largestStep;
    // limited follows the smoothed value but moves at most largestStep per sample, so a longer
    // block allows a proportionally larger move; a zero-length call still allows one step.
    limited += std::clamp (value - limited, -largest, largest);
}

void MorphNamStage::SlewedRamp::snap (float value) noexcept
{
    // Both the smoother and the limited value jump, so no glide follows.
    ramp.setCurrentAndTargetValue (value);
    limited = value;
}

//==============================================================================
MorphNamStage::MorphNamStage() : juce::Thread ("MorphNAM-loader")
{
    // -1 marks an empty load-list entry, an unpublished entry and a missing mic-grid capture.
    loadList.fill (-1);
    lastPublished.fill (-1);
    micGridTable.fill (-1);
    for (int a = 0; a < axisCount; ++a)
        axes[(size_t) a].snap (rawTargets[(size_t) a]);
}

MorphNamStage::~MorphNamStage()
{
    // The exit flag is set before the signal so the loader, woken from its wait, sees it and
    // returns; stopThread then waits up to five seconds.
    signalThreadShouldExit();
    wakeUp.signal();
    stopThread (5000);
}

void MorphNamStage::writeState (juce::ValueTree& tree) const
{
    // Any existing state child is replaced by an empty one; no properties are written.
    tree.removeChild (tree.getChildWithName (stateTag), nullptr);
    tree.appendChild (juce::ValueTree (stateTag), nullptr);
}

//==============================================================================
void MorphNamStage::scanEmbeddedVoices (const ResourceTable& table)
{
    const auto captures = scanEmbeddedModels (table);

    singleVoices = {};
    for (const auto& capture : captures)
        for (size_t slot = 0; slot < singleVoices.size(); ++slot)
            if (capture.name == singleVoiceNames[slot])
                singleVoices[slot] = { capture.data, capture.size, true };

    // The four grid banks match different name prefixes; only the first maps indices to positions
    // with fixed ranges instead of the bank's own.
    scanGridBank (captures, banks[0], NameForm::g, "gr ", false);
    scanGridBank (captures, banks[1], NameForm::v, "hs ", true);
    scanGridBank (captures, p6Bank, NameForm::g, "p6 ", true);
    scanGridBank (captures, mxBank, NameForm::g, "mx ", true);
    scanPresetBank (captures);
    scanMicGridBank (captures);
    // buildBanks copies points from the banks filled above, so it must come last.
    buildBanks();
}

void MorphNamStage::scanGridBank (const std::vector<EmbeddedModel>& captures, MorphBank& bank, NameForm form, const char* prefix, bool rangesFromData)
{
    bank.clear();
    bank.kind = MorphBank::Kind::grid;
    bank.points.reserve (48);
    // Static so the pattern compiles once; it finds the V-, T- and B- numbers anywhere in the
    // name.
    static const std::regex vForm (R"(V-(\d+)\s+T-(\d+)\s+B-(\d+))", std::regex::ECMAScript);

    for (const auto& capture : captures)
    {
        if (! capture.name.startsWith (prefix))
            continue;

        int gain = -1, treble = -1, bass = -1;
        const auto name = capture.name.toStdString();
        if (form == NameForm::v)
        {
            std::smatch m;
            if (std::regex_search (name, m, vForm))
            {
                gain = std::stoi (m[1].str());
                treble = std::stoi (m[2].str());
                bass = std::stoi (m[3].str());
            }
        }
        else
        {
            for (const auto& token : juce::StringArray::fromTokens (capture.name, " ", ""))
            {
                // A token needs a tag before its first digit and only digits after it: "G6" gives
                // tag G and value 6, and "BS3" sets bass. A repeated tag keeps its last value.
                const int digit = token.indexOfAnyOf ("0123456789");
                if (digit <= 0)
                    continue;
                const auto tag = token.substring (0, digit);
                const auto value = token.substring (digit);
                if (! value.containsOnly ("0123456789"))
                    continue;
                if (tag == "G")
                    gain = value.getIntValue();
                else if (tag == "T")
                    treble = value.getIntValue();
                else if (tag == "BS")
                    bass = value.getIntValue();
            }
        }

        // A capture missing any of the three indices is skipped.
        if (gain < 0 || treble < 0 || bass < 0)
            continue;

        MorphPoint p;
        p.gainIndex = gain;
        p.trebleIndex = treble;
        p.bassIndex = bass;
        p.data = capture.data;
        p.size = capture.size;
        p.levelGain = embeddedModelGain (capture.name, capture.data, capture.size);
        bank.points.push_back (p);
    }

    bank.takeRangesFromPoints();
    for (auto& p : bank.points)
    {
        if (! rangesFromData)
        {
            // Fixed mapping: gain index 2..10 and bass index 1..5 onto 0..1, clamping outside
            // values. Example: gain 6 maps to 0.5.
            p.gainPosition = std::clamp ((p.gainIndex - 2) / 8.0f, 0.0f, 1.0f);
            p.bassPosition = std::clamp ((p.bassIndex - 1) / 4.0f, 0.0f, 1.0f);
            continue;
        }
        // A range of zero puts every point at 0 on that axis.
        const int gainRange = bank.maxGain - bank.minGain, bassRange = bank.maxBass - bank.minBass;
        p.gainPosition = gainRange == 0 ? 0.0f : std::clamp ((float) (p.gainIndex - bank.minGain) / (float) gainRange, 0.0f, 1.0f);
        p.bassPosition = bassRange == 0 ? 0.0f : std::clamp ((float) (p.bassIndex - bank.minBass) / (float) bassRange, 0.0f, 1.0f);
    }
    // Layers come last because triangulation reads the positions just set.
    bank.buildLayers();
}

int MorphNamStage::parsePresetNumber (const juce::String& name)
{
    // Matches "pr" at the start, whitespace, then digits; any other name returns -1.
    static const std::regex presetForm (R"(^pr\s+(\d+))", std::regex::ECMAScript);
    std::smatch m;
    const auto text = name.toStdString();
    if (! std::regex_search (text, m, presetForm))
        return -1;
    return juce::String (m[1].str()).getIntValue();
}

void MorphNamStage::scanPresetBank (const std::vector<EmbeddedModel>& captures)
{
    auto& bank = banks[2];
    bank.clear();
    bank.kind = MorphBank::Kind::oneDimensional;
    bank.points.reserve (48);

    for (const auto& capture : captures)
    {
        const int number = parsePresetNumber (capture.name);
        if (number < 0)
            continue;
        MorphPoint p;
        // Both indices hold the preset number; treble is what the sort and the min and max use.
        p.gainIndex = p.trebleIndex = number;
        p.data = capture.data;
        p.size = capture.size;
        p.levelGain = embeddedModelGain (capture.name, capture.data, capture.size);
        bank.points.push_back (p);
    }

    // Sorting makes point order follow preset number, which oneDimensionalNeighbours walks by
    // index; equal numbers keep no set order, as std::sort is not stable.
    std::sort (bank.points.begin(), bank.points.end(), [] (const MorphPoint& a, const MorphPoint& b) { return a.trebleIndex < b.trebleIndex; });
    if (! bank.points.empty())
    {
        bank.minTreble = bank.points.front().trebleIndex;
        bank.maxTreble = bank.points.back().trebleIndex;
    }
}

void MorphNamStage::scanMicGridBank (const std::vector<EmbeddedModel>& captures)
{
    auto& bank = banks[micGridBank];
    bank.clear();
    bank.kind = MorphBank::Kind::grid;
    bank.points.reserve (48);
    // The table is refilled so captures from a previous scan leave no stale index.
    micGridTable.fill (-1);

    for (const auto& capture : captures)
    {
        if (! capture.name.startsWith ("rh_c") || ! capture.name.contains ("_g"))
            continue;

        // Step is read from the digits right after "rh_c"; mic defaults to 1 and preamp to 0 when
        // their tags are absent.
        const int step = capture.name.substring (4).getIntValue();
        const int gain = intAfter (capture.name, "_g", 0);
        const int mic = intAfter (capture.name, "_m", 1);
        const int pre = intAfter (capture.name, "_p", 0);
        // Values outside the ranges micGridIndex packs are skipped.
        if (step < 0 || step > 4 || gain < 0 || gain > 1 || mic < 0 || mic > 2 || pre < 0 || pre > 1)
            continue;

        MorphPoint p;
        p.gainIndex = gain;
        p.trebleIndex = step;
        p.data = capture.data;
        p.size = capture.size;
        p.levelGain = embeddedModelGain (capture.name, capture.data, capture.size);
        // A repeated mic, preamp, step and gain overwrites the entry, so the table points at the
        // last such capture.
        micGridTable[(size_t) micGridIndex (mic, pre, step, gain)] = (int) bank.points.size();
        bank.points.push_back (p);
    }

    if (! bank.points.empty())
    {
        // Fixed ranges set here are read only by updateDisplay; mixing uses micGridNeighbours, and
        // this bank builds no layers.
        bank.minGain = 0;
        bank.maxGain = 4;
        bank.minTreble = 0;
        bank.maxTreble = 1;
    }
}

void MorphNamStage::buildBanks()
{
    auto& composite = banks[compositeBank];
    composite.clear();
    composite.kind = MorphBank::Kind::grid;

    // Eight sections are laid along the character knob in this order, each taking its kind and
    // source from layout. Their points are appended to the composite bank, so a capture is
    // addressed as firstPoint plus its section-local index.
    const std::array<MorphSection, 8> layout { { { 1, 2 }, { 0, 5 }, { 2, 2 }, { 0, 1 }, { 0, 6 }, { 2, 0 }, { 0, 0 }, { 2, 4 } } };
    for (size_t s = 0; s < sections.size(); ++s)
    {
        auto section = layout[s];
        section.firstPoint = (int) composite.points.size();
        section.pointCount = 0;
        const float sectionTrim = trimGain (sectionTrimDb[s]);

        // Kind 2 is a single voice: one point, added only when the voice was found; otherwise the
        // section stays empty and the crossfade uses its neighbour.
        if (section.kind == 2)
        {
            const auto& voice = singleVoices[(size_t) section.source];
            if (voice.present)
            {
                MorphPoint p;
                p.data = voice.data;
                p.size = voice.size;
                p.levelGain = embeddedModelGain (singleVoiceNames[(size_t) section.source], voice.data, voice.size)
                            * trimGain (singleVoiceTrimDb[(size_t) section.source]) * sectionTrim;
                composite.points.push_back (p);
                section.pointCount = 1;
            }
        }
        else
        {
            // Points are copied by value, so the trim changes only the composite copy.
            for (auto p : sectionSource (section.source).points)
            {
                p.levelGain *= sectionTrim;
                composite.points.push_back (p);
                ++section.pointCount;
            }
        }
        sections[s] = section;
    }

    // These ranges match the display formulas in updateDisplay: gain 2..10, treble 5..7, bass
    // 1..5.
    composite.minGain = 2;
    composite.maxGain = 10;
    composite.minTreble = 5;
    composite.maxTreble = 7;
    composite.minBass = 1;
    composite.maxBass = 5;
}

const MorphBank& MorphNamStage::sectionSource (int source) const
{
    // Sources 5 and 6 name the banks kept outside the banks array; any other value indexes it
    // directly.
    return source == 5 ? p6Bank : source == 6 ? mxBank : banks[(size_t) source];
}

//==============================================================================
void MorphNamStage::updateSlewLimits() noexcept
{
    // Limits are knob units per sample: 2.5 per second crosses the full range in 0.4 s; the mic
    // grid's gain moves at 1.3 and character at 0.8.
    const float perSample = 1.0f / (float) std::max (sampleRate.load(), 1.0);
    const bool roundhouse = bankNumber.load() == micGridBank;
    axes[gainAxis].largestStep = (roundhouse ? 1.3f : 2.5f) * perSample;
    axes[trebleAxis].largestStep = 2.5f * perSample;
    axes[bassAxis].largestStep = 2.5f * perSample;
    axes[characterAxis].largestStep = 0.8f * perSample;
}

void MorphNamStage::prepare (double newRate, int newBlockSize)
{
    // The old block size is read before storing the new one, so the reload below is skipped only
    // when the rate is unchanged and blocks do not grow.
    const int previousBlock = blockSize.load();
    sampleRate = newRate;
    blockSize = newBlockSize;

    const auto size = (size_t) std::max (1, newBlockSize);
    // Buffers are sized for the new block, and mixingCapacity lets process refuse a longer block
    // instead of overrunning them.
    drivenInput.calloc (size);
    weightedSum.calloc (size);
    squaredSum.calloc (size);
    for (auto& slot : slots)
        slot.output.calloc (size);
    mixingCapacity = newBlockSize;

    // A non-positive rate uses 48 kHz only for the smoothing times; the stored rate stays as
    // given.
    const double rate = newRate > 0.0 ? newRate : 48000.0;
    inputGain.reset ((int) std::floor (rate * 0.01));
    outputGain.reset ((int) std::floor (rate * 0.01));
    // The input gain jumps to its target and the output gain to unity, so no ramp starts here.
    inputGain.setCurrentAndTargetValue (inputGain.getTargetValue());
    outputGain.setCurrentAndTargetValue (1.0f);
    for (int a = 0; a < axisCount; ++a)
    {
        auto& axis = axes[(size_t) a];
        // Knob glides last 0.2 s and character 0.25 s; snapping means a re-prepare does not replay
        // a glide.
        axis.ramp.reset ((int) std::floor (rate * (a == characterAxis ? 0.25 : 0.2)));
        axis.snap (std::clamp (rawTargets[(size_t) a], 0.0f, 1.0f));
    }
    updateSlewLimits();
    keepRunning = 0;
    // One-pole coefficient 1 - e^(-1/(tau*rate)). Example: 15 ms at 48 kHz gives about 0.00139 per
    // sample for slot weights; the wet mix uses 10 ms and the fade-out 50 ms.
    weightCoefficient = 1.0f - (float) std::exp (-1.0 / (0.015 * rate));
    wetCoefficient = 1.0f - (float) std::exp (-1.0 / (0.01 * rate));
    fadeCoefficient = 1.0f - (float) std::exp (-1.0 / (0.05 * rate));

    // The loader thread starts on the first prepare and keeps running across later ones.
    if (! isThreadRunning())
        startThread();

    // Models were reset for loadedRate and a block at least this large, so they can stay.
    if (newRate == loadedRate && newBlockSize <= previousBlock)
        return;

    {
        const juce::SpinLock::ScopedLockType lock (slotLock);
        // Reset under slotLock so process never sees a half-reset slot; a zero smallestModelBlock
        // sends process to fadePath until a model installs.
        resetSlotsLocked();
        smallestModelBlock = 0;
    }
    readyFlag = false;
    loadedRate = newRate;
    hasPublished = false;
    // Old models stay in their slots until the loader installs over them for the new rate.
    reloadFlag = true;
    wakeUp.signal();
}

void MorphNamStage::resetSlotsLocked() noexcept
{
    for (auto& slot : slots)
    {
        slot.ready = false;
        slot.capture = -1;
        slot.weight = 0.0f;
        slot.fade = 0.0f;
        slot.active = false;
        slot.warmUpCount = 0;
        slot.idleCount = 0;
    }
    // The generation bump makes installCapture refuse models from a pass that began before this
    // reset.
    ++slotGeneration;
}

void MorphNamStage::freeEverySlot() noexcept
{
    {
        const juce::SpinLock::ScopedLockType lock (slotLock);
        resetSlotsLocked();
        for (auto& slot : slots)
        {
            // Every slot becomes unwanted and idle, so none is held back from reuse.
            slot.wanted = false;
            slot.idle = true;
        }
    }
    updateSlewLimits();

    // Both target sets are emptied, so no capture gets a mixing target until setTargets runs
    // again.
    for (auto& set : targetSets)
        set.count = 0;
    readyFlag = false;
    keepRunning = 0;
    hasPublished = false;
    // tryEnter never blocks; when the loader holds listLock, the list is left for the next
    // publication to replace.
    if (listLock.tryEnter())
    {
        loadList.fill (-1);
        loadListCount = 0;
        listLock.exit();
    }
    reloadFlag = true;
    wakeUp.signal();
}

void MorphNamStage::selectBank (int number)
{
    // Repeated, negative or out-of-range numbers are ignored.
    if (number == bankNumber.load() || number < 0 || number >= bankCount)
        return;
    // The loader checks the slot generation before it installs, so a pass
    // that read the old bank cannot install into the new one.
    bankNumber = number;
    freeEverySlot();
}

void MorphNamStage::setModelSize (double size)
{
    size = std::clamp (size, 0.0, 1.0);
    // exchange returns the previous size, so only a real change frees the models, which must be
    // rebuilt at the new size.
    if (modelSize.exchange (size) != size)
        freeEverySlot();
}

//==============================================================================
void MorphNamStage::micGridNeighbours (float character, float gain, int maxCount, NeighbourList& out) noexcept
{
    // Mic and preamp are clamped so any stored value indexes the table.
    const int m = std::clamp (mic.load(), 0, 2), p = std::clamp (preamp.load(), 0, 1);
    // Character picks a step 0..4 and a fraction between adjacent steps, and gain gives the split
    // between gain 0 and 1. Example: character 0.6 and gain 0.25 give steps 2 and 3 with f = 0.4,
    // and weights 0.45, 0.15, 0.3 and 0.1.
    const float x = std::clamp (character, 0.0f, 1.0f) * 4.0f;
    const int i = std::clamp ((int) std::floor (x), 0, 4);
    const float f = std::clamp (x - (float) i, 0.0f, 1.0f);
    const float y = std::clamp (gain, 0.0f, 1.0f);
    // At character 1 both steps are 4 and f is 0, so the next-step weights vanish.
    const int next = std::min (i + 1, 4);

    const std::array<std::pair<int, float>, 4> candidates { { { micGridIndex (m, p, i, 0), (1 - y) * (1 - f) },
                                                              { micGridIndex (m, p, i, 1), y * (1 - f) },
                                                              { micGridIndex (m, p, next, 0), (1 - y) * f },
                                                              { micGridIndex (m, p, next, 1), y * f } } };
    for (const auto& [index, weight] : candidates)
    {
        const int capture = micGridTable[(size_t) index];
        // Missing captures are skipped without renormalising, so the weights may sum below 1.
        if (weight > 1.0e-6f && capture != -1)
            out.merge (capture, weight, maxCount);
    }
}

void MorphNamStage::sectionAnswer (int s, const Positions& p, int requested, NeighbourList& out) noexcept
{
    const auto& section = sections[(size_t) s];
    if (section.pointCount == 0)
        return;

    NeighbourList local;
    // A single voice is local index 0 of its section.
    if (section.kind == 2)
        local.add (0, 1.0f);
    else if (section.kind == 1)
        oneDimensionalNeighbours (sectionSource (section.source), p[trebleAxis], local);
    else
    {
        // Grid sections are cut to the requested count and renormalised, so each section sums to 1
        // before the crossfade scales it.
        gridNeighbours (sectionSource (section.source), p[gainAxis], p[trebleAxis], p[bassAxis], 6, local);
        local.keepLargest (std::clamp (requested, 1, 6));
        local.normalise();
    }

    // Adding firstPoint turns section-local indices into composite-bank indices.
    for (int i = 0; i < local.count; ++i)
        out.add (local.items[(size_t) i].capture + section.firstPoint, local.items[(size_t) i].weight);
}

void MorphNamStage::sectionNeighbours (const Positions& p, int budget, NeighbourList& out) noexcept
{
    // Character spans seven gaps between eight sections. Example: 0.5 gives s = 3.5, i = 3, f =
    // 0.5, so sections 3 and 4 mix.
    const float s = std::clamp (p[characterAxis], 0.0f, 1.0f) * 7.0f;
    const int i = std::clamp ((int) std::floor (s), 0, 6);
    const float f = std::clamp (s - (float) i, 0.0f, 1.0f);
    const bool lowerEmpty = sections[(size_t) i].pointCount == 0, upperEmpty = sections[(size_t) i + 1].pointCount == 0;

    // Within 2% of a section, or beside an empty one, a single section plays; if both are empty
    // nothing is added.
    if (f <= 0.02f || upperEmpty)
    {
        sectionAnswer (i, p, budget, out);
        return;
    }
    if (f >= 0.98f || lowerEmpty)
    {
        sectionAnswer (i + 1, p, budget, out);
        return;
    }

    // Each section gets half the budget, at least two.
    const int each = std::max (2, budget / 2);
    NeighbourList lower, upper;
    sectionAnswer (i, p, each, lower);
    sectionAnswer (i + 1, p, each, upper);
    // Equal-power crossfade: the squared cos and sin weights sum to 1, and at f = 0.5 each is
    // about 0.707.
    lower.scale (std::cos (f * juce::MathConstants<float>::halfPi));
    upper.scale (std::sin (f * juce::MathConstants<float>::halfPi));
    for (const auto* list : { &lower, &upper })
        for (int k = 0; k < list->count && out.count < 8; ++k)
            out.add (list->items[(size_t) k].capture, list->items[(size_t) k].weight);
}

void MorphNamStage::neighboursAt (const Positions& p, int budget, NeighbourList& out, bool forLookAhead) noexcept
{
    const int bank = bankNumber.load();
    const auto& b = banks[(size_t) bank];
    if (bank == compositeBank)
    {
        sectionNeighbours (p, budget, out);
        // sectionNeighbours adds at most eight, so this sorts rather than cuts; the budget shapes
        // only each section's share.
        out.keepLargest (8);
    }
    else if (bank == micGridBank)
    {
        // Look-ahead probes ask for at most four mic-grid entries, the mixing path for eight.
        micGridNeighbours (p[characterAxis], p[gainAxis], forLookAhead ? 4 : 8, out);
        out.keepLargest (budget);
    }
    else if (b.kind == MorphBank::Kind::oneDimensional)
    {
        oneDimensionalNeighbours (b, p[trebleAxis], out);
        out.keepLargest (budget);
    }
    else
    {
        gridNeighbours (b, p[gainAxis], p[trebleAxis], p[bassAxis], 6, out);
        out.keepLargest (budget);
    }
}

void MorphNamStage::addLookAhead (const Positions& p, int budget, NeighbourList& list, int room) noexcept
{
    NeighbourList found;
    neighboursAt (p, budget, found, true);
    for (int i = 0; i < found.count; ++i)
    {
        const auto& n = found.items[(size_t) i];
        // Entries under 5%, already listed or beyond room are skipped, so the list grows only with
        // captures a nearby position would use.
        if (n.weight >= 0.05f && n.capture != -1 && ! list.contains (n.capture) && list.count < room)
            list.add (n.capture, n.weight);
    }
}

void MorphNamStage::lookAheadPositions (const Positions& p, int budget, NeighbourList& list, int room) noexcept
{
    auto moved = [&p] (int axis, float delta)
    {
        auto q = p;
        q[(size_t) axis] = std::clamp (q[(size_t) axis] + delta, 0.0f, 1.0f);
        return q;
    };
    // The first probe on an axis steps the way the knob is heading, so that side claims room
    // first.
    auto towardsTarget = [&] (int axis, float step) { return rawTargets[(size_t) axis] >= p[(size_t) axis] ? step : -step; };

    const int bank = bankNumber.load();
    if (bank == compositeBank)
    {
        addLookAhead (p, budget, list, room);
        auto characterPositions = [&]
        {
            const float first = towardsTarget (characterAxis, 0.1f);
            addLookAhead (moved (characterAxis, first), budget, list, room);
            addLookAhead (moved (characterAxis, -first), budget, list, room);
        };
        auto axisPositions = [&]
        {
            for (bool moving : { true, false })
            {
                for (int axis : { gainAxis, trebleAxis, bassAxis })
                {
                    // The first pass probes moving axes, the second settled ones.
                    if (axes[(size_t) axis].settled() == moving)
                        continue;
                    const float first = towardsTarget (axis, lookAheadStep);
                    addLookAhead (moved (axis, first), budget, list, room);
                    addLookAhead (moved (axis, -first), budget, list, room);
                }
            }
        };
        const bool knobsMoving = ! axes[gainAxis].settled() || ! axes[trebleAxis].settled() || ! axes[bassAxis].settled();
        // When gain, treble or bass glide while character rests, their probes go first; otherwise
        // character's do.
        if (knobsMoving && axes[characterAxis].settled())
        {
            axisPositions();
            characterPositions();
        }
        else
        {
            characterPositions();
            axisPositions();
        }
    }
    else if (bank == micGridBank)
    {
        // Probes both gain extremes at the current character, and character ±0.2 at the current
        // and the opposite gain.
        const float c = p[characterAxis], g = p[gainAxis], other = g < 0.5f ? 1.0f : 0.0f;
        const std::array<std::pair<float, float>, 7> positions { { { c, g }, { c, 0.0f }, { c, 1.0f }, { c + 0.2f, g },
                                                                   { c - 0.2f, g }, { c + 0.2f, other }, { c - 0.2f, other } } };
        for (const auto& [character, gain] : positions)
        {
            auto q = p;
            q[characterAxis] = std::clamp (character, 0.0f, 1.0f);
            q[gainAxis] = std::clamp (gain, 0.0f, 1.0f);
            addLookAhead (q, budget, list, room);
        }
    }
    else if (banks[(size_t) bank].kind == MorphBank::Kind::oneDimensional)
    {
        addLookAhead (p, budget, list, room);
        addLookAhead (moved (trebleAxis, lookAheadStep), budget, list, room);
        addLookAhead (moved (trebleAxis, -lookAheadStep), budget, list, room);
    }
    else
    {
        addLookAhead (p, budget, list, room);
        for (int axis : { gainAxis, bassAxis, trebleAxis })
        {
            addLookAhead (moved (axis, lookAheadStep), budget, list, room);
            addLookAhead (moved (axis, -lookAheadStep), budget, list, room);
        }
    }
}

bool MorphNamStage::isSlotReady (int capture) const noexcept
{
    // ready is checked because a slot records its capture before its model is marked ready.
    for (const auto& slot : slots)
        if (slot.capture.load() == capture && slot.ready.load())
            return true;
    return false;
}

float MorphNamStage::targetWeightOf (int capture) const noexcept
{
    const auto& set = targetSets[(size_t) activeTargetSet];
    for (int i = 0; i < set.count; ++i)
        if (set.items[(size_t) i].capture == capture)
            return set.items[(size_t) i].weight;
    return 0.0f;
}

void MorphNamStage::publishLoadList (const NeighbourList& list, bool unchanged) noexcept
{
    for (auto& slot : slots)
        slot.wanted = list.contains (slot.capture.load());
    if (unchanged)
        return;

    // When the loader is copying the list, this publication is skipped and not recorded, so the
    // next call finds the list changed and tries again.
    if (listLock.tryEnter())
    {
        loadList.fill (-1);
        for (int i = 0; i < list.count; ++i)
            loadList[(size_t) i] = list.items[(size_t) i].capture;
        loadListCount = list.count;
        listLock.exit();
        lastPublished = loadList;
        lastPublishedCount = list.count;
        hasPublished = true;
    }
    reloadFlag = true;
    wakeUp.signal();
}

void MorphNamStage::setTargets (float gainPosition, float treblePosition, float bassPosition, float characterPosition, int blockLength)
{
    const int n = std::max (1, blockLength);
    rawTargets = { std::clamp (gainPosition, 0.0f, 1.0f), std::clamp (treblePosition, 0.0f, 1.0f),
                   std::clamp (bassPosition, 0.0f, 1.0f), std::clamp (characterPosition, 0.0f, 1.0f) };
    // A pending snap request is taken once and jumps every axis to its target.
    const bool snap = snapRequest.exchange (false);

    Positions p {};
    bool allSettled = true;
    for (int a = 0; a < axisCount; ++a)
    {
        auto& axis = axes[(size_t) a];
        axis.ramp.setTargetValue (rawTargets[(size_t) a]);
        if (snap)
            axis.snap (rawTargets[(size_t) a]);
        // Advancing by block length keeps glide times independent of block size.
        axis.advance (n);
        p[(size_t) a] = std::clamp (axis.limited, 0.0f, 1.0f);
        allSettled = allSettled && axis.settled();
    }

    const int budget = std::clamp (neighbourBudget.load(), 2, 8);
    NeighbourList retained;
    neighboursAt (p, budget, retained, false);
    NeighbourList kept;
    for (int i = 0; i < retained.count; ++i)
        if (retained.items[(size_t) i].weight >= 0.05f)
            kept.add (retained.items[(size_t) i].capture, retained.items[(size_t) i].weight);
    if (kept.count == 0 && retained.count > 0)
    {
        retained.keepLargest (1);
        kept = retained;
    }
    kept.normalise();

    // Targets fill the inactive set before activeTargetSet switches to it. Only captures with a
    // ready slot count, renormalised so the mix keeps full level while others load.
    auto& next = targetSets[(size_t) (1 - activeTargetSet)];
    next.count = 0;
    for (int i = 0; i < kept.count && next.count < slotCount; ++i)
        if (isSlotReady (kept.items[(size_t) i].capture))
            next.add (kept.items[(size_t) i].capture, kept.items[(size_t) i].weight);
    next.normalise();
    activeTargetSet = 1 - activeTargetSet;

    // The load list holds the kept neighbours plus up to two look-ahead captures, capped at the
    // slot count.
    const int room = std::min (kept.count + 2, slotCount);
    NeighbourList list;
    for (int i = 0; i < kept.count && list.count < room; ++i)
        list.add (kept.items[(size_t) i].capture, kept.items[(size_t) i].weight);
    lookAheadPositions (p, budget, list, room);

    // Unchanged means the same count, with every capture already in the last published list, in
    // any order.
    const bool listUnchanged = hasPublished && lastPublishedCount == list.count
                               && std::all_of (list.items.begin(), list.items.begin() + list.count, [this] (const NeighbourWeight& w)
                                               { return std::find (lastPublished.begin(), lastPublished.begin() + lastPublishedCount, w.capture)
                                                        != lastPublished.begin() + lastPublishedCount; });
    publishLoadList (list, listUnchanged);

    // While the list changes or a knob glides, keepRunning is one warm-up plus this block; once
    // all settle with an unchanged list, it counts down by block length. process keeps silent
    // slots running while it is positive.
    keepRunning = allSettled && listUnchanged ? std::max (keepRunning - n, 0) : warmUpLength.load() + n;

    // Gain maps to 2..10; drive is 0 dB at 6 and changes by morphDrive dB per step. Example: gain
    // 1 and morphDrive 1 give 4 dB.
    const float gainValue = p[gainAxis] * 8.0f + 2.0f;
    driveDb = (gainValue - 6.0f) * std::clamp (morphDrive.load(), 0.0f, 3.0f);
    outputTrim = 1.0f;
    if (bankNumber.load() == compositeBank)
    {
        const float s = p[characterAxis] * 7.0f;
        const int i = std::clamp ((int) std::floor (s), 0, 6);
        const float f = std::clamp (s - (float) i, 0.0f, 1.0f);
        // Between two non-empty sections the output is cut most at mid-fade. Example: compensation
        // 1 at f = 0.5 gives a trim of 1/1.5.
        if (f > 0.02f && f < 0.98f && sections[(size_t) i].pointCount > 0 && sections[(size_t) i + 1].pointCount > 0)
            outputTrim = 1.0f / (1.0f + 0.5f * std::clamp (crossfadeCompensation.load(), 0.0f, 1.0f) * std::sin (juce::MathConstants<float>::pi * f));
    }
    updateDisplay (p, kept.count);
}

void MorphNamStage::updateDisplay (const Positions& p, int retained) noexcept
{
    const int bank = bankNumber.load();
    const auto& b = banks[(size_t) bank];
    display.retained = retained;
    if (bank == compositeBank)
    {
        const float s = p[characterAxis] * 7.0f;
        const int i = std::clamp ((int) std::floor (s), 0, 6);
        const float f = std::clamp (s - (float) i, 0.0f, 1.0f);
        int lower = i, upper = i;
        float blend = 0.0f;
        // Chooses sections the same way sectionNeighbours does, so the display matches what plays.
        if (f <= 0.02f || sections[(size_t) i + 1].pointCount == 0)
            upper = i;
        else if (f >= 0.98f || sections[(size_t) i].pointCount == 0)
            lower = upper = i + 1;
        else
        {
            upper = i + 1;
            blend = f;
        }
        display.gainValue = p[gainAxis] * 8.0f + 2.0f;
        display.trebleValue = p[trebleAxis] * 2.0f + 5.0f;
        display.bassValue = p[bassAxis] * 4.0f + 1.0f;
        display.outsideHull = false;
        display.lowerSection = lower;
        display.upperSection = upper;
        display.sectionBlend = blend;
        return;
    }
    if (b.kind == MorphBank::Kind::oneDimensional)
    {
        if (b.points.size() >= 2)
        {
            // One-dimensional banks show a percentage and a 1-based point number.
            display.gainValue = p[trebleAxis] * 100.0f;
            display.trebleValue = (float) (b.points.size() - 1) * p[trebleAxis] + 1.0f;
            display.bassValue = 0.0f;
        }
        return;
    }

    auto value = [] (int lo, int hi, float position) { return (float) lo + (float) (hi - lo) * position; };
    display.gainValue = value (b.minGain, b.maxGain, p[gainAxis]);
    display.trebleValue = value (b.minTreble, b.maxTreble, p[trebleAxis]);
    display.bassValue = value (b.minBass, b.maxBass, p[bassAxis]);
    bool outside = false;
    // Hull state comes from the layer nearest the displayed treble value; with no layers it stays
    // false.
    if (const int layer = nearestLayer (b, display.trebleValue.load()); layer >= 0)
    {
        NeighbourList ignored;
        barycentricWeights (b, b.layers[(size_t) layer], p[gainAxis], p[bassAxis], ignored, outside);
    }
    display.outsideHull = outside;
}

//==============================================================================
void MorphNamStage::process (float* samples, int count)
{
    const float normaliseTarget = normalise.load() ? 1.0f : 0.0f;
    // normaliseFactor moves a quarter of the way each block and snaps within 0.001; it blends slot
    // levels between unity and their loudness gains.
    normaliseFactor += (normaliseTarget - normaliseFactor) * 0.25f;
    if (std::abs (normaliseFactor - normaliseTarget) < 0.001f)
        normaliseFactor = normaliseTarget;

    // The audio thread never waits for the loader; a busy lock gives a fade-out block instead.
    if (! slotLock.tryEnter())
    {
        fadePath (samples, count);
        return;
    }
    // A block longer than the mixing buffers or any installed model's buffer cannot be processed,
    // so it fades too.
    if (mixingCapacity < count || smallestModelBlock < count)
    {
        slotLock.exit();
        fadePath (samples, count);
        return;
    }

    inputGain.setTargetValue (driveDb <= -100.0f ? 0.0f : std::pow (10.0f, driveDb / 20.0f));
    for (int i = 0; i < count; ++i)
    {
        drivenInput[i] = inputGain.getNextValue() * samples[i];
        weightedSum[i] = 0.0f;
        squaredSum[i] = 0.0f;
    }

    std::array<int, slotCount> order {};
    std::array<int, slotCount> rank {};
    std::array<float, slotCount> target {};
    int ranked = 0;
    for (int s = 0; s < slotCount; ++s)
    {
        auto& slot = slots[(size_t) s];
        if (slot.model == nullptr || ! slot.ready.load())
            continue;
        const float t = targetWeightOf (slot.capture.load());
        // A slot with no target that is unwanted and faded out is parked idle; idleCount grows
        // toward idleLimit so evictUnlisted can free it later.
        if (t <= 0.0f && ! slot.wanted.load() && slot.weight < 1.0e-4f)
        {
            slot.weight = 0.0f;
            slot.warmUpCount = 0;
            slot.fade = 0.0f;
            slot.active = false;
            slot.idleCount = std::min (slot.idleCount + count, idleLimit);
            slot.idle = true;
            continue;
        }
        slot.idleCount = 0;
        // Only a target clears idle, so a slot kept just for look-ahead stays evictable once
        // unlisted.
        if (t > 0.0f)
            slot.idle = false;
        target[(size_t) s] = t;
        // Rank 3 is targeted, 2 still fading out, 1 only wanted; the insertion sort orders by
        // rank, then weight, so the strongest slots run first.
        rank[(size_t) s] = t > 0.0f ? 3 : slot.weight >= 1.0e-5f ? 2 : 1;

        int j = ranked++;
        while (j > 0)
        {
            const int other = order[(size_t) j - 1];
            const bool before = rank[(size_t) s] > rank[(size_t) other]
                                || (rank[(size_t) s] == rank[(size_t) other] && slot.weight > slots[(size_t) other].weight);
            if (! before)
                break;
            order[(size_t) j] = other;
            --j;
        }
        order[(size_t) j] = s;
    }

    const int targetCount = targetSets[(size_t) activeTargetSet].count;
    // The allowance is the larger of target count and budget, plus two, capped at slotCount.
    const int allowed = std::min (std::max (targetCount, std::clamp (neighbourBudget.load(), 2, 8)) + 2, slotCount);
    const int warmUp = warmUpLength.load();
    bool anyRan = false, anyContributes = false;

    for (int r = 0; r < ranked; ++r)
    {
        const int s = order[(size_t) r];
        auto& slot = slots[(size_t) s];
        float t = target[(size_t) s];
        // Slots past the allowance, or silent untargeted ones once keepRunning reaches zero, skip
        // processing and lose their warm-up.
        if (r >= allowed || (t <= 0.0f && slot.weight < 1.0e-5f && keepRunning < 1))
        {
            slot.warmUpCount = 0;
            slot.weight = 0.0f;
            continue;
        }

        float* in = drivenInput.get();
        float* out = slot.output.get();
        // Every running slot, look-ahead ones included, processes the same driven input so its
        // state is current when it gains weight.
        slot.model->process (&in, &out, count);
        anyRan = true;
        slot.warmUpCount = std::min (slot.warmUpCount + count, warmUp);
        // Until a model has run warmUp samples, its target is forced to 0 so its settling output
        // is not heard.
        if (slot.warmUpCount < warmUp)
            t = 0.0f;

        // normaliseFactor 0 gives unity and 1 gives the slot's full level gain.
        const float level = (slot.level - 1.0f) * normaliseFactor + 1.0f;
        for (int i = 0; i < count; ++i)
        {
            slot.weight += (t - slot.weight) * weightCoefficient;
            // Activating at 1e-4 and deactivating at 1e-5 with no target gives hysteresis;
            // deactivation resets fade so the next activation ramps in again.
            if (! slot.active && slot.weight >= 1.0e-4f)
                slot.active = true;
            else if (slot.active && slot.weight < 1.0e-5f && t <= 0.0f)
            {
                slot.active = false;
                slot.fade = 0.0f;
            }
            float m = 0.0f;
            if (slot.active)
            {
                slot.fade = std::min (1.0f, slot.fade + fadeStep);
                m = slot.fade * slot.weight;
            }
            weightedSum[i] += m * level * out[i];
            // Squared effective weights feed the equal-power normalisation below.
            squaredSum[i] += m * m;
        }
        anyContributes = anyContributes || t > 0.0f || slot.weight >= 1.0e-5f;
    }

    if (! anyRan || ! anyContributes)
    {
        slotLock.exit();
        fadePath (samples, count);
        return;
    }

    // The output drops by half the drive in dB. Example: 4 dB of drive gives 10^(-4/40), or -2 dB.
    outputGain.setTargetValue (std::pow (10.0f, -driveDb / 40.0f) * outputTrim);
    for (int i = 0; i < count; ++i)
    {
        const float root = std::sqrt (squaredSum[i]);
        // Dividing by the root of the squared weights holds level through equal-power blends: two
        // slots at 0.707 give root 1, and two at 0.5 are scaled up by about 1.414.
        const float wet = root <= 1.0e-6f ? 0.0f : weightedSum[i] / root;
        // wetMix climbs toward 1 with a 10 ms time constant, starting from wherever fadePath left
        // it.
        wetMix += (1.0f - wetMix) * wetCoefficient;
        samples[i] = (1.0f - wetMix) * samples[i] + outputGain.getNextValue() * wet * wetMix;
    }
    slotLock.exit();
}

void MorphNamStage::fadePath (float* samples, int count) noexcept
{
    // The output smoother is advanced so it stays in step with skipped blocks.
    outputGain.skip (count);
    for (int i = 0; i < count && wetMix > 1.0e-6f; ++i)
    {
        // Only the dry input is written, scaled by 1 - wetMix as wetMix decays, so the dry signal
        // returns over about 50 ms.
        wetMix -= wetMix * fadeCoefficient;
        samples[i] *= 1.0f - wetMix;
    }
    // Snapping to zero stops the loop on later blocks.
    if (wetMix <= 1.0e-6f)
        wetMix = 0.0f;
}

//==============================================================================
void MorphNamStage::run()
{
    while (! threadShouldExit())
    {
        // wait(-1) blocks until signalled; a wake without reloadFlag does nothing.
        wakeUp.wait (-1);
        if (threadShouldExit())
            return;
        if (! reloadFlag.exchange (false))
            continue;
        loadPass();
    }
}

void MorphNamStage::loadPass()
{
    std::array<int, slotCount> list {};
    int listCount = 0;
    {
        // The list is copied and the lock released before the slow model building.
        const juce::ScopedLock lock (listLock);
        list = loadList;
        listCount = loadListCount;
    }
    const double rate = sampleRate.load();
    const int block = blockSize.load();
    const int bank = bankNumber.load();
    // installCapture compares against this generation and refuses the model if slots were reset
    // meanwhile.
    const int generation = slotGeneration.load();
    const auto& points = banks[(size_t) bank].points;

    int installs = 0;
    for (int i = 0; i < listCount && ! threadShouldExit(); ++i)
    {
        const int capture = list[(size_t) i];
        if (capture < 0 || capture >= (int) points.size())
            continue;
        // A capture already held by a slot is not loaded twice.
        if (std::any_of (slots.begin(), slots.end(), [capture] (const MorphSlot& s) { return s.capture.load() == capture; }))
            continue;

        // Empty slots come first, then idle unwanted ones; with neither, the capture waits for a
        // later pass.
        int chosen = -1;
        for (int s = 0; s < slotCount && chosen < 0; ++s)
            if (slots[(size_t) s].capture.load() == -1)
                chosen = s;
        for (int s = 0; s < slotCount && chosen < 0; ++s)
            if (slots[(size_t) s].idle.load() && ! slots[(size_t) s].wanted.load())
                chosen = s;
        if (chosen < 0)
            continue;
        // installCapture checks this value to confirm the slot was not taken meanwhile.
        const int noted = slots[(size_t) chosen].capture.load();

        std::unique_ptr<nam::DSP> model;
        try
        {
            const auto& point = points[(size_t) capture];
            model = buildModelFromMemory (point.data, point.size);
            if (model == nullptr)
                continue;
            if (auto* slimmable = dynamic_cast<nam::SlimmableModel*> (model.get()))
                slimmable->setSlimmableSize (modelSize.load());
            model->setPrewarmOnReset (true);
            model->reset (rate, block);
        }
        catch (const std::exception&)
        {
            // A model that fails to build or reset is skipped, and is tried again on a later pass
            // if still listed.
            continue;
        }
        // warmUpLength only grows, so it covers the longest prewarm of any loaded model.
        warmUpLength = std::max (warmUpLength.load(), model->getPrewarmSamples());

        // After two installs the pass stops and signals itself, so the next pass works from a
        // fresh copy of the list.
        if (installCapture (chosen, noted, capture, points[(size_t) capture].levelGain, std::move (model), generation) && ++installs == 2)
        {
            reloadFlag = true;
            wakeUp.signal();
            break;
        }
    }
    // Eviction runs after the loads, including when the loop broke early.
    evictUnlisted (list, listCount);
}

bool MorphNamStage::installCapture (int slotIndex, int notedCapture, int capture, float levelGain, std::unique_ptr<nam::DSP> model, int generation)
{
    auto& slot = slots[(size_t) slotIndex];
    std::unique_ptr<nam::DSP> previous;
    {
        const juce::SpinLock::ScopedLockType lock (slotLock);
        // Still free means the slot holds the noted capture, and, if that was a real capture, is
        // still idle, unwanted and nearly silent.
        const bool stillFree = slot.capture.load() == notedCapture
                               && (notedCapture == -1 || (slot.idle.load() && ! slot.wanted.load() && slot.weight < 1.0e-4f));
        if (! stillFree || generation != slotGeneration.load())
            return false; // the new model goes with this scope, off the audio thread

        const int modelBlock = model->getMaxBufferSize();
        previous = std::move (slot.model);
        slot.model = std::move (model);
        slot.capture = capture;
        slot.weight = 0.0f;
        slot.fade = 0.0f;
        slot.active = false;
        slot.level = levelGain;
        slot.warmUpCount = 0;
        slot.idleCount = 0;
        slot.idle = false;
        // smallestModelBlock keeps the smallest maximum buffer of installed models; process fades
        // blocks longer than it.
        if (modelBlock > 0 && (smallestModelBlock == 0 || smallestModelBlock > modelBlock))
            smallestModelBlock = modelBlock;
    }
    // The old model is destroyed after the lock is released, so the audio thread's tryEnter is not
    // held up by deallocation.
    previous.reset();
    // ready is set outside the lock; until then process and setTargets treat the slot as not
    // ready.
    slot.ready = true;
    readyFlag = true;
    return true;
}

void MorphNamStage::evictUnlisted (const std::array<int, slotCount>& list, int listCount)
{
    for (auto& slot : slots)
    {
        const int capture = slot.capture.load();
        if (capture < 0 || std::find (list.begin(), list.begin() + listCount, capture) != list.begin() + listCount)
            continue;
        // Cheap unlocked checks come first; the lock is taken only for likely candidates.
        if (! slot.idle.load() || slot.wanted.load())
            continue;

        std::unique_ptr<nam::DSP> evicted;
        {
            const juce::SpinLock::ScopedLockType lock (slotLock);
            // Rechecked under the lock because process may have reactivated the slot; eviction
            // also needs idleLimit samples of idleness.
            if (slot.idle.load() && ! slot.wanted.load() && slot.weight < 1.0e-4f && slot.idleCount >= idleLimit)
            {
                // evicted owns the model and frees it at the end of this iteration, after the lock
                // is released.
                evicted = std::move (slot.model);
                slot.capture = -1;
                slot.ready = false;
                slot.idle = false;
            }
        }
    }
}
