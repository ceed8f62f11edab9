#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>

namespace testsupport
{
/** A fresh folder under the system's temporary directory, removed with
    everything in it when the object goes away. */
class TemporaryFolder
{
public:
    TemporaryFolder();
    ~TemporaryFolder();

    TemporaryFolder (const TemporaryFolder&) = delete;
    TemporaryFolder& operator= (const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return folder; }

    /** Writes text to the named file (a UTF-8 name, non-ASCII allowed) and returns its path. */
    std::filesystem::path writeText (const std::string& utf8Name, const std::string& text) const;
    std::filesystem::path writeJson (const std::string& utf8Name, const nlohmann::json& content) const;

private:
    std::filesystem::path folder;
};
} // namespace testsupport
