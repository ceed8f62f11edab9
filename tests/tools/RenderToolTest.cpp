/*
 * Checks the command-line renderer against the same model run in this process. SetUp writes a
 * 3000-sample 220 Hz sine as a 24-bit WAV into a render folder under HOME, or under the temporary
 * directory when HOME is unset. Each test starts the modelgen and render executables through
 * std::system with stderr discarded. The first test compares the tool's float WAV output bit for
 * bit with render_here, then compares raw float output at another block size within 1e-5. The
 * second test expects a nonzero exit and no output file for each bad command line.
 */
#include "engine/model_loader.h"
#include "tools/modelgen/wavenet_models.h"
#include "tools/render/wav_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace
{
namespace fs = std::filesystem;

class RenderToolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* home = std::getenv ("HOME");
        // The folder is shared by both tests and nothing removes it, so files stay between runs.
        folder = fs::path (home != nullptr ? home : fs::temp_directory_path().c_str()) / "render";
        fs::create_directories (folder);
        input.sampleRate = 48000.0;
        input.format = namtools::SampleFormat::pcm24;
        // At 48 kHz the 3000 samples last 62.5 ms, and amplitude 0.5 stays clear of full scale.
        for (int i = 0; i < 3000; ++i)
            input.samples.push_back (0.5f * std::sin (2.0f * 3.14159265f * 220.0f * (float) i / 48000.0f));
        namtools::write_wav (folder / "in.wav", input);
        // Reading the file back replaces the float sine with its 24-bit rounded values, so the
        // in-process reference starts from exactly the samples the tool reads; without this the
        // exact comparison below would fail on quantisation alone.
        input = namtools::read_wav (folder / "in.wav"); // the quantised signal the tool sees
    }

    // Callers only compare the status with 0, so how the shell encodes a nonzero exit does not
    // matter here.
    static int run (const std::string& command) { return std::system ((command + " 2>/dev/null").c_str()); }

    // The model run in this process, in blocks of blockSize.
    static std::vector<float> render_here (const fs::path& model, const std::vector<float>& signal, int blockSize)
    {
        // reset takes the sample rate and the largest block that process will get; the loop then
        // feeds consecutive blocks, and the last one may be shorter.
        auto dsp = nam::load_model_file (model);
        dsp->reset (48000.0, blockSize);
        std::vector<float> output (signal.size());
        for (size_t start = 0; start < signal.size(); start += (size_t) blockSize)
        {
            // process takes arrays of mutable channel pointers, so the single input pointer loses
            // its const to be passed by address.
            float* in = const_cast<float*> (signal.data() + start);
            float* out = output.data() + start;
            // The min trims the final block: 3000 samples in blocks of 33 make 90 full blocks and
            // one of 30, while blocks of 100 divide evenly.
            dsp->process (&in, &out, (int) std::min ((size_t) blockSize, signal.size() - start));
        }
        return output;
    }

    fs::path folder;
    namtools::MonoAudio input;
};

TEST_F (RenderToolTest, GeneratedWaveNetRendersThroughTheTool)
{
    const auto model = folder / "wavenet.nam";
    ASSERT_EQ (run (std::string (NAM_MODELGEN_PATH) + " wavenet " + model.string()
                    + " --channels 4 --dilations 1,2,4 --gating gated --seed 5"),
               0);
    ASSERT_EQ (run (std::string (NAM_RENDER_PATH) + " " + model.string() + " " + (folder / "in.wav").string() + " "
                    + (folder / "out.wav").string() + " --block 100 --format float"),
               0);

    const auto rendered = namtools::read_wav (folder / "out.wav");
    EXPECT_EQ (rendered.format, namtools::SampleFormat::float32);
    EXPECT_EQ (rendered.sampleRate, 48000.0);
    const auto expected = render_here (model, input.samples, 100);
    // Same model, same input and the same block size of 100, so the tool must match the in-process
    // run exactly.
    ASSERT_EQ (rendered.samples, expected);

    // swing is the largest step between neighbouring output samples; a model that outputs a
    // constant would still pass the equality check, and this catches it.
    float swing = 0.0f;
    for (size_t i = 1; i < expected.size(); ++i)
        swing = std::max (swing, std::abs (expected[i] - expected[i - 1]));
    EXPECT_GT (swing, 1e-4f) << "the model should pass some of the sine";

    // Raw float in and out, another block size: the same signal within rounding.
    namtools::write_raw_float (folder / "in.raw", input.samples);
    // No --format is given and the file names end in .raw and .f32, so both the input and the
    // output are raw floats; block 33 moves the block boundaries, hence the tolerance instead of
    // equality.
    ASSERT_EQ (run (std::string (NAM_RENDER_PATH) + " " + model.string() + " " + (folder / "in.raw").string() + " "
                    + (folder / "out.f32").string() + " --block 33"),
               0);
    const auto raw = namtools::read_raw_float (folder / "out.f32");
    ASSERT_EQ (raw.size(), expected.size());
    for (size_t i = 0; i < raw.size(); ++i)
        ASSERT_NEAR (raw[i], expected[i], 1e-5f) << i;
}

TEST_F (RenderToolTest, BadArgumentsFailWithoutOutput)
{
    const auto model = folder / "small.nam";
    // The model is written in-process rather than through the modelgen executable, so this test
    // depends only on the render tool.
    modelgen::write_model_file (modelgen::random_wavenet_model (modelgen::standard_wavenet_shape (2, 2, { 1 }), 1),
                                model);
    const std::string render = NAM_RENDER_PATH;
    const std::string in = (folder / "in.wav").string();
    // Three failing runs: a missing model, a missing input file and a block size of 0, each with
    // its own output name.
    EXPECT_NE (run (render + " " + (folder / "missing.nam").string() + " " + in + " " + (folder / "a.wav").string()), 0);
    EXPECT_NE (run (render + " " + model.string() + " " + (folder / "missing.wav").string() + " "
                    + (folder / "b.wav").string()),
               0);
    EXPECT_NE (run (render + " " + model.string() + " " + in + " " + (folder / "c.wav").string() + " --block 0"), 0);
    // A failed run must leave none of its three output files behind.
    EXPECT_FALSE (fs::exists (folder / "a.wav") || fs::exists (folder / "b.wav") || fs::exists (folder / "c.wav"));
}
} // namespace
