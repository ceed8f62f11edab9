/*
 * Runs a stereo looper over a base buffer and an overdub layer, both sized in prepare for 120 s.
 * pressWrite, pressPlay, pressUndo and pressClear either change the state at once or set a pending
 * action. process applies that action at actionSample, while overdub punches and loop-end stops
 * wait for atLoopEnd. Per sample, process records into base, or plays base plus the gain-scaled
 * layer; when overdubbing it also scales base by feedback and adds the input to the layer.
 * Merging, discarding, wiping and loop extension then advance a few samples each. Gains move
 * linearly over fadeLength, status is republished after each block and each prepared press, and
 * message holds one notice until takeMessage reads it.
 */
#include "rig/stages/modules/Looper.h"

#include <algorithm>
#include <utility>

namespace
{
// At 48 kHz this gives 5,760,000 samples per channel.
constexpr double maximumSeconds = 120.0;
// A requested stop completes once playGain falls to or below this.
constexpr float silentGain = 1.0e-4f;
// Merging two positions per sample folds a whole layer in within half a loop length; clearing and
// copying run four per sample.
constexpr int mergeStepsPerSample = 2;
constexpr int clearStepsPerSample = 4;

float approach (float value, float target, float step) noexcept
{
    // Moves linearly without overshoot: 0.3 toward 1 in steps of 0.5 goes 0.8, then 1.
    return value < target ? std::min (value + step, target) : std::max (value - step, target);
}
} // namespace

Looper::Looper()
{
    // Publishes a status before any buffers exist; process and the press methods check isPrepared
    // first.
    publishState();
}

void Looper::prepare (double rate)
{
    sampleRate = rate > 0.0 ? rate : 48000.0;
    capacity = (int) (maximumSeconds * sampleRate);
    // About 5 ms (240 samples at 48 kHz) for gain ramps and 8 ms (384) for the loop edge fades,
    // with at least 8 samples each.
    fadeLength = std::max ((int) (0.005 * sampleRate), 8);
    edgeFadeLength = std::max ((int) (0.008 * sampleRate), 8);

    // The only allocation: each channel of base and layer is filled with capacity zeros.
    for (auto* buffers : { &base, &layer })
        for (auto& channel : *buffers)
            channel.assign ((size_t) capacity, 0.0f);

    state = empty;
    pending = noAction;
    overdubAfter = false;
    loopLength = position = recorded = multiplyUnit = overdubStartLength = 0;
    extension = {};
    layerAudible = layerUndoable = cleared = false;
    saved = {};
    remerge = false;
    mergeA = {};
    mergeB = {};
    wipe = {};
    stopWaitsForLoopEnd = stopRequested = resetPositionOnStop = false;
    overdubTail = 0;
    playGain = playGainTarget = overdubRamp = layerGain = 0.0f;
    message = noMessage;
    publishState();
}

int Looper::takeMessage() noexcept
{
    // Returns the notice and resets it to noMessage, so each notice is read once.
    return std::exchange (message, (int) noMessage);
}

void Looper::publishState() noexcept
{
    status.state = state;
    status.pendingAction = pending;
    // While recording, position and length both report the number of recorded samples.
    status.position = state == recording ? recorded : position;
    status.length = state == recording ? recorded : loopLength;
    status.recording = state == recording || state == overdubbing;
    status.playing = state == playing || state == overdubbing;
    status.layerAudible = layerAudible;
    status.layerUndoable = layerUndoable;
    status.cleared = cleared;
}

//==============================================================================
void Looper::startRecordingNow() noexcept
{
    pending = noAction;
    overdubAfter = false;
    loopLength = position = recorded = multiplyUnit = overdubStartLength = 0;
    extension = {};
    layerAudible = layerUndoable = cleared = false;
    remerge = false;
    mergeA = {};
    mergeB = {};
    stopWaitsForLoopEnd = stopRequested = resetPositionOnStop = false;
    overdubTail = 0;
    overdubRamp = 0.0f;
    // The layer is wiped over its full capacity in the background so an older overdub cannot
    // reappear in the new loop; base is overwritten by the recording itself.
    wipe = { true, 0 };
    state = recording;
    playGainTarget = 1.0f;
}

void Looper::closeLoop (bool play) noexcept
{
    // Short takes are padded with silence to at least 4 fade lengths and capped at capacity: 500
    // samples at 48 kHz become a 960-sample loop with samples 500..959 zeroed.
    loopLength = std::min (capacity, std::max (recorded, 4 * fadeLength));
    for (auto& channel : base)
        std::fill (channel.begin() + recorded, channel.begin() + loopLength, 0.0f);
    applyFades();
    // The loop grows by multiplyUnit each time an overdub runs past its end.
    multiplyUnit = loopLength;
    position = 0;

    if (! play)
    {
        state = stopped;
        playGainTarget = 0.0f;
        overdubAfter = false;
        return;
    }

    state = playing;
    pending = noAction;
    stopWaitsForLoopEnd = stopRequested = resetPositionOnStop = false;
    playGainTarget = 1.0f;
    // An overdub requested while close-and-play was pending starts at once.
    if (std::exchange (overdubAfter, false))
        beginOverdub();
}

void Looper::closeAtCapacity() noexcept
{
    closeLoop (true);
    message = loopAtMaximumLength;
}

void Looper::applyFades() noexcept
{
    // The fade is limited to a quarter of the loop: a 960-sample loop gets min(384, 240) = 240.
    // The ramp starts at 0, so the first and last samples become silent.
    const auto fade = std::min (edgeFadeLength, loopLength / 4);
    for (int j = 0; j < fade; ++j)
    {
        const auto gain = (float) j / (float) fade;
        for (auto& channel : base)
        {
            channel[(size_t) j] *= gain;
            channel[(size_t) (loopLength - 1 - j)] *= gain;
        }
    }
}

void Looper::beginOverdub() noexcept
{
    // The previous overdub is folded into the loop, or thrown away when it
    // had been undone, from here on over one loop length.
    if (! mergeA.running && layerUndoable)
    {
        // The pass starts at the play head and covers one loop length. An audible layer is added
        // into base (mergeA); an undone one is zeroed (mergeB).
        const Merge pass { true, position, 0, loopLength };
        if (layerAudible)
            mergeA = pass;
        else
            mergeB = pass;
        layerUndoable = false;
    }

    // Kept so undo during this overdub can shrink a loop it extended.
    overdubStartLength = loopLength;
    overdubRamp = 0.0f;
    overdubTail = 0;
    layerAudible = true;
    state = overdubbing;
}

void Looper::endOverdub() noexcept
{
    // The input keeps fading out of the layer over one fade length.
    overdubTail = fadeLength;
    state = playing;

    // While the older layer is still being folded in, this one is folded in
    // after it and cannot be undone.
    if (mergeA.running)
    {
        // The finished merge pass starts a second pass for this layer.
        remerge = true;
        layerUndoable = false;
        return;
    }
    layerAudible = true;
    layerUndoable = true;
}

void Looper::playFromTop() noexcept
{
    state = playing;
    position = 0;
    playGainTarget = 1.0f;
}

void Looper::startStopFade() noexcept
{
    stopRequested = true;
    playGainTarget = 0.0f;
}

void Looper::cancelStopFade() noexcept
{
    // Only undoes a stop in progress; playGainTarget is left alone otherwise.
    if (! stopRequested)
        return;
    stopRequested = false;
    resetPositionOnStop = false;
    playGainTarget = 1.0f;
}

void Looper::requestAction (bool quantised, int mode) noexcept
{
    // An unquantised press, or stopInstantly mode, starts the fade at once. An unquantised stop
    // also returns the position to 0 when it completes.
    if (! quantised || mode == stopInstantly)
    {
        startStopFade();
        pending = noAction;
        resetPositionOnStop = ! quantised;
        return;
    }
    pending = stopPlaying;
    // stopAtLoopEnd leaves the stop to atLoopEnd; otherwise applyPendingAction starts it at
    // actionSample.
    stopWaitsForLoopEnd = mode == stopAtLoopEnd;
}

void Looper::applyPendingAction() noexcept
{
    switch (pending)
    {
        case startRecording:
            startRecordingNow();
            break;
        case closeAndPlay:
            closeLoop (true);
            break;
        case stopPlaying:
            if (state == recording)
            {
                closeLoop (false);
                break;
            }
            // Returns with pending still set, so atLoopEnd can pick up this stop.
            if (stopWaitsForLoopEnd)
                return;
            if (state == overdubbing)
                endOverdub();
            startStopFade();
            break;
        case startPlaying:
            playFromTop();
            if (std::exchange (overdubAfter, false))
                beginOverdub();
            break;
        default:
            // Overdub punches wait for the loop's top or end, not a boundary.
            return;
    }
    pending = noAction;
}

//==============================================================================
void Looper::pressWrite (bool quantised) noexcept
{
    if (! isPrepared())
        return;

    // A second press while an action waits edits that action instead of the state.
    if (pending != noAction)
    {
        handlePendingWrite();
    }
    else
    {
        // Writing during a stop fade keeps the loop playing.
        cancelStopFade();
        switch (state)
        {
            case empty:
                if (quantised)
                    pending = startRecording;
                else
                    startRecordingNow();
                break;
            case recording:
                if (quantised)
                    pending = closeAndPlay;
                else
                    closeLoop (true);
                break;
            case playing:
                // punchAtLoopTop makes the overdub wait for the loop's top.
                if (punchAtLoopTop)
                    pending = overdubAtLoopTop;
                else
                    beginOverdub();
                break;
            case overdubbing:
                if (punchAtLoopTop)
                    pending = endOverdubAtLoopEnd;
                else
                    endOverdub();
                break;
            case stopped:
                if (quantised)
                {
                    pending = startPlaying;
                    overdubAfter = true;
                }
                else
                {
                    // Unquantised, a stopped loop starts from the top and overdubs straight away.
                    playFromTop();
                    beginOverdub();
                }
                break;
            default:
                break;
        }
    }
    publishState();
}

void Looper::handlePendingWrite() noexcept
{
    switch (pending)
    {
        case closeAndPlay:
        case startPlaying:
            // The overdub is queued to follow the close or the start.
            overdubAfter = true;
            break;
        case stopPlaying:
            stopWaitsForLoopEnd = false;
            // A stop pending during recording becomes close-and-play; otherwise the stop is
            // cancelled.
            pending = state == recording ? closeAndPlay : noAction;
            break;
        default:
            // Cancels a pending recording start or overdub punch.
            pending = noAction;
            break;
    }
}

void Looper::pressPlay (bool quantised) noexcept
{
    if (! isPrepared())
        return;

    // A pending end-of-overdub does not block play, which ends the overdub itself.
    if (pending != noAction && pending != endOverdubAtLoopEnd)
    {
        handlePendingPlay (quantised);
    }
    else
    {
        cancelStopFade();
        switch (state)
        {
            case empty:
                message = nothingToDo;
                break;
            case recording:
                if (quantised)
                    pending = stopPlaying;
                else
                    closeLoop (false);
                break;
            case playing:
                requestAction (quantised, stopMode);
                break;
            case overdubbing:
                endOverdub();
                requestAction (quantised, stopMode);
                break;
            case stopped:
                if (quantised)
                    pending = startPlaying;
                else
                    playFromTop();
                break;
            default:
                break;
        }
    }
    publishState();
}

void Looper::handlePendingPlay (bool quantised) noexcept
{
    switch (pending)
    {
        case closeAndPlay:
            // Close without playing, and drop any queued overdub.
            pending = stopPlaying;
            overdubAfter = false;
            break;
        case stopPlaying:
            pending = noAction;
            stopWaitsForLoopEnd = false;
            break;
        case startPlaying:
            pending = noAction;
            overdubAfter = false;
            break;
        case overdubAtLoopTop:
            pending = noAction;
            // Cancels the punch and stops instead.
            requestAction (quantised, stopMode);
            break;
        default:
            pending = noAction;
            break;
    }
}

void Looper::pressUndo() noexcept
{
    if (! isPrepared())
        return;

    switch (state)
    {
        case recording:
            discardRecording();
            break;
        case playing:
        case stopped:
            // Undo first cancels a pending recording start or punch.
            if (pending == startRecording || pending == overdubAtLoopTop)
            {
                pending = noAction;
                message = done;
            }
            else if (mergeA.running)
            {
                message = busyMerging;
            }
            else if (layerUndoable)
            {
                // Toggles the last overdub in and out; layerGain fades it over one fade length.
                layerAudible = ! layerAudible;
            }
            else
            {
                message = nothingToDo;
            }
            break;
        case overdubbing:
            undoWhileOverdubbing();
            break;
        case empty:
            undoWhileEmpty();
            break;
        default:
            break;
    }
    publishState();
}

void Looper::discardRecording() noexcept
{
    state = empty;
    pending = noAction;
    overdubAfter = false;
    // The buffers are not cleared; the next recording overwrites base.
    recorded = loopLength = position = 0;
    message = done;
}

void Looper::undoWhileOverdubbing() noexcept
{
    if (mergeA.running)
    {
        message = busyMerging;
        return;
    }

    if (pending == endOverdubAtLoopEnd)
        pending = noAction;

    // The overdub in progress is discarded over the loop length as it stands. If it extended the
    // loop, the old length returns and the position wraps: 60000 in a loop shrunk from 96000 to
    // 48000 becomes 12000.
    mergeB = { true, position, 0, loopLength };
    if (loopLength > overdubStartLength)
    {
        loopLength = overdubStartLength;
        position %= loopLength;
        extension.running = false;
        wipe = { true, 0 };
    }
    layerUndoable = false;
    overdubTail = 0;
    state = playing;
    message = done;
}

void Looper::undoWhileEmpty() noexcept
{
    if (pending == startRecording)
    {
        pending = noAction;
        message = done;
        return;
    }

    if (! cleared)
    {
        message = nothingToDo;
        return;
    }

    // pressClear left the buffers and loopLength alone, so restoring the saved flags brings the
    // loop back stopped.
    state = stopped;
    layerAudible = saved.layerAudible;
    layerUndoable = saved.layerUndoable;
    mergeA.running = saved.mergeRunning;
    mergeA.position = saved.mergePosition;
    cleared = false;
    message = loopRestored;
}

void Looper::pressClear() noexcept
{
    if (! isPrepared())
        return;

    // Only a stopped loop can be cleared. The snapshot lets one undo restore it, and a running
    // merge is paused until then.
    if (state == stopped)
    {
        // Buffers and loop length stay, so one undo can bring the loop back.
        saved = { layerAudible, layerUndoable, mergeA.running, mergeA.position };
        mergeA.running = false;
        state = empty;
        pending = noAction;
        overdubAfter = stopWaitsForLoopEnd = layerAudible = false;
        cleared = true;
        playGainTarget = 0.0f;
        message = loopCleared;
    }
    else
    {
        message = state == empty ? nothingToDo : stopBeforeClearing;
    }
    publishState();
}

//==============================================================================
void Looper::process (const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                      int numSamples, int actionSample, float level, float feedback, float dryGain) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        // The pending action is applied before sample actionSample; a value outside
        // 0..numSamples-1 applies none this block.
        if (i == actionSample && isPrepared())
            applyPendingAction();

        const auto left = inLeft[i];
        // A missing right input mirrors the left.
        const auto right = inRight != nullptr ? inRight[i] : left;
        auto loopLeft = 0.0f;
        auto loopRight = 0.0f;

        if (isPrepared())
        {
            layerGain = approach (layerGain, layerTargetGain(), 1.0f / (float) fadeLength);

            if (state == recording)
                record (left, right);
            else if (state == playing || state == overdubbing)
                playSample (left, right, feedback, loopLeft, loopRight);
            else if (state == stopped && synced && loopLength > 0 && ++position >= loopLength)
                position = 0;

            // Background merges, wipes and copies advance every sample, even while stopped.
            mergeUndoLayerStep();
            playGain = approach (playGain, playGainTarget, 1.0f / (float) fadeLength);
            finishStopWhenSilent();
        }

        const auto loopGain = level * playGain;
        // The loop signal is silent until prepared; otherwise it is scaled by both level and the
        // play fade.
        outLeft[i] = dryGain * left + loopGain * loopLeft;
        if (outRight != nullptr)
            outRight[i] = dryGain * right + loopGain * loopRight;
    }
    publishState();
}

float Looper::layerTargetGain() const noexcept
{
    // The layer is heard while overdubbing, while being merged into base, or while it is undoable
    // and not undone.
    return state == overdubbing || mergeA.running || (layerAudible && layerUndoable) ? 1.0f : 0.0f;
}

void Looper::record (float left, float right) noexcept
{
    if (recorded < capacity)
    {
        base[0][(size_t) recorded] = left;
        base[1][(size_t) recorded] = right;
        ++recorded;
    }
    // Filling the buffer closes the loop and plays it, with a notice.
    if (recorded >= capacity)
        closeAtCapacity();
}

void Looper::playSample (float inLeft, float inRight, float feedback, float& loopLeft, float& loopRight) noexcept
{
    const auto p = (size_t) position;
    // Reads before the overdub writes, so new input at this position is first heard on the next
    // pass.
    loopLeft = layerGain * layer[0][p] + base[0][p];
    loopRight = layerGain * layer[1][p] + base[1][p];

    const auto rampStep = 1.0f / (float) fadeLength;
    if (state == overdubbing)
    {
        overdubRamp = std::min (1.0f, overdubRamp + rampStep);
        // Each overdub pass multiplies the base by feedback: 0.8 leaves 0.512 after three passes.
        base[0][p] *= feedback;
        base[1][p] *= feedback;
        layer[0][p] += inLeft * overdubRamp;
        layer[1][p] += inRight * overdubRamp;
    }
    else if (overdubTail > 0)
    {
        // The input fades out of the layer instead of being cut off.
        overdubRamp = std::max (0.0f, overdubRamp - rampStep);
        layer[0][p] += inLeft * overdubRamp;
        layer[1][p] += inRight * overdubRamp;
        --overdubTail;
    }

    if (++position >= loopLength)
        atLoopEnd();
}

void Looper::atLoopEnd() noexcept
{
    if (state == overdubbing)
    {
        // An overdub that reaches the end stops if asked to at loop end, or if another extension
        // would exceed capacity or one is still copying.
        if (pending == endOverdubAtLoopEnd)
        {
            pending = noAction;
            endOverdub();
            position = 0;
        }
        else if (loopLength + multiplyUnit > capacity || extension.running)
        {
            endOverdub();
            position = 0;
            message = loopAtMaximumLength;
        }
        else
        {
            // Grow by one first length; the copy runs well ahead of the play head.
            extension = { true, 0, loopLength, multiplyUnit };
            loopLength += multiplyUnit;
        }
        return;
    }

    // Outside overdubbing, the top of the loop is where waiting punches and loop-end stops take
    // effect.
    position = 0;
    if (pending == overdubAtLoopTop)
    {
        pending = noAction;
        beginOverdub();
    }
    else if (pending == stopPlaying && stopWaitsForLoopEnd)
    {
        pending = noAction;
        stopWaitsForLoopEnd = false;
        startStopFade();
    }
}

void Looper::finishStopWhenSilent() noexcept
{
    if (! stopRequested || playGain > silentGain)
        return;
    state = stopped;
    stopRequested = false;
    // Only an unquantised stop returns the position to 0.
    if (std::exchange (resetPositionOnStop, false))
        position = 0;
}

//==============================================================================
void Looper::mergeUndoLayerStep() noexcept
{
    stepMergeIntoLoop();
    stepDiscardLayer();
    stepWipe();
    stepExtension();
}

void Looper::stepMergeIntoLoop() noexcept
{
    if (! mergeA.running)
        return;

    // Adds the layer into base and zeroes it, wrapping at the pass length; the pass may start
    // anywhere in the loop.
    for (int k = 0; k < mergeStepsPerSample && mergeA.count < mergeA.length; ++k)
    {
        const auto p = (size_t) mergeA.position;
        for (size_t c = 0; c < base.size(); ++c)
        {
            base[c][p] += layer[c][p];
            layer[c][p] = 0.0f;
        }
        if (++mergeA.position >= mergeA.length)
            mergeA.position = 0;
        ++mergeA.count;
    }

    if (mergeA.count < mergeA.length)
        return;

    mergeA.running = false;
    // A layer that ended during this pass is merged next, starting at the current play position.
    if (std::exchange (remerge, false))
    {
        mergeA = { true, position, 0, loopLength };
        layerUndoable = false;
    }
}

void Looper::stepDiscardLayer() noexcept
{
    if (! mergeB.running)
        return;

    for (int k = 0; k < clearStepsPerSample && mergeB.count < mergeB.length; ++k)
    {
        for (auto& channel : layer)
            channel[(size_t) mergeB.position] = 0.0f;
        if (++mergeB.position >= mergeB.length)
            mergeB.position = 0;
        ++mergeB.count;
    }
    mergeB.running = mergeB.count < mergeB.length;
}

void Looper::stepWipe() noexcept
{
    if (! wipe.running)
        return;

    // Clears the whole capacity, not just the loop: 120 s at four samples per sample takes 30 s of
    // playing.
    for (int k = 0; k < clearStepsPerSample && wipe.index < capacity; ++k, ++wipe.index)
        for (auto& channel : layer)
            channel[(size_t) wipe.index] = 0.0f;
    wipe.running = wipe.index < capacity;
}

void Looper::stepExtension() noexcept
{
    if (! extension.running)
        return;

    // Copies the first multiplyUnit samples of base onto the new section.
    for (int k = 0; k < clearStepsPerSample && extension.count > 0; ++k)
    {
        for (auto& channel : base)
            channel[(size_t) extension.destination] = channel[(size_t) extension.source];
        ++extension.source;
        ++extension.destination;
        --extension.count;
    }
    extension.running = extension.count > 0;
}
