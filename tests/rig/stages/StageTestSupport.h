#pragma once

#include "rig/stages/ResourceTable.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace stagetest
{
/** Rate and largest block the stage tests run at: 3 s of loudness test
    signal are then 24000 samples. */
constexpr double testRate = 8000.0;
constexpr int testBlock = 64;

float gainFromDb (double db);

/** The normalisation gain a measured "StageProbe" of this gain gets at the
    test rate, 1 when the measurement finds nothing. */
float measuredGainFor (float modelGain);

/** Writes a "StageProbe" model file; `extraConfig` and `metadata` are JSON
    members without braces. */
juce::File writeProbeFile (const juce::File& folder, const juce::String& fileName, float gain,
                           const juce::String& extraConfig = {}, const juce::String& metadata = {});

/** Polls until the condition holds; false when it never does within a generous bound. */
bool eventually (const std::function<bool()>& condition);

/** The table of test-only models built with these tests. */
const ResourceTable& testResourceTable();

/** A temporary folder removed with the object. */
struct ScratchFolder
{
    ScratchFolder();
    ~ScratchFolder();
    juce::File folder;
};
} // namespace stagetest
