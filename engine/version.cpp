/*
 * Decides whether a model's version string can be loaded. verify_config_version asks every
 * registered checker, under a mutex, and keeps the largest level returned. It throws for
 * unsupported and warns on stderr for partial support. The core checker accepts only
 * "digits.digits.digits" strings from 0.5.0 on. Its limits give these cases: 0.4.9 and 0.8.0 are
 * unsupported, 0.7.3 is partially supported, and 0.6.9 is supported.
 */
#include "engine/version.h"

#include <algorithm>
#include <iostream>
#include <mutex>
#include <regex>
#include <stdexcept>
#include <tuple>

namespace nam
{
namespace
{
const std::string minimumSupportedVersion = "0.5.0";
const std::string highestFullySupportedVersion = "0.7.0";

const std::regex& versionPattern()
{
    static const std::regex pattern (R"(^\d+\.\d+\.\d+$)");
    return pattern;
}

bool isBelow (const Version& a, const Version& b)
{
    // Lexicographic: major first, then minor, then patch.
    return std::tie (a.major, a.minor, a.patch) < std::tie (b.major, b.minor, b.patch);
}

// Re-throws stoi's errors with the whole version string in the message.
int parseComponent (const std::string& part, const std::string& whole)
{
    try
    {
        return std::stoi (part);
    }
    catch (const std::invalid_argument&)
    {
        throw std::invalid_argument ("Invalid version string: " + whole);
    }
    catch (const std::out_of_range&)
    {
        throw std::out_of_range ("Version string out of range: " + whole);
    }
}

class CoreVersionSupportChecker : public IVersionSupportChecker
{
public:
    int check (const std::string& version) override
    {
        if (! std::regex_match (version, versionPattern()))
            return (int) VersionSupport::unsupported;

        const auto v = parse_version (version);
        const auto minimum = parse_version (minimumSupportedVersion);
        const auto maximum = parse_version (highestFullySupportedVersion);

        // The minor limit is checked on its own, so any minor above 7 is rejected even when the
        // major is in range.
        if (isBelow (v, minimum) || v.major > maximum.major || v.minor > maximum.minor)
            return (int) VersionSupport::unsupported;
        if (isBelow (maximum, v))
            return (int) VersionSupport::partiallySupported;
        return (int) VersionSupport::supported;
    }
};

std::mutex& versionCheckMutex()
{
    static std::mutex mutex;
    return mutex;
}

int bestSupportLevel (const std::string& version)
{
    const std::lock_guard<std::mutex> lock (versionCheckMutex());
    // Starts from unsupported, so an empty checker list yields unsupported.
    int level = (int) VersionSupport::unsupported;
    for (const auto& checker : version_checkers())
        level = std::max (level, checker->check (version));
    return level;
}
} // namespace

std::vector<std::shared_ptr<IVersionSupportChecker>>& version_checkers()
{
    // The core checker is installed on first use; callers get the vector by reference and can
    // append their own checkers.
    static std::vector<std::shared_ptr<IVersionSupportChecker>> checkers { std::make_shared<CoreVersionSupportChecker>() };
    return checkers;
}

Version parse_version (const std::string& version)
{
    const auto firstDot = version.find ('.');
    const auto secondDot = firstDot == std::string::npos ? std::string::npos : version.find ('.', firstDot + 1);
    if (secondDot == std::string::npos)
        throw std::invalid_argument ("Invalid version string: " + version);

    // The patch stops at a newline if there is one, so "0.7.0\n" parses its patch as 0.
    const auto lineEnd = version.find ('\n', secondDot + 1);
    Version v;
    v.major = parseComponent (version.substr (0, firstDot), version);
    v.minor = parseComponent (version.substr (firstDot + 1, secondDot - firstDot - 1), version);
    v.patch = parseComponent (version.substr (secondDot + 1, lineEnd == std::string::npos ? std::string::npos : lineEnd - secondDot - 1), version);

    // stoi accepts a leading minus, so "-1.2.3" gets this far and is rejected here.
    if (v.major < 0 || v.minor < 0 || v.patch < 0)
        throw std::invalid_argument ("Negative version component: " + version);
    return v;
}

void verify_config_version (const std::string& version)
{
    const int level = bestSupportLevel (version);

    if (level == (int) VersionSupport::unsupported)
        throw std::runtime_error ("Model config is an unsupported version " + version + ".");

    if (level == (int) VersionSupport::partiallySupported)
        std::cerr << "Model config is a partially-supported version " << version
                  << ". Continuing with partial support." << std::endl;
}
} // namespace nam
