/*
 * Estimates the pitch of one frame in two ways. detect() windows the frame into the shared
 * windowed buffer, and both estimators then read that buffer. normalisedSquareDifference() turns
 * it into a normalised square difference through an FFT autocorrelation. chooseKeyMaximum() picks
 * a lag from it, and refine() moves that lag to a fractional position. findPeriod() then works out
 * a separate YIN-style frequency from the same samples. configure() must run first, because it
 * sizes every buffer that detect() writes into.
 */
#include "rig/stages/modules/PitchDetector.h"

#include <algorithm>
#include <cmath>

namespace
{
struct Vertex
{
    double position;
    double value;
};

/** The vertex of the parabola through three neighbours, or the middle point
    when they are too flat or the vertex lies a sample or more away. */
Vertex refine (double before, double at, double after, int tau)
{
    // A worked case: before 0.5, at 0.9, after 0.7 gives curvature -0.6. The shift is then 0.1667,
    // and the vertex value is 0.9083, slightly above the middle sample.
    const double curvature = before - 2.0 * at + after;
    if (std::abs (curvature) > 1.0e-9)
    {
        const double shift = 0.5 * (before - after) / curvature;
        if (std::abs (shift) < 1.0)
            return { tau + shift, at - 0.25 * (before - after) * shift };
    }
    return { (double) tau, at };
}
} // namespace

PitchDetector::PitchDetector()
{
    configure (2048, 11025.0);
}

void PitchDetector::configure (int size, double sampleRate)
{
    // For example, a size of 1500 becomes 2048, and anything below 2 becomes 2.
    windowSize = juce::nextPowerOfTwo (std::max (size, 2));
    rate = sampleRate > 0.0 ? sampleRate : 11025.0;
    // Zero-padding to twice the window makes the circular autocorrelation equal the linear one for
    // every lag below the window size.
    const int fftSize = 2 * windowSize;
    fft = std::make_unique<juce::dsp::FFT> (juce::roundToInt (std::log2 (fftSize)));

    window.resize ((size_t) windowSize);
    for (int i = 0; i < windowSize; ++i)
        window[(size_t) i] = (float) (0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / windowSize));

    windowed.assign ((size_t) windowSize, 0.0f);
    // JUCE's real-only transforms need 2 * fftSize floats of working space.
    spectrum.assign ((size_t) (2 * fftSize), 0.0f);
    nsdf.assign ((size_t) windowSize, 0.0);
    difference.assign ((size_t) (windowSize / 2 + 1), 0.0);
}

PitchDetector::Result PitchDetector::detect (const float* frame, double fmin, double fmax, double k) noexcept
{
    double energy = 0.0;
    for (int i = 0; i < windowSize; ++i)
    {
        windowed[(size_t) i] = window[(size_t) i] * frame[i];
        energy += (double) windowed[(size_t) i] * windowed[(size_t) i];
    }

    Result result;
    // A silent frame returns found == false, with every other field left at zero.
    if (energy <= 0.0)
        return result;

    normalisedSquareDifference (energy);

    // At 11025 Hz with fmax 1000 and fmin 50, the search covers lags 11 to 221. tauMin stays at
    // least 1, so nsdf[tauMin - 1] exists.
    const int tauMin = std::max (1, (int) std::floor (rate / fmax));
    const int tauMax = std::min ((int) std::ceil (rate / fmin), windowSize - 1);
    const int tau = chooseKeyMaximum (tauMin, tauMax, k);
    if (tau < 0)
        return result;

    // A peak at the last lag has no right neighbour, so it keeps its integer position.
    const auto peak = tau + 1 < windowSize
                          ? refine (nsdf[(size_t) tau - 1], nsdf[(size_t) tau], nsdf[(size_t) tau + 1], tau)
                          : Vertex { (double) tau, nsdf[(size_t) tau] };
    // The parabola's vertex can rise above 1, so clarity is clamped.
    result.clarity = std::clamp (peak.value, 0.0, 1.0);
    result.frequency = rate / peak.position;
    result.found = true;
    result.yinFrequency = findPeriod (fmin, fmax);
    return result;
}

void PitchDetector::normalisedSquareDifference (double energy) noexcept
{
    // Zeroing the buffer keeps the padding above windowSize at zero for every call.
    std::fill (spectrum.begin(), spectrum.end(), 0.0f);
    std::copy (windowed.begin(), windowed.end(), spectrum.begin());
    fft->performRealOnlyForwardTransform (spectrum.data());

    const int fftSize = 2 * windowSize;
    for (int bin = 0; bin < fftSize; ++bin)
    {
        const float re = spectrum[(size_t) (2 * bin)];
        const float im = spectrum[(size_t) (2 * bin + 1)];
        // Each bin is replaced by its power with zero phase, so the inverse transform yields the
        // autocorrelation at spectrum[tau].
        spectrum[(size_t) (2 * bin)] = re * re + im * im;
        spectrum[(size_t) (2 * bin + 1)] = 0.0f;
    }
    fft->performRealOnlyInverseTransform (spectrum.data());

    // Lag 0 of the autocorrelation is the energy, whatever scaling the FFT engine applies.
    const double scale = spectrum[0] > 0.0f ? energy / spectrum[0] : 0.0;

    nsdf[0] = 1.0;
    // m starts at its lag-0 value, the sum of x[j]^2 + x[j+tau]^2. Each lag drops the sample that
    // leaves each end of the overlap, so the whole curve costs O(N).
    double m = 2.0 * energy;
    for (int tau = 1; tau < windowSize; ++tau)
    {
        const double first = windowed[(size_t) tau - 1];
        const double last = windowed[(size_t) (windowSize - tau)];
        m -= first * first + last * last;
        // 2r/m lies in [-1, 1]; a near-zero m at long lags gives 0 instead of a huge ratio.
        nsdf[(size_t) tau] = m > 1.0e-12 ? 2.0 * spectrum[(size_t) tau] * scale / m : 0.0;
    }
}

int PitchDetector::chooseKeyMaximum (int tauMin, int tauMax, double k) const noexcept
{
    // Key maxima are the peaks of regions that rise through zero; a region
    // that is already positive where the search starts is the zero-lag lobe
    // (or part of one) and is skipped.
    constexpr int maxKeyMaxima = 256;
    int keyMaxima[maxKeyMaxima];
    int count = 0;
    double highest = 0.0;

    bool inRegion = false;
    // The skip lasts only until the first non-positive value.
    bool skipping = nsdf[(size_t) tauMin - 1] > 0.0;
    int best = -1;
    for (int tau = tauMin; tau <= tauMax; ++tau)
    {
        const double value = nsdf[(size_t) tau];
        if (value <= 0.0)
        {
            if (inRegion && best >= 0 && count < maxKeyMaxima)
                keyMaxima[count++] = best;
            inRegion = skipping = false;
            best = -1;
            continue;
        }
        if (skipping)
            continue;
        inRegion = true;
        if (best < 0 || value > nsdf[(size_t) best])
            best = tau;
    }
    if (inRegion && best >= 0 && count < maxKeyMaxima)
        keyMaxima[count++] = best;

    for (int i = 0; i < count; ++i)
        highest = std::max (highest, nsdf[(size_t) keyMaxima[i]]);
    if (count == 0 || highest <= 0.0)
        return -1;

    // Taking the first maximum that reaches the threshold favours the shortest period. For
    // example, maxima of 0.88 at lag 100 and 0.95 at lag 200 with k 0.9 give a threshold of 0.855,
    // so lag 100 wins.
    const double threshold = std::clamp (k, 0.5, 0.99) * highest;
    for (int i = 0; i < count; ++i)
        if (nsdf[(size_t) keyMaxima[i]] >= threshold)
            return keyMaxima[i];
    return -1;
}

double PitchDetector::findPeriod (double fmin, double fmax) noexcept
{
    const int half = windowSize / 2;
    // tauMin is at least 2, so the parabola's left neighbour never reaches lag 0.
    const int tauMin = std::max ((int) std::floor (rate / fmax), 2);
    const int tauMax = std::min ((int) std::ceil (rate / fmin), half - 1);
    if (tauMin > tauMax)
        return 0.0;

    // Cumulative-mean-normalised difference, from lag 1 up to one past the range for the parabola.
    const int last = std::min (tauMax + 1, half - 1);
    difference[0] = 1.0;
    double runningSum = 0.0;
    for (int tau = 1; tau <= last; ++tau)
    {
        double d = 0.0;
        for (int j = 0; j < half; ++j)
        {
            // Lag plus index stays below windowSize - 1, so every read is inside the frame.
            const double delta = (double) windowed[(size_t) j] - windowed[(size_t) (j + tau)];
            d += delta * delta;
        }
        runningSum += d;
        // Each raw difference is divided by the mean of all differences up to this lag. An
        // all-zero prefix yields 1 instead.
        difference[(size_t) tau] = runningSum > 1.0e-12 ? d * tau / runningSum : 1.0;
    }

    int tau = -1;
    for (int t = tauMin; t <= tauMax; ++t)
    {
        if (difference[(size_t) t] < 0.1)
        {
            tau = t;
            // After the first dip under 0.1, the search walks downhill to that dip's local
            // minimum.
            while (tau + 1 <= tauMax && difference[(size_t) tau + 1] < difference[(size_t) tau])
                ++tau;
            break;
        }
    }
    if (tau < 0)
    {
        // Starting at 2 lets any value below 2 win. If none does, 0 is returned.
        double lowest = 2.0;
        for (int t = tauMin; t <= tauMax; ++t)
        {
            if (difference[(size_t) t] < lowest)
            {
                lowest = difference[(size_t) t];
                tau = t;
            }
        }
        if (tau < 0)
            return 0.0;
    }

    const double period = tau + 1 <= last
                              ? refine (difference[(size_t) tau - 1], difference[(size_t) tau], difference[(size_t) tau + 1], tau).position
                              : (double) tau;
    // A return of 0 means there is no YIN estimate.
    return period > 1.0 ? rate / period : 0.0;
}
