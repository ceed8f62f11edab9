/*
 * Measures the ColorTone stage sample by sample. The tests cover its frequency response with
 * clipping off, how give and drive set the clipper's limit, the asymmetry its envelope bias adds,
 * its behaviour on extreme inputs, and its state after clearing. Each test builds a tone through
 * preparedTone, which sets the voice, prepares at a rate and then sets tighten, warmth and give,
 * in that order. Responses are checked against analytic magnitudes of the stage's filters, and
 * runTone gathers output runs to check peaks, finiteness and exact sample values.
 */
#include "SineResponse.h"

#include "rig/stages/ColorTone.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double dcBlockerHz = 8.0;

// Takes the tone by value, so each measured frequency starts from the same prepared state rather
// than from the previous run's filter memory.
double measuredGain (ColorTone tone, double rate, double hz)
{
    return stagetest::measureSineGain ([&] (float x) { return tone.processSample (x); }, rate, hz);
}

/** Magnitudes of a prewarped bilinear one-pole at cutoff `fc`. */
double lowpassMagnitude (double hz, double fc, double rate)
{
    // r is the ratio of the prewarped frequencies. When hz equals fc, r is 1 and the magnitude is
    // 1/sqrt(2), about 0.707.
    const auto r = std::tan (pi * hz / rate) / std::tan (pi * fc / rate);
    return 1.0 / std::sqrt (1.0 + r * r);
}

double highpassMagnitude (double hz, double fc, double rate)
{
    const auto r = std::tan (pi * hz / rate) / std::tan (pi * fc / rate);
    // Uses the same ratio r. The high-pass magnitude r/sqrt(1 + r²) is also about 0.707 at the
    // cutoff and tends to 1 well above it.
    return r / std::sqrt (1.0 + r * r);
}

/** Largest |output| over a block of input, and whether every output was finite. */
struct Run
{
    float peak = 0.0f;
    bool finite = true;
    std::vector<float> output;
};

Run runTone (ColorTone& tone, const std::function<float (int)>& input, int length)
{
    Run run;
    for (int i = 0; i < length; ++i)
    {
        // Every output is kept, so tests can compare whole runs sample for sample as well as their
        // peaks.
        const auto y = tone.processSample (input (i));
        run.finite = run.finite && std::isfinite (y);
        run.peak = std::max (run.peak, std::abs (y));
        run.output.push_back (y);
    }
    return run;
}

ColorTone preparedTone (int voice, float tighten, float warmth, float give, double rate = 48000.0)
{
    ColorTone tone;
    tone.setVoice (voice);
    tone.prepare (rate);
    tone.setTone (tighten, warmth, give);
    return tone;
}

float loudSine (int i)
{
    // A 200 Hz sine of amplitude 10, far above the clipper's limits.
    return 10.0f * (float) std::sin (2.0 * pi * 200.0 * i / 48000.0);
}
} // namespace

TEST (ColorToneTest, WithoutClippingTheStageIsItsFourFilters)
{
    // Give 0 turns the clipper off: high-pass, DC blocker and two low-passes remain.
    struct Case
    {
        int voice;
        float tighten, warmth;
        double rate;
        double lowpassHz, highpassHz;
    };
    // The low-pass figures follow base × 2.2^(1 − 2·warmth): warmth 0 multiplies the base by 2.2,
    // 0.5 leaves it, 0.75 divides it by sqrt(2.2) and 1 divides it by 2.2. The result is then
    // limited to 13 kHz and to 0.45 × rate. Voices 13 and -1 fall back to the same default row.
    const Case cases[] {
        { 0, 0.5f, 0.5f, 48000.0, 7800.0, 50.0 },
        { 0, 0.5f, 0.0f, 48000.0, 13000.0, 50.0 },      // 7800 x 2.2 limited to 13 kHz
        { 0, 0.5f, 0.0f, 16000.0, 7200.0, 50.0 },       // then to 0.45 x rate
        { 0, 1.0f, 0.5f, 8000.0, 3600.0, 360.0 },
        { 7, 1.0f, 1.0f, 48000.0, 5200.0 / 2.2, 360.0 },
        { 3, 0.25f, 0.75f, 48000.0, 8000.0 / std::sqrt (2.2), 36.0 },
        { 4, 0.0f, 0.5f, 48000.0, 5600.0, 18.0 },
        { 1, -1.0f, 2.0f, 48000.0, 6000.0 / 2.2, 18.0 }, // knobs limited to 0..1
        { 13, 0.5f, 0.5f, 48000.0, 6500.0, 44.0 },      // the default row
        { -1, 0.5f, 0.5f, 48000.0, 6500.0, 44.0 },
        { 9, 0.5f, 0.5f, 0.0, 6400.0, 44.0 },           // no rate: 48 kHz
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("voice " + std::to_string (c.voice) + " at " + std::to_string (c.rate));
        const auto tone = preparedTone (c.voice, c.tighten, c.warmth, 0.0f, c.rate);
        const auto rate = c.rate > 0.0 ? c.rate : 48000.0;
        for (const auto hz : { c.highpassHz, 1000.0, c.lowpassHz })
        {
            SCOPED_TRACE (hz);
            const auto lowpass = lowpassMagnitude (hz, c.lowpassHz, rate);
            // The two low-passes share one cutoff, so their magnitude is squared, and the fixed 8
            // Hz DC blocker multiplies in as a second high-pass. The measured gain must fall
            // within 0.5 % of this product.
            const auto expected = highpassMagnitude (hz, c.highpassHz, rate) * highpassMagnitude (hz, dcBlockerHz, rate)
                                  * lowpass * lowpass;
            EXPECT_NEAR (measuredGain (tone, rate, hz), expected, 0.005 * expected);
        }
    }
}

TEST (ColorToneTest, GiveAndDriveSetHowHardTheClipperLimits)
{
    std::vector<float> peaks;
    for (const auto give : { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f })
    {
        auto tone = preparedTone (6, 0.5f, 0.5f, give);
        peaks.push_back (runTone (tone, loudSine, 48000).peak);
    }
    // With input peaks of 10, the output peaks must fall strictly with each give step and end
    // below 2 at give 1.
    EXPECT_GT (peaks.front(), 9.0f) << "no clipping at give 0";
    for (size_t i = 1; i < peaks.size(); ++i)
        EXPECT_LT (peaks[i], peaks[i - 1]) << "give step " << i;
    EXPECT_LT (peaks.back(), 2.0f);

    struct Case
    {
        float drive;
        float sameAs;
    };
    // Drive is limited to 0.6..3, so drive 0 must give exactly the output of 0.6 and drive 10
    // exactly the output of 3.
    for (const auto& c : { Case { 0.0f, 0.6f }, Case { 10.0f, 3.0f } })
    {
        SCOPED_TRACE (c.drive);
        auto limited = preparedTone (6, 0.5f, 0.5f, 1.0f);
        auto reference = preparedTone (6, 0.5f, 0.5f, 1.0f);
        limited.setDrive (c.drive);
        reference.setDrive (c.sameAs);
        EXPECT_EQ (runTone (limited, loudSine, 4800).output, runTone (reference, loudSine, 4800).output);
    }

    auto soft = preparedTone (6, 0.5f, 0.5f, 1.0f);
    auto hard = preparedTone (6, 0.5f, 0.5f, 1.0f);
    soft.setDrive (0.6f);
    hard.setDrive (3.0f);
    // A higher drive limits harder, so its peak is lower.
    EXPECT_LT (runTone (hard, loudSine, 48000).peak, runTone (soft, loudSine, 48000).peak);
}

TEST (ColorToneTest, EnvelopeBiasMakesTheClippingAsymmetric)
{
    // A symmetric clipper makes odd harmonics only; the bias that follows the
    // positive half-waves adds even ones.
    auto tone = preparedTone (6, 0.5f, 0.5f, 1.0f);
    const auto sine = [] (int i) { return 2.0f * (float) std::sin (2.0 * pi * 200.0 * i / 48000.0); };
    const auto run = runTone (tone, sine, 96000);

    const auto harmonic = [&] (int multiple) {
        double inPhase = 0.0, quadrature = 0.0;
        // Correlates only the second second of output, skipping the first 48000 samples while the
        // filters and the envelope settle.
        for (int i = 48000; i < 96000; ++i)
        {
            const auto phase = 2.0 * pi * 200.0 * multiple * i / 48000.0;
            inPhase += run.output[(size_t) i] * std::sin (phase);
            quadrature += run.output[(size_t) i] * std::cos (phase);
        }
        // Together, the in-phase and quadrature sums give the harmonic's amplitude whatever its
        // phase.
        return std::hypot (inPhase, quadrature);
    };
    // Both the second and the third harmonic must exceed 3 % of the fundamental.
    EXPECT_GT (harmonic (2), 0.03 * harmonic (1));
    EXPECT_GT (harmonic (3), 0.03 * harmonic (1));
}

TEST (ColorToneTest, HostileInputsStayFiniteAndBounded)
{
    struct Case
    {
        const char* what;
        std::function<float (int)> input;
    };
    // The loud sine is 10 × loudSine, a 200 Hz sine of amplitude 100.
    const Case cases[] {
        { "silence", [] (int) { return 0.0f; } },
        { "DC step", [] (int) { return 100.0f; } },
        { "slow ramp", [] (int i) { return 1.0e-6f * (float) i; } },
        { "tiny", [] (int) { return 1.0e-30f; } },
        { "loud square", [] (int i) { return (i / 120) % 2 == 0 ? 100.0f : -100.0f; } },
        { "loud sine", [] (int i) { return 10.0f * loudSine (i); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        for (const auto drive : { 0.6f, 3.0f })
        {
            auto tone = preparedTone (0, 0.5f, 0.5f, 1.0f);
            tone.setDrive (drive);
            // The bound 4 / drive is about 6.7 for drive 0.6 and about 1.33 for drive 3.
            const auto run = runTone (tone, c.input, 24000);
            EXPECT_TRUE (run.finite);
            // The clipper's output spans 2 / drive; the DC blocker can double it.
            EXPECT_LT (run.peak, 4.0f / drive);
        }
    }

    // Equal neighbours take the midpoint form: silence stays exactly silent.
    auto tone = preparedTone (0, 0.5f, 0.5f, 1.0f);
    const auto silent = runTone (tone, [] (int) { return 0.0f; }, 100);
    EXPECT_EQ (silent.peak, 0.0f);
}

TEST (ColorToneTest, FlushAndPrepareClearTheStates)
{
    struct Case
    {
        const char* what;
        float poison;
        bool prepareInstead;
    };
    // Each poison value is fed for 64 samples to load the filter states: a value in the denormal
    // range, NaN, infinity, and an ordinary 0.8 for the prepare case.
    const Case cases[] {
        { "tiny states flushed", 1.0e-25f, false },
        { "non-finite states flushed", std::nanf (""), false },
        { "infinite states flushed", INFINITY, false },
        { "prepare clears", 0.8f, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto tone = preparedTone (2, 0.5f, 0.5f, 1.0f);
        for (int i = 0; i < 64; ++i)
            tone.processSample (c.poison);
        if (c.prepareInstead)
            tone.prepare (48000.0);
        else
            tone.flushDenormals();
        const auto after = runTone (tone, [] (int) { return 0.0f; }, 64);
        // After clearing, 64 zeros must give exactly zero, so no leftover state leaks into the
        // output.
        EXPECT_EQ (after.peak, 0.0f);
    }
}
