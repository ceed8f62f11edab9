#pragma once

#include <array>
#include <vector>

/** The rig's stereo phrase looper. It records a first loop, plays it, and
    overdubs into a separate layer that undo hides and redo brings back until
    the next overdub folds it into the loop. An overdub held past the loop end
    grows the loop by whole multiples of its first length. Starts and stops
    fade over 5 ms; a clear can be reversed by one undo.

    Button presses act at once or leave a pending action that runs at the
    boundary sample the owner passes to process(), or at the loop's top or end.

    prepare() allocates 120 s of loop and layer memory per channel and must
    run off the audio thread; the buttons and process() allocate nothing. */
class Looper
{
public:
    enum State { empty = 0, recording = 1, playing = 2, overdubbing = 3, stopped = 4 };

    enum PendingAction
    {
        noAction = 0,
        startRecording = 1,
        closeAndPlay = 2,
        stopPlaying = 3,
        startPlaying = 4,
        overdubAtLoopTop = 5,
        endOverdubAtLoopEnd = 6
    };

    enum StopMode { stopAtNextBar = 0, stopAtLoopEnd = 1, stopInstantly = 2 };

    /** Outcome codes of a button press. */
    enum Message
    {
        noMessage = 0,
        done = 4,
        nothingToDo = 5,
        loopRestored = 6,
        stopBeforeClearing = 7,
        loopCleared = 8,
        loopAtMaximumLength = 9,
        busyMerging = 10
    };

    /** What the editor shows; written by publishState(). */
    struct Status
    {
        int state = empty;
        int pendingAction = noAction;
        /** The recorded length while recording, else the play position. */
        int position = 0;
        /** The recorded length while recording, else the loop length. */
        int length = 0;
        bool recording = false;
        bool playing = false;
        bool layerAudible = false;
        bool layerUndoable = false;
        bool cleared = false;
    };

    Looper();

    /** Sizes and zeroes the buffers for 120 s at the rate (48000 when not
        positive) and empties the looper. Allocates: never on the audio thread. */
    void prepare (double sampleRate);

    bool isPrepared() const noexcept { return capacity > 0; }
    int getCapacity() const noexcept { return capacity; }
    int getFadeLength() const noexcept { return fadeLength; }

    /** The owner quantises to a tempo grid: a stopped loop keeps its place on it. */
    void setSynced (bool shouldFollowGrid) noexcept { synced = shouldFollowGrid; }
    /** Overdubs start at the loop top and end at the loop end ("Loop Top" punch). */
    void setPunchAtLoopTop (bool atLoopTop) noexcept { punchAtLoopTop = atLoopTop; }
    void setStopMode (int mode) noexcept { stopMode = mode; }

    /** Button presses; quantised ones wait for the next boundary. */
    void pressWrite (bool quantised) noexcept;
    void pressPlay (bool quantised) noexcept;
    void pressUndo() noexcept;
    void pressClear() noexcept;

    /** One block. inRight may be null (inLeft feeds both channels) and so may
        outRight; input and output may be the same buffers. The pending action
        runs before sample actionSample when it lies in the block. level scales
        the loop, feedback the old loop while overdubbing, dryGain the input. */
    void process (const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                  int numSamples, int actionSample, float level, float feedback, float dryGain) noexcept;

    /** Carries out the pending action now (a boundary has come). */
    void applyPendingAction() noexcept;

    /** Refreshes the status block from the current state. */
    void publishState() noexcept;
    const Status& getStatus() const noexcept { return status; }

    /** The outcome of the last button press, once; noMessage after that. */
    int takeMessage() noexcept;

private:
    struct Merge
    {
        bool running = false;
        int position = 0;
        int count = 0;
        int length = 0;
    };

    struct Extension
    {
        bool running = false;
        int source = 0;
        int destination = 0;
        int count = 0;
    };

    struct Wipe
    {
        bool running = false;
        int index = 0;
    };

    struct SavedForRestore
    {
        bool layerAudible = false;
        bool layerUndoable = false;
        bool mergeRunning = false;
        int mergePosition = 0;
    };

    void startRecordingNow() noexcept;
    void closeLoop (bool play) noexcept;
    void closeAtCapacity() noexcept;
    void beginOverdub() noexcept;
    void endOverdub() noexcept;
    void playFromTop() noexcept;
    void startStopFade() noexcept;
    void cancelStopFade() noexcept;
    /** A stop: at once, at the next boundary or at the loop end. */
    void requestAction (bool quantised, int mode) noexcept;
    void applyFades() noexcept;
    void mergeUndoLayerStep() noexcept;
    void stepMergeIntoLoop() noexcept;
    void stepDiscardLayer() noexcept;
    void stepWipe() noexcept;
    void stepExtension() noexcept;

    void handlePendingWrite() noexcept;
    void handlePendingPlay (bool quantised) noexcept;
    void undoWhileOverdubbing() noexcept;
    void undoWhileEmpty() noexcept;
    void discardRecording() noexcept;

    void record (float left, float right) noexcept;
    void playSample (float inLeft, float inRight, float feedback, float& loopLeft, float& loopRight) noexcept;
    void atLoopEnd() noexcept;
    float layerTargetGain() const noexcept;
    void finishStopWhenSilent() noexcept;

    double sampleRate = 48000.0;
    int capacity = 0;
    int fadeLength = 8;
    int edgeFadeLength = 8;
    std::array<std::vector<float>, 2> base;
    std::array<std::vector<float>, 2> layer;

    int state = empty;
    int pending = noAction;
    bool overdubAfter = false;
    int loopLength = 0;
    int position = 0;
    int recorded = 0;
    int multiplyUnit = 0;
    int overdubStartLength = 0;
    Extension extension;
    bool layerAudible = false;
    bool layerUndoable = false;
    bool cleared = false;
    SavedForRestore saved;
    bool remerge = false;
    Merge mergeA;
    Merge mergeB;
    Wipe wipe;
    bool stopWaitsForLoopEnd = false;
    bool stopRequested = false;
    bool resetPositionOnStop = false;
    int overdubTail = 0;
    float playGain = 0.0f;
    float playGainTarget = 0.0f;
    float overdubRamp = 0.0f;
    float layerGain = 0.0f;
    Status status;
    int message = noMessage;

    bool synced = false;
    bool punchAtLoopTop = true;
    int stopMode = stopAtNextBar;
};
