/*
 * Finds the fuzz models among the embedded resources, builds them into engine models and runs the
 * selected one on mono blocks. scanEmbeddedVoices fills the voice list, prepare() sizes every
 * per-voice vector to it, builds the selected slot and starts the builder for the rest, and
 * process() reads only published slots. A slot's pointer is stored with release after its model
 * and block limit are set, and process() loads it with acquire, so the audio thread never sees a
 * half-built model.
 */
#include "rig/stages/FuzzVoiceStage.h"

#include "rig/stages/ColorVoiceTable.h"
#include "rig/stages/ModelFromMemory.h"
#include "rig/stages/ModelLoudness.h"

#include "engine/slimmable.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

namespace
{
constexpr int stopTimeoutMs = 2000;
// The applied weight moves a quarter of the remaining distance per block; from 1 toward 0 it is
// 0.75 to the power n, under 0.001 after 25 blocks, where it snaps to the target.
constexpr float blendStep = 0.25f;
constexpr float blendSnap = 0.001f;

// Matches the exact voice name against the table; a name not found gives unity, and a 0 dB row
// also gives 1.
float trimGain (const juce::String& name)
{
    for (const auto& row : colorVoiceTable)
        if (name == row.name)
            return juce::Decibels::decibelsToGain (row.trimDb, -100.0f);
    return 1.0f;
}
} // namespace

FuzzVoiceStage::FuzzVoiceStage() : juce::Thread ("FuzzVoiceBuild") {}

FuzzVoiceStage::~FuzzVoiceStage()
{
    stopBuilder();
}

void FuzzVoiceStage::scanEmbeddedVoices (const ResourceTable& table)
{
    voices.clear();
    for (auto& model : scanEmbeddedModels (table))
        if (model.name.startsWithIgnoreCase ("fuzz_"))
            voices.push_back (std::move (model));

    // Code point order, case-sensitive: the voice index is the position in it.
    std::stable_sort (voices.begin(), voices.end(),
                      [] (const Voice& a, const Voice& b) { return a.name.compare (b.name) < 0; });
}

void FuzzVoiceStage::prepare (double rate, int size)
{
    const auto block = std::max (1, size);
    // With no voices prepared stays false, so such a stage redoes this setup on every call.
    if (prepared && rate == sampleRate && block == preparedBlockSize)
        return;

    // The builder writes the slots, so it must be stopped before they are freed or resized.
    stopBuilder();
    prepared = false;
    freeModels();

    const auto count = voices.size();
    models.resize (count);
    // Atomics cannot be moved, so the published pointers get a new vector rather than a resize.
    published = std::vector<std::atomic<nam::DSP*>> (count);
    for (auto& pointer : published)
        pointer.store (nullptr);
    gains.assign (count, 1.0f);
    voiceMaxBlock.assign (count, 0);
    inBuffer.assign ((size_t) block, 0.0f);
    outBuffer.assign ((size_t) block, 0.0f);
    blockSize = block;
    sampleRate = rate;
    preparedBlockSize = block;

    // Gains are worked out here, off the audio thread, since they may parse the model text.
    for (size_t i = 0; i < count; ++i)
        gains[i] = voiceGain (voices[i]);

    if (count == 0)
        return;

    const auto selected = selectedVoice.load();
    // The stored index is clamped only for this build: -1 builds voice 0, and 20 with 13 voices
    // builds voice 12.
    buildVoice (selected < 0 ? 0 : std::min (selected, (int) count - 1), rate, block);
    prepared = true;

    // One voice is built above, so the builder only runs for two or more; it skips that slot
    // because it is already published.
    if (count >= 2)
        startThread (juce::Thread::Priority::low);
}

void FuzzVoiceStage::release()
{
    stopBuilder();
    prepared = false;
    freeModels();
    published.clear();
    gains.clear();
    voiceMaxBlock.clear();
    inBuffer.clear();
    outBuffer.clear();
    blockSize = 0;
    sampleRate = 0.0;
    preparedBlockSize = 0;
}

void FuzzVoiceStage::process (float* block, int numSamples)
{
    if (! prepared.load (std::memory_order_relaxed) || numSamples < 1)
        return;

    const auto target = normalise.load (std::memory_order_relaxed) ? 1.0f : 0.0f;
    normaliseBlend += (target - normaliseBlend) * blendStep;
    if (std::abs (target - normaliseBlend) < blendSnap)
        normaliseBlend = target;

    const auto index = selectedVoice.load (std::memory_order_relaxed);
    // Blocks longer than the scratch buffers, or than the model accepts, pass dry.
    if (index < 0 || index >= (int) published.size() || numSamples > blockSize)
        return;

    auto* model = published[(size_t) index].load (std::memory_order_acquire);
    if (model == nullptr || numSamples > voiceMaxBlock[(size_t) index])
        return;

    // The model reads and writes separate buffers, so the block is copied in and the scaled output
    // written back.
    std::copy_n (block, numSamples, inBuffer.data());
    float* input = inBuffer.data();
    float* output = outBuffer.data();
    model->process (&input, &output, numSamples);

    // Blends between unity and the voice gain: a gain of 2 at weight 0.5 gives 1.5.
    const auto gain = 1.0f + (gains[(size_t) index] - 1.0f) * normaliseBlend;
    for (int i = 0; i < numSamples; ++i)
        block[i] = gain * output[i];
}

void FuzzVoiceStage::run()
{
    for (size_t i = 0; i < voices.size(); ++i)
    {
        // Exit is checked only between builds; a build under way finishes first.
        if (threadShouldExit())
            return;
        buildVoice ((int) i, sampleRate, preparedBlockSize);
    }
}

void FuzzVoiceStage::buildVoice (int index, double rate, int size)
{
    if (! juce::isPositiveAndBelow (index, (int) voices.size())
        || published[(size_t) index].load (std::memory_order_relaxed) != nullptr)
        return;

    auto model = makeModel (voices[(size_t) index], rate, size);
    // A voice that fails keeps a limit of 0 and a null pointer, so process() leaves its blocks
    // dry.
    if (model != nullptr)
        voiceMaxBlock[(size_t) index] = model->getMaxBufferSize();

    // The limit above is written before the pointer becomes visible.
    models[(size_t) index] = std::move (model);
    published[(size_t) index].store (models[(size_t) index].get(), std::memory_order_release);
}

std::unique_ptr<nam::DSP> FuzzVoiceStage::makeModel (const Voice& voice, double rate, int size) const
{
    try
    {
        auto model = buildModelFromMemory (voice.data, voice.size);
        if (model == nullptr)
            return nullptr;

        // The size is read at build time; a later change does not reach slots already built.
        if (auto* slimmable = dynamic_cast<nam::SlimmableModel*> (model.get()))
            slimmable->setSlimmableSize (std::clamp (modelSize.load(), 0.0, 1.0));
        model->setPrewarmOnReset (true);
        model->reset (rate, size);
        return model;
    }
    catch (...)
    {
        // The slot stays empty and the voice plays dry; nothing reports it.
        return nullptr;
    }
}

void FuzzVoiceStage::stopBuilder()
{
    stopThread (stopTimeoutMs);
}

void FuzzVoiceStage::freeModels()
{
    // Pointers are cleared before the models they name are destroyed.
    for (auto& pointer : published)
        pointer.store (nullptr);
    models.clear();
}

float FuzzVoiceStage::voiceGain (const Voice& voice)
{
    return trimGain (voice.name) * embeddedModelGain (voice.name, voice.data, voice.size);
}
