/*
 * Estimates how loud a model plays and turns that into a level gain. makeLoudnessTestSignal builds
 * a decaying six-note chord; measureModelLoudness plays it through the model block by block while
 * LevelAccumulator takes the peak and a band-limited RMS of the output, skipping its start.
 * loudnessGainDb turns those into a gain toward -18 dB, and embeddedModelGain uses a known
 * built-in row when there is one, else the loudness in the model's metadata.
 */
#include "rig/stages/ModelLoudness.h"
#include "rig/stages/BuiltInModelLoudness.h"

#include "engine/model_loader.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

double loudnessGainDb (double loudnessDb, std::optional<float> peakDb)
{
    // Aims the loudness at -18 dB and keeps the peak at or below -8 dB: loudness -30 with peak -5
    // gives min(12, 3 below zero) = -3 dB, then held to -12..30.
    auto gainDb = -18.0 - loudnessDb;
    if (peakDb)
        gainDb = std::min (gainDb, -8.0 - (double) *peakDb);
    return std::clamp (gainDb, -12.0, 30.0);
}

std::vector<float> makeLoudnessTestSignal (double sampleRate)
{
    // Three seconds of signal; a rate of 0 or less gives none.
    const auto length = sampleRate > 0.0 ? (long long) (3.0 * sampleRate) : 0LL;
    if (length <= 0)
        return {};

    static constexpr double chord[] { 82.0, 110.0, 147.0, 196.0, 247.0, 330.0 };
    const auto twoPi = juce::MathConstants<double>::twoPi;

    std::vector<double> x ((size_t) length);
    double largest = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        const auto t = (double) i / sampleRate;
        double sum = 0.0;
        for (auto f : chord)
            sum += std::sin (twoPi * f * t) + 0.25 * std::sin (2.0 * twoPi * f * t);
        // Each note adds its octave at a quarter level, and the sum decays with a 0.8 s time
        // constant.
        x[i] = std::exp (-t / 0.8) * sum;
        largest = std::max (largest, std::abs (x[i]));
    }

    if (largest == 0.0)
        return {};

    // Scales the largest sample to 10 to the power -0.6, about 0.251 or -12 dB.
    const auto scale = std::pow (10.0, -0.6) / largest;
    std::vector<float> signal (x.size());
    std::transform (x.begin(), x.end(), signal.begin(), [scale] (double v) { return (float) (v * scale); });
    return signal;
}

namespace
{
// Band limits of the RMS: a 150 Hz high-pass and an 8 kHz low-pass, one pole each.
constexpr double highPassRc = 0.001061032953945969;
constexpr double lowPassRc = 1.989436788648692e-5;

struct LevelAccumulator
{
    // The RMS skips the first quarter second and the peak the first 20 ms, both kept inside the
    // signal: at 48000 Hz they start at samples 12000 and 960.
    LevelAccumulator (double sampleRate, size_t length)
        : rmsStart ((long long) std::min<double> ((double) length - 1.0, std::trunc (0.25 * sampleRate))),
          peakStart ((long long) std::min<double> ((double) length - 1.0, std::trunc (0.02 * sampleRate))),
          a (highPassRc / (1.0 / sampleRate + highPassRc)),
          b ((1.0 / sampleRate) / (1.0 / sampleRate + lowPassRc))
    {
    }

    // False once the output turns non-finite.
    bool add (long long k, double y)
    {
        if (k >= peakStart)
        {
            if (! std::isfinite (y))
                return false;
            peak = std::max (peak, std::abs (y));
        }
        // Both filters run on every sample, so their states have settled by the time the RMS
        // window opens.
        highPassed = (highPassed + y - previous) * a;
        lowPassed += (highPassed - lowPassed) * b;
        if (k >= rmsStart)
        {
            if (! std::isfinite (lowPassed))
                return false;
            sum += lowPassed * lowPassed;
            ++count;
        }
        previous = y;
        return true;
    }

    LoudnessMeasurement result() const
    {
        if (count == 0)
            return {};
        const auto rms = std::sqrt (sum / (double) count);
        // A silent or non-finite result comes back as the empty measurement.
        if (! std::isfinite (rms) || rms <= 1e-12 || peak <= 1e-12)
            return {};
        return { 20.0 * std::log10 (rms), 20.0 * std::log10 (peak), true };
    }

    const long long rmsStart, peakStart;
    const double a, b;
    double highPassed = 0.0, lowPassed = 0.0, previous = 0.0;
    double peak = 0.0, sum = 0.0;
    long long count = 0;
};
} // namespace

LoudnessMeasurement measureModelLoudness (nam::DSP& model, double sampleRate, int blockSize)
{
    if (sampleRate <= 0.0 || blockSize < 1)
        return {};

    const auto signal = makeLoudnessTestSignal (sampleRate);
    if (signal.empty())
        return {};

    LevelAccumulator levels (sampleRate, signal.size());
    std::vector<float> input ((size_t) blockSize), output ((size_t) blockSize);
    float* inputChannel = input.data();
    float* outputChannel = output.data();

    for (size_t start = 0; start < signal.size(); start += (size_t) blockSize)
    {
        // Lets a thread that is told to stop end the measurement early.
        if (juce::Thread::currentThreadShouldExit())
            return {};

        const auto n = (int) std::min<size_t> ((size_t) blockSize, signal.size() - start);
        std::copy_n (signal.begin() + (std::ptrdiff_t) start, n, input.begin());
        model.process (&inputChannel, &outputChannel, n);

        for (int i = 0; i < n; ++i)
            if (! levels.add ((long long) (start + (size_t) i), (double) output[(size_t) i]))
                return {};
    }
    return levels.result();
}

float metadataLoudnessGain (const char* data, int size)
{
    try
    {
        const auto json = nam::json::parse (data, data + size);
        if (json.contains ("metadata") && json["metadata"].is_object() && json["metadata"].contains ("loudness")
            && json["metadata"]["loudness"].is_number())
        {
            const double loudness = json["metadata"]["loudness"].get<double>();
            // A metadata loudness of -24 gives +6 dB, about 1.995; the gain is held to -12..18 dB,
            // and text without a numeric loudness, or that fails to parse, gives 1.
            return (float) std::pow (10.0, std::clamp (-18.0 - loudness, -12.0, 18.0) / 20.0);
        }
    }
    catch (const std::exception&)
    {
    }
    return 1.0f;
}

float embeddedModelGain (const juce::String& name, const char* data, int size)
{
    // A built-in row counts only when it is marked known; otherwise the model's own metadata
    // decides.
    if (const auto* row = findBuiltInLoudness (name.toRawUTF8()); row != nullptr && row->known)
        return (float) std::pow (10.0, loudnessGainDb (row->loudnessDb, row->peakDb) / 20.0);
    return metadataLoudnessGain (data, size);
}
