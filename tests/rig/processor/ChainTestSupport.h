#pragma once

#include "rig/processor/RigTestSupport.h"

#include "support/ArchitectureModels.h"
#include "support/TestFiles.h"

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace rigtest
{
/** A processor at 48 kHz with 256-sample blocks fed with a continuous test
    signal, and the models the chain tests load into it. */
class ChainFixture : public RigFixture
{
protected:
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 256;
    static constexpr int latency = GlowOversampler::latencySamples;

    /** Both channels of one run of blocks, and the mono input that went in. */
    struct Take
    {
        std::vector<float> left, right, input;
    };

    ChainFixture()
    {
        identityPath = juce::String (models.writeJson ("identity.nam", testsupport::gainModel (1.0f)).string());
    }

    std::unique_ptr<ZanthoRigAudioProcessor> makeProcessor (std::initializer_list<std::pair<const char*, float>> settings = {})
    {
        auto processor = std::make_unique<ZanthoRigAudioProcessor>();
        setPlainValue (*processor, "lvl_raw", 1.0f);
        for (const auto& [id, value] : settings)
            setPlainValue (*processor, id, value);
        processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor->prepareToPlay (sampleRate, blockSize);
        return processor;
    }

    /** Runs blocks until the stage has taken its model. */
    void loadModel (ZanthoRigAudioProcessor& processor, NamStage& stage, const juce::String& path)
    {
        stage.setModelFile (path);
        for (int i = 0; i < 1000 && ! stage.hasModel(); ++i)
        {
            play (processor, 1);
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
        ASSERT_TRUE (stage.hasModel()) << stage.getDisplayName();
    }

    float signal (juce::int64 n) const
    {
        if (silent)
            return 0.0f;
        const auto t = (double) n / sampleRate;
        return amplitude * (float) ((1.0 - overtone) * std::sin (juce::MathConstants<double>::twoPi * frequency * t)
                                    + overtone * std::sin (juce::MathConstants<double>::twoPi * 2.37 * frequency * t));
    }

    /** Feeds the test signal on both channels; the clock runs on across calls. */
    Take play (ZanthoRigAudioProcessor& processor, int blocks)
    {
        Take take;
        for (int block = 0; block < blocks; ++block)
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            for (int i = 0; i < blockSize; ++i)
            {
                const auto x = signal (clock + i);
                buffer.setSample (0, i, x);
                buffer.setSample (1, i, x);
                take.input.push_back (x);
            }
            juce::MidiBuffer midi;
            processor.processBlock (buffer, midi);
            for (int i = 0; i < blockSize; ++i)
            {
                take.left.push_back (buffer.getSample (0, i));
                take.right.push_back (buffer.getSample (1, i));
            }
            clock += blockSize;
        }
        return take;
    }

    /** The input as the chain's latency delays it, sample i of a take starting at takeStart. */
    float delayedInput (juce::int64 takeStart, int i) const { return signal (takeStart + i - latency); }

    /** RMS of (output - gain x delayed input) relative to the input's RMS. */
    float deviation (const std::vector<float>& output, juce::int64 takeStart, float gain, int from = 0, int to = -1) const
    {
        to = to < 0 ? (int) output.size() : to;
        double error = 0.0, reference = 0.0;
        for (int i = from; i < to; ++i)
        {
            const auto dry = delayedInput (takeStart, i);
            error += std::pow (output[(size_t) i] - gain * dry, 2.0);
            reference += dry * dry;
        }
        return reference > 0.0 ? (float) std::sqrt (error / reference) : (float) std::sqrt (error);
    }

    static float peak (const std::vector<float>& samples)
    {
        auto largest = 0.0f;
        for (auto x : samples)
            largest = std::max (largest, std::abs (x));
        return largest;
    }

    testsupport::TemporaryFolder models;
    juce::String identityPath;
    juce::int64 clock = 0;
    float amplitude = 0.2f;
    double frequency = 220.0;
    /** Weight of an inharmonic partial at 2.37 x the frequency. */
    double overtone = 0.3;
    bool silent = false;
};
} // namespace rigtest
