/*
 * Implements the ensemble chorus one frame at a time. For each channel, processChannel() writes
 * the input plus the scaled last output into the ring and reads the gain-weighted average of the
 * voices with linear interpolation. It then passes that average through four allpasses, splits it
 * with a tone-controlled one-pole and keeps a tanh of the result as the next feedback. With two
 * channels, the wet pair is widened in mid/side before the dry/wet crossfade. Voice gains glide
 * toward the targets that setVoiceCount() sets, and each voice's LFO advances every sample, even
 * while its gain is zero.
 */
#include "rig/stages/modules/EnsembleChorus.h"

#include "rig/stages/modules/StateFlush.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;
// Covers the longest base delay of 30 ms plus the full swing of (1 + s) x 7 ms at depth 1, that is
// 14 ms.
constexpr float maxDelaySeconds = 0.044f;
constexpr float sweepSeconds = 0.007f;
constexpr float voiceFadeSeconds = 0.03f;
constexpr float denormalOffset = 1.0e-20f;
constexpr float baseDelaySeconds[EnsembleChorus::maxVoices] = { 0.005f, 0.010f, 0.015f, 0.020f, 0.025f, 0.030f };
// Each voice's LFO rate is the shared rate times its ratio.
constexpr float voiceRateRatios[EnsembleChorus::maxVoices] = { 1.0f, 1.09f, 0.91f, 1.16f, 0.85f, 1.05f };
constexpr float allpassBaseHz = 800.0f;

float limitedFrequency (float hz, float sampleRate) noexcept
{
    // Keeps corners between 20 Hz and 0.45 fs, so tan() stays well below its pole at fs / 2.
    return std::clamp (hz, 20.0f, 0.45f * sampleRate);
}

float allpassCoefficient (float hz, float sampleRate) noexcept
{
    const auto t = std::tan (pi * limitedFrequency (hz, sampleRate) / sampleRate);
    return t / (1.0f + t);
}

float runAllpass (EnsembleChorusChannel::Allpass& allpass, float v) noexcept
{
    const auto e = (v - allpass.state) * allpass.coefficient;
    const auto l = allpass.state + e;
    allpass.state = l + e;
    // Twice the trapezoidal low-pass minus the input gives a first-order allpass: unity gain, with
    // the phase turning around the corner.
    return 2.0f * l - v;
}

float moveToward (float value, float target, float step) noexcept
{
    // Moves by at most one step and never overshoots the target.
    return value < target ? std::min (value + step, target) : std::max (value - step, target);
}
} // namespace

void EnsembleChorusChannel::reset() noexcept
{
    std::fill (buffer.begin(), buffer.end(), 0.0f);
    writeIndex = 0;
    for (auto& allpass : allpasses)
        allpass.state = 0.0f;
    toneState = 0.0f;
    feedbackState = 0.0f;
    gains.fill (0.0f);
    targets.fill (0.0f);
}

void EnsembleChorusChannel::flushDenormals() noexcept
{
    for (auto& allpass : allpasses)
        flushTinyState (allpass.state);
    flushTinyState (toneState);
    flushTinyState (feedbackState);

    for (auto& lfo : lfos)
    {
        const auto lengthSquared = lfo.s * lfo.s + lfo.c * lfo.c;
        // An oscillator whose length has collapsed or become non-finite restarts at s = 0, c = 1.
        if (! std::isfinite (lengthSquared) || lengthSquared < 1.0e-12f)
        {
            lfo.s = 0.0f;
            lfo.c = 1.0f;
        }
    }
}

void EnsembleChorus::prepare (double newSampleRate)
{
    sampleRate = newSampleRate > 0.0 ? (float) newSampleRate : 48000.0f;
    // At 48000 Hz this is 2112 + 4 = 2116 samples; at least 8 for very low rates.
    const auto length = std::max ((int) std::ceil (maxDelaySeconds * sampleRate) + 4, 8);

    for (auto& channel : channels)
    {
        channel.sampleRate = sampleRate;
        channel.length = length;
        channel.buffer.assign ((size_t) length, 0.0f);
        channel.reset();
        for (int i = 0; i < maxVoices; ++i)
            channel.baseDelays[(size_t) i] = baseDelaySeconds[i] * sampleRate;
    }

    // Gains move by 1 / (0.03 fs) per sample, so a full fade takes 30 ms, or 1440 samples at 48000
    // Hz.
    gainStep = 1.0f / std::max (voiceFadeSeconds * sampleRate, 1.0f);
    updateLfoRates();
    // resetVoices() sets every target to 0, so no voice sounds after prepare() until
    // setVoiceCount() runs again.
    resetVoices();
}

void EnsembleChorus::resetVoices() noexcept
{
    for (size_t ch = 0; ch < channels.size(); ++ch)
    {
        auto& channel = channels[ch];
        channel.reset();
        const auto offset = ch == 0 ? 0.0f : spread * pi;
        for (int i = 0; i < maxVoices; ++i)
        {
            // The six voices start 60 degrees apart; each right-channel voice is shifted by a
            // further spread x pi.
            const auto angle = 2.0f * pi * (float) i / (float) maxVoices + offset;
            channel.lfos[(size_t) i].s = std::sin (angle);
            channel.lfos[(size_t) i].c = std::cos (angle);
        }
    }
}

void EnsembleChorus::setVoiceCount (int count) noexcept
{
    const auto n = std::clamp (count, minVoices, maxVoices);
    voiceCount.store (n, std::memory_order_relaxed);
    for (auto& channel : channels)
        for (int i = 0; i < maxVoices; ++i)
            channel.targets[(size_t) i] = i < n ? 1.0f : 0.0f;
}

void EnsembleChorus::updateLfoRates() noexcept
{
    const auto r = syncedRate > 0.0f ? syncedRate : rate;
    for (int i = 0; i < maxVoices; ++i)
    {
        // The clamp below 0.49 fs keeps k below 2, so the quadrature oscillator stays bounded.
        const auto f = std::clamp (r * voiceRateRatios[i], 0.0f, 0.49f * sampleRate);
        const auto k = 2.0f * std::sin (pi * f / sampleRate);
        for (auto& channel : channels)
            channel.lfos[(size_t) i].k = k;
    }
}

void EnsembleChorus::updateCoefficients() noexcept
{
    for (auto& channel : channels)
        for (int k = 0; k < EnsembleChorusChannel::numAllpasses; ++k)
            channel.allpasses[(size_t) k].coefficient = allpassCoefficient (allpassBaseHz * (float) (1 << k), sampleRate);

    // Tone 0 gives 300 Hz, 0.5 gives about 1897 Hz and 1 gives 12 kHz.
    const auto toneHz = limitedFrequency (300.0f * std::pow (40.0f, tone), sampleRate);
    toneCoefficient = std::clamp (1.0f - std::exp (-2.0f * pi * toneHz / sampleRate), 0.0f, 1.0f);
}

void EnsembleChorus::process (float* frame, int numFrameChannels) noexcept
{
    // An empty buffer means prepare() has not run; n = 0 leaves the frame untouched.
    const auto n = channels[0].buffer.empty() ? 0 : std::min (numFrameChannels, numChannels);
    float wet[numChannels] {};
    for (int ch = 0; ch < n; ++ch)
        wet[ch] = processChannel (channels[(size_t) ch], frame[ch]);

    if (n == 2)
        widen (wet[0], wet[1]);

    for (int ch = 0; ch < n; ++ch)
        frame[ch] = (1.0f - wetLevel) * frame[ch] + wetLevel * wet[ch];
}

float EnsembleChorus::processChannel (EnsembleChorusChannel& channel, float input) noexcept
{
    // A non-finite input would circulate in the line and the feedback path
    // for good; the line takes silence instead.
    const auto written = input + channel.feedbackState * feedback + denormalOffset;
    channel.buffer[(size_t) channel.writeIndex] = std::isfinite (written) ? written : 0.0f;

    auto v = readVoices (channel);
    for (auto& allpass : channel.allpasses)
        v = runAllpass (allpass, v);

    const auto u = channel.toneState += (v - channel.toneState) * toneCoefficient;
    // Tone 0 gives (0.5 v + u) x 0.6667 and tone 1 gives (1.5 v - u) x 0.6667; at DC, where u
    // equals v, that is about unity for tone 0 and a third for tone 1.
    const auto out = (0.5f * v + (v - u) * tone + u * (1.0f - tone)) * 0.6667f;

    // The next sample's write adds this, scaled by feedback; the tanh keeps it below 1 in size.
    channel.feedbackState = std::tanh (0.9f * out);
    if (++channel.writeIndex >= channel.length)
        channel.writeIndex = 0;
    return out;
}

float EnsembleChorus::readVoices (EnsembleChorusChannel& channel) noexcept
{
    // At depth 1 and 48000 Hz, sweep is 336 samples; the delay swings from 0 to 2 x sweep above
    // its base.
    const auto sweep = depth * sweepSeconds * sampleRate;
    const auto length = (float) channel.length;
    float sum = 0.0f;
    float total = 0.0f;

    for (size_t i = 0; i < (size_t) maxVoices; ++i)
    {
        auto& gain = channel.gains[i];
        gain = moveToward (gain, channel.targets[i], gainStep);

        auto& lfo = channel.lfos[i];
        lfo.c -= lfo.k * lfo.s;
        lfo.s += lfo.k * lfo.c;

        if (gain <= 0.0f)
            continue;

        const auto delay = std::clamp (channel.baseDelays[i] + (1.0f + lfo.s) * sweep, 1.0f, length - 2.0f);
        auto position = (float) channel.writeIndex - delay;
        if (position < 0.0f)
            position += length;
        if (position >= length) // a tiny negative position rounds up to the length
            position -= length;

        const auto m = (int) position;
        // The next tap wraps to slot 0 past the end of the ring.
        const auto next = m + 1 < channel.length ? m + 1 : 0;
        const auto a = channel.buffer[(size_t) m];
        const auto y = a + (position - (float) m) * (channel.buffer[(size_t) next] - a);
        sum += gain * y;
        total += gain;
    }

    // Dividing by the summed gain keeps the level steady while voices fade; below 1e-4, the raw
    // sum avoids dividing by almost nothing.
    return total > 1.0e-4f ? sum / total : sum;
}

void EnsembleChorus::widen (float& left, float& right) const noexcept
{
    const auto mid = 0.5f * (left + right);
    // Spread 0 leaves the pair as it is; spread 1 raises the side by 2.3 times.
    const auto side = (1.0f + 1.3f * spread) * 0.5f * (left - right);
    left = mid + side;
    right = mid - side;
}

void EnsembleChorus::flushDenormals() noexcept
{
    for (auto& channel : channels)
        channel.flushDenormals();
}
