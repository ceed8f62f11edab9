#pragma once

/** What the tuner shows: published by its analyser, copied by the editor. */
struct TunerReading
{
    float frequency = 0.0f;  // smoothed detected frequency, Hz
    float cents = 0.0f;      // displayed deviation, -50..50
    float clarity = 0.0f;    // of the accepted detection, 0..1 (0 while gated)
    int note = -1;           // MIDI-style note number (69 = A4), -1 = none
    float phase = 0.0f;      // strobe phase, radians
    float offset = 0.0f;     // mean frequency offset from the note's reference, Hz
    float level = 0.0f;      // input RMS level in dB
    bool confident = false;  // clear detection above the gate with a note held
    bool inTune = false;     // the in-tune lock
};
