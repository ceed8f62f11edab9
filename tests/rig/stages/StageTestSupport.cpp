/*
 * Helpers shared by the stage tests: decibel conversion, the gain a stage should give a probe of a
 * given gain, probe .nam files written to disk, a polling wait, the test resource table and a
 * temporary folder. measuredGainFor runs measureModelLoudness and loudnessGainDb on a fresh probe,
 * giving the value the tests compare stage output against.
 */
#include "StageTestSupport.h"

#include "ProbeModel.h"

#include "rig/stages/ModelLoudness.h"

#include <StageTestResources.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace stagetest
{
float gainFromDb (double db)
{
    return (float) std::pow (10.0, db / 20.0);
}

float measuredGainFor (float modelGain)
{
    ProbeModel probe (modelGain, 0, -1.0);
    probe.reset (testRate, testBlock);
    const auto m = measureModelLoudness (probe, testRate, testBlock);
    // An invalid measurement falls back to unity, matching the nothing-known cases in the tests.
    return m.valid ? gainFromDb (loudnessGainDb (m.loudnessDb, (float) m.peakDb)) : 1.0f;
}

juce::File writeProbeFile (const juce::File& folder, const juce::String& fileName, float gain,
                           const juce::String& extraConfig, const juce::String& metadata)
{
    const auto file = folder.getChildFile (fileName);
    // The weight is written with six decimals, and the metadata object is added only when metadata
    // text is given.
    const juce::String text = "{\"version\": \"0.5.0\", \"architecture\": \"StageProbe\", \"config\": {" + extraConfig
                              + "}, \"weights\": [" + juce::String (gain, 6) + "], \"sample_rate\": 48000"
                              + (metadata.isNotEmpty() ? ", \"metadata\": {" + metadata + "}" : juce::String()) + "}";
    file.replaceWithText (text);
    return file;
}

bool eventually (const std::function<bool()>& condition)
{
    // Polls once a millisecond for up to 60000 tries, about a minute, then checks one last time.
    for (int i = 0; i < 60000; ++i)
    {
        if (condition())
            return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return condition();
}

const ResourceTable& testResourceTable()
{
    // Built once and shared by every caller.
    static const ResourceTable table { StageTestResources::namedResourceList, StageTestResources::originalFilenames,
                                       StageTestResources::namedResourceListSize, StageTestResources::getNamedResource };
    return table;
}

ScratchFolder::ScratchFolder()
    : folder (juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("stage-test", ""))
{
    folder.createDirectory();
}

ScratchFolder::~ScratchFolder()
{
    folder.deleteRecursively();
}
} // namespace stagetest
