#pragma once

#include "engine/dsp.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

/** Gain in dB that brings a model's loudness to -18 dB unless its peak
    would then rise above -8 dB; limited to -12..+30 dB. */
double loudnessGainDb (double loudnessDb, std::optional<float> peakDb = std::nullopt);

/** Three seconds of a decaying guitar-like chord peaking at -12 dBFS; empty
    for a rate that gives no samples. */
std::vector<float> makeLoudnessTestSignal (double sampleRate);

struct LoudnessMeasurement
{
    double loudnessDb = 0.0;
    double peakDb = 0.0;
    bool valid = false;
};

/** Runs the test signal through the model (which must be reset for this
    rate and block size) and measures the band-limited RMS and the raw peak
    of its output. Invalid for bad arguments, a non-finite or silent output,
    or when the calling loader thread is asked to stop. Allocates. */
LoudnessMeasurement measureModelLoudness (nam::DSP& model, double sampleRate, int blockSize);

/** Linear level gain of an embedded model: from the built-in loudness table
    when the name is known there, else from its metadata loudness. */
float embeddedModelGain (const juce::String& name, const char* data, int size);
/** 10^(clamp(-18 - loudness, -12, 18) / 20) from the JSON's metadata, 1 without one. */
float metadataLoudnessGain (const char* data, int size);
