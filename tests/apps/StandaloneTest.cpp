#include "PluginHost.h"

#include <gtest/gtest.h>
#include <jack/jack.h>

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace
{
using namespace std::chrono_literals;

/** A JACK client of the test's own, to watch the server's ports. */
class JackWatcher
{
public:
    JackWatcher() : client (jack_client_open ("standalone-test", JackNoStartServer, nullptr)) {}
    ~JackWatcher()
    {
        if (client != nullptr)
            jack_client_close (client);
    }

    bool isConnected() const { return client != nullptr; }

    int countPorts (const char* namePattern, unsigned long flags) const
    {
        return (int) portNames (namePattern, flags).size();
    }

    /** Every port of the server, for the failure message. */
    std::string describePorts() const
    {
        std::string text;
        for (const auto& name : portNames (nullptr, 0))
            text += "\n  " + name;
        return text.empty() ? " none" : text;
    }

private:
    std::vector<std::string> portNames (const char* namePattern, unsigned long flags) const
    {
        std::vector<std::string> names;
        if (const char** ports = jack_get_ports (client, namePattern, JACK_DEFAULT_AUDIO_TYPE, flags))
        {
            for (int i = 0; ports[i] != nullptr; ++i)
                names.emplace_back (ports[i]);
            jack_free (ports);
        }
        return names;
    }

    jack_client_t* client;
};

/** The standalone program as a child process; stopped when the test ends. */
class ChildProgram
{
public:
    explicit ChildProgram (const juce::File& program)
    {
        const auto path = program.getFullPathName().toStdString();
        char* argv[] = { const_cast<char*> (path.c_str()), nullptr };
        if (posix_spawn (&pid, path.c_str(), nullptr, nullptr, argv, environ) != 0)
            pid = -1;
    }

    ~ChildProgram()
    {
        if (isRunning())
        {
            kill (pid, SIGKILL);
            waitpid (pid, nullptr, 0);
        }
    }

    bool isRunning()
    {
        return pid > 0 && exitStatus < 0 && ! reaped (WNOHANG);
    }

    /** Asks the program to quit the way a terminal's Ctrl-C does and waits
        for it; the exit status, or -1 when it did not end in time. */
    int quit()
    {
        kill (pid, SIGINT);
        for (int i = 0; i < 200 && isRunning(); ++i)
            std::this_thread::sleep_for (50ms);
        return exitStatus;
    }

private:
    bool reaped (int options)
    {
        int status = 0;
        if (waitpid (pid, &status, options) != pid)
            return false;
        exitStatus = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
        return true;
    }

    pid_t pid = -1;
    int exitStatus = -1;
};

constexpr const char* rigPorts = "^Pellix[^:]*:";
} // namespace

TEST (Standalone, RunsUnderJackAndQuitsCleanly)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "no DISPLAY: the standalone program needs an X server (run under xvfb-run)";
    JackWatcher jack;
    if (! jack.isConnected())
        GTEST_SKIP() << "no JACK server (start one with scripts/env.sh start_dummy_jack)";

    const auto program = testhost::findBuildArtefact ("Zantho Trelk");
    ASSERT_TRUE (program.existsAsFile()) << "not built: " << program.getFullPathName();
    const auto settingsFile = juce::File (juce::SystemStats::getEnvironmentVariable ("ZANTHO_SETTINGS_ROOT", {}))
                                  .getChildFile ("Zantho/Zantho Grunto/global.settings");
    settingsFile.deleteFile();

    // A program that scans the server before its driver has registered every
    // port opens without them.
    for (int i = 0; i < 100 && jack.countPorts ("^system:", 0) < 4; ++i)
        std::this_thread::sleep_for (50ms);
    ASSERT_GE (jack.countPorts ("^system:", 0), 4) << "the dummy server has its ports:" << jack.describePorts();

    ChildProgram child (program);
    ASSERT_TRUE (child.isRunning());

    // The device may be opened more than once while the program starts, so
    // wait for the whole stereo pair in both directions.
    const auto hasStereoPorts = [&] {
        return jack.countPorts (rigPorts, JackPortIsOutput) == 2 && jack.countPorts (rigPorts, JackPortIsInput) == 2;
    };
    for (int i = 0; i < 300 && child.isRunning() && ! hasStereoPorts(); ++i)
        std::this_thread::sleep_for (50ms);
    EXPECT_TRUE (hasStereoPorts()) << "the rig's stereo input and output are registered with JACK; the server has:"
                                   << jack.describePorts();

    std::this_thread::sleep_for (3s);
    ASSERT_TRUE (child.isRunning()) << "the program kept running with audio flowing";

    EXPECT_EQ (child.quit(), 0);
    EXPECT_TRUE (settingsFile.existsAsFile()) << "the processor was destroyed properly and saved its settings";
}
