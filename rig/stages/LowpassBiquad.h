#pragma once

#include "rig/stages/modules/Biquad.h"

/** Designs the fixed low-pass behind an amp's Color voice (used while the
    amp coupling is off): a second-order low-pass at the cutoff, limited to
    20 Hz .. 0.45 x rate, with the given Q (at least 0.1). A design that is
    not finite (no rate) makes the filter a pass-through. The states are left
    alone. */
void lowpassBiquad (Biquad& biquad, double sampleRate, double cutoffHz, double q);
