#pragma once

#include "engine/dsp.h"
#include "engine/slimmable.h"

#include <atomic>
#include <thread>

namespace stagetest
{
/** Test-only architecture "StageProbe": output = gain x input, with the
    gain as its one weight. It counts live instances, remembers the largest
    count and notes any instance destroyed on the thread marked as the audio
    thread. Config keys: "fail" (text: the parser throws it), "silent_samples"
    (after each reset, that many samples come out as silence, so a loudness
    measurement of exactly that length finds nothing). */
class ProbeModel : public nam::DSP, public nam::SlimmableModel
{
public:
    ProbeModel (float gain, int silentSamples, double expectedSampleRate);
    ~ProbeModel() override;

    void process (float** input, float** output, int numFrames) override;
    void reset (double sampleRate, int maxBufferSize) override;
    void setSlimmableSize (double size) override { slimmableSize = size; }
    std::vector<double> getSizeThresholds() const override { return { 0.5 }; }

    float gain;
    double slimmableSize = -1.0;
    double lastResetRate = 0.0;

    static std::atomic<int> live;
    static std::atomic<int> mostAlive;
    static std::atomic<int> constructed;
    static std::atomic<int> destroyedOnAudioThread;
    static std::atomic<std::thread::id> audioThread;
    static std::atomic<ProbeModel*> newest;

    static void resetCounters();

private:
    int silentSamples;
    int silentLeft = 0;
};

/** Registers "StageProbe" once; safe to call from every test. */
void registerProbeArchitecture();
} // namespace stagetest
