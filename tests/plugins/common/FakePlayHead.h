#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>

/** A host transport that reports a tempo, a position without one, or no
    position at all, and counts how often it is asked. */
class FakePlayHead : public juce::AudioPlayHead
{
public:
    FakePlayHead() = default;
    explicit FakePlayHead (std::optional<double> tempo) : bpm (tempo) {}

    juce::Optional<PositionInfo> getPosition() const override
    {
        ++calls;
        if (! hasPosition)
            return {};
        PositionInfo info;
        if (bpm.has_value())
            info.setBpm (*bpm);
        return info;
    }

    bool hasPosition = true;
    std::optional<double> bpm;
    mutable int calls = 0;
};
