/*
 * A spring-style reverb built on a sixteen-line feedback delay network. Each sample, the input is
 * summed to mono, optionally crossfaded with a captured freeze loop, passed through the diffusers
 * and an early-tap line, and injected into every line. Each line is read with modulated cubic
 * interpolation, then damped, shelved and DC-blocked; a scaled Hadamard mix of the outputs is fed
 * back, while signed sums form left and right. prepare sizes every buffer before reset clears
 * them, and the first setParameters afterwards snaps every smoothed setting.
 */
#include "rig/stages/modules/SpringFdn.h"

#include "rig/stages/modules/StateFlush.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace
{
constexpr float antiDenormal = 1.0e-20f;
constexpr double twoPi = juce::MathConstants<double>::twoPi;

// Line delays in milliseconds; 17.3 ms is 830 samples at 48 kHz.
constexpr float lineMs[SpringFdn::numLines] = { 17.3f, 21.1f, 25.9f, 29.7f, 34.3f, 38.9f, 43.7f, 48.1f,
                                                53.6f, 58.7f, 63.1f, 67.9f, 72.4f, 77.3f, 82.1f, 87.9f };
constexpr float lineLfoHz[SpringFdn::numLines] = { 0.101f, 0.113f, 0.131f, 0.151f, 0.173f, 0.193f, 0.211f, 0.239f,
                                                   0.263f, 0.293f, 0.331f, 0.367f, 0.409f, 0.457f, 0.509f, 0.571f };
constexpr float diffuserSeconds[SpringFdn::numDiffusers] = { 0.0043f, 0.0059f, 0.0074f, 0.0095f };

float finiteOrZero (float x) noexcept
{
    return std::isfinite (x) ? x : 0.0f;
}

float clampUnit (float x) noexcept
{
    return juce::jlimit (0.0f, 1.0f, x);
}

float signFor (bool negative) noexcept
{
    return negative ? -0.25f : 0.25f;
}

// The generator behind the early taps: the same 40 taps at every start.
struct TapGenerator
{
    // A fixed seed gives the same tap layout after every prepare; next returns the top 24 bits of
    // a linear congruential step as a value in [0, 1).
    juce::uint32 x = 19088743u;

    float next() noexcept
    {
        x = x * 1664525u + 1013904223u;
        return (float) (x >> 8) / 16777216.0f;
    }
};

float hermite (float ym1, float y0, float y1, float y2, float t) noexcept
{
    const float c1 = 0.5f * (y1 - ym1);
    const float c2 = ym1 - 2.5f * y0 + 2.0f * y1 - 0.5f * y2;
    const float c3 = 0.5f * (y2 - ym1) + 1.5f * (y0 - y1);
    return ((c3 * t + c2) * t + c1) * t + y0;
}

// Unnormalised fast Walsh-Hadamard transform of the sixteen line outputs.
void hadamard (std::array<float, SpringFdn::numLines>& v) noexcept
{
    // Four butterfly passes over sixteen values; the result is 4 times an orthonormal transform,
    // which the 0.25 factor in process undoes.
    for (int stride = 1; stride < SpringFdn::numLines; stride *= 2)
        for (int start = 0; start < SpringFdn::numLines; start += 2 * stride)
            for (int i = start; i < start + stride; ++i)
            {
                const float a = v[(size_t) i];
                const float b = v[(size_t) (i + stride)];
                v[(size_t) i] = a + b;
                v[(size_t) (i + stride)] = a - b;
            }
}

int wrapIndex (int index, int size) noexcept
{
    index %= size;
    return index < 0 ? index + size : index;
}

// For an index at most one buffer length outside the buffer.
int wrapOnce (int index, int size) noexcept
{
    if (index < 0)
        return index + size;
    return index >= size ? index - size : index;
}
} // namespace

SpringFdn::SpringFdn() = default;

void SpringFdn::prepare (double newSampleRate, int channels)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 48000.0;
    numChannels = juce::jlimit (1, 2, channels);
    // Modulation swings up to 0.25 ms and at least 2 samples (12 at 48 kHz). extra is the headroom
    // past each line's length for that swing and the interpolation neighbours.
    modulationRange = std::max ((float) (0.00025 * sampleRate), 2.0f);
    extra = (int) std::ceil (modulationRange) + 4;

    const auto fs = (float) sampleRate;
    // Coefficients for 20 ms setting smoothing, a 140 Hz shelf split, a DC blocker with its pole
    // at 7 Hz, 120 ms input power and a 30 ms freeze envelope.
    smoothingCoefficient = 1.0f - std::exp (-1.0f / (0.02f * fs));
    shelfCoefficient = 1.0f - (float) std::exp (-twoPi * 140.0 / sampleRate);
    dcCoefficient = (float) std::exp (-twoPi * 7.0 / sampleRate);
    inputPowerCoefficient = 1.0f - std::exp (-1.0f / (0.12f * fs));
    envelopeCoefficient = 1.0f - std::exp (-1.0f / (0.03f * fs));

    prepareLines();
    prepareDiffusers();
    prepareTaps();
    prepareFreeze();
    firstCall = true;
    reset();
}

void SpringFdn::prepareLines()
{
    int lengths[numLines] {};
    for (int i = 0; i < numLines; ++i)
    {
        auto& line = lines[(size_t) i];
        // Each rounded length, at least 8 samples, goes to raiseUntilCoprime together with the
        // lengths already chosen.
        const auto rounded = std::max ((int) std::lround (lineMs[i] * 0.001 * sampleRate), 8);
        lengths[i] = raiseUntilCoprime (rounded, lengths, i);
        line.length = lengths[i];
        line.buffer.assign ((size_t) (line.length + extra), 0.0f);

        // Depth factors lie between 0.6 and 1.0; the damping scale falls from 1.12 on the first
        // line to 0.82 on the last.
        line.depthFactor = 0.6f + 0.4f * (float) std::fmod (0.618034 * i, 1.0);
        line.dampingScale = 1.12f - 0.3f * (float) i / 15.0f;
        // Injection alternates its sign by line, while the output signs follow bit parities of the
        // index, giving left and right different patterns.
        line.inject = signFor ((i & 1) != 0);
        line.outLeft = signFor ((((i >> 2) ^ i) & 1) != 0);
        line.outRight = signFor ((((i >> 1) ^ (i >> 3)) & 1) != 0);
        line.lfoSin = (float) std::sin (2.3999631 * i);
        line.lfoCos = (float) std::cos (2.3999631 * i);
        // lfoK is the step of the sine-cosine recursion in readLine for this line's LFO rate.
        line.lfoK = (float) (2.0 * std::sin (juce::MathConstants<double>::pi * lineLfoHz[i] / sampleRate));
    }
}

void SpringFdn::prepareDiffusers()
{
    int lengths[numDiffusers] {};
    for (int i = 0; i < numDiffusers; ++i)
    {
        lengths[i] = raiseUntilCoprime (diffuserLength (diffuserSeconds[i], sampleRate), lengths, i);
        diffusers[(size_t) i].prepare (lengths[i]);
    }
}

void SpringFdn::prepareTaps()
{
    // The tap line holds 60 ms, at least 42 samples. Tap l lands in the first half of the l-th
    // equal segment, at least one sample back so it never reads the sample just written. Its gain
    // falls as e^(−3·position/(p−1)), about 0.05 at the far end.
    const int p = std::max ((int) std::lround (0.06 * sampleRate), 42);
    tapLine.assign ((size_t) p, 0.0f);

    TapGenerator generator;
    for (int l = 0; l < numTaps; ++l)
    {
        auto& tap = taps[(size_t) l];
        const float u1 = generator.next();
        const float u2 = generator.next();
        tap.position = std::min (p - 1, (int) std::floor ((float) (p - 2) * (0.5f * u1 + (float) l) / (float) numTaps) + 1);
        tap.sign = u2 < 0.5f ? -1.0f : 1.0f;
        tap.gain = std::exp (-3.0f * (float) tap.position / (float) (p - 1));
    }
}

void SpringFdn::prepareFreeze()
{
    // Four seconds of capture, a 25 ms crossfade capped at half the capacity, a 30 ms linear
    // freeze fade and square-root equal-power fade curves.
    captureCapacity = std::max ((int) (4.0 * sampleRate), 64);
    crossfadeLength = std::min (std::max ((int) (0.025 * sampleRate), 4), captureCapacity / 2);
    freezeMixStep = 1.0f / std::max (0.03f * (float) sampleRate, 1.0f);

    captureRing.assign ((size_t) captureCapacity, 0.0f);
    loop.assign ((size_t) captureCapacity, 0.0f);
    envelope.assign ((size_t) captureCapacity, 0.0f);
    fadeIn.resize ((size_t) crossfadeLength);
    fadeOut.resize ((size_t) crossfadeLength);
    for (int m = 0; m < crossfadeLength; ++m)
    {
        const float position = ((float) m + 0.5f) / (float) crossfadeLength;
        fadeIn[(size_t) m] = std::sqrt (position);
        fadeOut[(size_t) m] = std::sqrt (1.0f - position);
    }

    freezeLength = std::max (2 * crossfadeLength + 16, (int) (0.45 * sampleRate));
    matchLevel = true;
}

void SpringFdn::reset() noexcept
{
    for (auto& line : lines)
    {
        std::fill (line.buffer.begin(), line.buffer.end(), 0.0f);
        line.writeIndex = 0;
        line.lowPass = line.shelf = line.dcInput = line.dcOutput = 0.0f;
    }
    for (auto& diffuser : diffusers)
        diffuser.reset();
    std::fill (tapLine.begin(), tapLine.end(), 0.0f);
    tapWriteIndex = 0;

    std::fill (captureRing.begin(), captureRing.end(), 0.0f);
    std::fill (loop.begin(), loop.end(), 0.0f);
    std::fill (envelope.begin(), envelope.end(), 0.0f);
    captureWriteIndex = 0;
    freezeActive = false;
    freezeMix = 0.0f;
    loopPosition = 0;
    loopLength = 0;
    capturedLength = 0;
    loopGain = 0.0f;
    inputPower = 0.0;
}

void SpringFdn::setParameters (float decay, float damp, float newWidth, float newDensity, float modulation,
                               bool shouldFreeze) noexcept
{
    // Decay maps 0..1 exponentially to 0.3..12 s and damping to 1200..14400 Hz.
    const float decaySeconds = 0.3f * std::pow (40.0f, clampUnit (decay));
    const float dampingHz = 1200.0f * std::pow (12.0f, clampUnit (damp));
    const auto fs = (float) sampleRate;
    for (auto& line : lines)
    {
        // Per-pass gain for 60 dB of decay over decaySeconds; an 830-sample line at 48 kHz with a
        // 2 s decay gets about 0.94. The shelf gain, that gain to the power 0.42857, applies again
        // below about 140 Hz, so lows decay in about 0.7 of the time.
        const float gain = std::pow (10.0f, -3.0f * (float) line.length / (decaySeconds * fs));
        line.feedback.target = gain;
        line.shelfGain.target = std::pow (gain, 0.42857f);
        const float hz = std::min (0.45f * fs, dampingHz * line.dampingScale);
        line.damping.target = clampUnit (1.0f - std::exp (-juce::MathConstants<float>::twoPi * hz / fs));
    }
    width.target = clampUnit (newWidth);
    density.target = clampUnit (newDensity);
    diffusion.target = 0.35f + 0.3f * clampUnit (newDensity);
    modulationDepth.target = std::sqrt (clampUnit (modulation)) * modulationRange;
    freeze = shouldFreeze;

    // The first call after prepare jumps every smoothed setting to its target instead of gliding
    // in from zero.
    if (firstCall)
    {
        snapSettings();
        firstCall = false;
    }
}

void SpringFdn::setFreezeLength (float milliseconds, bool shouldMatchLevel) noexcept
{
    const auto requested = (int) std::lround (milliseconds * 0.001 * sampleRate);
    const int length = std::min (std::max (requested, 2 * crossfadeLength + 16), captureCapacity);
    if (length == freezeLength && shouldMatchLevel == matchLevel)
        return;

    freezeLength = length;
    matchLevel = shouldMatchLevel;
    // A running freeze is captured again only if the length moved by more than 5 ms or the
    // matching choice changed. The capture ring is not written while frozen, so the new capture
    // takes the same audio from before the freeze.
    if (! (freeze && freezeActive))
        return;

    const bool smallMove = std::abs (length - capturedLength) <= (int) (0.005 * sampleRate);
    if (! (smallMove && shouldMatchLevel == capturedMatchLevel))
        captureFreezeLoop();
}

void SpringFdn::captureFreezeLoop() noexcept
{
    // Copies the last n captured samples, oldest first. The final crossfadeLength samples are
    // blended into the start by loopSample, so the loop repeats every n − crossfadeLength samples.
    // A capture whose mean magnitude is below 1e−6 becomes a silent loop.
    const int n = std::min (captureCapacity, std::max (freezeLength, 2 * crossfadeLength + 16));
    capturedLength = n;
    capturedMatchLevel = matchLevel;
    loopLength = n - crossfadeLength;
    loopPosition = 0;

    double magnitudeSum = 0.0;
    for (int k = 0; k < n; ++k)
    {
        const float x = captureRing[(size_t) wrapIndex (captureWriteIndex - n + k, captureCapacity)];
        loop[(size_t) k] = x;
        envelope[(size_t) k] = std::abs (x);
        magnitudeSum += std::abs (x);
    }

    if (magnitudeSum / n < 1.0e-6)
    {
        std::fill (loop.begin(), loop.begin() + n, 0.0f);
        loopGain = 0.0f;
        return;
    }

    if (matchLevel)
        levelMatchLoop (n);
    else
        loopGain = 1.0f;
}

// Evens out the loop's level along its length, then scales it to the input's
// recent power, so a frozen chord neither pumps nor jumps in level.
void SpringFdn::levelMatchLoop (int n) noexcept
{
    // Forward and then backward one-pole passes smooth |x| so the envelope is not shifted in time.
    for (int k = 1; k < n; ++k)
        envelope[(size_t) k] = envelope[(size_t) (k - 1)] + (envelope[(size_t) k] - envelope[(size_t) (k - 1)]) * envelopeCoefficient;
    for (int k = n - 2; k >= 0; --k)
        envelope[(size_t) k] = envelope[(size_t) (k + 1)] + (envelope[(size_t) k] - envelope[(size_t) (k + 1)]) * envelopeCoefficient;

    double envelopeSum = 0.0;
    for (int k = 0; k < n; ++k)
        envelopeSum += envelope[(size_t) k];
    const auto mean = (float) (envelopeSum / n);
    // Dividing by the envelope, floored at 30 % of the mean, raises quiet parts by at most about
    // 3.3 times. loopGain then matches the loop's RMS to the square root of inputPower.
    const float lowest = std::max (0.3f * mean, 1.0e-9f);

    double squareSum = 0.0;
    for (int k = 0; k < n; ++k)
    {
        loop[(size_t) k] *= mean / std::max (envelope[(size_t) k], lowest);
        squareSum += (double) loop[(size_t) k] * loop[(size_t) k];
    }
    const auto rms = (float) std::sqrt (squareSum / n);
    loopGain = (float) std::sqrt (inputPower) / std::max (rms, 1.0e-9f);
}

void SpringFdn::snapSettings() noexcept
{
    for (auto& line : lines)
    {
        line.feedback.snap();
        line.damping.snap();
        line.shelfGain.snap();
    }
    modulationDepth.snap();
    width.snap();
    diffusion.snap();
    density.snap();
}

void SpringFdn::stepSettings() noexcept
{
    for (auto& line : lines)
    {
        line.feedback.step (smoothingCoefficient);
        line.damping.step (smoothingCoefficient);
        line.shelfGain.step (smoothingCoefficient);
    }
    modulationDepth.step (smoothingCoefficient);
    width.step (smoothingCoefficient);
    diffusion.step (smoothingCoefficient);
    density.step (smoothingCoefficient);
}

float SpringFdn::freezeInput (float x) noexcept
{
    if (! freeze)
    {
        captureRing[(size_t) captureWriteIndex] = x;
        if (++captureWriteIndex >= captureCapacity)
            captureWriteIndex = 0;
    }

    if (freeze && ! freezeActive)
    {
        freezeActive = true;
        // A new loop is captured only once the previous fade-out has fully finished; re-engaging
        // during the fade keeps the old loop.
        if (freezeMix == 0.0f)
            captureFreezeLoop();
    }
    else if (! freeze)
    {
        freezeActive = false;
    }
    freezeMix = freeze ? std::min (freezeMix + freezeMixStep, 1.0f) : std::max (freezeMix - freezeMixStep, 0.0f);

    if (freezeMix <= 0.0f || loopLength <= 0)
        return x;
    return std::sqrt (1.0f - freezeMix) * x + std::sqrt (freezeMix) * loopSample();
}

float SpringFdn::loopSample() noexcept
{
    const int p = loopPosition;
    float l = loop[(size_t) p];
    // Over the first crossfadeLength samples the start fades in while the tail past loopLength
    // fades out, hiding the seam.
    if (p < crossfadeLength)
        l = l * fadeIn[(size_t) p] + loop[(size_t) (loopLength + p)] * fadeOut[(size_t) p];
    if (++loopPosition >= loopLength)
        loopPosition = 0;
    return l * loopGain;
}

float SpringFdn::diffuseAndTap (float x) noexcept
{
    float d = x;
    for (auto& diffuser : diffusers)
        d = diffuser.processSample (d, diffusion.current);

    const int p = (int) tapLine.size();
    tapLine[(size_t) tapWriteIndex] = d;
    float early = 0.0f;
    for (const auto& tap : taps)
    {
        int index = tapWriteIndex - tap.position;
        if (index < 0)
            index += p;
        early += tap.sign * tap.gain * tapLine[(size_t) index];
    }
    if (++tapWriteIndex >= p)
        tapWriteIndex = 0;

    return early * density.current + d;
}

float SpringFdn::readLine (Line& line) noexcept
{
    // Updating the sine from the already updated cosine keeps this recursion's oscillation
    // bounded.
    line.lfoCos -= line.lfoK * line.lfoSin;
    line.lfoSin += line.lfoK * line.lfoCos;

    const int size = (int) line.buffer.size();
    // Reads length samples back, moved forward by up to depthFactor times the current depth as the
    // LFO swings; a negative position wraps once.
    float r = (float) (line.writeIndex - line.length)
              + line.depthFactor * modulationDepth.current * 0.5f * (line.lfoSin + 1.0f);
    if (r < 0.0f)
        r += (float) size;
    const int base = (int) std::floor (r);
    const float t = r - (float) base;
    const auto at = [&line, size] (int index) { return line.buffer[(size_t) wrapOnce (index, size)]; };
    return hermite (at (base - 1), at (base), at (base + 1), at (base + 2), t);
}

void SpringFdn::process (float* const* channels, int channelCount, int numSamples) noexcept
{
    if (channelCount < 1 || lines[0].buffer.empty())
        return;

    // With one prepared or one given channel, the mono input is processed and only the first
    // channel is written.
    const bool stereo = channelCount > 1 && numChannels > 1;
    float* left = channels[0];
    float* right = stereo ? channels[1] : nullptr;
    std::array<float, numLines> outputs {};

    for (int i = 0; i < numSamples; ++i)
    {
        stepSettings();

        const float inLeft = finiteOrZero (left[i]);
        const float inRight = stereo ? finiteOrZero (right[i]) : inLeft;
        const float x = 0.5f * (inLeft + inRight);
        inputPower += ((double) x * x - inputPower) * inputPowerCoefficient;
        if (inputPower < 1.0e-30)
            inputPower = 0.0;

        const float q = diffuseAndTap (freezeInput (x));

        float sumLeft = 0.0f;
        float sumRight = 0.0f;
        for (int l = 0; l < numLines; ++l)
        {
            auto& line = lines[(size_t) l];
            const float y = readLine (line);
            // Damping low-pass, a 140 Hz low shelf scaled by shelfGain, then a one-pole DC blocker
            // whose stored output carries antiDenormal.
            line.lowPass += (y - line.lowPass) * line.damping.current;
            line.shelf += (line.lowPass - line.shelf) * shelfCoefficient;
            const float z = line.lowPass + (line.shelfGain.current - 1.0f) * line.shelf;
            const float o = (z - line.dcInput + line.dcOutput) * dcCoefficient;
            line.dcInput = z;
            line.dcOutput = o + antiDenormal;
            outputs[(size_t) l] = o;
            sumLeft += line.outLeft * o;
            sumRight += line.outRight * o;
        }

        hadamard (outputs);
        for (int l = 0; l < numLines; ++l)
        {
            auto& line = lines[(size_t) l];
            // With the 0.25 factor the Hadamard mix is orthonormal, so each line's feedback gain
            // alone sets its decay.
            const float written = line.feedback.current * 0.25f * outputs[(size_t) l] + line.inject * q + antiDenormal;
            line.buffer[(size_t) line.writeIndex] = finiteOrZero (written);
            if (++line.writeIndex >= (int) line.buffer.size())
                line.writeIndex = 0;
        }

        const float mid = 0.5f * (sumLeft + sumRight);
        // Width 0 sends only the mid to both channels, while 1 keeps the full left-right
        // difference.
        const float side = 0.5f * (sumLeft - sumRight) * width.current;
        // Only an overflow inside the network gives a sample that is not finite.
        left[i] = finiteOrZero (mid + side);
        if (stereo)
            right[i] = finiteOrZero (mid - side);
    }

    snapToZero();
}

void SpringFdn::snapToZero() noexcept
{
    for (auto& line : lines)
    {
        flushTinyState (line.lowPass);
        flushTinyState (line.shelf);
        flushTinyState (line.dcInput);
        flushTinyState (line.dcOutput);
    }
    if (! std::isfinite (inputPower))
        inputPower = 0.0;
    if (! std::isfinite (loopGain))
        loopGain = 0.0f;
}
