/*
 * Filters a block in double precision through a mid peaking cut, a first-order bass shelf and a
 * first-order treble shelf, then applies the make-up gain. process advances each knob ramp by the
 * whole block at once. It redesigns all three sections only if a value moved more than 0.0001
 * since the last design or skipSmoothing ran. A section whose output turns non-finite is silenced
 * for that sample and its state is cleared.
 */
#include "rig/stages/modules/AmpToneStack.h"

#include <cmath>

namespace
{
constexpr double rampSeconds = 0.03;
constexpr float knobChangeThreshold = 0.0001f;

double knobRange (double value)
{
    // Keeps a knob off its ends before design: 0 becomes 0.02 and 1 becomes 0.98.
    return juce::jlimit (0.02, 0.98, value);
}

double decibelsToGain (double db)
{
    return std::pow (10.0, db / 20.0);
}

// A section that produced a non-finite sample is silenced for that sample
// and starts again from rest.
template <typename Section>
double finiteOrRestart (Section& section, double y) noexcept
{
    if (std::isfinite (y))
        return y;
    section.clearState();
    return 0.0;
}
} // namespace

double AmpToneStack::FirstOrder::process (double x) noexcept
{
    const auto y = b0 * x + b1 * x1 - a1 * y1;
    x1 = x;
    y1 = y;
    return y;
}

void AmpToneStack::FirstOrder::makeUnity() noexcept
{
    b0 = 1.0;
    b1 = a1 = 0.0;
}

double AmpToneStack::Biquad::process (double x) noexcept
{
    const auto y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
}

void AmpToneStack::Biquad::makeUnity() noexcept
{
    b0 = 1.0;
    b1 = b2 = a1 = a2 = 0.0;
}

AmpToneStack::AmpToneStack()
{
    resetRamps (0.5f);
}

void AmpToneStack::prepare (double rate)
{
    sampleRate = rate > 0.0 ? rate : 48000.0;
    resetRamps (0.5f);

    midSection = {};
    bassSection = {};
    trebleSection = {};
    updateCoefficients (0.5f, 0.5f, 0.5f);
    // updateCoefficients also set the last values to 0.5, so a first process() at rest redesigns
    // nothing.
    updateNeeded = false;
}

void AmpToneStack::resetRamps (float value) noexcept
{
    const auto steps = (int) std::floor (rampSeconds * sampleRate);
    for (auto* ramp : { &bassRamp, &midRamp, &trebleRamp })
    {
        ramp->reset (steps);
        ramp->setCurrentAndTargetValue (value);
    }
}

void AmpToneStack::setParameters (float bass, float mid, float treble) noexcept
{
    bassRamp.setTargetValue (juce::jlimit (0.0f, 1.0f, bass));
    midRamp.setTargetValue (juce::jlimit (0.0f, 1.0f, mid));
    trebleRamp.setTargetValue (juce::jlimit (0.0f, 1.0f, treble));
}

void AmpToneStack::skipSmoothing (int numSamples) noexcept
{
    bassRamp.skip (numSamples);
    midRamp.skip (numSamples);
    trebleRamp.skip (numSamples);
    updateNeeded = true;
}

void AmpToneStack::process (float* samples, int numSamples) noexcept
{
    // skip jumps each ramp by the whole block and returns the value there, so one design covers
    // every sample: a 480-sample block at 48 kHz moves a third of a 30 ms ramp.
    const auto bass = bassRamp.skip (numSamples);
    const auto mid = midRamp.skip (numSamples);
    const auto treble = trebleRamp.skip (numSamples);

    const auto moved = std::abs (bass - lastBass) > knobChangeThreshold
                       || std::abs (mid - lastMid) > knobChangeThreshold
                       || std::abs (treble - lastTreble) > knobChangeThreshold;
    // updateNeeded forces a redesign after skipSmoothing even when no value passed the threshold.
    if (moved || updateNeeded)
    {
        updateCoefficients (bass, mid, treble);
        updateNeeded = false;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        auto y = finiteOrRestart (midSection, midSection.process ((double) samples[i]));
        y = finiteOrRestart (bassSection, bassSection.process (y));
        y = finiteOrRestart (trebleSection, trebleSection.process (y));
        samples[i] = (float) (y * gain);
    }
}

void AmpToneStack::updateCoefficients (float bass, float mid, float treble) noexcept
{
    lastBass = bass;
    lastMid = mid;
    lastTreble = treble;

    const auto b = knobRange (bass);
    // The bass corner runs from 178.2 Hz to 91.8 Hz and its gain from -3.84 dB to +3.84 dB over
    // the held range; at 0.5 it is 135 Hz and 0 dB.
    designLowShelf (bassSection, 180.0 - 90.0 * b, (b - 0.5) * 8.0);
    designMid (knobRange (mid));
    // The corner follows a 1.8-power taper: treble 0.5 gives 0.287 and a corner near 3291 Hz,
    // while the shelf gain uses the untapered knob.
    const auto tapered = knobRange (std::pow (juce::jlimit (0.0, 1.0, (double) treble), 1.8));
    designTreble (knobRange (treble), tapered);
    gain = outputGain;
}

void AmpToneStack::designMid (double m) noexcept
{
    const auto hz = juce::jlimit (20.0, 0.45 * sampleRate, 320.0 + 380.0 * m);
    // The centre gain is a² = -(1 - m)·9 dB: m 0.5 cuts 4.5 dB at 510 Hz, and m 0.02 cuts 8.82 dB
    // at 327.6 Hz.
    const auto a = std::pow (10.0, -(1.0 - m) * 9.0 / 40.0);
    const auto w = juce::MathConstants<double>::twoPi * hz / sampleRate;
    const auto alpha = std::sin (w) / 1.4;
    const auto norm = 1.0 / (1.0 + alpha / a);

    midSection.b0 = (1.0 + alpha * a) * norm;
    midSection.b1 = -2.0 * std::cos (w) * norm;
    midSection.b2 = (1.0 - alpha * a) * norm;
    midSection.a1 = midSection.b1;
    midSection.a2 = (1.0 - alpha / a) * norm;

    if (! std::isfinite (midSection.b0))
    {
        midSection.makeUnity();
        midSection.clearState();
    }
}

void AmpToneStack::designTreble (double t, double tapered) noexcept
{
    // A low shelf cut by k, then lifted by k everywhere: the lows stay at
    // 0 dB and the highs move by k.
    const auto k = (t - 0.5) * 10.0;
    designLowShelf (trebleSection, 2200.0 + 3800.0 * tapered, -k);
    // Scaling only the numerator lifts the whole response by k, so the shelf's -k at 0 Hz returns
    // to 0 dB.
    trebleSection.b0 *= decibelsToGain (k);
    trebleSection.b1 *= decibelsToGain (k);

    if (! std::isfinite (trebleSection.b0))
        trebleSection.makeUnity();
}

void AmpToneStack::designLowShelf (FirstOrder& section, double hz, double gainDb) const noexcept
{
    const auto g = decibelsToGain (gainDb);
    // w is pi·hz / rate, kept between 0.0001 and just below pi/2 so that tan stays finite and
    // positive.
    const auto w = juce::jlimit (0.0001, 1.5393804,
                                 juce::MathConstants<double>::pi * juce::jlimit (10.0, 0.45 * sampleRate, hz) / sampleRate);
    const auto k = std::tan (w);
    const auto n = 1.0 / (k + 1.0);

    // These give gain g at 0 Hz ((b0 + b1) / (1 + a1) = g) and exactly 1 at the Nyquist frequency
    // ((b0 - b1) / (1 - a1) = 1).
    section.b0 = (k * g + 1.0) * n;
    section.b1 = (k * g - 1.0) * n;
    section.a1 = (k - 1.0) * n;

    if (! std::isfinite (section.b0))
        section.makeUnity();
}
