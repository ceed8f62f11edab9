/*
 * Tests for the base DSP class: its pass-through process, channel count validation, how reset
 * sizes buffers and prewarms with silent blocks, the scoped and per-thread prewarm default, and
 * the loudness value. CountingModel records the sizes the base class passes to process and
 * setMaxBufferSize while forwarding to the base behaviour. Channels turns nested vectors into the
 * float** form that process takes.
 */
#include "engine/dsp.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{
/** Records every process() and setMaxBufferSize() call. */
class CountingModel : public nam::DSP
{
public:
    explicit CountingModel (int prewarmSamplesToRun)
        : DSP (1, 1, 48000.0), prewarmSamples (prewarmSamplesToRun) {}

    // The prewarm length comes from the constructor, so each case chooses how many silent samples
    // reset should run.
    int getPrewarmSamples() override { return prewarmSamples; }

    void process (float** input, float** output, int numFrames) override
    {
        processedBlocks.push_back (numFrames);
        // Forwarding keeps the base behaviour intact, so recording is the only thing added.
        DSP::process (input, output, numFrames);
    }

    void setMaxBufferSize (int size) override
    {
        sizedTo.push_back (size);
        DSP::setMaxBufferSize (size);
    }

    int prewarmSamples;
    std::vector<int> processedBlocks;
    std::vector<int> sizedTo;
};

struct Channels
{
    // The pointers are taken after the vectors move into data. Resizing a channel or copying a
    // Channels object would leave them pointing at other storage.
    explicit Channels (std::vector<std::vector<float>> initial) : data (std::move (initial))
    {
        for (auto& channel : data)
            pointers.push_back (channel.data());
    }

    std::vector<std::vector<float>> data;
    std::vector<float*> pointers;
};
} // namespace

TEST (DspTest, BaseProcessCopiesMatchingChannelsAndZeroesTheRest)
{
    struct Case
    {
        int inputs, outputs;
        std::vector<std::vector<float>> expected;
    };
    // Outputs start at 9 so both copied and zeroed samples show up. With 2 in and 1 out only
    // channel 0 is copied, and with 1 in and 2 out the extra output is set to 0.
    const Case cases[] = {
        { 2, 1, { { 1, 2, 3 } } },
        { 1, 2, { { 1, 2, 3 }, { 0, 0, 0 } } },
        { 2, 2, { { 1, 2, 3 }, { 4, 5, 6 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.inputs) + " in, " + std::to_string (c.outputs) + " out");
        nam::DSP model (c.inputs, c.outputs, 48000.0);
        Channels input ({ { 1, 2, 3 }, { 4, 5, 6 } });
        Channels output ({ { 9, 9, 9 }, { 9, 9, 9 } });
        model.reset (48000.0, 3);
        model.process (input.pointers.data(), output.pointers.data(), 3);
        for (int ch = 0; ch < c.outputs; ++ch)
            EXPECT_EQ (output.data[(size_t) ch], c.expected[(size_t) ch]);
    }
}

TEST (DspTest, ProcessInPlaceAndWithZeroFramesKeepsTheData)
{
    nam::DSP model (1, 2, 48000.0);
    Channels buffers ({ { 1, 2 }, { 7, 8 } });
    // Zero frames leave both buffers untouched, even the output channel that has no matching
    // input.
    model.process (buffers.pointers.data(), buffers.pointers.data(), 0);
    EXPECT_EQ (buffers.data[0], (std::vector<float> { 1, 2 }));
    EXPECT_EQ (buffers.data[1], (std::vector<float> { 7, 8 }));

    // In place with 1 in and 2 out, channel 0 is copied onto itself and keeps its values, while
    // channel 1 has no input and is zeroed. No reset is needed before this base process.
    model.process (buffers.pointers.data(), buffers.pointers.data(), 2);
    EXPECT_EQ (buffers.data[0], (std::vector<float> { 1, 2 }));
    EXPECT_EQ (buffers.data[1], (std::vector<float> { 0, 0 }));
}

TEST (DspTest, ChannelCountsBelowOneAreRejected)
{
    // Zero and negative counts on either side throw the same message.
    for (auto [inputs, outputs] : { std::pair { 0, 1 }, std::pair { 1, 0 }, std::pair { -1, -1 } })
    {
        SCOPED_TRACE (std::to_string (inputs) + " in, " + std::to_string (outputs) + " out");
        try
        {
            nam::DSP model (inputs, outputs, 48000.0);
            FAIL() << "expected an exception";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_STREQ (e.what(), "Channel counts must be positive");
        }
    }
}

TEST (DspTest, PrewarmRunsWholeBlocksOfSilence)
{
    struct Case
    {
        int prewarmSamples, maxBufferSize;
        std::vector<int> expectedBlocks;
    };
    // Prewarm rounds up to whole blocks of the reset size: 5000 samples at 4096 take two blocks
    // (8192), 100 at 64 take two (128), exactly 4096 takes one, and 0 runs none.
    const Case cases[] = {
        { 0, 512, {} },
        { 5000, 4096, { 4096, 4096 } },
        { 4096, 4096, { 4096 } },
        { 100, 64, { 64, 64 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("prewarm " + std::to_string (c.prewarmSamples) + ", block " + std::to_string (c.maxBufferSize));
        CountingModel model (c.prewarmSamples);
        model.reset (48000.0, c.maxBufferSize);
        EXPECT_EQ (model.processedBlocks, c.expectedBlocks);
    }
}

TEST (DspTest, PrewarmWithoutABufferSizeUses4096)
{
    // With no reset before it, prewarm sets the buffer size to 4096 itself, so 10 samples take one
    // 4096 block.
    CountingModel model (10);
    model.prewarm();
    EXPECT_EQ (model.getMaxBufferSize(), 4096);
    EXPECT_EQ (model.processedBlocks, (std::vector<int> { 4096 }));
}

TEST (DspTest, ResetSizesBuffersAndPrewarmsOnlyWhenAsked)
{
    CountingModel model (256);
    model.setPrewarmOnReset (false);
    model.reset (44100.0, 128);
    // Reset passes its buffer size to setMaxBufferSize once, and with prewarm off it processes no
    // block.
    EXPECT_EQ (model.sizedTo, (std::vector<int> { 128 }));
    EXPECT_EQ (model.getMaxBufferSize(), 128);
    EXPECT_TRUE (model.processedBlocks.empty());

    model.setPrewarmOnReset (true);
    model.reset (44100.0, 64);
    // 256 samples in blocks of 64 make four blocks.
    EXPECT_EQ (model.processedBlocks, (std::vector<int> { 64, 64, 64, 64 }));
}

TEST (DspTest, PrewarmDefaultScopeNestsAndRestores)
{
    // Prewarm on reset defaults to true. Each scope replaces the default for models built while it
    // lives, reports the value it replaced, and restores that value when destroyed, innermost
    // first.
    EXPECT_TRUE (nam::DSP (1, 1, -1.0).getPrewarmOnReset());
    {
        const nam::PrewarmDefaultScope outer (false);
        EXPECT_TRUE (outer.getPreviousDefault());
        EXPECT_FALSE (nam::DSP (1, 1, -1.0).getPrewarmOnReset());
        {
            const nam::PrewarmDefaultScope inner (true);
            EXPECT_FALSE (inner.getPreviousDefault());
            EXPECT_TRUE (nam::DSP (1, 1, -1.0).getPrewarmOnReset());
        }
        EXPECT_FALSE (nam::DSP (1, 1, -1.0).getPrewarmOnReset());
    }
    EXPECT_TRUE (nam::DSP (1, 1, -1.0).getPrewarmOnReset());
}

TEST (DspTest, PrewarmDefaultIsPerThread)
{
    const nam::PrewarmDefaultScope scope (false);
    bool otherThreadDefault = false;
    // join finishes before the flag is read. A model built on a new thread still sees true,
    // although this thread's scope set false.
    std::thread ([&] { otherThreadDefault = nam::DSP (1, 1, -1.0).getPrewarmOnReset(); }).join();
    EXPECT_TRUE (otherThreadDefault);
}

TEST (DspTest, LoudnessIsOnlyReportedWhenKnown)
{
    nam::DSP model (1, 1, 48000.0);
    EXPECT_FALSE (model.hasLoudness());
    // Until setLoudness is called, getLoudness throws instead of returning a value.
    try
    {
        model.getLoudness();
        FAIL() << "expected an exception";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ (e.what(), "Asked for loudness of a model that doesn't know how loud it is!");
    }

    model.setLoudness (-18.5);
    EXPECT_TRUE (model.hasLoudness());
    EXPECT_DOUBLE_EQ (model.getLoudness(), -18.5);
}
