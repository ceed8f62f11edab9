#pragma once

#include "rig/stages/modules/AllpassDelay.h"
#include "rig/stages/modules/HighShelf.h"
#include "rig/stages/modules/SpringFdn.h"

#include <array>
#include <vector>

/** The spring reverb: its Allpass engine runs eight dispersive spring lines
    per channel (delay lines whose feedback passes a chain of twenty allpass
    sections, damped, DC-blocked and slowly modulated) behind two
    pre-diffusers, then a tanh limiter and a "sparkle" high shelf. The
    alternative FDN engine (SpringFdn) runs instead when the engine flag is
    set. Both engines produce the wet signal only.

    prepare() sizes every line; the setters and the process calls allocate
    nothing. */
class SpringReverb
{
public:
    static constexpr int maxChannels = 2;
    static constexpr int linesPerChannel = 8;

    SpringReverb();

    /** Sizes the lines, the pre-diffusers, the shelf and the FDN for the rate
        (48000 when not positive) and 1 or 2 channels (held there). */
    void prepare (double sampleRate, int maximumBlockSize, int channels);

    /** Clears the spring lines, the pre-diffusers and the shelf states. */
    void resetLines() noexcept;

    /** Feedback ceiling of the Allpass engine; the owner holds it to 0.6..0.985. */
    void setSustain (float newSustain) noexcept { sustain = newSustain; }
    /** Coefficient of the pre-diffusers; the owner holds it to 0..0.9. */
    void setDiffusion (float newDiffusion) noexcept { diffusion = newDiffusion; }
    /** Gain of the 4 kHz sparkle shelf in dB, held to 0..6. */
    void setSparkle (float decibels) noexcept;

    /** Allpass engine settings, each 0..1: feedback from 0.6 to the sustain,
        chirp dispersion, drive (dispersion rising with the level) and tone
        (the lines' damping, with decay). Cheap enough for every block. */
    void setSpringParameters (float decay, float dispersion, float drive, float tone) noexcept;

    /** FDN engine settings (SpringFdn::setParameters). */
    void setFdnParameters (float decay, float damp, float width, float density, float modulation, bool freeze) noexcept;
    /** FDN freeze length (SpringFdn::setFreezeLength). */
    void setFreezeLength (float milliseconds, bool matchLevel) noexcept;

    /** Selects the engine the owner runs: the FDN or the spring lines. */
    void setFdnEngine (bool useFdn) noexcept { fdnEngine = useFdn; }
    bool usesFdnEngine() const noexcept { return fdnEngine; }

    /** Replaces min(numChannels, channel count) channels with the Allpass engine's wet signal. */
    void processAllpassEngine (float* const* channels, int numChannels, int numSamples) noexcept;

    SpringFdn& getFdn() noexcept { return fdn; }
    const SpringFdn& getFdn() const noexcept { return fdn; }

    int getNumChannels() const noexcept { return numChannels; }
    int getLineLength (int channel, int line) const noexcept;
    int getDiffuserLength (int channel, int diffuser) const noexcept;
    float getFeedback() const noexcept { return feedback; }
    float getSparkle() const noexcept { return sparkleDb; }

private:
    class SpringLine
    {
    public:
        static constexpr int numSections = 20;

        void prepare (double sampleRate, int length, float lfoHz, float lfoPhase, float chirp);
        void reset() noexcept;
        void setDamping (float tone, float decay) noexcept;
        float processSample (float d, float dispersion, float feedbackGain, float drive) noexcept;
        void snapToZero() noexcept;
        int getLength() const noexcept { return length; }

    private:
        float readModulated() noexcept;
        float dcBlock (float x) noexcept;
        float disperse (float x, float a) noexcept;

        std::array<float, 2 * numSections> sectionStates {};
        std::array<float, numSections> sectionCosines {};
        std::vector<float> buffer;
        std::array<float, 2> dcInputs {};
        std::array<float, 2> dcOutputs {};
        int length = 8;
        int writeIndex = 0;
        float sampleRate = 48000.0f;
        float lowPass = 0.0f;
        float lowPass2 = 0.0f;
        float envelope = 0.0f;
        float dampingCoefficient = 0.0f;
        float lowPass2Coefficient = 0.0f;
        float highPassAmount = 0.0f;
        float dcCoefficient = 0.0f;
        float envelopeRelease = 0.0f;
        float lfoSin = 0.0f;
        float lfoCos = 1.0f;
        float lfoK = 0.0f;
        float modulationDepth = 0.0f;
    };

    void prepareLines (int channel, double lengthScale, float phaseOffset);
    void prepareDiffusers (int channel, double lengthScale);
    void designShelf() noexcept;
    void snapToZero() noexcept;

    float sustain = 0.84f;
    float diffusion = 0.62f;
    float sparkleDb = 1.5f;
    std::array<std::array<SpringLine, linesPerChannel>, maxChannels> lines;
    std::array<std::array<AllpassDelay, 2>, maxChannels> diffusers;
    std::array<HighShelf, maxChannels> shelves;
    int numChannels = 0;
    double sampleRate = 48000.0;
    float feedback = 0.0f;
    float dispersionAmount = 0.0f;
    float driveAmount = 0.0f;
    SpringFdn fdn;
    bool fdnEngine = false;
};
