#include "TunerTestSignals.h"

#include "rig/stages/modules/TunerStage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
/** Readings come in two kinds: a held one (no detection: clarity 0, the
    note's reference frequency, no offset, no flags) and an accepted one
    (clarity at least 0.82). A torn copy mixes fields of both. */
bool isConsistent (const TunerReading& r)
{
    if (r.clarity > 0.0f)
        return r.clarity >= 0.82f && r.note >= 0 && r.frequency > 0.0f && (! r.confident || r.clarity >= 0.85f);

    const double reference = r.note < 0 ? 0.0 : 440.0 * std::pow (2.0, (r.note - 69) / 12.0);
    return std::abs (r.frequency - reference) <= 1.0e-3 * reference && r.offset == 0.0f && ! r.confident && ! r.inTune;
}
} // namespace

// The audio thread feeds notes and silence, the analyser publishes, this
// thread switches the tuner off and on, and a reader copies readings as
// fast as it can: every copy it accepts must be one whole reading.
TEST (TunerStageStressTest, ReaderOnlyEverAcceptsWholeReadings)
{
    TunerStage tuner;
    tuner.prepare (tunertest::deviceRate);
    tuner.setEnabled (true);

    std::atomic<bool> running { true };
    std::thread audio ([&] {
        tunertest::Signal signal;
        std::vector<float> block ((size_t) tunertest::blockSize);
        const float* channels[] { block.data() };
        for (int b = 0; running.load(); ++b)
        {
            // Notes a few hundred milliseconds long with silence between them.
            switch ((b / 40) % 4)
            {
                case 0: signal.setTone (110.0); break;
                case 2: signal.setTone (659.255); break;
                default: signal.setSilence(); break;
            }
            signal.render (block);
            tuner.pushSamples (channels, 1, tunertest::blockSize);
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    });

    std::atomic<int> accepted { 0 };
    std::atomic<int> broken { 0 };
    std::atomic<int> notes { 0 };
    std::thread reader ([&] {
        int lastNote = -2;
        while (running.load())
        {
            const auto reading = tuner.readReading();
            accepted.fetch_add (1);
            if (! isConsistent (reading))
                broken.fetch_add (1);
            if (reading.note != lastNote && reading.note >= 0)
                notes.fetch_add (1);
            lastNote = reading.note;
        }
    });

    for (int toggle = 0; toggle < 4; ++toggle)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (1200));
        tuner.setEnabled (false);
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
        tuner.setEnabled (true);
    }
    std::this_thread::sleep_for (std::chrono::milliseconds (1200));

    running = false;
    audio.join();
    reader.join();
    EXPECT_EQ (broken.load(), 0);
    EXPECT_GT (accepted.load(), 1000);
    EXPECT_GE (notes.load(), 4) << "the notes changed under the reader";
}
