/*
 * Drives the looper once per audio block. processLooper reads the four footswitch parameters as
 * edges and copies the looper settings into looperDrive. It asks the message thread to allocate
 * the buffer if needed, finds the sample where a synced action lands, runs the looper on the bus,
 * and publishes its status through atomics. Nothing runs until looperBufferReady is set by
 * prepareLooper or allocateLooperWhenRequested. When the looper is switched on or off, runLooper
 * crossfades its output with the dry bus over about 5 ms.
 */
#include "rig/processor/ZanthoRigAudioProcessor.h"

using namespace rigchain;

namespace
{
// A release this long after its press counts as a second action.
constexpr double holdSeconds = 0.4;
// Crossfade length when switching on or off; runLooper stretches it to at least 8 samples.
constexpr double looperFadeSeconds = 0.005;
// A disabled looper whose mix has fallen below this is treated as fully faded out and skipped.
constexpr float silentMix = 1.0e-4f;
constexpr int syncMode = 1;
constexpr int beatUnit = 1;
constexpr int loopTopPunch = 0;
// Indices into the four-element button and action arrays.
constexpr int writeButton = 0, playButton = 1, undoButton = 2, clearButton = 3;
} // namespace

void ZanthoRigAudioProcessor::processLooper (float* const* channels, int numChannels, int numSamples) noexcept
{
    // After a load the buttons' values are the new reference, not presses.
    const auto holdBack = stateLoading.load() || looperResync.exchange (false);
    // Edges are still read while holding back, so lastButtons follows the loaded values and yields
    // no actions.
    const auto actions = looperButtonActions (holdBack);
    // The counter advances every block so that press and release times measure how long a switch
    // was held.
    looperDrive.sampleCounter += numSamples;
    if (! holdBack)
        transferLooperParameters();

    if (looperDrive.enabled && ! looperBufferReady.load (std::memory_order_acquire))
    {
        // The exchange makes sure only the first block that finds no buffer triggers the async
        // allocation; until it is ready the bus passes through dry.
        if (! looperAllocRequest.exchange (true))
            triggerAsyncUpdate();
        return;
    }
    if (! looperBufferReady.load (std::memory_order_acquire))
        return;

    // Called every block once the buffer exists, because it also advances the internal clock when
    // the host is stopped.
    const auto actionSample = looperActionSample (numSamples);
    looper.setSynced (looperDrive.synced);
    // Unsynced, a pending action is applied at once instead of waiting for a boundary, before this
    // block's presses.
    if (! looperDrive.synced)
    {
        looper.applyPendingAction();
        looper.publishState();
    }
    pressLooperButtons (actions);
    runLooper (channels, numChannels, numSamples, actionSample);
    publishLooperStatus();
}

// Each field is its own relaxed atomic, so a reader gets each value separately rather than as one
// set.
void ZanthoRigAudioProcessor::PublishedLooperStatus::store (const Looper::Status& status) noexcept
{
    state.store (status.state, std::memory_order_relaxed);
    pendingAction.store (status.pendingAction, std::memory_order_relaxed);
    position.store (status.position, std::memory_order_relaxed);
    length.store (status.length, std::memory_order_relaxed);
    recording.store (status.recording, std::memory_order_relaxed);
    playing.store (status.playing, std::memory_order_relaxed);
    layerAudible.store (status.layerAudible, std::memory_order_relaxed);
    layerUndoable.store (status.layerUndoable, std::memory_order_relaxed);
    cleared.store (status.cleared, std::memory_order_relaxed);
}

void ZanthoRigAudioProcessor::publishLooperStatus() noexcept
{
    looperStatus.store (looper.getStatus());
    // When the looper has no message, looperEvent keeps its previous value.
    if (const auto message = looper.takeMessage(); message != Looper::noMessage)
        looperEvent.store (message);
}

std::array<bool, 4> ZanthoRigAudioProcessor::looperButtonActions (bool holdBack) noexcept
{
    // A held footswitch acts on its press and again on a release after more
    // than 0.4 s; a short tap acts once, unless the editor clicked it.
    const auto holdSamples = (juce::int64) std::floor (holdSeconds * safeRate (preparedSampleRate));
    std::array<bool, 4> actions {};
    for (size_t button = 0; button < actions.size(); ++button)
    {
        const auto value = valueOf (looperParameter.buttons[button]);
        auto& last = looperDrive.lastButtons[button];
        // Edges cross 0.5; for example, 0.3 then 0.8 is a press and 0.8 then 0.2 is a release.
        const auto pressed = value > 0.5f && last <= 0.5f;
        const auto released = value <= 0.5f && last > 0.5f;
        last = value;
        if (holdBack || (! pressed && ! released))
            continue;

        // The click flag is only consumed on an edge, so it stays set until the next press or
        // release.
        const auto clicked = looperClicked[button].exchange (false);
        if (pressed)
        {
            actions[button] = true;
            // The press time is the counter at the start of the block, before processLooper
            // advances it.
            looperDrive.pressTimes[button] = looperDrive.sampleCounter;
        }
        else
        {
            // At 48 kHz, a release 24000 samples after the press exceeds 19200 and acts again; a
            // release after 10000 samples acts only if the editor clicked.
            actions[button] = clicked || looperDrive.sampleCounter - looperDrive.pressTimes[button] > holdSamples;
        }
    }
    return actions;
}

// Runs every block unless holding back after a load.
void ZanthoRigAudioProcessor::transferLooperParameters() noexcept
{
    auto& drive = looperDrive;
    drive.enabled = isOn (looperParameter.on);
    drive.synced = indexOf (looperParameter.mode) == syncMode;
    drive.beatUnit = indexOf (looperParameter.unit) == beatUnit;
    looper.setPunchAtLoopTop (indexOf (looperParameter.punch) == loopTopPunch);
    looper.setStopMode (indexOf (looperParameter.stop));
    drive.level = decibelsToGain (valueOf (looperParameter.level));
    drive.feedback = valueOf (looperParameter.feedback);
}

int ZanthoRigAudioProcessor::looperActionSample (int numSamples) noexcept
{
    auto& drive = looperDrive;
    const auto fs = safeRate (preparedSampleRate);
    // Host tempo is used only when it lies between 20 and 400 bpm; otherwise the chain tempo is
    // used.
    auto tempo = chainBpm;
    if (transport.hasTempo && transport.bpm > 20.0 && transport.bpm < 400.0)
        tempo = transport.bpm;
    looperTempo.store ((float) tempo, std::memory_order_relaxed);

    // Unit length in quarter-note beats; in bar mode 6/8 gives 6 * 4 / 8 = 3 beats.
    const auto unit = drive.beatUnit ? 1.0 : transport.numerator * 4.0 / transport.denominator;
    double toBoundary = 0.0;
    if (transport.playing && transport.hasPosition)
    {
        // In bar mode the phase is measured from the last bar start when the host supplies it.
        const auto position = transport.ppq - (! drive.beatUnit && transport.hasBarStart ? transport.barStart : 0.0);
        auto phase = std::fmod (position, unit);
        if (phase < 0.0)
            phase += unit;
        // Remaining beats divided by beats per sample; at 120 bpm and 48 kHz, 0.25 beats left
        // gives 0.25 / (2 / 48000) = 6000 samples.
        toBoundary = phase <= 1.0e-9 ? 0.0 : (unit - phase) / (tempo / 60.0 / fs);
    }
    else
    {
        // With the host stopped, an internal sample clock is used; at 120 bpm and 48 kHz one beat
        // is 24000 samples, never fewer than 1.
        const auto unitSamples = std::max (1.0, unit * 60.0 / tempo * fs);
        const auto phase = std::fmod (drive.internalClock, unitSamples);
        toBoundary = phase == 0.0 ? 0.0 : unitSamples - phase;
        drive.internalClock += numSamples;
    }

    const auto offset = std::max (0, (int) toBoundary);
    // For example, a boundary 300.7 samples away in a 512-sample block gives offset 300, while
    // 6000 gives -1, meaning no action this block.
    return drive.synced && toBoundary >= 0.0 && toBoundary < numSamples ? offset : -1;
}

void ZanthoRigAudioProcessor::pressLooperButtons (const std::array<bool, 4>& actions) noexcept
{
    // Write and play are quantised exactly when sync mode is on.
    const auto quantised = looperDrive.synced;
    if (actions[writeButton])
        looper.pressWrite (quantised);
    if (actions[playButton])
        looper.pressPlay (quantised);
    if (actions[undoButton])
        looper.pressUndo();
    if (actions[clearButton])
        looper.pressClear();
}

void ZanthoRigAudioProcessor::runLooper (float* const* channels, int numChannels, int numSamples, int actionSample) noexcept
{
    auto& drive = looperDrive;
    const auto target = drive.enabled ? 1.0f : 0.0f;
    // Disabled and faded out: the bus stays dry and mix is pinned to exactly 0.
    if (! drive.enabled && drive.mix <= silentMix)
    {
        drive.mix = 0.0f;
        return;
    }

    auto* left = channels[0];
    auto* right = numChannels > 1 ? channels[1] : nullptr;
    const auto scratchTooShort = (int) drive.scratchLeft.size() < numSamples;
    // Fully on, or with no room in scratch, the looper runs in place and mix snaps to its target
    // without a fade.
    if ((drive.enabled && drive.mix >= 1.0f) || scratchTooShort)
    {
        looper.process (left, right, left, right, numSamples, actionSample, drive.level, drive.feedback, 1.0f);
        drive.mix = target;
        return;
    }

    // Fading in or out: the looper runs on a copy that is crossfaded with the bus.
    std::copy_n (left, numSamples, drive.scratchLeft.data());
    if (right != nullptr)
        std::copy_n (right, numSamples, drive.scratchRight.data());
    looper.process (drive.scratchLeft.data(), right != nullptr ? drive.scratchRight.data() : nullptr,
                    drive.scratchLeft.data(), right != nullptr ? drive.scratchRight.data() : nullptr, numSamples,
                    actionSample, drive.level, drive.feedback, 1.0f);

    // At 48 kHz the fade lasts 0.005 * 48000 = 240 samples, so the step is 1/240 per sample; low
    // rates use at least 8 samples.
    const auto step = (float) (1.0 / std::max (looperFadeSeconds * safeRate (preparedSampleRate), 8.0));
    auto mix = drive.mix;
    for (int i = 0; i < numSamples; ++i)
    {
        mix = mix < target ? std::min (target, mix + step) : std::max (target, mix - step);
        // Linear crossfade: dry + (wet - dry) * mix, so mix 0 leaves the bus dry and mix 1 gives
        // the looper output.
        left[i] += (drive.scratchLeft[(size_t) i] - left[i]) * mix;
        if (right != nullptr)
            right[i] += (drive.scratchRight[(size_t) i] - right[i]) * mix;
    }
    drive.mix = std::clamp (mix, 0.0f, 1.0f);
}

void ZanthoRigAudioProcessor::prepareLooper (double sampleRate, int blockSize)
{
    // The buffer is allocated here only if it already existed or the looper is on; otherwise it
    // waits for an allocation request.
    if (looperBufferReady.load() || isOn (looperParameter.on))
    {
        looper.prepare (safeRate (sampleRate));
        looperBufferReady.store (true, std::memory_order_release);
    }
    const auto scratchLength = (size_t) std::max (16, blockSize);
    looperDrive.scratchLeft.assign (scratchLength, 0.0f);
    looperDrive.scratchRight.assign (scratchLength, 0.0f);
    // Starts at full mix when the looper is on and ready, so a prepare causes no fade-in.
    looperDrive.mix = isOn (looperParameter.on) && looperBufferReady.load() ? 1.0f : 0.0f;
    transferLooperParameters();
    // A prepare is no press.
    for (size_t button = 0; button < looperDrive.lastButtons.size(); ++button)
        looperDrive.lastButtons[button] = valueOf (looperParameter.buttons[button]);
}

void ZanthoRigAudioProcessor::allocateLooperWhenRequested()
{
    // The release store pairs with the acquire loads in processLooper, so the audio thread sees
    // the buffer as ready only after prepare has finished.
    if (looperAllocRequest.load() && ! looperBufferReady.load())
    {
        looper.prepare (safeRate (getSampleRate()));
        looperBufferReady.store (true, std::memory_order_release);
    }
}
