// The single-instance hand-over between two real processes of the probe program.

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "gp/src/common/files/FilePath.h"
#include "os/tests/TestFolder.h"

// `environ` is the test process's own environment; the constructor copies it into each child, so
// variables set by VariableScope reach the probes.
extern char** environ;

using HA::OS::Testing::TestFolder;

namespace {

// Runs one copy of the probe program as a child process, with its standard output piped back to
// the test. line() reads that pipe line by line, exitCode() waits for and reaps the child, and the
// destructor kills and reaps any child that was never waited for, so no probe outlives its test.
class Probe {
public:
    // With `errorsToo` its standard error comes into the same lines.
    Probe(const std::string& mode, const std::string& key, const std::string& runtime,
          const std::vector<std::string>& args = {}, bool errorsToo = false)
    {
        // out[0] is the read end the test keeps and out[1] the write end the child gets as its
        // output; if pipe fails the constructor returns with mPid still -1, so started() is false.
        int out[2];
        if (::pipe(out) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The file actions run only in the child: dup2 makes the pipe's write end its descriptor
        // 1, and with `errorsToo` also descriptor 2.
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        if (errorsToo)
            posix_spawn_file_actions_adddup2(&actions, out[1], 2);
        // The child closes its copy of the read end, so only the test holds it.
        posix_spawn_file_actions_addclose(&actions, out[0]);
        // The three test values come first, and any inherited XDG_RUNTIME_DIR is skipped, so each
        // probe sees only the test's private runtime folder and probes of different tests never
        // meet.
        std::vector<std::string> env = {"PROBE_MODE=" + mode, "PROBE_KEY=" + key, "XDG_RUNTIME_DIR=" + runtime};
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("XDG_RUNTIME_DIR=", 0) != 0)
                env.emplace_back(*e);
        // envp and argv point into the strings of env and argStrings, so those vectors must
        // outlive the posix_spawn call; all of them live to the end of the constructor.
        std::vector<char*> envp;
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        // HA_INSTANCE_PROBE serves both as argv[0] and as the path spawned; the test's arguments
        // follow it.
        std::vector<std::string> argStrings = {HA_INSTANCE_PROBE};
        argStrings.insert(argStrings.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : argStrings)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        // posix_spawn returns an error number instead of setting errno; on failure mPid becomes
        // -1, so started() and the destructor both skip the child.
        if (posix_spawn(&mPid, HA_INSTANCE_PROBE, &actions, nullptr, argv.data(), envp.data()) != 0)
            mPid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        mOut = out[0];
    }
    ~Probe()
    {
        // Only a child that exitCode() has not reaped is killed; the waitpid after the kill reaps
        // it so no zombie is left.
        if (mPid > 0 && !mExited) {
            ::kill(mPid, SIGKILL);
            ::waitpid(mPid, nullptr, 0);
        }
        if (mOut >= 0)
            ::close(mOut);
    }

    // The next line of its output, empty after 20 s or at its end.
    std::string line()
    {
        // One deadline covers the whole call, so several partial reads share the same 20 s.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            // Lines already buffered are returned before any new read, so one chunk that holds
            // several lines serves several calls.
            const auto end = mBuffer.find('\n');
            if (end != std::string::npos) {
                std::string l = mBuffer.substr(0, end);
                // Erasing end + 1 also drops the newline: a buffer "claimed\nending\n" returns
                // "claimed" and keeps "ending\n".
                mBuffer.erase(0, end + 1);
                return l;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return std::string();
            pollfd p{mOut, POLLIN, 0};
            // The time left is recomputed on each turn and passed to poll in milliseconds; a
            // timeout (0) or an error (-1) ends the call with an empty line.
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                return std::string();
            char chunk[256];
            const ssize_t n = ::read(mOut, chunk, sizeof(chunk));
            // A read of 0 means the child closed its output; a last line with no newline stays in
            // mBuffer and is never returned.
            if (n <= 0)
                return std::string();
            mBuffer.append(chunk, static_cast<std::size_t>(n));
        }
    }

    // Blocks until the child ends and returns its exit status, or -1 if a signal ended it or
    // waitpid failed; a successful wait marks the child reaped so the destructor leaves it alone.
    int exitCode()
    {
        int status = 0;
        if (::waitpid(mPid, &status, 0) != mPid)
            return -1;
        mExited = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    bool started() const { return mPid > 0; }

private:
    pid_t mPid = -1;
    int mOut = -1;
    bool mExited = false;
    std::string mBuffer;
};

}  // namespace

// The first probe claims the key; the second, given a file, hands that path over and exits 0; the
// first then prints the path in its full form, reports that it was raised, and ends with 0.
TEST(InstanceProcesses, ASecondStartHandsItsPathToTheFirst)
{
    TestFolder runtime;
    TestFolder files;
    const std::string file = files.path() + "/new firmware.bin";
    // The file is written so that the path handed over names an existing file.
    std::ofstream(file) << "x";
    Probe first("first", "probe-key", runtime.path());
    ASSERT_TRUE(first.started());
    // The second probe starts only after the first has reported "claimed", so the two never race
    // for the key.
    ASSERT_EQ(first.line(), "claimed");
    Probe second("second", "probe-key", runtime.path(), {file});
    EXPECT_EQ(second.line(), "handed-over 1");
    EXPECT_EQ(second.exitCode(), 0);
    // The expected text is built with FilePath::getFull, so it matches the full form the first
    // probe prints, space included.
    EXPECT_EQ(first.line(), "path " + HA::GP::FilePath(file).getFull());
    EXPECT_EQ(first.line(), "raised");
    EXPECT_EQ(first.exitCode(), 0);
}

// As the name says, a probe that claimed the key and then ended leaves its socket behind; a later
// first start must still get "claimed" and accept a hand-over.
TEST(InstanceProcesses, AHolderThatDiedLeavesASocketTheNextStartTakesOver)
{
    TestFolder runtime;
    {
        Probe dying("die", "probe-key", runtime.path());
        ASSERT_EQ(dying.line(), "claimed");
        EXPECT_EQ(dying.exitCode(), 0);
    }
    Probe first("first", "probe-key", runtime.path());
    ASSERT_EQ(first.line(), "claimed");
    Probe second("second", "probe-key", runtime.path());
    EXPECT_EQ(second.line(), "handed-over 1");
    EXPECT_EQ(first.line(), "raised");
    EXPECT_EQ(first.exitCode(), 0);
}

// Sets an environment variable for its life; the probes started meanwhile inherit it.
class VariableScope {
public:
    // setenv with overwrite 1 replaces any earlier value; the destructor only unsets the variable
    // and does not restore an earlier value.
    VariableScope(const char* name, const std::string& value) : mName(name) { ::setenv(name, value.c_str(), 1); }
    ~VariableScope() { ::unsetenv(mName.c_str()); }

private:
    std::string mName;
};

// The first instance quits while its shut-down still runs: a second start does not hand over
// to it, says why, and waits the time it was told plus a margin; it runs as the first
// instance when the first ends in that time, and ends otherwise.
TEST(InstanceProcesses, AStartWhileTheFirstIsEndingWaitsForItsEnd)
{
    struct Row {
        const char* name;
        int endsMs;    // what the first tells
        int lingerMs;  // how long it really takes
        std::vector<std::string> second;
    };
    // In the first row the first probe announces 1000 ms, and the second waits 1000 + 5000 = 6000
    // ms, printed as "6 s"; the first really takes 1500 ms, so the second goes on as the first
    // instance ("handed-over 0"). In the second row the announcement is 0 ms, so the wait is 5 s,
    // but the first lingers 15000 ms, so the second gives up ("handed-over 1").
    const Row rows[] = {
        {"it ends in time", 1000, 1500,
         {"Probe: an earlier run is still finishing its update; waiting up to 6 s for it to end", "handed-over 0"}},
        {"it does not", 0, 15000,
         {"Probe: an earlier run is still finishing its update; waiting up to 5 s for it to end",
          "Probe: the earlier run did not end in that time; this start ends", "handed-over 1"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TestFolder runtime;
        // Both variables are set before either probe is spawned, so both children inherit them;
        // each scope unsets its variable when the iteration ends.
        VariableScope ends("PROBE_ENDS_MS", std::to_string(row.endsMs));
        VariableScope linger("PROBE_LINGER_MS", std::to_string(row.lingerMs));
        Probe first("ending", "probe-key", runtime.path());
        ASSERT_EQ(first.line(), "claimed");
        ASSERT_EQ(first.line(), "ending");
        // With `errorsToo`, the waiting messages and the result arrive in one stream, in the order
        // the row lists them.
        Probe second("second", "probe-key", runtime.path(), {}, true);
        for (const std::string& line : row.second)
            EXPECT_EQ(second.line(), line);
        EXPECT_EQ(second.exitCode(), 0);
        // "ended" is expected only when the linger fits within the second's wait (1500 < 6000); in
        // the second row the first probe is still running and is killed by its Probe destructor.
        if (row.lingerMs < row.endsMs + 5000) {
            EXPECT_EQ(first.line(), "ended") << "the second ran only once the first had ended";
        }
    }
}
