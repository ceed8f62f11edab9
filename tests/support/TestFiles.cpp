/*
 * Gives each test a private temporary folder with a random name and writes UTF-8-named files into
 * it. The destructor deletes the folder and everything written there.
 */
#include "support/TestFiles.h"

#include <fstream>
#include <random>
#include <stdexcept>
#include <system_error>

namespace testsupport
{
namespace
{
std::filesystem::path createUniqueFolder()
{
    std::random_device seed;
    std::mt19937_64 random (seed());
    const auto base = std::filesystem::temp_directory_path();

    for (int attempt = 0; attempt < 100; ++attempt)
    {
        auto candidate = base / ("nam-test-" + std::to_string (random()));
        // create_directory returns false when the name already exists, so a collision just tries
        // another random name. After 100 misses it throws.
        if (std::filesystem::create_directory (candidate))
            return candidate;
    }
    throw std::runtime_error ("Could not create a temporary test folder");
}
} // namespace

TemporaryFolder::TemporaryFolder()
    : folder (createUniqueFolder())
{
}

TemporaryFolder::~TemporaryFolder()
{
    std::error_code ignored;
    // Errors are ignored here so that the destructor never throws.
    std::filesystem::remove_all (folder, ignored);
}

std::filesystem::path TemporaryFolder::writeText (const std::string& utf8Name, const std::string& text) const
{
    const auto file = folder / std::filesystem::u8path (utf8Name);
    // Binary mode writes the text byte for byte, with no newline translation.
    std::ofstream stream (file, std::ios::binary);
    stream << text;
    // The stream is checked after writing, so a failure to open and a failure to write both throw.
    if (! stream)
        throw std::runtime_error ("Could not write test file " + file.string());
    return file;
}

std::filesystem::path TemporaryFolder::writeJson (const std::string& utf8Name, const nlohmann::json& content) const
{
    // dump with no arguments writes compact JSON without indentation.
    return writeText (utf8Name, content.dump());
}
} // namespace testsupport
