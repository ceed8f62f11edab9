#pragma once

#include <juce_core/juce_core.h>

/** Folder of the last model file chosen through any stage's chooser; the
    global settings keep it as "lastdir_nam". Message thread only. */
extern juce::String lastModelFolder;
