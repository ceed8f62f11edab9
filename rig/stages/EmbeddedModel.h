#pragma once

#include <juce_core/juce_core.h>

/** A model's JSON text held in memory (a resource of the program); the
    holder does not own the bytes. An absent model has no data, size 0 and
    an empty name. */
struct EmbeddedModel
{
    const char* data = nullptr;
    int size = 0;
    juce::String name;
};
