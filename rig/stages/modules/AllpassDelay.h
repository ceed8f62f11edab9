#pragma once

#include <vector>

/** A Schroeder allpass built on one delay line: the diffuser the spring and
    FDN reverbs put in front of their lines. With a coefficient of 0 it is a
    plain delay of its length.

    prepare() sizes the line; processSample() allocates nothing. */
class AllpassDelay
{
public:
    /** Sizes the line to length samples (at least 1) and clears it. */
    void prepare (int length);

    void reset() noexcept;

    /** One sample through the allpass with coefficient g. */
    float processSample (float x, float g) noexcept;

    int getLength() const noexcept { return (int) buffer.size(); }

private:
    std::vector<float> buffer;
    int writeIndex = 0;
};

/** A diffuser length in samples: length rounded, and 3 when that is below 4. */
int diffuserLength (double seconds, double sampleRate);

/** Greatest common divisor of two positive lengths. */
int greatestCommonDivisor (int a, int b) noexcept;

/** Raises length one by one until it shares no divisor with any of the first
    count lengths. */
int raiseUntilCoprime (int length, const int* others, int count) noexcept;
