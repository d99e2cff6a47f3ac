#pragma once
// A virtual X server (Xvfb) of a test's own, for what the shared server of xvfb-run cannot
// give: its end in the middle of a run, a resolution of its own, a cookie it asks for.

#include <sys/types.h>

#include <string>
#include <vector>

namespace HA::SMOKE {

class XServer {
public:
    // Starts Xvfb with these arguments after the ones that choose a free display, and waits
    // (at most 60 s) until it takes connections; see ok() and failure().
    explicit XServer(const std::vector<std::string>& arguments);
    // Ends the server if it still runs.
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool ok() const { return mPid > 0 && !mName.empty(); }
    // Why it did not start.
    const std::string& failure() const { return mFailure; }
    // Its display name, as DISPLAY takes it (":N").
    const std::string& name() const { return mName; }
    // Ends the server with a signal and waits for its end; false when it did not end in 30 s.
    bool end(int signal);
    // Stops the server where it is (it answers nothing, its connections stay open) or lets it
    // go on.
    void freeze(bool frozen);

private:
    pid_t mPid = -1;
    std::string mName;
    std::string mFailure;
};

}  // namespace HA::SMOKE
