/*
 * Runs an X display in a forked child that relays each client to a real server and treats every
 * connection by a script of letters. The constructor picks a display number with no socket or lock
 * file, listens on its abstract socket name, makes a stop pipe and a report pipe, and forks. The
 * child's serve() loop polls the listener, the stop pipe and both sockets of each relayed
 * connection, and writes each accepted connection's letter to the report pipe, which treated()
 * drains. The destructor closes the stop pipe and reaps the child, killing it after a wait.
 */
#include "os/display/tests/BreakingXServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <thread>

namespace HA::TEST {

namespace {

// The child's loop ends by itself after this long, even if the parent never closes the stop pipe.
constexpr int kLifeSeconds = 120;
// How long the destructor waits for the child to leave after closing the stop pipe, before it
// kills it.
constexpr int kEndSeconds = 10;
// Slots for relayed connections at once, and the listen backlog; a connection accepted while every
// slot is taken is closed.
constexpr int kMostConnections = 16;
// Display numbers far above what xvfb-run and Xvfb's own choice take first.
constexpr int kFirstNumber = 800;
// The display numbers tried run from 800 to 999.
constexpr int kNumbers = 200;

// An X server's socket: the file for display `number`, or with `abstract` its name in the
// abstract namespace, which the connection library tries first.
socklen_t socketAddress(int number, bool abstract, sockaddr_un& address)
{
    // Zeroing leaves sun_path[0] as the NUL that marks the abstract name. The length counts a
    // trailing NUL only for the file form: for display 805 the path has 19 characters, so both
    // forms give the offset of sun_path plus 20.
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    char* path = address.sun_path + (abstract ? 1 : 0);
    const int length = std::snprintf(path, sizeof address.sun_path - 1, "/tmp/.X11-unix/X%d", number);
    return socklen_t(offsetof(sockaddr_un, sun_path) + (abstract ? 1 : 0) + length + (abstract ? 0 : 1));
}

// What runs in the child: only calls that are safe after a fork of a process with threads.
struct Connection {
    // A client below zero marks a free slot; `how` is the script letter this connection got.
    int client = -1;
    int server = -1;
    char how = 0;
    char clientOrder = 0;  // 'l' or 'B', the client's first byte
    unsigned char header[8] = {};
    long forwarded = 0;    // bytes of the server's answer to the set-up handed to the client
    long answerSize = -1;  // known once its header came
};

// Repeats writes until every byte went out, since a socket write may take only part; a write that
// returns zero or less gives false.
bool writeAll(int fd, const char* data, long size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

void closeConnection(Connection& c)
{
    if (c.client >= 0)
        ::close(c.client);
    if (c.server >= 0)
        ::close(c.server);
    c = Connection();
}

int connectToServer(int number)
{
    // Tries the socket file first and then the abstract name, keeping the first that connects; -1
    // when neither does or no socket can be made.
    for (bool abstract : {false, true}) {
        sockaddr_un address;
        const socklen_t length = socketAddress(number, abstract, address);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return -1;
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0)
            return fd;
        ::close(fd);
    }
    return -1;
}

// Bytes from the server: all of them, or for a connection broken after its set-up, up to the
// end of the answer to the set-up, after which it is broken. False when the connection ends.
bool fromServer(Connection& c, const char* data, long size)
{
    // Only broken-after-set-up connections count bytes; every other kind passes everything
    // through.
    if (c.how != char(BreakingXServer::eConnection::BrokenAfterSetUp))
        return writeAll(c.client, data, size);
    // Gathers the answer's first 8 bytes across reads, however the server splits them.
    for (long i = 0; i < size && c.forwarded + i < 8; ++i)
        c.header[c.forwarded + i] = static_cast<unsigned char>(data[i]);
    long take = size;
    // With the header complete, bytes 6 and 7 give the length of the rest. For 16 units the answer
    // is 8 + 4 * 16 = 72 bytes, and anything past byte 72 in this read is dropped.
    if (c.forwarded + size >= 8) {
        // The length of what follows the header, in 4-byte units, in the client's byte order.
        const unsigned units = c.clientOrder == 'B' ? unsigned(c.header[6]) << 8 | c.header[7]
                                                    : unsigned(c.header[7]) << 8 | c.header[6];
        c.answerSize = 8 + 4 * long(units);
        take = std::min(size, c.answerSize - c.forwarded);
    }
    if (!writeAll(c.client, data, take))
        return false;
    c.forwarded += take;
    // False once all of the answer went out, so the caller closes both sockets and the client's
    // next request meets a closed connection.
    return c.answerSize < 0 || c.forwarded < c.answerSize;
}

// Never returns: it leaves through _exit, which runs no destructors or exit handlers copied from
// the parent.
[[noreturn]] void serve(int listener, int stop, int report, int serverNumber, const char* script, int scriptSize)
{
    Connection connections[kMostConnections];
    int taken = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kLifeSeconds);
    while (std::chrono::steady_clock::now() < end) {
        // The listener and stop pipe take entries 0 and 1, then client and server of each used
        // slot in slot order; the walk below reads them in that same order, and accepting only
        // after the walk keeps the two in step.
        pollfd fds[2 + 2 * kMostConnections];
        int count = 0;
        fds[count++] = {listener, POLLIN, 0};
        fds[count++] = {stop, POLLIN, 0};
        for (Connection& c : connections)
            if (c.client >= 0) {
                fds[count++] = {c.client, POLLIN, 0};
                fds[count++] = {c.server, POLLIN, 0};
            }
        // The 100 ms timeout brings the loop back to check the life deadline; timeouts and errors
        // just go round again.
        if (::poll(fds, nfds_t(count), 100) <= 0)
            continue;
        // Any event on the stop pipe, such as the end of file when the parent closes its end, ends
        // the child.
        if (fds[1].revents)
            break;
        int at = 2;
        for (Connection& c : connections) {
            if (c.client < 0)
                continue;
            const short fromClient = fds[at++].revents, fromTheServer = fds[at++].revents;
            char buffer[4096];
            if (fromClient) {
                const ssize_t n = ::read(c.client, buffer, sizeof buffer);
                // The client's first byte is its byte order, which fromServer needs to read the
                // answer's length.
                if (n > 0 && !c.clientOrder)
                    c.clientOrder = buffer[0];
                if (n <= 0 || !writeAll(c.server, buffer, n)) {
                    closeConnection(c);
                    continue;
                }
            }
            if (fromTheServer) {
                const ssize_t n = ::read(c.server, buffer, sizeof buffer);
                if (n <= 0 || !fromServer(c, buffer, n))
                    closeConnection(c);
            }
        }
        if (fds[0].revents) {
            const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            // The n-th connection takes the n-th letter; once the script runs out, the last letter
            // serves every later one.
            const char how = script[std::min(taken, scriptSize - 1)];
            ++taken;
            // One letter is reported per accepted connection, including those closed right away
            // below.
            [[maybe_unused]] const ssize_t said = ::write(report, &how, 1);
            Connection* free = std::find_if(std::begin(connections), std::end(connections),
                                            [](const Connection& c) { return c.client < 0; });
            // A dropped-before-set-up connection is never joined to the server, nor is one that
            // finds no free slot; its client is closed at once.
            const int server = how == char(BreakingXServer::eConnection::DroppedBeforeSetUp) ||
                                       free == std::end(connections)
                                   ? -1
                                   : connectToServer(serverNumber);
            if (server < 0) {
                ::close(client);
                continue;
            }
            free->client = client;
            free->server = server;
            free->how = how;
        }
    }
    ::_exit(0);
}

}  // namespace

BreakingXServer::BreakingXServer(const std::string& server, const std::vector<eConnection>& script)
{
    // Only ":N" names a server here; ":99" gives 99.
    const int serverNumber = server.size() > 1 && server[0] == ':' ? std::atoi(server.c_str() + 1) : -1;
    if (serverNumber < 0 || script.empty()) {
        mFailure = "no server behind it, or no script";
        return;
    }
    std::string letters;
    for (eConnection how : script)
        letters += char(how);
    int listener = -1;
    for (int i = 0; i < kNumbers && listener < 0; ++i) {
        // Starting from the pid spreads test processes running at once over different numbers; the
        // modulo keeps the walk within the 200.
        const int number = kFirstNumber + (int(::getpid()) + i) % kNumbers;
        // A number whose socket file or lock file is there belongs to another server.
        struct stat st {};
        if (::stat(("/tmp/.X11-unix/X" + std::to_string(number)).c_str(), &st) == 0 ||
            ::stat(("/tmp/.X" + std::to_string(number) + "-lock").c_str(), &st) == 0)
            continue;
        sockaddr_un address;
        // Only the abstract name is bound, so no socket file is made; bind fails when another
        // process holds the name, and the next number is tried.
        const socklen_t length = socketAddress(number, true, address);
        listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listener >= 0 && (::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
                              ::listen(listener, kMostConnections) != 0)) {
            ::close(listener);
            listener = -1;
        }
        if (listener >= 0)
            mName = ":" + std::to_string(number);
    }
    int stop[2], report[2];
    if (listener < 0 || ::pipe2(stop, O_CLOEXEC) != 0 || ::pipe2(report, O_CLOEXEC) != 0) {
        mFailure = "no free display number or no pipe";
        if (listener >= 0)
            ::close(listener);
        return;
    }
    // Empties stdio buffers before the fork so the child starts with none of the parent's pending
    // output.
    std::fflush(nullptr);
    mPid = ::fork();
    // The child keeps only the stop pipe's read end and the report pipe's write end.
    if (mPid == 0) {
        ::close(stop[1]);
        ::close(report[0]);
        serve(listener, stop[0], report[1], serverNumber, letters.data(), int(letters.size()));
    }
    ::close(listener);
    ::close(stop[0]);
    ::close(report[1]);
    if (mPid < 0) {
        mFailure = std::string("no process: ") + std::strerror(errno);
        ::close(stop[1]);
        ::close(report[0]);
        return;
    }
    // With the parent's copy of the read end closed, closing mStop gives the child end of file on
    // the stop pipe.
    mStop = stop[1];
    // Non-blocking so treated() returns at once when no letters are waiting.
    mReport = report[0];
    ::fcntl(mReport, F_SETFL, O_NONBLOCK);
}

BreakingXServer::~BreakingXServer()
{
    // A pid of zero or less means the constructor failed and no child runs.
    if (mPid <= 0)
        return;
    ::close(mStop);
    // Polls every 10 ms for the child to exit for up to kEndSeconds, then kills and reaps it.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kEndSeconds);
    while (::waitpid(mPid, nullptr, WNOHANG) != mPid) {
        if (std::chrono::steady_clock::now() >= end) {
            ::kill(mPid, SIGKILL);
            ::waitpid(mPid, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::close(mReport);
}

std::string BreakingXServer::treated()
{
    char letters[64];
    // Reads until the pipe is empty, where the non-blocking read fails; letters pile up in
    // mTreated, so each call returns every connection so far.
    for (ssize_t n; mReport >= 0 && (n = ::read(mReport, letters, sizeof letters)) > 0;)
        mTreated.append(letters, size_t(n));
    return mTreated;
}

}  // namespace HA::TEST
