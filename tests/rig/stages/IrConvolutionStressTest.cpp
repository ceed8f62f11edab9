/*
 * Runs a stress test on IrConvolution: a second thread plays paced stereo noise blocks while this
 * thread loads, stores, clears and restores impulse responses, and loads a missing file, over 40
 * rounds. Each output block is checked for non-finite or oversized samples, and a minimum block
 * count shows the audio thread kept running.
 */
#include "StageTestSupport.h"

#include "rig/stages/IrConvolution.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 128;

// Writes decaying noise as 32-bit WAV; seeding the random generator with the length makes each
// file's content repeat from run to run.
juce::File writeWav (const juce::File& file, int channels, int length, float decay)
{
    juce::AudioBuffer<float> buffer (channels, length);
    juce::Random random (length);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            buffer.setSample (c, i, (random.nextFloat() - 0.5f) * std::exp (-(float) i * decay));

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), rate, (unsigned) channels, 32, {}, 0));
    writer->writeFromAudioSampleBuffer (buffer, 0, length);
    return file;
}
} // namespace

// Loads, clears and state restores on this thread while another thread
// plays blocks: the hand-over must be race-free and the audio never broken.
TEST (IrConvolutionStressTest, ControlCallsRaceNothingWithTheAudioThread)
{
    stagetest::ScratchFolder scratch;
    // Alternates between a stereo response of 24000 samples (half a second at 48 kHz) and a mono
    // one of 300 samples, so responses with different lengths and channel counts replace each
    // other.
    const auto longResponse = writeWav (scratch.folder.getChildFile ("long.wav"), 2, 24000, 1.0e-4f).getFullPathName();
    const auto shortResponse = writeWav (scratch.folder.getChildFile ("short.wav"), 1, 300, 1.0e-2f).getFullPathName();
    const auto missing = scratch.folder.getChildFile ("missing.wav").getFullPathName();

    IrConvolution convolver (true, false, false, true);
    convolver.prepare (rate, block, 2);

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::atomic<bool> broken { false };
    std::thread audio ([&] {
        std::vector<float> left (block), right (block);
        float* channels[] { left.data(), right.data() };
        juce::Random random (1);
        while (running.load())
        {
            for (int i = 0; i < block; ++i)
                left[(size_t) i] = right[(size_t) i] = random.nextFloat() - 0.5f;
            convolver.process (channels, 2, block);
            for (int i = 0; i < block; ++i)
                if (! std::isfinite (left[(size_t) i]) || std::abs (right[(size_t) i]) > 100.0f)
                    broken = true;
            blocks.fetch_add (1);
            // The 500 µs pause paces the audio thread, so the control thread's sleeps let the
            // background loading overlap with processing.
            std::this_thread::sleep_for (std::chrono::microseconds (500));
        }
    });

    juce::ValueTree stored { "PARAMETERS" };
    const juce::Identifier type { "SPRING_IR" };
    for (int round = 0; round < 40; ++round)
    {
        convolver.loadImpulseResponse (round % 2 == 0 ? longResponse : shortResponse);
        // Stores the just-loaded path, which readState brings back twice later in the round.
        convolver.writeState (stored, type);
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
        convolver.clearImpulseResponse();
        std::this_thread::sleep_for (std::chrono::milliseconds (3));
        convolver.readState (stored, type);
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
        convolver.loadImpulseResponse (missing);
        // A path naming no file clears the response.
        EXPECT_FALSE (convolver.hasResponse());
        convolver.readState (stored, type);
        EXPECT_TRUE (convolver.hasResponse());
    }

    running = false;
    audio.join();
    EXPECT_FALSE (broken.load());
    // More than 100 blocks show the audio thread kept running through all 40 rounds.
    EXPECT_GT (blocks.load(), 100);
}
