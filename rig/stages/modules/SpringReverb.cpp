/*
 * Implements the spring reverb's Allpass engine and hands the FDN settings to the embedded
 * SpringFdn. prepare() sizes eight spring lines and two pre-diffusers per channel from the voicing
 * table. It stretches the right channel's lengths and shifts its LFO phases, then designs the
 * sparkle shelves and prepares the FDN. For each sample, processAllpassEngine() runs the input
 * through both diffusers and feeds the result to every line of the channel. It sums the line
 * outputs, soft-limits the sum with tanh and applies the shelf. After each block, snapToZero()
 * flushes tiny or non-finite filter states.
 */
#include "rig/stages/modules/SpringReverb.h"

#include "rig/stages/modules/StateFlush.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;

// Voicing of one line: delay in ms, LFO rate in Hz, starting LFO phase in radians, and a chirp
// that scales every dispersion section frequency by 1 + 0.06 · chirp.
struct LineVoicing
{
    float ms;
    float lfoHz;
    float lfoPhase;
    float chirp;
};

// Delays rise from 26.2 ms to 57.7 ms, LFO rates rise and phases step by 0.8 rad, so no two lines
// share a delay or modulate in step. Chirp from -0.9 to 0.9 spreads the section frequencies by up
// to ±5.4%.
constexpr LineVoicing lineVoicings[SpringReverb::linesPerChannel] = {
    { 26.2f, 0.63f, 0.0f, -0.9f }, { 30.7f, 0.79f, 0.8f, -0.6f }, { 34.1f, 0.97f, 1.6f, -0.3f },
    { 38.3f, 1.19f, 2.4f, -0.1f }, { 42.9f, 1.43f, 3.2f, 0.1f },  { 47.1f, 1.69f, 4.0f, 0.35f },
    { 52.3f, 1.97f, 4.8f, 0.6f },  { 57.7f, 2.29f, 5.6f, 0.9f },
};

constexpr double rightLineScale = 1.035;
constexpr float rightPhaseOffset = 0.5f;
constexpr double rightDiffuserScale = 1.031;
constexpr float sparkleHz = 4000.0f;

float finiteOrZero (float x) noexcept
{
    return std::isfinite (x) ? x : 0.0f;
}
} // namespace

//==============================================================================
void SpringReverb::SpringLine::prepare (double newSampleRate, int newLength, float lfoHz, float lfoPhase, float chirp)
{
    sampleRate = (float) newSampleRate;
    length = newLength;
    // The buffer has at least 8 slots. writeIndex wraps at length, so slots past length are never
    // written.
    buffer.assign ((size_t) std::max (length, 8), 0.0f);
    writeIndex = 0;

    const double g = 1.0 + 0.06 * chirp;
    for (int n = 0; n < numSections; ++n)
    {
        // Section n sits near 220·g·15^(n/19) Hz with a ripple of ±3%, so the twenty sections span
        // about 220·g to 3300·g Hz. Only the cosine is kept because disperse() needs nothing else.
        const double hz = 220.0 * g * std::pow (15.0, n / 19.0) * (1.0 + 0.03 * std::sin (2.3999631 * n + 1.7 * chirp));
        // The clamp keeps every section frequency between 40 Hz and 0.45 of the rate, below
        // Nyquist.
        const double limited = juce::jlimit (40.0, 0.45 * newSampleRate, hz);
        sectionCosines[(size_t) n] = (float) std::cos (twoPi * limited / newSampleRate);
    }

    // lowPass2 follows about 320 Hz. The DC blockers' pole is exp(-2π·120/rate), and the
    // envelope's release falls by 1/e in 0.12 s.
    lowPass2Coefficient = 1.0f - (float) std::exp (-twoPi * 320.0 / newSampleRate);
    dcCoefficient = (float) std::exp (-twoPi * 120.0 / newSampleRate);
    envelopeRelease = std::exp (-1.0f / (0.12f * sampleRate));
    // The LFO starts at the given phase on the unit circle. lfoK = 2·sin(π·f/rate) is the step
    // that readModulated() uses.
    lfoSin = std::sin (lfoPhase);
    lfoCos = std::cos (lfoPhase);
    lfoK = (float) (2.0 * std::sin (juce::MathConstants<double>::pi * lfoHz / newSampleRate));
    // A swing of 0.55 ms: 26.4 samples at 48 kHz.
    modulationDepth = 0.00055f * sampleRate;

    // Damping holds a default until setSpringParameters() runs. reset() then leaves the line
    // silent.
    setDamping (0.5f, 0.6f);
    reset();
}

void SpringReverb::SpringLine::reset() noexcept
{
    std::fill (buffer.begin(), buffer.end(), 0.0f);
    sectionStates.fill (0.0f);
    dcInputs.fill (0.0f);
    dcOutputs.fill (0.0f);
    lowPass = lowPass2 = envelope = 0.0f;
    writeIndex = 0;
}

void SpringReverb::SpringLine::setDamping (float tone, float decay) noexcept
{
    // The cutoff is 1500·9^tone Hz, lowered by up to 35% as decay rises. Tone 1 with decay 1 gives
    // 13500·0.65 = 8775 Hz, and the result is held to 500 Hz..0.45·rate. highPassAmount runs from
    // 0.12 to 0.42.
    const float hz = juce::jlimit (500.0f, 0.45f * sampleRate, 1500.0f * std::pow (9.0f, tone) * (1.0f - 0.35f * decay));
    dampingCoefficient = 1.0f - std::exp (-juce::MathConstants<float>::twoPi * hz / sampleRate);
    highPassAmount = 0.12f + 0.3f * decay;
}

float SpringReverb::SpringLine::processSample (float d, float dispersion, float feedbackGain, float drive) noexcept
{
    const float level = std::abs (d);
    // A peak follower: it jumps to any louder |d| and otherwise decays. Adding drive·envelope to
    // the pole radius makes loud input chirp more. The cap of 0.8 keeps the radius well inside the
    // unit circle.
    envelope = level > envelope ? level : envelope * envelopeRelease;
    const float a = std::min (0.8f, dispersion + drive * envelope);

    const float delayed = readModulated();
    // The tiny constant keeps lowPass from decaying into the denormal range. The DC blockers
    // remove it again.
    lowPass += (delayed * feedbackGain + 1.0e-15f - lowPass) * dampingCoefficient;
    lowPass2 += (lowPass - lowPass2) * lowPass2Coefficient;
    // Subtracting a share of the 320 Hz low-passed signal thins the lows of the feedback. The
    // diffused input d is added after the DC blocking.
    const float y = dcBlock (lowPass - highPassAmount * lowPass2) + d;

    // The whole sum, input included, passes the dispersion chain. It is written back with
    // non-finite values zeroed, but returned unfiltered, and SpringReverb sums the returned value.
    const float out = disperse (y, a);
    buffer[(size_t) writeIndex] = finiteOrZero (out);
    if (++writeIndex >= length)
        writeIndex = 0;
    return out;
}

float SpringReverb::SpringLine::readModulated() noexcept
{
    // A coupled-form oscillator: cos is updated first and sin then uses the new cos, which keeps
    // the amplitude steady without calling trig functions per sample.
    lfoCos -= lfoK * lfoSin;
    lfoSin += lfoK * lfoCos;

    // writeIndex holds the oldest sample, so reading k slots ahead of it gives a delay of length −
    // k. With length 1258, depth 26.4 and lfoSin 0, the read is 13.2 slots ahead, a delay of about
    // 1244.8 samples.
    float position = (float) writeIndex + modulationDepth * 0.5f * (1.0f + juce::jlimit (-1.0f, 1.0f, lfoSin));
    position = std::fmod (position, (float) length);
    const int index = (int) position;
    const int next = index + 1 >= length ? 0 : index + 1;
    const float fraction = position - (float) index;
    return buffer[(size_t) index] + (buffer[(size_t) next] - buffer[(size_t) index]) * fraction;
}

float SpringReverb::SpringLine::dcBlock (float x) noexcept
{
    for (size_t stage = 0; stage < dcInputs.size(); ++stage)
    {
        // Two one-pole DC blockers in series, each computing y = c·(x − x₁ + y₁).
        const float out = (x - dcInputs[stage] + dcOutputs[stage]) * dcCoefficient;
        dcInputs[stage] = x;
        dcOutputs[stage] = out;
        x = out;
    }
    return x;
}

// Twenty second-order allpasses with their poles at radius a: the chirp
// that makes a spring's echoes fall in pitch.
float SpringReverb::SpringLine::disperse (float x, float a) noexcept
{
    const float a2 = a * a;
    for (int n = 0; n < numSections; ++n)
    {
        // a1 = −2a·cos ω puts each section's pole pair at radius a and angle ω. Every frequency
        // passes at unit gain, but those near ω are delayed most.
        const float a1 = -2.0f * a * sectionCosines[(size_t) n];
        float& z1 = sectionStates[(size_t) (2 * n)];
        float& z2 = sectionStates[(size_t) (2 * n + 1)];
        const float y = a2 * x + z1;
        z1 = a1 * (x - y) + z2;
        z2 = x - a2 * y;
        x = y;
    }
    return x;
}

void SpringReverb::SpringLine::snapToZero() noexcept
{
    // The delay buffer is not flushed, because processSample() already zeroes any non-finite value
    // it writes.
    for (auto& state : sectionStates)
        flushTinyState (state);
    for (auto& state : dcInputs)
        flushTinyState (state);
    for (auto& state : dcOutputs)
        flushTinyState (state);
    flushTinyState (lowPass);
    flushTinyState (lowPass2);
    flushTinyState (envelope);
}

//==============================================================================
SpringReverb::SpringReverb() = default;

void SpringReverb::prepare (double newSampleRate, int, int channels)
{
    // The channel count is held to 1..2, and the block size argument is not used.
    numChannels = juce::jlimit (1, maxChannels, channels);
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 48000.0;

    for (int channel = 0; channel < numChannels; ++channel)
    {
        const bool right = channel == 1;
        // Only channel 1 gets the stretched lengths and the phase offset.
        prepareLines (channel, right ? rightLineScale : 1.0, right ? rightPhaseOffset : 0.0f);
        prepareDiffusers (channel, right ? rightDiffuserScale : 1.0);
    }

    designShelf();
    resetLines();
    fdn.prepare (sampleRate, numChannels);
}

void SpringReverb::prepareLines (int channel, double lengthScale, float phaseOffset)
{
    int lengths[linesPerChannel] {};
    for (int i = 0; i < linesPerChannel; ++i)
    {
        const auto& voicing = lineVoicings[i];
        const auto rounded = std::max ((int) std::lround (lengthScale * voicing.ms * 0.001 * sampleRate), 8);
        lengths[i] = raiseUntilCoprime (rounded, lengths, i);
        lines[(size_t) channel][(size_t) i].prepare (sampleRate, lengths[i], voicing.lfoHz, voicing.lfoPhase + phaseOffset, voicing.chirp);
    }
}

void SpringReverb::prepareDiffusers (int channel, double lengthScale)
{
    const int first = diffuserLength (lengthScale * 0.0047, sampleRate);
    // The second diffuser, at 6.7 ms, is checked against the first, at 4.7 ms, in the same way.
    const int second = raiseUntilCoprime (diffuserLength (lengthScale * 0.0067, sampleRate), &first, 1);
    diffusers[(size_t) channel][0].prepare (first);
    diffusers[(size_t) channel][1].prepare (second);
}

void SpringReverb::resetLines() noexcept
{
    for (int channel = 0; channel < numChannels; ++channel)
    {
        for (auto& line : lines[(size_t) channel])
            line.reset();
        for (auto& diffuser : diffusers[(size_t) channel])
            diffuser.reset();
        shelves[(size_t) channel].reset();
    }
}

void SpringReverb::setSparkle (float decibels) noexcept
{
    sparkleDb = juce::jlimit (0.0f, 6.0f, decibels);
    // Every shelf is redesigned, including that of a channel not in use.
    designShelf();
}

void SpringReverb::designShelf() noexcept
{
    for (auto& shelf : shelves)
        shelf.setCoefficients (sampleRate, sparkleHz, sparkleDb);
}

void SpringReverb::setSpringParameters (float decay, float dispersion, float drive, float tone) noexcept
{
    // Feedback runs linearly from 0.6 at decay 0 to the sustain at decay 1: with sustain 0.84,
    // decay 0.5 gives 0.72. Dispersion runs from 0.28 to 0.62 and drive from 0 to 0.05.
    feedback = 0.6f + (sustain - 0.6f) * decay;
    dispersionAmount = 0.28f + 0.34f * dispersion;
    driveAmount = 0.05f * drive;
    for (int channel = 0; channel < numChannels; ++channel)
        for (auto& line : lines[(size_t) channel])
            line.setDamping (tone, decay);
}

void SpringReverb::setFdnParameters (float decay, float damp, float width, float density, float modulation,
                                     bool freeze) noexcept
{
    fdn.setParameters (decay, damp, width, density, modulation, freeze);
}

void SpringReverb::setFreezeLength (float milliseconds, bool matchLevel) noexcept
{
    fdn.setFreezeLength (milliseconds, matchLevel);
}

void SpringReverb::processAllpassEngine (float* const* channels, int channelCount, int numSamples) noexcept
{
    // Channels past those that were prepared are left untouched.
    const int count = std::min (channelCount, numChannels);
    for (int channel = 0; channel < count; ++channel)
    {
        auto& channelLines = lines[(size_t) channel];
        auto& channelDiffusers = diffusers[(size_t) channel];
        auto& shelf = shelves[(size_t) channel];
        float* samples = channels[channel];

        for (int i = 0; i < numSamples; ++i)
        {
            const float x = finiteOrZero (samples[i]);
            // Both pre-diffusers use the same coefficient, in series.
            const float d = channelDiffusers[1].processSample (channelDiffusers[0].processSample (x, diffusion), diffusion);

            float sum = 0.0f;
            // Every line gets the same diffused sample, and the outputs of all eight are summed.
            // The 0.24 gain before tanh scales that sum into the limiter, which bounds the output
            // to ±1.
            for (auto& line : channelLines)
                sum += line.processSample (d, dispersionAmount, feedback, driveAmount);

            // Only an overflow inside the lines can make the sum not finite; the
            // states it left are flushed after the block.
            samples[i] = shelf.processSample (std::tanh (0.24f * finiteOrZero (sum)));
        }
    }

    // Flushing once per block, after all channels, keeps the cost out of the sample loop.
    snapToZero();
}

void SpringReverb::snapToZero() noexcept
{
    for (int channel = 0; channel < numChannels; ++channel)
    {
        for (auto& line : lines[(size_t) channel])
            line.snapToZero();
        shelves[(size_t) channel].snapToZero();
    }
}

int SpringReverb::getLineLength (int channel, int line) const noexcept
{
    return lines[(size_t) channel][(size_t) line].getLength();
}

int SpringReverb::getDiffuserLength (int channel, int diffuser) const noexcept
{
    return diffusers[(size_t) channel][(size_t) diffuser].getLength();
}
