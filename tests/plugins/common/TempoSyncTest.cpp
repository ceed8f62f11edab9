/*
 * Tests the tempo-sync helpers: the division table and its names, and how a raw choice value maps
 * to beats. It also checks rate and time at given tempos, the fallbacks when the tempo is missing
 * or unusable, and when the host play head is queried at all.
 */
#include "plugins/common/TempoSync.h"

#include "plugins/common/FakePlayHead.h"

#include <gtest/gtest.h>

#include <limits>

TEST (TempoSyncTest, DivisionTableAndChoices)
{
    const auto choices = tempoDivisionChoices();
    ASSERT_EQ (choices.size(), numTempoDivisions);
    EXPECT_EQ (choices[0], "1/1");
    EXPECT_EQ (choices[5], "1/8");
    EXPECT_EQ (choices[9], "1/16T");
    EXPECT_FLOAT_EQ (tempoDivisionBeats[4], 0.6666667f);
    EXPECT_FLOAT_EQ (tempoDivisionBeats[7], 0.33333334f);

    struct Case
    {
        float raw;
        float beats;
    };
    // The raw value is clamped to the table and truncated. -3 and 0 give the 4-beat 1/1, 2.9 falls
    // to index 2 (1 beat), and 9 and 42 both give the last entry, 1/16T, at 1/6 beat.
    const Case cases[] = { { -3.0f, 4.0f }, { 0.0f, 4.0f }, { 2.9f, 1.0f }, { 5.0f, 0.5f }, { 9.0f, 1.0f / 6.0f }, { 42.0f, 1.0f / 6.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.raw);
        EXPECT_FLOAT_EQ (divisionBeats (c.raw), c.beats);
    }
}

TEST (TempoSyncTest, RatesAndTimesAtGivenTempos)
{
    struct Case
    {
        double bpm;
        int division;
        float rateHz;
        float timeMs;
    };
    const Case cases[] = {
        { 120.0, 0, 0.5f, 2000.0f },
        { 120.0, 1, 1.0f, 1000.0f },
        { 120.0, 2, 2.0f, 500.0f },
        { 120.0, 5, 4.0f, 250.0f },
        { 120.0, 6, 8.0f / 3.0f, 375.0f },
        { 120.0, 9, 12.0f, 1000.0f / 12.0f },
        { 200.0, 9, 20.0f, 50.0f },
        { 90.0, 3, 1.0f, 1000.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.bpm) + " " + tempoDivisionNames[c.division]);
        const auto beats = divisionBeats ((float) c.division);
        // At 120 bpm one beat lasts 500 ms, so 1/8 (0.5 beat) gives 250 ms and 4 Hz; the first
        // argument, 1, switches sync on.
        EXPECT_NEAR (syncedRateHz (1.0f, c.bpm, beats), c.rateHz, 1.0e-4f);
        EXPECT_NEAR (syncedTimeMs (c.bpm, beats), c.timeMs, 1.0e-3f);
    }
}

TEST (TempoSyncTest, MissingOrUnusableTempoUnsyncsRatesAndGivesTimesAt120)
{
    const std::optional<double> tempos[] = { std::nullopt, 0.0, -90.0 };
    for (const auto& tempo : tempos)
    {
        SCOPED_TRACE (tempo.has_value() ? juce::String (*tempo) : juce::String ("none"));
        // -1 means the rate is not synced, while times fall back to 120 bpm, where one beat is 500
        // ms.
        EXPECT_EQ (syncedRateHz (1.0f, tempo, 0.5f), -1.0f);
        EXPECT_FLOAT_EQ (syncedTimeMs (tempo, 1.0f), 500.0f);
    }
    EXPECT_EQ (syncedRateHz (0.0f, 120.0, 0.5f), -1.0f) << "switch off";
}

TEST (TempoSyncTest, HostTempoQueryAsksThePlayHeadOnlyWhenSynced)
{
    EXPECT_FALSE (hostTempo (nullptr).has_value());

    FakePlayHead head;
    head.hasPosition = false;
    EXPECT_FALSE (hostTempo (&head).has_value());

    head.hasPosition = true;
    EXPECT_FALSE (hostTempo (&head).has_value()) << "no tempo in the position";

    head.bpm = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE (hostTempo (&head).has_value());
    head.bpm = std::numeric_limits<double>::infinity();
    EXPECT_FALSE (hostTempo (&head).has_value());

    head.bpm = -10.0;
    // hostTempo rejects only missing, NaN and infinite tempos; a negative one is passed on.
    EXPECT_EQ (hostTempo (&head), -10.0) << "the sign is the rules' business";

    head.bpm = 133.0;
    head.calls = 0;
    // A switch value of 0.5 counts as off and leaves the play head unasked, while 0.51 counts as
    // on and asks it exactly once.
    EXPECT_FALSE (hostTempoWhenSynced (0.5f, &head).has_value());
    EXPECT_EQ (head.calls, 0);
    EXPECT_EQ (hostTempoWhenSynced (0.51f, &head), 133.0);
    EXPECT_EQ (head.calls, 1);
}
