/*
 * Stress-tests the morphing capture stage by sweeping its knobs while switching bank and model
 * size on a fixed schedule. It checks that every output sample stays finite, that no more models
 * are alive than the stage has slots, and that none is destroyed on the thread that calls process.
 * Captures come from an in-memory resource table built once from 30 generated gr names. Each name
 * is a probe model whose single weight is 0.5 + 0.1 × G, which is 0.7 for G2 and 1.5 for G10.
 */
#include "rig/stages/MorphNamStage.h"

#include "ProbeModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
// These globals own the names and JSON texts for the table's whole life; fileNames holds c_str
// pointers into files, which is why it is filled only after files is complete.
std::vector<std::string> texts;
std::vector<std::string> files;
std::vector<const char*> fileNames;

// Fifteen gr captures over a 5 x 3 grid in two treble layers.
const ResourceTable& stressTable()
{
    static const ResourceTable table = []
    {
        for (int g : { 2, 4, 6, 8, 10 })
            for (int t : { 5, 7 })
                for (int bs : { 1, 3, 5 })
                {
                    files.push_back ("gr G" + std::to_string (g) + " T" + std::to_string (t) + " BS" + std::to_string (bs) + ".nam");
                    texts.push_back ("{\"version\": \"0.5.0\", \"architecture\": \"StageProbe\", \"config\": {}, \"weights\": ["
                                     + std::to_string (0.5 + 0.1 * g) + "], \"sample_rate\": 48000}");
                }
        for (const auto& f : files)
            fileNames.push_back (f.c_str());
        // Captures nothing and reaches the globals directly; a name not in files gives a null text
        // with size zero.
        auto lookup = [] (const char* name, int& size) -> const char*
        {
            for (size_t i = 0; i < files.size(); ++i)
                if (files[i] == name)
                {
                    size = (int) texts[i].size();
                    return texts[i].c_str();
                }
            size = 0;
            return nullptr;
        };
        return ResourceTable { fileNames.data(), fileNames.data(), (int) fileNames.size(), lookup };
    }();
    return table;
}
} // namespace

TEST (MorphNamStageStressTest, KnobSweepsBankAndSizeChangesHandOverSafely)
{
    stagetest::registerProbeArchitecture();
    stagetest::ProbeModel::resetCounters();
    {
        MorphNamStage stage;
        stage.scanEmbeddedVoices (stressTable());
        constexpr int block = 32;
        stage.prepare (8000.0, block);
        // Marks the test thread as the audio thread, so the probe counts any model freed here
        // during processing.
        stagetest::ProbeModel::audioThread = std::this_thread::get_id();

        std::vector<float> samples (block);
        for (int b = 0; b < 6000; ++b)
        {
            const float sweep = 0.5f + 0.5f * std::sin ((float) b * 0.01f);
            // The bank flips between the composite bank and bank 0 every 750 blocks, and the model
            // size between 0 and 0.67 every 1000 blocks, so the changes usually fall apart and
            // sometimes together, as at block 3000.
            stage.selectBank (b % 1500 < 750 ? MorphNamStage::compositeBank : 0);
            stage.setModelSize (b % 2000 < 1000 ? 0.0 : 0.67);
            // Gain and bass follow the sweep and the second target follows its mirror, with
            // character fixed at 6/7.
            stage.setTargets (sweep, 1.0f - sweep, sweep, 6.0f / 7.0f, block);
            for (int i = 0; i < block; ++i)
                samples[(size_t) i] = 0.1f * std::sin (0.05f * (float) (b * block + i));
            stage.process (samples.data(), block);
            for (float s : samples)
                ASSERT_TRUE (std::isfinite (s));
            // A 1 ms pause every 20 blocks gives the loading side time to build models between
            // blocks.
            if (b % 20 == 0)
                juce::Thread::sleep (1);
        }
        EXPECT_LE (stagetest::ProbeModel::live.load(), MorphNamStage::slotCount);
        EXPECT_EQ (stagetest::ProbeModel::destroyedOnAudioThread.load(), 0);
        stagetest::ProbeModel::audioThread = std::thread::id(); // the destructor frees the rest here
    }
    // Once the stage is destroyed, every probe model must be gone.
    EXPECT_EQ (stagetest::ProbeModel::live.load(), 0);
    EXPECT_GT (stagetest::ProbeModel::constructed.load(), 0);
}
