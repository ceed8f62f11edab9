/*
 * Checks how model config version strings are classified. The single registered checker maps each
 * string to supported, partially supported or unsupported. verify_config_version turns that result
 * into silence, a notice on standard error, or a runtime_error. parse_version reads exactly three
 * non-negative integers and throws invalid_argument for anything else.
 */
#include "engine/version.h"

#include "support/CerrCapture.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace
{
// Builds the exact standard-error text expected for a partially supported version, including the
// trailing newline, so the captured text can be compared whole.
const std::string partialNotice (const std::string& version)
{
    return "Model config is a partially-supported version " + version + ". Continuing with partial support.\n";
}
} // namespace

TEST (VersionTest, SupportFollowsTheVersionTable)
{
    using nam::VersionSupport;
    struct Case
    {
        const char* version;
        VersionSupport expected;
    };
    // Supported runs from 0.5.0 to 0.7.0, and later 0.7 patches are partial. Everything outside
    // that range is unsupported, and so is every string that is not exactly three bare dotted
    // numbers: a prefix, a trailing space, a sign, two or four parts, or an empty string.
    const Case cases[] = {
        { "0.5.0", VersionSupport::supported },
        { "0.5.4", VersionSupport::supported },
        { "0.6.3", VersionSupport::supported },
        { "0.7.0", VersionSupport::supported },
        { "0.7.1", VersionSupport::partiallySupported },
        { "0.7.12", VersionSupport::partiallySupported },
        { "0.4.9", VersionSupport::unsupported },
        { "0.4.0", VersionSupport::unsupported },
        { "0.8.0", VersionSupport::unsupported },
        { "1.0.0", VersionSupport::unsupported },
        { "0.7", VersionSupport::unsupported },
        { "0.7.0.1", VersionSupport::unsupported },
        { "v0.6.0", VersionSupport::unsupported },
        { "0.6.0 ", VersionSupport::unsupported },
        { "-0.6.0", VersionSupport::unsupported },
        { "", VersionSupport::unsupported },
    };

    // Exactly one checker must be registered; with several, front() would test an arbitrary one.
    ASSERT_EQ (nam::version_checkers().size(), 1u);
    auto& checker = *nam::version_checkers().front();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string ("version \"") + c.version + "\"");
        // check returns an int, so the expected enum is cast before comparing.
        EXPECT_EQ (checker.check (c.version), (int) c.expected);
    }
}

TEST (VersionTest, VerifyThrowsForUnsupportedAndWarnsForPartialSupport)
{
    for (const char* version : { "0.5.0", "0.7.0" })
    {
        SCOPED_TRACE (version);
        const testsupport::CerrCapture errors;
        EXPECT_NO_THROW (nam::verify_config_version (version));
        EXPECT_EQ (errors.text(), "");
    }

    {
        const testsupport::CerrCapture errors;
        EXPECT_NO_THROW (nam::verify_config_version ("0.7.1"));
        EXPECT_EQ (errors.text(), partialNotice ("0.7.1"));
    }

    // Malformed strings such as "0.7" and "garbage" surface here as runtime_error with the
    // unsupported message, not as parse_version's invalid_argument.
    for (const char* version : { "0.4.0", "0.8.0", "1.0.0", "0.7", "garbage" })
    {
        SCOPED_TRACE (version);
        try
        {
            nam::verify_config_version (version);
            FAIL() << "expected an exception";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_EQ (std::string (e.what()), std::string ("Model config is an unsupported version ") + version + ".");
        }
    }
}

TEST (VersionTest, ComponentsOutOfRangeEscapeTheCheck)
{
    try
    {
        // A component too large for the integer type throws out_of_range. That exception passes
        // through verify_config_version unconverted, unlike the other unsupported strings.
        nam::verify_config_version ("0.99999999999.0");
        FAIL() << "expected an exception";
    }
    catch (const std::out_of_range& e)
    {
        EXPECT_STREQ (e.what(), "Version string out of range: 0.99999999999.0");
    }
}

TEST (VersionTest, ParseVersionReadsThreeNumbersAndRejectsTheRest)
{
    const auto v = nam::parse_version ("12.34.56");
    EXPECT_EQ (v.major, 12);
    EXPECT_EQ (v.minor, 34);
    EXPECT_EQ (v.patch, 56);

    struct Case
    {
        const char* version;
        const char* expectedMessage;
    };
    // Negative components get their own message, distinct from non-numeric or wrongly counted
    // parts.
    const Case invalid[] = {
        { "a.b.c", "Invalid version string: a.b.c" },
        { "1.2", "Invalid version string: 1.2" },
        { "1..2", "Invalid version string: 1..2" },
        { "-1.0.0", "Negative version component: -1.0.0" },
        { "0.-7.0", "Negative version component: 0.-7.0" },
    };
    for (const auto& c : invalid)
    {
        SCOPED_TRACE (c.version);
        try
        {
            nam::parse_version (c.version);
            FAIL() << "expected an exception";
        }
        catch (const std::invalid_argument& e)
        {
            EXPECT_STREQ (e.what(), c.expectedMessage);
        }
    }
}
