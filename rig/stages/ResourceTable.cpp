/*
 * Reads resources compiled into the program and picks out the neural amp models among them by file
 * name; scanEmbeddedModels() feeds builtInVoiceModels(), which sorts matches into fixed voice
 * slots.
 */
#include "rig/stages/ResourceTable.h"

#include <BinaryData.h>

#include <array>

const char* ResourceTable::getNamedResource (const char* resourceName, int& size) const
{
    // Zeroed first so a rejected or failed lookup never leaves a stale size.
    size = 0;
    if (resourceName == nullptr || *resourceName == 0 || lookup == nullptr)
        return nullptr;

    const auto* data = lookup (resourceName, size);
    if (data == nullptr)
        size = 0;
    return data;
}

const ResourceTable& rigResourceTable()
{
    // Built once, on the first call, from the generated BinaryData tables.
    static const ResourceTable table { BinaryData::namedResourceList, BinaryData::originalFilenames,
                                       BinaryData::namedResourceListSize, BinaryData::getNamedResource };
    return table;
}

namespace
{
juce::String modelNameOf (const juce::String& fileName)
{
    return fileName.containsChar ('.') ? fileName.upToLastOccurrenceOf (".", false, false) : fileName;
}
} // namespace

std::vector<EmbeddedModel> scanEmbeddedModels (const ResourceTable& table)
{
    std::vector<EmbeddedModel> models;
    for (int i = 0; i < table.count; ++i)
    {
        const juce::String fileName (table.resourceFileNames[i]);
        // Filtered by file name, case-insensitively, but fetched by resource name; entries without
        // bytes are dropped.
        if (! fileName.endsWithIgnoreCase (".nam"))
            continue;

        int size = 0;
        const auto* data = table.getNamedResource (table.resourceNames[i], size);
        if (data != nullptr && size > 0)
            models.push_back ({ data, size, modelNameOf (fileName) });
    }
    return models;
}

std::vector<EmbeddedModel> builtInVoiceModels (const ResourceTable& table)
{
    static const std::array<const char*, 4> voiceNames { "voice_chime", "voice_glass", "voice_twang", "voice_crunch" };

    std::vector<EmbeddedModel> voices (voiceNames.size());
    for (auto& model : scanEmbeddedModels (table))
        for (size_t v = 0; v < voiceNames.size(); ++v)
            if (model.name == voiceNames[v] && voices[v].data == nullptr)
                voices[v] = model;
    return voices;
}
