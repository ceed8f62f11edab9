#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <atomic>
#include <cmath>

/** How the signal chain reads its raw parameter values: plain relaxed loads
    of the plain values, switches on above 0.5, choices truncated. */
namespace rigchain
{
inline bool isOn (const std::atomic<float>* parameter) noexcept
{
    return parameter->load (std::memory_order_relaxed) > 0.5f;
}

inline int indexOf (const std::atomic<float>* parameter) noexcept
{
    return (int) parameter->load (std::memory_order_relaxed);
}

inline float valueOf (const std::atomic<float>* parameter) noexcept
{
    return parameter->load (std::memory_order_relaxed);
}

inline float clampedValueOf (const std::atomic<float>* parameter, float low, float high) noexcept
{
    return std::clamp (valueOf (parameter), low, high);
}

/** -100 dB or less is silence. */
inline float decibelsToGain (float decibels) noexcept
{
    return juce::Decibels::decibelsToGain (decibels, -100.0f);
}

inline int rampSteps (double sampleRate, double seconds) noexcept
{
    return std::max (0, (int) std::floor (sampleRate * seconds));
}

/** The processor's own filters take a rate that is not positive as 48 kHz. */
inline double safeRate (double sampleRate) noexcept
{
    return sampleRate > 0.0 ? sampleRate : 48000.0;
}

using Ramp = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

inline void prepareRamp (Ramp& ramp, double sampleRate, double seconds, float value) noexcept
{
    ramp.reset (rampSteps (sampleRate, seconds));
    ramp.setCurrentAndTargetValue (value);
}

/** Neither moving nor audible. */
inline bool isResting (const Ramp& ramp, float threshold) noexcept
{
    return ! ramp.isSmoothing() && ramp.getCurrentValue() <= threshold;
}
} // namespace rigchain
