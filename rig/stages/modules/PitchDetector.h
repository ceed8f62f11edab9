#pragma once

#include <juce_dsp/juce_dsp.h>

#include <memory>
#include <vector>

/** A McLeod-style pitch detector on one Hann-windowed frame: the normalised
    square difference from an FFT autocorrelation, the first key maximum
    within a fraction of the highest, refined by a parabola. It also gives a
    YIN estimate of the same frame, which the tuner uses as an octave check.

    configure() allocates; detect() does not. */
class PitchDetector
{
public:
    struct Result
    {
        double frequency = 0.0;
        double clarity = 0.0;
        double yinFrequency = 0.0;
        bool found = false;
    };

    PitchDetector();

    /** The window is the size rounded up to a power of two; a rate of 0 or
        less counts as 11025 Hz. */
    void configure (int size, double sampleRate);

    int getWindowSize() const noexcept { return windowSize; }

    /** Analyses getWindowSize() samples for a pitch between fmin and fmax;
        k (0.5..0.99) sets how close to the highest key maximum the chosen
        one must come. */
    Result detect (const float* frame, double fmin, double fmax, double k) noexcept;

private:
    void normalisedSquareDifference (double energy) noexcept;
    int chooseKeyMaximum (int tauMin, int tauMax, double k) const noexcept;
    double findPeriod (double fmin, double fmax) noexcept;

    int windowSize = 0;
    double rate = 11025.0;
    std::unique_ptr<juce::dsp::FFT> fft;
    std::vector<float> window;
    std::vector<float> windowed;
    std::vector<float> spectrum;
    std::vector<double> nsdf;
    std::vector<double> difference;
};
