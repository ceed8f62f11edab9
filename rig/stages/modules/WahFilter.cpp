/*
 * Turns a voicing row and a pedal position into a swept trapezoidal state-variable filter.
 * setVoicing copies the row and designs both shelves, and every setter and pedal move funnels into
 * updateCoefficients. That method derives three coefficients shared by both channels.
 * processSample runs the filter and mixes its band output into the dry input before the shelf,
 * drive and trim.
 */
#include "rig/stages/modules/WahFilter.h"

#include "rig/stages/modules/StateFlush.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

juce::StringArray wahVoicingNames()
{
    juce::StringArray names;
    for (const auto& voicing : wahVoicings)
        names.add (voicing.name);
    return names;
}

WahFilter::WahFilter() = default;

void WahFilter::prepare (double newSampleRate, int channels)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 48000.0;
    numChannels = std::clamp (channels, 1, 2);
    voicingIndex = -1;
    reset();
}

void WahFilter::reset() noexcept
{
    for (int channel = 0; channel < 2; ++channel)
    {
        shelf[channel].reset();
        bandState1[channel] = 0.0f;
        bandState2[channel] = 0.0f;
    }
}

void WahFilter::setVoicing (int index) noexcept
{
    index = std::clamp (index, 0, numWahVoicings - 1);
    if (index == voicingIndex)
        return;

    voicingIndex = index;
    const auto& row = wahVoicings[index];
    lowHz = row.lowHz;
    highHz = row.highHz;
    qBase = row.qBase;
    qSweep = row.qSweep;
    bandGain = row.bandGain;
    driveBase = row.driveBase;
    taper = row.taper;
    trim = juce::Decibels::decibelsToGain (row.trimDb);
    for (auto& channelShelf : shelf)
        channelShelf.setCoefficients (sampleRate, row.shelfHz, row.shelfDb);
    updateCoefficients (pedal);
}

void WahFilter::setSweepRange (float newLowHz, float newHighHz) noexcept
{
    lowHz = std::clamp (newLowHz, 20.0f, 2000.0f);
    // The high edge stays at least 20 Hz above the low one, so the sweep ratio in
    // updateCoefficients is always above 1.
    highHz = std::clamp (newHighHz, lowHz + 20.0f, 5000.0f);
    updateCoefficients (pedal);
}

void WahFilter::setResonance (float multiplier) noexcept
{
    resonance = std::clamp (multiplier, 0.25f, 4.0f);
    updateCoefficients (pedal);
}

void WahFilter::setGrit (float amount) noexcept
{
    // Drive is read per sample in processSample, so no coefficient update is needed here.
    grit = std::clamp (amount, 0.0f, 1.0f);
}

void WahFilter::setTaperMultiplier (float multiplier) noexcept
{
    taperMultiplier = std::clamp (multiplier, 0.25f, 4.0f);
    updateCoefficients (pedal);
}

void WahFilter::updateCoefficients (float pedalPosition) noexcept
{
    pedal = std::clamp (pedalPosition, 0.0f, 1.0f);
    const auto exponent = (double) taperMultiplier * (double) taper;
    // The pedal, raised to the taper exponent, sets a logarithmic position between the edges:
    // Manual with taper 1 and pedal 0.5 gives 300 x sqrt(2000/300) ≈ 775 Hz.
    auto centreHz = (double) lowHz * std::pow ((double) highHz / (double) lowHz, std::pow ((double) pedal, exponent));
    centreHz = centreHz < 20.0 ? 20.0 : std::min (centreHz, 0.45 * sampleRate);

    const auto g = std::tan (M_PI * centreHz / sampleRate);
    // Damping shrinks toward the toe, which sharpens the peak: Kingston at pedal 1 with resonance
    // 1 gives 0.45 x (1 - 0.55) ≈ 0.20.
    const auto damping = std::clamp ((double) resonance * qBase * (1.0 - (double) pedal * qSweep), 0.02, 4.0);
    const auto a1 = 1.0 / (1.0 + g * (g + damping));
    g1 = (float) a1;
    g2 = (float) (a1 * g);
    g3 = (float) (a1 * g * g);
}

float WahFilter::processSample (int channel, float x) noexcept
{
    auto& s1 = bandState1[channel];
    auto& s2 = bandState2[channel];
    const auto d = x - s2;
    const auto band = g1 * s1 + g2 * d;
    const auto low = s2 + g2 * s1 + g3 * d;
    // The tanh bounds the first integrator's state to ±5, while small values pass almost unchanged
    // because 5·tanh(0.2v) ≈ v.
    s1 = 5.0f * std::tanh (0.2f * (2.0f * band - s1));
    s2 = 2.0f * low - s2;

    auto y = shelf[channel].processSample (x + bandGain * band);

    const auto drive = std::min (grit + driveBase, 1.0f);
    if (drive > 0.0f)
        y = drive * std::tanh (1.6f * y) + (1.0f - drive) * y;
    return y * trim;
}

void WahFilter::snapToZero() noexcept
{
    for (int channel = 0; channel < 2; ++channel)
    {
        shelf[channel].snapToZero();
        flushTinyState (bandState1[channel]);
        flushTinyState (bandState2[channel]);
    }
}
