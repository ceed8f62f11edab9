#pragma once

#include <juce_core/juce_core.h>

/** The name of a MIDI note without its octave, spelt with sharps or flats;
    negative notes wrap into the same twelve names. */
juce::String noteName (int note, bool flats);
