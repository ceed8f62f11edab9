#pragma once

#include <memory>
#include <string>
#include <vector>

namespace nam
{
struct Version
{
    int major = 0;
    int minor = 0;
    int patch = 0;
};

enum class VersionSupport : int
{
    unsupported = 0,
    partiallySupported = 1,
    supported = 2
};

class IVersionSupportChecker
{
public:
    virtual ~IVersionSupportChecker() = default;
    /** Returns a VersionSupport value. */
    virtual int check (const std::string& version) = 0;
};

/** The checkers consulted by verify_config_version(); created on first use. */
std::vector<std::shared_ptr<IVersionSupportChecker>>& version_checkers();

/** Throws std::invalid_argument or std::out_of_range for a malformed string. */
Version parse_version (const std::string& version);

/** Throws std::runtime_error when no checker supports the version; writes a
    notice to the standard error stream for a partially supported one. */
void verify_config_version (const std::string& version);
} // namespace nam
