/*
 * Runs a private Xvfb as a child process and learns its display number through a pipe that the
 * server writes once it accepts connections. The constructor spawns it and reads the number in a
 * poll loop bounded by kStartSeconds; on any failure it records a reason in mFailure and kills a
 * server it started. end() signals and reaps the child, turning to SIGKILL after kEndSeconds. The
 * destructor and freeze() act only while mPid is positive, and end() sets it to -1, so a later
 * call does nothing.
 */
#include "os/display/tests/smoke/XServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

extern char** environ;

namespace HA::SMOKE {

namespace {

constexpr int kStartSeconds = 60;
constexpr int kEndSeconds = 30;

}  // namespace

XServer::XServer(const std::vector<std::string>& arguments)
{
    int ends[2];
    // O_CLOEXEC keeps both ends out of other children; the dup2 below still gives Xvfb the write
    // end as descriptor 3, since a duplicated descriptor does not inherit the flag.
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        mFailure = std::string("no pipe: ") + std::strerror(errno);
        return;
    }
    // Xvfb chooses a free display itself and writes its number to the descriptor once it
    // takes connections: no guess at a number another test may hold, no polling.
    constexpr int kNumberFd = 3;
    std::vector<std::string> args{"Xvfb", "-displayfd", std::to_string(kNumberFd), "-nolisten", "tcp"};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], kNumberFd);
    // Its own lines (keyboard map warnings) are not the test's.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const int error = posix_spawnp(&mPid, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    if (error != 0) {
        mPid = -1;
        ::close(ends[0]);
        mFailure = std::string("Xvfb does not start: ") + std::strerror(error);
        return;
    }
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kStartSeconds);
    while (number.find('\n') == std::string::npos) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd fd{ends[0], POLLIN, 0};
        if (left.count() <= 0 || ::poll(&fd, 1, int(left.count())) <= 0)
            break;
        char buffer[32];
        const ssize_t n = ::read(ends[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        number.append(buffer, size_t(n));
    }
    ::close(ends[0]);
    // The number ends with a newline; without one, whether from end of file, a poll timeout or a
    // read error, the start counts as failed.
    if (number.find('\n') == std::string::npos) {
        mFailure = "Xvfb did not take connections within " + std::to_string(kStartSeconds) + " s";
        end(SIGKILL);
        return;
    }
    // For example, "5\n" gives ":5".
    mName = ":" + number.substr(0, number.find('\n'));
}

XServer::~XServer()
{
    end(SIGTERM);
}

void XServer::freeze(bool frozen)
{
    if (mPid > 0)
        ::kill(mPid, frozen ? SIGSTOP : SIGCONT);
}

bool XServer::end(int signal)
{
    if (mPid <= 0)
        return true;
    ::kill(mPid, signal);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kEndSeconds);
    // WNOHANG lets the loop check the deadline between 20 ms sleeps instead of blocking in
    // waitpid.
    while (::waitpid(mPid, nullptr, WNOHANG) != mPid) {
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(mPid, SIGKILL);
            ::waitpid(mPid, nullptr, 0);
            mPid = -1;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    mPid = -1;
    return true;
}

}  // namespace HA::SMOKE
