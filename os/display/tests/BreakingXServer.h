#pragma once
// An X server in front of a real one that treats each connection as the test says, in the
// order the connections come: hands it through, drops it before the server's answer to its
// set-up, or breaks it right after that answer (the client is connected, and its first
// question meets a broken connection). What a server that ends or resets at an unlucky moment
// does to a client, at the moment a test chooses.

#include <sys/types.h>

#include <string>
#include <vector>

namespace HA::TEST {

class BreakingXServer {
public:
    enum class eConnection : char {
        HandedThrough = 'h',
        DroppedBeforeSetUp = 'd',
        BrokenAfterSetUp = 'b',
    };
    // Listens on a free display number for connections, which it treats by `script`, the last
    // entry for all that come after; the server behind is the one `server` (":N") names. It
    // runs in a process of its own, for at most two minutes; see ok() and failure().
    BreakingXServer(const std::string& server, const std::vector<eConnection>& script);
    // Ends it, and every connection it hands through.
    ~BreakingXServer();
    BreakingXServer(const BreakingXServer&) = delete;
    BreakingXServer& operator=(const BreakingXServer&) = delete;

    bool ok() const { return mPid > 0; }
    const std::string& failure() const { return mFailure; }
    // Its display name, as DISPLAY takes it (":N").
    const std::string& name() const { return mName; }
    // How it treated the connections so far, one letter each (the eConnection values).
    std::string treated();

private:
    pid_t mPid = -1;
    int mStop = -1;    // closed to end it
    int mReport = -1;  // a letter for each connection taken
    std::string mName;
    std::string mFailure;
    std::string mTreated;
};

}  // namespace HA::TEST
