#pragma once

/** The coupling tone stage behind an amp's Color voice: an input high-pass,
    a tanh clipper whose bias follows the signal (antialiased to first order
    through its antiderivative), a DC blocker and two tone low-passes. The
    selected voice sets the base frequencies and clip amount; the three tone
    knobs move them. Everything runs per sample in single precision and
    allocates nothing. */
class ColorTone
{
public:
    /** Clears the states and sets the tone knobs to their centres; a rate of
        0 or less counts as 48000 Hz. Drive and voice stay. */
    void prepare (double sampleRate);

    /** Takes the voice's tone row; an index outside the voices takes the default row. */
    void setVoice (int voiceIndex);

    /** Tighten, warmth and give, each 0..1, against the current voice row. */
    void setTone (float tighten, float warmth, float give);

    /** Clipper drive, limited to 0.6..3. */
    void setDrive (float newDrive);

    float processSample (float x) noexcept;

    /** Zeroes tiny or non-finite states; once per block. */
    void flushDenormals() noexcept;

private:
    float clipAntialiased (float input, float bias) const noexcept;

    double sampleRate = 48000.0;
    float highpassCoefficient = 0.0f;
    float highpassState = 0.0f;
    float dcCoefficient = 0.0f;
    float dcState = 0.0f;
    float lowpassCoefficient = 1.0f;
    float lowpass1State = 0.0f;
    float lowpass2State = 0.0f;
    float amount = 0.0f;
    float biasDepth = 0.0f;
    float envelopeCoefficient = 0.0f;
    float envelope = 0.0f;
    float previousInput = 0.0f;
    float drive = 1.6f;
    float voiceLowpassHz = 5500.0f;
    float voiceHighpassHz = 90.0f;
    float voiceAmount = 0.45f;
};
