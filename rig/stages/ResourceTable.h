#pragma once

#include "rig/stages/EmbeddedModel.h"

#include <vector>

/** A table of resources compiled into the program: parallel lists of
    resource names and file names, and a lookup of a resource's bytes by its
    resource name. The rig's own table comes from rigResourceTable(); tests
    build one over a table of their own. */
struct ResourceTable
{
    using Lookup = const char* (*) (const char* resourceName, int& size);

    const char* const* resourceNames = nullptr;
    const char* const* resourceFileNames = nullptr;
    int count = 0;
    Lookup lookup = nullptr;

    /** The resource's bytes and size, or null and size 0 for a null, empty
        or unknown name. */
    const char* getNamedResource (const char* resourceName, int& size) const;
};

/** The table the rig is built with: the logo and no models. */
const ResourceTable& rigResourceTable();

/** Every ".nam" resource with data, in table order, named after its file
    name without the extension. */
std::vector<EmbeddedModel> scanEmbeddedModels (const ResourceTable& table);

/** The four built-in voices in voice order Chime, Glass, Twang, Crunch; an
    entry whose resource is absent stays empty. */
std::vector<EmbeddedModel> builtInVoiceModels (const ResourceTable& table);
