#pragma once

#include <juce_core/juce_core.h>

/** True when the path names an existing model file. A relative path would
    resolve against the working folder, so it names none. */
inline bool namesExistingModelFile (const juce::String& path)
{
    return juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile();
}
