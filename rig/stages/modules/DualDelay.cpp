/*
 * Feeds the mono sum of the input into two delay lines and saturates each line's return with tanh
 * as feedback, either straight or crossed. It adds the panned, width-scaled echoes to the input in
 * place. updateLayout turns layout, time and sync into each line's delay target, pan, level,
 * routing and modulation bias, then recomputes the LFO rate and depth. Mix, feedback, width, drive
 * and input gain glide through ramps that advance once per sample, and freeze moves only their
 * targets. prepare must come first, because every coefficient, ramp length and delay target is
 * derived from the rate it stores.
 */
#include "rig/stages/modules/DualDelay.h"

#include <cmath>

namespace
{
constexpr float minimumTimeMs = 20.0f;
constexpr float maximumTimeMs = 1500.0f;
constexpr float chorusMaximumMs = 40.0f;
constexpr float maximumFeedback = 0.95f;
constexpr float secondLineRateRatio = 0.91f;
constexpr float monoFold = 0.70710677f;

struct LayoutShape
{
    float line0Ms;
    float line1Ms;
    float line0Pan;
    float line1Pan;
    float line1Level;
    bool pingPong;
    float modulationBias;
};

LayoutShape shapeOf (int layout, float t)
{
    switch (layout)
    {
        case DualDelay::slap:
            // Slap: both lines at the same time and centred, with the second line silent (level
            // 0).
            return { t, t, 0.0f, 0.0f, 0.0f, false, 0.0f };
        case DualDelay::pingPong:
            // Ping-pong: hard-panned lines whose feedback crosses, each line fed by the other.
            return { t, t, -1.0f, 1.0f, 1.0f, true, 0.1f };
        case DualDelay::dotted:
            // Dotted: the second line runs at 1.5 × the time, so 400 ms pairs with 600 ms.
            return { t, std::min (1.5f * t, maximumTimeMs), -0.7f, 0.7f, 0.85f, false, 0.15f };
        case DualDelay::chorus:
            // Chorus: both lines are capped at 40 ms; at the 20 ms minimum they sit at 14 and 20
            // ms, and from about 57 ms both are 40 ms.
            return { std::min (0.7f * t, chorusMaximumMs), std::min (t, chorusMaximumMs), -0.6f, 0.6f, 1.0f, false, 0.75f };
        default:
            // Any other layout: the second line is 3% longer, panned to ±0.4, with more modulation
            // bias.
            return { t, std::min (1.03f * t, maximumTimeMs), -0.4f, 0.4f, 1.0f, false, 0.55f };
    }
}

int rampSteps (double sampleRate, double seconds)
{
    return (int) std::floor (sampleRate * seconds);
}

// Below 4.4 kHz of sample rate the upper limit wins, so tan() stays finite.
float limitedFrequency (float hz, float lowest, float highest)
{
    return juce::jlimit (std::min (lowest, highest), highest, hz);
}

float trapezoidalCoefficient (float hz, double sampleRate)
{
    // The trapezoidal one-pole gain t / (1 + t), handed to the lines' filters.
    const auto t = std::tan (juce::MathConstants<float>::pi * hz / (float) sampleRate);
    return t / (1.0f + t);
}
} // namespace

DualDelay::DualDelay() = default;

void DualDelay::prepare (double rate)
{
    sampleRate = rate > 0.0 ? rate : 48000.0;
    depthScale = (float) (0.01 * sampleRate);

    for (auto& line : lines)
        line.prepare (sampleRate);
    // Starting phases of 0 and 0.37 offset the two lines' triangles from each other.
    lines[0].setTrianglePhase (0.0f);
    lines[1].setTrianglePhase (0.37f);

    const auto steps = rampSteps (sampleRate, 0.02);
    mixRamp.reset (steps);
    feedbackRamp.reset (steps);
    widthRamp.reset (steps);
    feedbackDriveRamp.reset (steps);
    inputGainRamp.reset (rampSteps (sampleRate, 0.03));

    // Every stored control is reapplied so coefficients and delay targets follow the new rate;
    // reset() comes last so the ramps snap to the stored values.
    setBandwidth (bandwidthHz);
    setLowCut (lowCutHz);
    setDamping (damping);
    setBits (bits);
    setCharacter (character);
    updateLayout();

    reset();
}

void DualDelay::reset() noexcept
{
    for (auto& line : lines)
        line.reset();
    snapRamps();
}

void DualDelay::snapRamps() noexcept
{
    mixRamp.setCurrentAndTargetValue (mix);
    // A frozen delay snaps to frozenFeedback and a closed input.
    feedbackRamp.setCurrentAndTargetValue (frozen ? frozenFeedback : feedback);
    widthRamp.setCurrentAndTargetValue (width);
    inputGainRamp.setCurrentAndTargetValue (frozen ? 0.0f : 1.0f);
    feedbackDriveRamp.setCurrentAndTargetValue (feedbackDrive);
}

void DualDelay::setLayout (int index) noexcept
{
    layout = juce::jlimit (0, numLayouts - 1, index);
    updateLayout();
}

void DualDelay::setTime (float ms) noexcept
{
    timeMs = ms;
    updateLayout();
}

void DualDelay::setSyncedTime (bool shouldSync, float ms) noexcept
{
    synced = shouldSync;
    syncedTimeMs = ms;
    updateLayout();
}

void DualDelay::setFeedback (float amount) noexcept
{
    // Feedback is held to 0..1 and scaled to at most 0.95.
    feedback = juce::jlimit (0.0f, 1.0f, amount) * maximumFeedback;
    // While frozen the ramp stays on frozenFeedback, and the new value waits for setFreeze(false).
    if (! frozen)
        feedbackRamp.setTargetValue (feedback);
}

void DualDelay::setModulation (float amount) noexcept
{
    modulation = juce::jlimit (0.0f, 1.0f, amount);
    updateModulation();
}

void DualDelay::setCharacter (float amount) noexcept
{
    character = juce::jlimit (0.0f, 1.0f, amount);
    for (auto& line : lines)
        line.setCrushAmount (character);
}

void DualDelay::setMix (float amount) noexcept
{
    mix = juce::jlimit (0.0f, 1.0f, amount);
    mixRamp.setTargetValue (mix);
}

void DualDelay::setWidth (float amount) noexcept
{
    width = juce::jlimit (0.0f, 1.0f, amount);
    widthRamp.setTargetValue (width);
}

void DualDelay::setFeedbackDrive (float amount) noexcept
{
    feedbackDrive = 1.0f + 3.0f * juce::jlimit (0.0f, 1.0f, amount);
    feedbackDriveRamp.setTargetValue (feedbackDrive);
}

void DualDelay::setSineWave (bool useSine) noexcept
{
    // An unchanged waveform returns early and skips the modulation update.
    if (lines[0].isSineWave() == useSine && lines[1].isSineWave() == useSine)
        return;

    for (auto& line : lines)
        line.setSineWave (useSine);
    updateModulation();
}

void DualDelay::setLowCut (float hz) noexcept
{
    lowCutHz = juce::jlimit (40.0f, 200.0f, hz);
    // One-pole coefficient exp(-2π·fc/rate): 40 Hz at 48 kHz gives about 0.9948.
    const auto coefficient = std::exp (-juce::MathConstants<float>::twoPi * lowCutHz / (float) sampleRate);
    for (auto& line : lines)
        line.setLowCutCoefficient (coefficient);
}

void DualDelay::setBandwidth (float hz) noexcept
{
    bandwidthHz = limitedFrequency (hz, 2000.0f, std::min (16000.0f, 0.45f * (float) sampleRate));
    const auto coefficient = trapezoidalCoefficient (bandwidthHz, sampleRate);
    for (auto& line : lines)
        line.setBandwidthCoefficient (coefficient);
}

void DualDelay::setDamping (float amount) noexcept
{
    damping = juce::jlimit (0.0f, 1.0f, amount);
    // Damping 0 gives 16 kHz, 1 gives 2 kHz and 0.5 about 5657 Hz, before the limit from 200 Hz to
    // 0.45 of the rate.
    const auto hz = limitedFrequency (16000.0f * std::pow (0.125f, damping), 200.0f, 0.45f * (float) sampleRate);
    const auto coefficient = trapezoidalCoefficient (hz, sampleRate);
    for (auto& line : lines)
        line.setDampingCoefficient (coefficient);
}

void DualDelay::setBits (int newBits) noexcept
{
    bits = newBits;
    // The step is 2 / 2^bits with bits held to 4..16, while the raw value is stored; 8 bits gives
    // 0.0078125.
    const auto step = 2.0f / std::exp2 ((float) juce::jlimit (4, 16, bits));
    for (auto& line : lines)
        line.setCrushStep (step);
}

void DualDelay::setFreeze (bool shouldFreeze) noexcept
{
    if (shouldFreeze == frozen)
        return;

    frozen = shouldFreeze;
    // Only ramp targets change, so the input fades over 30 ms and the feedback over 20 ms.
    inputGainRamp.setTargetValue (frozen ? 0.0f : 1.0f);
    feedbackRamp.setTargetValue (frozen ? frozenFeedback : feedback);
}

int DualDelay::bitsOfChoice (int choiceIndex) noexcept
{
    constexpr int choices[] = { 16, 12, 11, 8 };
    return choices[juce::jlimit (0, 3, choiceIndex)];
}

float DualDelay::delaySamples (float ms) const noexcept
{
    return ms * 0.001f * (float) sampleRate;
}

void DualDelay::updateLayout() noexcept
{
    const auto t = juce::jlimit (minimumTimeMs, maximumTimeMs, synced ? syncedTimeMs : timeMs);
    const auto shape = shapeOf (layout, t);

    lines[0].setPan (shape.line0Pan);
    lines[1].setPan (shape.line1Pan);
    lines[0].setLevel (1.0f);
    lines[1].setLevel (shape.line1Level);
    pingPongFeedback = shape.pingPong;
    modulationBias = shape.modulationBias;

    lines[0].setDelayTarget (delaySamples (shape.line0Ms));
    lines[1].setDelayTarget (delaySamples (shape.line1Ms));
    updateModulation();
}

void DualDelay::updateModulation() noexcept
{
    // Modulation is curved by the layout's bias: 0.5 at bias 0.55 becomes 0.3875. The rate runs
    // from 0.05 Hz at 0 to 8 Hz at 1, and the depth reaches depthScale, which is 10 ms.
    const auto m = juce::jlimit (0.0f, 1.0f, modulation * (modulationBias + (1.0f - modulationBias) * modulation));
    const auto rateHz = 0.05f * std::pow (160.0f, m);
    const auto depth = std::pow (m, 1.3f) * depthScale;

    lines[0].setLfoIncrement (rateHz / (float) sampleRate);
    // The second LFO runs at 0.91 of the rate, so the two lines drift apart.
    lines[1].setLfoIncrement (secondLineRateRatio * rateHz / (float) sampleRate);
    for (auto& line : lines)
        line.setDepthTarget (depth);
}

DualDelay::Echoes DualDelay::processSample (float left, float right) noexcept
{
    const auto mixGain = mixRamp.getNextValue();
    const auto loopGain = feedbackRamp.getNextValue();
    const auto stereoWidth = widthRamp.getNextValue();
    const auto drive = feedbackDriveRamp.getNextValue();
    const auto inputGain = inputGainRamp.getNextValue();

    // Both echoes are read before either line is written, so the cross-feedback uses values from
    // the same moment.
    const auto out0 = lines[0].readEcho();
    const auto out1 = lines[1].readEcho();

    // The drive fades with the input, so a frozen loop holds without the boost.
    const auto g = ((drive - 1.0f) * inputGain + 1.0f) * loopGain;
    // With drive 4, full input and loop gain 0.5, g is 2 before tanh.
    const auto back0 = std::tanh (g * out0);
    const auto back1 = std::tanh (g * out1);

    // Both lines take the mono sum, faded out while frozen.
    const auto u = 0.5f * (left + right) * inputGain;
    lines[0].write (u + (pingPongFeedback ? back1 : back0));
    lines[1].write (u + (pingPongFeedback ? back0 : back1));

    const auto a = out1 * lines[1].getLevel();
    const auto b = out0 * lines[0].getLevel();
    const auto l = b * lines[0].getLeftGain() + a * lines[1].getLeftGain();
    const auto r = b * lines[0].getRightGain() + a * lines[1].getRightGain();
    // Mid/side: width 0 collapses the echoes to mono, and width 1 keeps the pans.
    const auto mid = 0.5f * (l + r);
    const auto side = 0.5f * (l - r) * stereoWidth;
    // Only the echoes are returned; process adds them to the dry signal unchanged.
    return { mixGain * (mid + side), mixGain * (mid - side) };
}

void DualDelay::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    if (channels == nullptr || numChannels < 1 || numSamples < 1)
        return;

    auto* left = channels[0];
    auto* right = numChannels > 1 ? channels[1] : nullptr;

    for (int i = 0; i < numSamples; ++i)
    {
        if (right != nullptr)
        {
            const auto echoes = processSample (left[i], right[i]);
            left[i] += echoes.left;
            right[i] += echoes.right;
        }
        else
        {
            // Mono: the one channel feeds both inputs, and the echo pair folds back at 1/√2.
            const auto echoes = processSample (left[i], left[i]);
            left[i] += monoFold * (echoes.left + echoes.right);
        }
    }

    // Runs once per block, after every sample.
    flushDenormals();
}

void DualDelay::flushDenormals() noexcept
{
    for (auto& line : lines)
        line.flushDenormals();
}
