/*
 * A pitch tuner split across the audio thread and an analyser thread. pushSamples() averages the
 * channels, decimates them to analysisRate by block averaging and writes into a one-writer ring.
 * run() polls that ring, moves hop-sized blocks into a sliding history, and analyse() gates on
 * level and detects pitch with two detectors. It then holds the note with hysteresis, tracks a
 * strobe phase by mixing the input with the note's reference frequency, and smooths the cents with
 * a spring filter. Readings go out through atomics guarded by a sequence count, which
 * readReading() copies without locks. prepare() and release() decide whether the thread may run,
 * and setEnabled() starts or stops it.
 */
#include "rig/stages/modules/TunerStage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr int stopTimeoutMs = 2000;
// The audio thread never signals the analyser (an event would take a lock
// on the audio thread), so the analyser looks for new hops this often.
constexpr int pollIntervalMs = 5;
constexpr int readTries = 8;
// The span of analysed time one hop stands for: the time step for every smoother and for the
// strobe's offset in Hz.
constexpr double hopSeconds = TunerStage::hopSize / TunerStage::analysisRate;
constexpr double twoPi = juce::MathConstants<double>::twoPi;
// A gate at or below this value counts as off.
constexpr float gateOffDb = -89.5f;
constexpr double requiredClarity = 0.85;
// Below 65 Hz the second detector's result needs only 0.82 clarity. A move to a new note must lie
// more than 68 cents from the held note on three hops in a row.
constexpr double lowNoteClarity = 0.82;
constexpr double lowNoteHz = 65.0;
constexpr double switchDistanceCents = 68.0;
constexpr int switchConfirmations = 3;

double wrapToPi (double angle)
{
    // std::remainder returns the angle in [−π, π], so a phase difference that crosses ±π unwraps
    // correctly.
    return std::remainder (angle, twoPi);
}
} // namespace

TunerStage::TunerStage()
    : juce::Thread ("ZanthoGruntoTunerAnalyzer"),
      ring ((size_t) ringSize, 0.0f),
      history ((size_t) historySize, 0.0f),
      hop ((size_t) hopSize, 0.0f)
{
    // A searches 50..1400 Hz over 2048 samples. B, with 3072 samples, reaches down to 27 Hz.
    detectorA.configure (2048, analysisRate);
    detectorB.configure (3072, analysisRate);
    // A one-pole smoother at 2 Hz for the mixed signal; resetAnalysis() sets the same value.
    heterodyneCoefficient = 1.0 - std::exp (-2.0 * twoPi / analysisRate);
}

TunerStage::~TunerStage()
{
    // The thread is stopped first because run() uses the members being destroyed.
    stopThread (stopTimeoutMs);
}

void TunerStage::setParameters (const Parameters& newParameters)
{
    parameters = newParameters;
}

void TunerStage::prepare (double sampleRate)
{
    // The analyser reads the ring and the history, so it is stopped before they are reassigned.
    // decimationStep may be fractional, and pushSamples() carries the remainder in
    // decimationPhase.
    stopThread (stopTimeoutMs);
    deviceRate = sampleRate > 0.0 ? sampleRate : 48000.0;
    decimationStep = deviceRate / analysisRate;
    decimationPhase = 0.0;
    accumulator = 0.0f;
    accumulated = 0;

    ring.assign ((size_t) ringSize, 0.0f);
    readIndex = 0;
    writeIndex = 0;
    hop.assign ((size_t) hopSize, 0.0f);
    history.assign ((size_t) historySize, 0.0f);
    resetAnalysis();

    runAllowed = true;
    if (enabled.load())
        startThread();
}

void TunerStage::release()
{
    stopThread (stopTimeoutMs);
    // With runAllowed cleared, setEnabled(true) cannot start the thread before the next prepare().
    runAllowed = false;
}

void TunerStage::setEnabled (bool shouldBeOn)
{
    if (shouldBeOn == enabled.load())
        return;

    if (shouldBeOn)
    {
        resetAnalysis();
        enabled = true;
        if (runAllowed && ! isThreadRunning())
            startThread();
    }
    else
    {
        enabled = false;
        stopThread (stopTimeoutMs);
        // The empty reading is published after the thread has stopped, so no analyse() can
        // overwrite it.
        publish ({});
    }
}

void TunerStage::resetAnalysis()
{
    // The write index belongs to the audio thread: emptying the ring moves
    // only the read side, and the feed clears its own sums when asked.
    feedResetRequest = true;
    readIndex.store (writeIndex.load (std::memory_order_acquire), std::memory_order_release);
    std::fill (history.begin(), history.end(), 0.0f);

    configureDetectors();
    heterodyneCoefficient = 1.0 - std::exp (-2.0 * twoPi / analysisRate);
    clearNoteState();
    publish ({});
}

void TunerStage::configureDetectors()
{
    // Polled on every pass. It returns at once unless the instrument value changed, and a change
    // clears the held note.
    const int mode = (int) parameter (parameters.instrument, 0.0f);
    if (mode == configuredMode)
        return;

    // Every instrument mode shares one configuration.
    configuredMode = mode;
    history.resize ((size_t) historySize, 0.0f);
    detectorB.configure (3072, analysisRate);
    detectorA.configure (2048, analysisRate);
    clearNoteState();
}

void TunerStage::clearNoteState()
{
    heldNote = candidateNote = publishedNote = -1;
    confirmations = 0;
    clearStrobeState();
    smoothedCents = shownCents = 0.0;
    locked = false;
    lockTimerMs = 0.0;
    smoothedFrequency = 0.0;
}

void TunerStage::clearStrobeState()
{
    heterodynePhase = inPhase = quadrature = 0.0;
    strobePhase = lastStrobePhase = 0.0;
    lastStrobePhaseValid = false;
    offsets.fill (0.0);
    offsetIndex = offsetCount = 0;
    jitterSign = jitterCount = 0;
    centsVelocity = 0.0;
}

void TunerStage::pushSamples (const float* const* channels, int numChannels, int numSamples) noexcept
{
    if (! enabled.load (std::memory_order_acquire))
        return;

    // exchange() handles each request once. The audio thread clears its own decimation sums.
    if (feedResetRequest.exchange (false, std::memory_order_acq_rel))
    {
        decimationPhase = 0.0;
        accumulator = 0.0f;
        accumulated = 0;
    }

    // The read index is taken once per block, so space the analyser frees during the block is used
    // only in the next call.
    const int read = readIndex.load (std::memory_order_acquire);
    int write = writeIndex.load (std::memory_order_relaxed);
    // This averages the channels; with no channels the scale is 1 and the sum 0.
    const float channelScale = 1.0f / (float) std::max (numChannels, 1);

    for (int i = 0; i < numSamples; ++i)
    {
        float sum = 0.0f;
        for (int c = 0; c < numChannels; ++c)
            sum += channels[c][i];
        accumulator += sum * channelScale;
        ++accumulated;

        // With a step of 2.5, the outputs alternate between averages of 3 and of 2 input samples:
        // the phase goes 1, 2, 3 (output, 0.5), 1.5, 2.5 (output, 0).
        decimationPhase += 1.0;
        if (decimationPhase < decimationStep)
            continue;

        decimationPhase -= decimationStep;
        const float value = accumulated > 0 ? accumulator / (float) accumulated : 0.0f;
        accumulator = 0.0f;
        accumulated = 0;

        // One slot stays empty so that a full ring differs from an empty one. When the ring is
        // full, new values are dropped and unread ones are kept.
        const int free = (read - write - 1 + ringSize) % ringSize;
        if (free > 0)
        {
            ring[(size_t) write] = value;
            write = (write + 1) % ringSize;
        }
    }

    // The release makes the ring values visible to the analyser before the new index.
    writeIndex.exchange (write, std::memory_order_acq_rel);
}

void TunerStage::run()
{
    while (! threadShouldExit())
    {
        wait (pollIntervalMs);
        configureDetectors();
        // All complete hops are drained before the next wait, with an exit check between hops.
        while (! threadShouldExit() && takeHop())
            analyse();
    }
}

bool TunerStage::takeHop()
{
    const int read = readIndex.load (std::memory_order_relaxed);
    const int write = writeIndex.load (std::memory_order_acquire);
    // The samples waiting are (write − read) mod ringSize; fewer than a hop means nothing to do.
    if ((write - read + ringSize) % ringSize < hopSize)
        return false;

    for (int i = 0; i < hopSize; ++i)
        hop[(size_t) i] = ring[(size_t) ((read + i) % ringSize)];
    // The index moves on only after the copy, so the audio thread cannot overwrite slots still
    // being read.
    readIndex.store ((read + hopSize) % ringSize, std::memory_order_release);

    // The history slides left by one hop and the new hop goes at the end, so each detector's
    // window ends at the newest sample.
    std::memmove (history.data(), history.data() + hopSize, sizeof (float) * (size_t) (historySize - hopSize));
    std::copy (hop.begin(), hop.end(), history.end() - hopSize);
    return true;
}

void TunerStage::analyse()
{
    const float gateParameter = parameter (parameters.gate, -90.0f);
    // An off gate becomes −150 dB, below historyLevelDb()'s floor of −120 dB, so every hop passes.
    const float gateDb = gateParameter <= gateOffDb ? -150.0f : gateParameter;
    a4 = parameter (parameters.a4Reference, 440.0f);
    transpose = juce::roundToInt (parameter (parameters.transpose, 0.0f));
    const float levelDb = historyLevelDb();

    const double responseMs = parameter (parameters.response, 500.0f);
    const double frequencySmoothing = std::clamp (responseMs / 1000.0, 0.03, 1.0);
    // A 500 ms response gives rateFactor 1, 250 ms gives 2, and 100 ms or less gives 3 (500/100 =
    // 5, clamped). The smoothing time runs from 0.03 s to 1 s.
    const double rateFactor = std::clamp (500.0 / std::max (responseMs, 100.0), 0.5, 3.0);

    if (levelDb < gateDb)
    {
        publishHeld (levelDb);
        return;
    }

    const auto detection = detect();
    const double n = detection.accepted ? noteNumber (detection.frequency) : -1.0;
    const int note = (int) std::lround (n);
    if (! detection.accepted || note < 0)
    {
        publishHeld (levelDb);
        return;
    }

    const double f = detection.frequency;
    // n = 69.2 gives note 69 and +20 cents.
    double rawCents = (n - note) * 100.0;
    const bool switched = holdNote (note, rawCents);
    // Without a switch, cents are measured from the held note: holding 69 while 70 is detected at
    // −40 gives −40 + 100 = +60.
    if (! switched)
        rawCents += 100.0 * (note - heldNote);

    const double reference = referenceFrequency (heldNote);
    // A new held note restarts the strobe and starts the smoothers at the raw values, so nothing
    // glides across notes.
    if (switched || heldNote != publishedNote)
    {
        publishedNote = heldNote;
        clearStrobeState();
        smoothedCents = shownCents = rawCents;
        smoothedFrequency = f;
    }

    trackStrobe (reference);
    const double candidate = centsCandidate (reference, rawCents);
    countJitter (candidate, reference);
    smoothCents (candidate, rateFactor);
    updateLock();
    // A one-pole step with time constant frequencySmoothing: the factor is 1 − exp(−hopSeconds/τ).
    smoothedFrequency += (f - smoothedFrequency) * (1.0 - std::exp (-hopSeconds / frequencySmoothing));

    publishAccepted (detection.clarity, reference, levelDb, gateDb);
}

void TunerStage::publishAccepted (double clarity, double reference, float levelDb, float gateDb)
{
    TunerReading reading;
    reading.frequency = (float) smoothedFrequency;
    reading.cents = (float) std::clamp (smoothedCents, -50.0, 50.0);
    reading.clarity = (float) clarity;
    reading.note = heldNote;
    reading.phase = (float) strobePhase;
    reading.offset = (float) meanOffset (reference);
    reading.level = levelDb;
    reading.confident = clarity >= requiredClarity && levelDb >= gateDb && heldNote >= 0;
    reading.inTune = locked;
    publish (reading);
}

TunerStage::Detection TunerStage::detect() noexcept
{
    const auto historyEnd = history.data() + historySize;
    const auto a = detectorA.detect (historyEnd - detectorA.getWindowSize(), 50.0, 1400.0, 0.85);
    auto chosen = a;
    double required = requiredClarity;

    // A wins outright with a pitch of 65 Hz or more and clarity of 0.85 or more; otherwise B runs
    // as well.
    const bool aIsGood = a.found && a.frequency >= lowNoteHz && a.clarity >= requiredClarity;
    if (! aIsGood)
    {
        const auto b = detectorB.detect (historyEnd - detectorB.getWindowSize(), 27.0, 1400.0, 0.85);
        if (b.found)
        {
            const int bNote = (int) std::lround (noteNumber (b.frequency));
            // A is kept when B is not clearer, or when B's note falls an octave below the held
            // note while A found 55 Hz or more. This keeps a held note from dropping an octave.
            const bool keepA = (a.found && a.frequency >= lowNoteHz && b.clarity < a.clarity)
                               || (heldNote >= 0 && a.found && a.frequency >= 55.0 && bNote == heldNote - 12);
            if (! keepA)
            {
                chosen = b;
                required = b.frequency < lowNoteHz ? lowNoteClarity : requiredClarity;
            }
        }
    }

    Detection detection;
    detection.accepted = chosen.found && chosen.clarity >= required;
    detection.clarity = chosen.clarity;
    detection.frequency = detection.accepted ? octaveChecked (chosen.frequency, chosen.yinFrequency) : 0.0;
    return detection;
}

double TunerStage::octaveChecked (double frequency, double yinFrequency) const noexcept
{
    if (yinFrequency <= 0.0)
        return frequency;

    const double ratio = frequency / yinFrequency;
    // A frequency about twice yinFrequency is replaced by it: 220 against 110.5 gives a ratio of
    // 1.99 and returns 110.5. The exception is when the held note is exactly 12 above yin's note.
    const bool octaveAbove = ratio > 1.94 && ratio < 2.06;
    const bool holdingUpperOctave = heldNote >= 0 && heldNote == (int) std::lround (noteNumber (yinFrequency)) + 12;
    return octaveAbove && ! holdingUpperOctave ? yinFrequency : frequency;
}

bool TunerStage::holdNote (int note, double cents) noexcept
{
    // The first note is adopted at once.
    if (heldNote < 0)
    {
        heldNote = note;
        candidateNote = -1;
        confirmations = 0;
        return true;
    }

    if (note == heldNote || std::abs (cents + 100.0 * (note - heldNote)) <= switchDistanceCents)
    {
        candidateNote = -1;
        confirmations = 0;
        return false;
    }

    // A different candidate restarts the count at 1.
    confirmations = note == candidateNote ? confirmations + 1 : 1;
    candidateNote = note;
    if (confirmations < switchConfirmations)
        return false;

    heldNote = note;
    candidateNote = -1;
    confirmations = 0;
    return true;
}

void TunerStage::trackStrobe (double reference) noexcept
{
    // The hop is mixed with cos and sin at the reference frequency and smoothed. The I/Q angle is
    // the strobe phase.
    const double step = twoPi * reference / analysisRate;
    const double a = heterodyneCoefficient;
    for (float x : hop)
    {
        inPhase += a * (x * std::cos (heterodynePhase) - inPhase);
        quadrature += a * (-x * std::sin (heterodynePhase) - quadrature);
        heterodynePhase = std::fmod (heterodynePhase + step, twoPi);
    }
    strobePhase = std::atan2 (quadrature, inPhase);

    // The phase change per hop over 2π, divided by hopSeconds, is the offset in Hz. The first hop
    // after a reset records 0.
    const double offset = lastStrobePhaseValid ? wrapToPi (strobePhase - lastStrobePhase) / twoPi / hopSeconds : 0.0;
    lastStrobePhase = strobePhase;
    lastStrobePhaseValid = true;

    offsets[(size_t) offsetIndex] = offset;
    offsetIndex = (offsetIndex + 1) % (int) offsets.size();
    offsetCount = std::min (offsetCount + 1, (int) offsets.size());
}

double TunerStage::meanOffset (double reference) const noexcept
{
    // Lower notes average more hops: 27.5 Hz gives round(11.9) = 12, 41.2 Hz gives 8, and 82.4 Hz
    // or higher gives 4.
    const int span = reference <= 1.0 ? 4 : std::clamp ((int) std::lround (328.0 / reference), 4, 12);
    const int used = std::min (offsetCount, span);
    if (used < 1)
        return 0.0;

    double sum = 0.0;
    for (int i = 1; i <= used; ++i)
        sum += offsets[(size_t) ((offsetIndex - i + (int) offsets.size()) % (int) offsets.size())];
    return sum / used;
}

double TunerStage::centsCandidate (double reference, double rawCents) const noexcept
{
    const double shifted = reference + meanOffset (reference);
    // 440 Hz with a mean offset of +2.55 Hz gives 1200·log2(442.55/440) ≈ +10 cents. The raw cents
    // serve when the shifted frequency is not positive, and jumps of more than 60 cents from
    // shownCents are refused.
    const double candidate = reference > 0.0 && shifted > 0.0 ? 1200.0 * std::log2 (shifted / reference) : rawCents;
    return std::abs (candidate - shownCents) > 60.0 ? shownCents : candidate;
}

void TunerStage::countJitter (double candidate, double reference) noexcept
{
    // Steps larger than 0.6 cents (1.2 below 55 Hz) in the same direction raise the count, and
    // smaller steps lower it.
    const double threshold = reference < 55.0 ? 1.2 : 0.6;
    const double change = candidate - shownCents;
    if (std::abs (change) > threshold)
    {
        const int sign = change > 0.0 ? 1 : -1;
        jitterCount = sign == jitterSign ? jitterCount + 1 : 1;
        jitterSign = sign;
    }
    else
    {
        jitterCount = std::max (jitterCount - 1, 0);
    }
    shownCents = candidate;
}

void TunerStage::smoothCents (double candidate, double rateFactor) noexcept
{
    double target = candidate;
    double omega = 22.0;
    // While jitterCount is below 3, targets within ±1.5 cents are pulled to 0 and ω grows with the
    // error: 10 cents gives ω = 8.5. A steady drift uses ω = 22.
    if (jitterCount < 3)
    {
        target = std::abs (candidate) < 1.5 ? 0.0 : candidate;
        omega = 0.35 * std::abs (target - smoothedCents) + 5.0;
    }
    omega = std::min (omega * rateFactor, 40.0);
    // A critically damped spring (damping 2ω), advanced by one Euler step per hop, with ω capped
    // at 40 after rateFactor.
    centsVelocity += hopSeconds * (omega * omega * (target - smoothedCents) - 2.0 * omega * centsVelocity);
    smoothedCents += hopSeconds * centsVelocity;
}

void TunerStage::updateLock() noexcept
{
    // Hysteresis: the lock needs 200 ms held within 0.5 cents and drops beyond 1.5 cents.
    if (locked)
    {
        if (std::abs (smoothedCents) > 1.5)
        {
            locked = false;
            lockTimerMs = 0.0;
        }
    }
    else if (std::abs (smoothedCents) < 0.5)
    {
        lockTimerMs += hopSeconds * 1000.0;
        locked = lockTimerMs >= 200.0;
    }
    else
    {
        lockTimerMs = 0.0;
    }
}

void TunerStage::publishHeld (float levelDb)
{
    // Keeps the last note and cents, with the note's reference frequency; clarity stays 0 and
    // confident stays false.
    TunerReading reading;
    reading.note = heldNote;
    reading.cents = (float) std::clamp (shownCents, -50.0, 50.0);
    reading.frequency = heldNote >= 0 ? (float) referenceFrequency (heldNote) : 0.0f;
    reading.phase = (float) strobePhase;
    reading.level = levelDb;
    publish (reading);
}

void TunerStage::publish (const TunerReading& reading) noexcept
{
    // Odd while writing: a reader that sees an odd count, or a different one
    // after its copy, throws the copy away.
    const auto count = sequence.load (std::memory_order_relaxed);
    // The fields are stored between an odd count and count + 2. The release on the last store
    // makes them visible to a reader that sees the new even count.
    sequence.store (count + 1, std::memory_order_relaxed);
    published.frequency.store (reading.frequency, std::memory_order_release);
    published.cents.store (reading.cents, std::memory_order_release);
    published.clarity.store (reading.clarity, std::memory_order_release);
    published.note.store (reading.note, std::memory_order_release);
    published.phase.store (reading.phase, std::memory_order_release);
    published.offset.store (reading.offset, std::memory_order_release);
    published.level.store (reading.level, std::memory_order_release);
    published.confident.store (reading.confident, std::memory_order_release);
    published.inTune.store (reading.inTune, std::memory_order_release);
    sequence.store (count + 2, std::memory_order_release);
}

TunerReading TunerStage::readReading()
{
    for (int attempt = 0; attempt < readTries; ++attempt)
    {
        const auto before = sequence.load (std::memory_order_acquire);
        // An odd count means a write is in progress; the attempt is spent without waiting.
        if ((before & 1u) != 0)
            continue;

        TunerReading copy;
        copy.frequency = published.frequency.load (std::memory_order_acquire);
        copy.cents = published.cents.load (std::memory_order_acquire);
        copy.clarity = published.clarity.load (std::memory_order_acquire);
        copy.note = published.note.load (std::memory_order_acquire);
        copy.phase = published.phase.load (std::memory_order_acquire);
        copy.offset = published.offset.load (std::memory_order_acquire);
        copy.level = published.level.load (std::memory_order_acquire);
        copy.confident = published.confident.load (std::memory_order_acquire);
        copy.inTune = published.inTune.load (std::memory_order_acquire);

        if (sequence.load (std::memory_order_relaxed) == before)
        {
            lastGoodCopy = copy;
            return copy;
        }
    }
    // After readTries failed attempts the last consistent copy is returned, which is a default
    // reading until the first success.
    return lastGoodCopy;
}

double TunerStage::noteNumber (double frequency) const noexcept
{
    // A transpose of 2 makes 440 Hz (with a4 at 440) read as note 67. referenceFrequency() is the
    // inverse.
    return 12.0 * std::log2 (frequency / a4) + 69.0 - transpose;
}

double TunerStage::referenceFrequency (int note) const noexcept
{
    return a4 * std::pow (2.0, (note + transpose - 69) / 12.0);
}

float TunerStage::parameter (const std::atomic<float>* value, float fallback) const noexcept
{
    // A null parameter reads as the fallback.
    return value != nullptr ? value->load (std::memory_order_relaxed) : fallback;
}

float TunerStage::historyLevelDb() const noexcept
{
    double sum = 0.0;
    for (float x : history)
        sum += (double) x * x;
    const double rms = std::sqrt (sum / (double) history.size());
    // The RMS of the whole history; below 1e-9 it floors at −120 dB instead of taking the log of
    // 0.
    return rms < 1.0e-9 ? -120.0f : (float) (20.0 * std::log10 (rms));
}
