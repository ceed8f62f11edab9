/*
 * Runs an air shelf and a glow stage on up to two channels in place. Per sample, process advances
 * the air and glow ramps, refreshes the air gain every 16 samples, and passes each channel's
 * sample to processChannel. There a one-pole low-pass splits off the highs for the shelf, and the
 * result feeds a 15-sample dry delay. While glow or its crossfade is active, the same result also
 * goes through oversample, which interpolates to twice the rate with the shared half-band taps,
 * adds an even-harmonic term to both phases and decimates back. The taps are designed in prepare;
 * each Channel keeps its own filter state, histories and crossfade weight.
 */
#include "rig/stages/modules/GlowOversampler.h"
#include "rig/stages/modules/StateFlush.h"

#include <algorithm>
#include <cmath>

namespace
{
// At 48 kHz the ramps take 1440 steps.
constexpr double rampSeconds = 0.03;
// The dB-to-gain pow runs once every 16 samples instead of every sample.
constexpr int airInterval = 16;
constexpr float activeThreshold = 0.0001f;
constexpr double kaiserBeta = 8.0;
// Tap i sits at odd offset m = 2i - 15, so the 16 taps cover m = -15, -13 ... 15; a half-band's
// even off-centre taps are zero and are not stored.
constexpr int halfBandHalfWidth = 15;

// numTaps is 16, a power of two, so masking gives the index modulo 16 even for negatives: -1 & 15
// = 15.
int wrap (int index) noexcept
{
    return index & (GlowOversampler::numTaps - 1);
}

// Returns the step fraction 1 - exp(...), the share of the gap closed per sample.
float onePoleCoefficient (double seconds, double sampleRate)
{
    return (float) (1.0 - std::exp (-1.0 / (seconds * sampleRate)));
}

} // namespace

// Preparing at 48 kHz in the constructor leaves taps and coefficients usable before the host calls
// prepare.
GlowOversampler::GlowOversampler()
{
    prepare (48000.0);
}

double GlowOversampler::besselI0 (double x) noexcept
{
    auto sum = 1.0;
    auto term = 1.0;
    const auto quarterSquare = x * x / 4.0;
    // Sums (x^2/4)^j / (j!)^2, each term built from the previous one; it stops after 31 terms or
    // once a term drops below 1e-12 of the sum.
    for (int j = 1; j <= 31; ++j)
    {
        term *= quarterSquare / (double) (j * j);
        sum += term;
        if (term < 1.0e-12 * sum)
            break;
    }
    return sum;
}

void GlowOversampler::designHalfBand() noexcept
{
    std::array<double, numTaps> raw {};
    const auto pi = juce::MathConstants<double>::pi;
    const auto windowNorm = besselI0 (kaiserBeta);
    auto sum = 0.0;

    for (int i = 0; i < numTaps; ++i)
    {
        const auto m = (double) (2 * i - halfBandHalfWidth);
        // For odd m this is +-1/(m*pi): m = 1 gives about 0.318 and m = 3 gives about -0.106.
        const auto sinc = std::sin (m * pi / 2.0) / (m * pi);
        const auto r = m / halfBandHalfWidth;
        // r runs from -1 to 1 across the taps; the outermost taps get I0(0)/I0(8), the smallest
        // window weight.
        const auto window = besselI0 (kaiserBeta * std::sqrt (std::max (0.0, 1.0 - r * r))) / windowNorm;
        raw[(size_t) i] = sinc * window;
        sum += raw[(size_t) i];
    }

    // Scaling to a sum of 0.5 leaves room for the implicit 0.5 centre tap, so the whole filter has
    // unity gain at DC.
    for (size_t i = 0; i < taps.size(); ++i)
        taps[i] = (float) (raw[i] * 0.5 / sum);
}

void GlowOversampler::prepare (double rate)
{
    sampleRate = rate > 0.0 ? rate : 48000.0;
    designHalfBand();

    const auto steps = (int) std::floor (rampSeconds * sampleRate);
    for (auto* ramp : { &airRamp, &glowRamp })
    {
        ramp->reset (steps);
        ramp->setCurrentAndTargetValue (0.0f);
    }

    airGain = 1.0f;
    airSmoothing = onePoleCoefficient (0.004, sampleRate);
    // Designed at twice the rate because addEvenHarmonics updates the tracker twice per input
    // sample.
    trackerCoefficient = onePoleCoefficient (0.05, 2.0 * sampleRate);
    wetMixCoefficient = onePoleCoefficient (0.01, sampleRate);

    // The cutoff is min(0.45 * rate, 7 kHz). At 48 kHz, t = tan(pi * 7000 / 48000), about 0.494,
    // and the low-pass coefficient t/(1+t) is about 0.331.
    const auto t = std::tan (juce::MathConstants<double>::pi * std::min (0.45 * sampleRate, 7000.0) / sampleRate);
    for (auto& channel : channelStates)
    {
        channel = {};
        channel.airCoefficient = (float) (t / (1.0 + t));
    }
    sampleCounter = 0;
}

void GlowOversampler::setAir (float db) noexcept
{
    airRamp.setTargetValue (juce::jlimit (0.0f, 6.0f, db));
}

void GlowOversampler::setGlow (float amount) noexcept
{
    glowRamp.setTargetValue (juce::jlimit (0.0f, 1.0f, amount));
}

void GlowOversampler::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    // At least channel 0 is processed even when numChannels is 0 or negative.
    const auto used = std::min (std::max (numChannels, 1), maxChannels);

    for (int i = 0; i < numSamples; ++i)
    {
        if (sampleCounter % airInterval == 0)
        {
            // Reads the ramp's current value; the ramp itself advances every sample below. A
            // channel gain within 1e-7 of the target snaps onto it so smoothing settles exactly.
            airGain = std::pow (10.0f, airRamp.getCurrentValue() / 20.0f);
            for (int c = 0; c < used; ++c)
                if (std::abs (channelStates[(size_t) c].smoothedAirGain - airGain) <= 1.0e-7f)
                    channelStates[(size_t) c].smoothedAirGain = airGain;
        }
        ++sampleCounter;

        airRamp.getNextValue();
        const auto glow = glowRamp.getNextValue();
        const auto active = glow > activeThreshold;

        // k = 0.1 * glow scales the square-law term; full glow adds one tenth of it.
        for (int c = 0; c < used; ++c)
            channels[c][i] = processChannel (channelStates[(size_t) c], channels[c][i], active, 0.1f * glow);
    }

    snapToZero (used);
}

float GlowOversampler::processChannel (Channel& channel, float x, bool glowActive, float k) noexcept
{
    channel.smoothedAirGain += (airGain - channel.smoothedAirGain) * airSmoothing;
    // v, low and the state update form a one-pole low-pass; x - low is the part above the cutoff.
    // At 6 dB air the gain is about 1.995, so the highs are nearly doubled.
    const auto v = (x - channel.airState) * channel.airCoefficient;
    const auto low = channel.airState + v;
    channel.airState = low + v;
    const auto y = x + (channel.smoothedAirGain - 1.0f) * (x - low);

    // Writing, advancing and then reading the next slot returns the value written 15 writes
    // earlier, matching latencySamples and the oversampler's delay.
    channel.dryDelay[(size_t) channel.dryIndex] = y;
    channel.dryIndex = wrap (channel.dryIndex + 1);
    const auto dry = channel.dryDelay[(size_t) channel.dryIndex];

    // With glow and its crossfade both off, only the delayed dry path runs and the wet state is
    // left alone.
    if (! glowActive && channel.wetMix <= activeThreshold)
    {
        channel.wetActive = false;
        channel.wetMix = 0.0f;
        return dry;
    }

    // On a fresh start the histories and tracker are cleared, so samples left from the last active
    // stretch do not leak into the wet path.
    if (glowActive && ! channel.wetActive)
    {
        channel.inputHistory.fill (0.0f);
        channel.oddHistory.fill (0.0f);
        channel.evenHistory.fill (0.0f);
        channel.historyIndex = 0;
        channel.harmonicTracker = 0.0f;
    }
    channel.wetActive = glowActive;
    // The wet weight slides toward 1 or 0 with a 10 ms one-pole, so switching glow crossfades
    // rather than cuts.
    channel.wetMix += ((glowActive ? 1.0f : 0.0f) - channel.wetMix) * wetMixCoefficient;

    const auto wet = oversample (channel, y, k);
    return dry + (wet - dry) * channel.wetMix;
}

float GlowOversampler::oversample (Channel& channel, float y, float k) noexcept
{
    const auto idx = channel.historyIndex;
    channel.inputHistory[(size_t) idx] = y;

    auto interpolated = 0.0f;
    // The interpolated odd-phase point comes from the 16 taps; the even-phase point is the input
    // itself (what the 0.5 centre tap passes), delayed 7 samples to line up with it.
    for (int j = 0; j < numTaps; ++j)
        interpolated += taps[(size_t) j] * channel.inputHistory[(size_t) wrap (idx - j)];
    // Doubling makes up for the 0.5 sum of the off-centre taps, as zero-stuffed upsampling needs.
    interpolated *= 2.0f;
    const auto centre = channel.inputHistory[(size_t) wrap (idx - 7)];

    channel.oddHistory[(size_t) idx] = addEvenHarmonics (channel, interpolated, k);
    channel.evenHistory[(size_t) idx] = addEvenHarmonics (channel, centre, k);

    auto decimated = 0.0f;
    for (int j = 0; j < numTaps; ++j)
        decimated += taps[(size_t) j] * channel.oddHistory[(size_t) wrap (idx - j)];
    // The even phase goes through the 0.5 centre tap with 8 more samples of delay, so 7 + 8
    // matches the 15 samples of the dry path.
    decimated += 0.5f * channel.evenHistory[(size_t) wrap (idx - 8)];

    channel.historyIndex = wrap (idx + 1);
    return decimated;
}

float GlowOversampler::addEvenHarmonics (Channel& channel, float x, float k) noexcept
{
    // Squares above 4 (|x| > 2) are capped. Subtracting the 50 ms mean of the square removes its
    // DC: a unit sine has mean square 0.5, leaving -0.5 cos(2wt), a second harmonic of 0.05 at k =
    // 0.1.
    const auto square = std::min (x * x, 4.0f);
    channel.harmonicTracker += (square - channel.harmonicTracker) * trackerCoefficient;
    return x + k * (square - channel.harmonicTracker);
}

void GlowOversampler::snapToZero (int numChannels) noexcept
{
    for (int c = 0; c < numChannels; ++c)
    {
        auto& channel = channelStates[(size_t) c];
        flushTinyState (channel.airState, 1.0e-25f);
        // Only the tracker is checked for non-finite values; the histories are refilled on the
        // next activation.
        if (! std::isfinite (channel.harmonicTracker))
            channel.harmonicTracker = 0.0f;
    }
}
