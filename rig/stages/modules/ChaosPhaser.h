#pragma once

/** LFO value 0..1 at a phase (only its fractional part counts): 0 raised
    cosine, 1 triangle, any other shape a skewed triangle that rises for 0.3
    of the cycle and falls for 0.7. */
float phaserLfoShape (float phase, int shape) noexcept;

/** One row of the phaser's voicings: what the module reads (stages, sweep,
    LFO shape, stage spread) and the starting control values an editor
    recalls for a voicing it has no memory of. */
struct PhaserVoicing
{
    const char* name;
    int stages;
    float lowHz;
    float highHz;
    float factoryRate;
    float factoryColor;
    int lfoShape;
    float stageSpread;
    float factoryWidth;
    float factoryBrumo;
    float factoryDepth;
    float factoryMix;
};

/** Which controls of a rig voicing are the user's (a set flag) and the
    defaults used for the others. */
struct PhaserControls
{
    static constexpr int rateFlag = 1;
    static constexpr int depthFlag = 2;
    static constexpr int feedbackFlag = 4;
    static constexpr int stagesFlag = 8;
    static constexpr int widthFlag = 16;
    static constexpr int chaosFlag = 32;
    static constexpr int mixFlag = 64;

    const char* name;
    int flags;
    float depth;
    float feedback;
    float width;
    float chaos;
    float mix;
};

/** The "Brumo" phaser: up to twelve first-order allpass stages per channel
    with tanh-saturated feedback, swept by an LFO whose speed and centre a
    logistic-map (chaos) signal disturbs. A voicing sets the stage count, the
    sweep range, the LFO shape and how far the stages spread along the sweep.

    A plain record: the owner writes the public controls, calls updateSweep
    every sub-block (at most 32 samples) and processSample per sample, and
    flushDenormals once per block. Nothing here allocates. */
class ChaosPhaser
{
public:
    static constexpr int maxStages = 12;
    static constexpr int numChannels = 2;
    static constexpr int numVoicings = 4;
    /** "Advanced" among the rig's voicing choices: the last row's sweep with every control free. */
    static constexpr int advancedVoicing = 4;
    static constexpr float maxFeedback = 0.97f;

    static const PhaserVoicing voicings[numVoicings];
    /** One row per rig voicing choice, "Advanced" last. */
    static const PhaserControls controls[numVoicings + 1];
    /** Stage counts of the stage choices "Voiced", "2" ... "12"; 0 follows the voicing. */
    static const int stageChoices[7];

    ChaosPhaser();

    /** Clears every stage and feedback state, the LFO and the chaos map;
        coefficients and controls stay. */
    void reset() noexcept;

    /** Loads a voicing row (index held to 0..4, where 4 uses the last row). */
    void setVoicing (int index) noexcept;

    /** Stage override: 1 or more runs that many (at most 12), 0 follows the voicing. */
    void setUserStages (int stages) noexcept;

    /** Advances the LFO and the chaos map by one sub-block of n samples and
        recomputes every stage coefficient and the mix normalisation. */
    void updateSweep (int n) noexcept;

    /** One output sample of a channel (0 or 1). */
    float processSample (int channel, float x) noexcept;

    /** Clears a channel's stage and feedback states that are not finite or below 1e-20. */
    void flushDenormals (int channel) noexcept;

    int getActiveStages() const noexcept { return activeStages; }
    int getVoicingStages() const noexcept { return voicingStages; }
    float getStageSpread() const noexcept { return stageSpread; }
    float getSweepLowHz() const noexcept { return sweepLowHz; }
    float getSweepHighHz() const noexcept { return sweepHighHz; }
    int getLfoShape() const noexcept { return lfoShape; }
    float getLfoPhase() const noexcept { return lfoPhase; }
    float getChaosValue() const noexcept { return chaosValue; }
    float getNormalisation() const noexcept { return normalisation; }
    /** The LFO value at the current phase, 0..1. */
    float getLfoDisplay() const noexcept { return lfoDisplay; }
    float getCoefficient (int channel, int stage) const noexcept { return channels[channel].coefficient[stage]; }

    /** Host rate in Hz; the sweep takes a rate that is not positive as 48000. */
    double sampleRate = 44100.0;
    /** Free LFO rate in Hz. */
    float rate = 0.4f;
    /** LFO rate from the tempo in Hz, or not positive to run at the free rate. */
    float syncedRate = -1.0f;
    float depth = 0.7f;
    /** Feedback amount, 0..0.97. */
    float feedback = 0.0f;
    /** Right channel's LFO offset in half cycles, 0..1. */
    float width = 0.0f;
    float chaosAmount = 0.0f;
    float mix = 0.5f;
    /** User multiplier of the voicing's stage spread, 0..2. */
    float spread = 1.0f;
    /** Drive into the feedback saturation, 0.3..1.5. */
    float feedbackDrive = 0.9f;

private:
    struct Channel
    {
        float state[maxStages] {};
        float coefficient[maxStages] {};
        float feedbackState = 0.0f;
        float feedbackDrive = 0.9f;
    };

    double effectiveSampleRate() const noexcept;
    void stepChaos (int n, double fs) noexcept;
    void updateCoefficients (Channel& channel, float phase, float offset, double fs) noexcept;
    float coefficientAt (float position, double fs) const noexcept;
    void updateNormalisation() noexcept;

    Channel channels[numChannels];
    float lfoPhase = 0.0f;
    float chaosValue = 0.31f;
    float chaosSmoothed = 0.0f;
    int chaosStepCounter = 0;
    int voicingStages = 4;
    int userStages = 0;
    int activeStages = 4;
    float sweepLowHz = 320.0f;
    float sweepHighHz = 1600.0f;
    float stageSpread = 0.25f;
    int lfoShape = 0;
    float normalisation = 1.0f;
    float lfoDisplay = 0.0f;
};
