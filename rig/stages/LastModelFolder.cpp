/*
 * Holds the one definition of the shared last-chosen model folder.
 */
#include "rig/stages/LastModelFolder.h"

juce::String lastModelFolder;
