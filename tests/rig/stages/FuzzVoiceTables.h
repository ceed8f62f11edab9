#pragma once

#include "rig/stages/ResourceTable.h"

#include <juce_core/juce_core.h>

#include <map>
#include <string>
#include <vector>

namespace fuzztest
{
/** Every test resource, by resource name. Tables only list names, so the
    plain-function lookup of ResourceTable can serve all of them. */
inline std::map<std::string, std::string>& resourcePool()
{
    static std::map<std::string, std::string> pool;
    return pool;
}

inline const char* lookupTestResource (const char* resourceName, int& size)
{
    const auto found = resourcePool().find (resourceName);
    if (found == resourcePool().end())
        return nullptr;
    size = (int) found->second.size();
    return found->second.data();
}

/** The text of a "StageProbe" model (output = gain x input); `metadata` is
    the inside of a "metadata" object, none when empty. */
inline std::string probeVoice (float gain, const std::string& metadata = {})
{
    return "{\"version\": \"0.5.0\", \"architecture\": \"StageProbe\", \"config\": {}, \"weights\": ["
           + std::to_string (gain) + "], \"sample_rate\": 48000"
           + (metadata.empty() ? std::string() : ", \"metadata\": {" + metadata + "}") + "}";
}

struct VoiceFile
{
    std::string fileName;
    std::string bytes;
};

/** A resource table over the given files, in the given order. Must be
    created before the stages that scan it and outlive them. */
class VoiceTable
{
public:
    explicit VoiceTable (const std::vector<VoiceFile>& files)
    {
        static int tableCount = 0;
        const auto prefix = "table" + std::to_string (++tableCount) + "_";
        for (size_t i = 0; i < files.size(); ++i)
        {
            resourceNames.push_back (prefix + std::to_string (i));
            fileNames.push_back (files[i].fileName);
            resourcePool()[resourceNames.back()] = files[i].bytes;
        }
        for (size_t i = 0; i < files.size(); ++i)
        {
            namePointers.push_back (resourceNames[i].c_str());
            filePointers.push_back (fileNames[i].c_str());
        }
        table = { namePointers.data(), filePointers.data(), (int) files.size(), lookupTestResource };
    }

    VoiceTable (const VoiceTable&) = delete;
    VoiceTable& operator= (const VoiceTable&) = delete;

    const ResourceTable& get() const { return table; }

private:
    std::vector<std::string> resourceNames, fileNames;
    std::vector<const char*> namePointers, filePointers;
    ResourceTable table;
};

/** Voices named fuzz_v00, fuzz_v01, ... whose models multiply by 1, 2, 3, ...
    and carry no loudness, so their normalisation gain is 1. */
inline std::vector<VoiceFile> numberedVoices (int count)
{
    std::vector<VoiceFile> files;
    for (int i = 0; i < count; ++i)
        files.push_back ({ std::string ("fuzz_v") + (i < 10 ? "0" : "") + std::to_string (i) + ".nam",
                           probeVoice ((float) (i + 1)) });
    return files;
}

/** Threads of this process named "FuzzVoiceBuild" (Linux task names). */
inline int builderThreadCount()
{
    int count = 0;
    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        if (task.getChildFile ("comm").loadFileAsString().trim() == "FuzzVoiceBuild")
            ++count;
    return count;
}
} // namespace fuzztest
