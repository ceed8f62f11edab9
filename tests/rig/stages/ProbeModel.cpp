/*
 * Implements the StageProbe test model, whose output is its one weight times the input, and its
 * config parser, registered once under that architecture name. Each constructor and destructor
 * updates shared atomic counters, which tests zero with resetCounters. Tests read them to check
 * how many models were built, are alive or were freed on the marked audio thread.
 */
#include "ProbeModel.h"

#include "engine/model_config.h"

#include <algorithm>
#include <stdexcept>

namespace stagetest
{
std::atomic<int> ProbeModel::live { 0 };
std::atomic<int> ProbeModel::mostAlive { 0 };
std::atomic<int> ProbeModel::constructed { 0 };
std::atomic<int> ProbeModel::destroyedOnAudioThread { 0 };
std::atomic<std::thread::id> ProbeModel::audioThread {};
std::atomic<ProbeModel*> ProbeModel::newest { nullptr };

ProbeModel::ProbeModel (float g, int silent, double expectedSampleRate)
    : nam::DSP (1, 1, expectedSampleRate), gain (g), silentSamples (silent)
{
    const auto now = ++live;
    auto most = mostAlive.load();
    // Raises mostAlive to the new count unless another thread has already stored a higher one.
    while (now > most && ! mostAlive.compare_exchange_weak (most, now)) {}
    ++constructed;
    // Tests read newest to reach the most recently built model.
    newest = this;
}

ProbeModel::~ProbeModel()
{
    --live;
    if (std::this_thread::get_id() == audioThread.load())
        ++destroyedOnAudioThread;
    auto* self = this;
    // Clears newest only if it still points here, so a newer model's entry is left alone.
    newest.compare_exchange_strong (self, nullptr);
}

void ProbeModel::process (float** input, float** output, int numFrames)
{
    for (int i = 0; i < numFrames; ++i)
    {
        const auto silent = silentLeft > 0;
        // Counts down the silent samples left since the last reset, never going below zero.
        silentLeft = std::max (0, silentLeft - 1);
        output[0][i] = silent ? 0.0f : gain * input[0][i];
    }
}

void ProbeModel::reset (double sampleRate, int maxBufferSize)
{
    lastResetRate = sampleRate;
    // Each reset restarts the silence, so every measurement after a reset starts silent.
    silentLeft = silentSamples;
    nam::DSP::reset (sampleRate, maxBufferSize);
}

void ProbeModel::resetCounters()
{
    live = 0;
    mostAlive = 0;
    constructed = 0;
    destroyedOnAudioThread = 0;
    audioThread = std::thread::id();
}

namespace
{
class ProbeConfig : public nam::ModelConfig
{
public:
    explicit ProbeConfig (int silent) : silentSamples (silent) {}

    std::unique_ptr<nam::DSP> create (std::vector<float> weights, double expectedSampleRate) override
    {
        if (weights.size() != 1)
            throw std::runtime_error ("StageProbe: one weight expected");
        return std::make_unique<ProbeModel> (weights[0], silentSamples, expectedSampleRate);
    }

private:
    int silentSamples;
};

std::unique_ptr<nam::ModelConfig> parseProbe (const nam::json& config, double)
{
    // A config with a fail key throws its text, so the load fails while parsing.
    if (config.contains ("fail"))
        throw std::runtime_error (config["fail"].get<std::string>());
    // Without silent_samples the probe is never silent.
    return std::make_unique<ProbeConfig> (config.value ("silent_samples", 0));
}
} // namespace

void registerProbeArchitecture()
{
    // A function-local static runs the registration once, even with concurrent callers.
    static const bool registered = []
    {
        nam::ConfigParserRegistry::instance().registerParser ("StageProbe", parseProbe);
        return true;
    }();
    (void) registered;
}
} // namespace stagetest
