#pragma once

#include "rig/stages/modules/TunerStage.h"

#include <chrono>
#include <cmath>
#include <functional>
#include <random>
#include <thread>
#include <vector>

namespace tunertest
{
constexpr double deviceRate = 48000.0;
constexpr int blockSize = 480;

inline double centsAbove (double hz, double cents)
{
    return hz * std::pow (2.0, cents / 1200.0);
}

/** A phase-continuous test signal: sines with their own gains, or noise. */
class Signal
{
public:
    void setTone (double hz, float amplitude = 0.3f) { setPartials ({ { hz, amplitude } }); }
    void setPartials (std::vector<std::pair<double, float>> newPartials)
    {
        partials = std::move (newPartials);
        phases.resize (partials.size(), 0.0);
        noiseAmplitude = 0.0f;
    }
    void setSilence() { setPartials ({}); }
    void setNoise (float amplitude)
    {
        setPartials ({});
        noiseAmplitude = amplitude;
    }

    void render (std::vector<float>& block)
    {
        for (auto& sample : block)
        {
            double value = noiseAmplitude * uniform (generator);
            for (size_t p = 0; p < partials.size(); ++p)
            {
                value += partials[p].second * std::sin (phases[p]);
                phases[p] = std::fmod (phases[p] + 2.0 * M_PI * partials[p].first / deviceRate, 2.0 * M_PI);
            }
            sample = (float) value;
        }
    }

private:
    std::vector<std::pair<double, float>> partials;
    std::vector<double> phases;
    float noiseAmplitude = 0.0f;
    std::mt19937 generator { 11 };
    std::uniform_real_distribution<double> uniform { -1.0, 1.0 };
};

/** Feeds the tuner block by block, a few times faster than real time (the
    analyser keeps up), and hands every reading seen to `look`. Stops early
    when `look` returns true; returns whether it did. */
inline bool play (TunerStage& tuner, Signal& signal, double seconds, const std::function<bool (const TunerReading&)>& look,
                  int pauseMicroseconds = 2500)
{
    std::vector<float> left ((size_t) blockSize), right ((size_t) blockSize);
    const float* channels[] { left.data(), right.data() };
    const int blocks = (int) std::ceil (seconds * deviceRate / blockSize);
    for (int b = 0; b < blocks; ++b)
    {
        signal.render (left);
        right = left;
        tuner.pushSamples (channels, 2, blockSize);
        std::this_thread::sleep_for (std::chrono::microseconds (pauseMicroseconds));
        if (look (tuner.readReading()))
            return true;
    }
    return false;
}
} // namespace tunertest
