#pragma once
// A program in another process for a test: started with the environment given, one of its
// streams read back with waits bounded by real time.

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

namespace HA::TEST {

// A program in another process with the environment given, one of its streams read back
// with waits bounded by real time; killed at the end of the test if it still runs.
class ChildProgram {
public:
    ChildProgram(const std::string& program, int stream, std::vector<std::string> environment)
    {
        int pipeEnds[2];
        if (::pipe(pipeEnds) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], stream);
        posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
        std::vector<char*> envp;
        for (std::string& e : environment)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string name = program;
        char* argv[] = {name.data(), nullptr};
        if (posix_spawn(&mPid, program.c_str(), &actions, nullptr, argv, envp.data()) != 0)
            mPid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeEnds[1]);
        mStream = pipeEnds[0];
    }
    ~ChildProgram()
    {
        if (mPid > 0 && !mEnded) {
            ::kill(mPid, SIGKILL);
            ::waitpid(mPid, nullptr, 0);
        }
        if (mStream >= 0)
            ::close(mStream);
    }
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

    // Its next line; empty at the stream's end or when none came within `ms`.
    std::string line(int ms = 20000)
    {
        const auto end = deadline(ms);
        std::size_t newline;
        while ((newline = mSaid.find('\n', mRead)) == std::string::npos)
            if (!readMore(end))
                return std::string();
        std::string l = mSaid.substr(mRead, newline - mRead);
        mRead = newline + 1;
        return l;
    }
    // Reads until what it said holds `text` (true), or until the stream ends or `ms` passed.
    bool waitFor(const std::string& text, int ms)
    {
        const auto end = deadline(ms);
        while (mSaid.find(text) == std::string::npos)
            if (!readMore(end))
                return false;
        return true;
    }
    // Reads until the stream ends (true) or `ms` passed.
    bool readToEnd(int ms)
    {
        const auto end = deadline(ms);
        while (readMore(end)) {
        }
        return Clock::now() < end;
    }
    // Everything read so far.
    const std::string& said() const { return mSaid; }
    bool running()
    {
        reap();
        return mPid > 0 && !mEnded;
    }
    // Its exit status once it has ended within `ms` of real time; -1 while it runs on or when
    // a signal ended it.
    int exitStatus(int ms)
    {
        const auto end = deadline(ms);
        while (!reap() && Clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return mEnded && WIFEXITED(mStatus) ? WEXITSTATUS(mStatus) : -1;
    }

private:
    using Clock = std::chrono::steady_clock;
    static Clock::time_point deadline(int ms) { return Clock::now() + std::chrono::milliseconds(ms); }
    // Whether it has ended (reaped once, its status kept).
    bool reap()
    {
        if (mPid > 0 && !mEnded && ::waitpid(mPid, &mStatus, WNOHANG) == mPid)
            mEnded = true;
        return mEnded;
    }
    bool readMore(Clock::time_point end)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        pollfd p{mStream, POLLIN, 0};
        if (mStream < 0 || left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0)
            return false;
        char buffer[256];
        const ssize_t n = ::read(mStream, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        mSaid.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    pid_t mPid = -1;
    bool mEnded = false;
    int mStatus = 0;
    int mStream = -1;
    std::string mSaid;
    std::size_t mRead = 0;
};

}  // namespace HA::TEST
