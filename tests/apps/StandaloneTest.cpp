#include "PluginHost.h"

#include <gtest/gtest.h>
#include <jack/jack.h>

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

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
        const char** ports = jack_get_ports (client, namePattern, JACK_DEFAULT_AUDIO_TYPE, flags);
        if (ports == nullptr)
            return 0;
        int count = 0;
        while (ports[count] != nullptr)
            ++count;
        jack_free (ports);
        return count;
    }

private:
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

    ChildProgram child (program);
    ASSERT_TRUE (child.isRunning());

    for (int i = 0; i < 300 && child.isRunning() && jack.countPorts (rigPorts, JackPortIsOutput) == 0; ++i)
        std::this_thread::sleep_for (50ms);
    EXPECT_EQ (jack.countPorts (rigPorts, JackPortIsOutput), 2) << "the rig's stereo output is registered with JACK";
    EXPECT_EQ (jack.countPorts (rigPorts, JackPortIsInput), 2) << "the rig's stereo input is registered with JACK";

    std::this_thread::sleep_for (3s);
    ASSERT_TRUE (child.isRunning()) << "the program kept running with audio flowing";

    EXPECT_EQ (child.quit(), 0);
    EXPECT_TRUE (settingsFile.existsAsFile()) << "the processor was destroyed properly and saved its settings";
}
