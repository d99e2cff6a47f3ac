// The simulated devices of a real run: scenario words and the persisted firmware slot.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <fcntl.h>
#include <poll.h>
#include <sstream>
#include <sys/fsuid.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>
#include <vector>

#include "os/devices/DeviceConfig.h"
#include "os/devices/DeviceRegistry.h"
#include "os/kernel/Clock.h"
#include "os/kernel/Process.h"
#include "os/sim/SimulatedSetup.h"
#include "os/tests/TestFolder.h"

using namespace HA::OS;
using HA::OS::Testing::TestFolder;
using namespace HA::OS::SIM;

TEST(SimulatedSetup, ScenarioWords)
{
    struct Case {
        const char* text;
        bool ok;
        bool (*check)(const VireoScenario&);
    };
    const Case cases[] = {
        {"", true, [](const VireoScenario& s) { return s.attached && !s.slot; }},
        {"none", true, [](const VireoScenario& s) { return !s.attached; }},
        {"up-to-date", true, [](const VireoScenario& s) { return s.slot == std::make_pair(true, WORD(0x36)); }},
        {"erased,tolerant", true,
         [](const VireoScenario& s) { return !s.slot->first && (s.settings.bmAttributes & kDfuManifestationTolerant); }},
        {"stall-block=5", true, [](const VireoScenario& s) { return s.faults.stallBlock == WORD(5); }},
        {"error-block=3:7", true,
         [](const VireoScenario& s) { return s.faults.errorBlock == WORD(3) && s.faults.errorStatus == eDfuStatus::errVERIFY; }},
        {"busy-forever", true, [](const VireoScenario& s) { return s.faults.busyForeverBlock == WORD(0); }},
        {"timeout=0x80862410:2:800", true,
         [](const VireoScenario& s) {
             return s.faults.timeouts.size() == 1 && s.faults.timeouts[0].code == IOCTL_HA_DFU_GETSTATUS &&
                    s.faults.timeouts[0].nth == 2 && s.faults.timeouts[0].lateMs == DWORD(800);
         }},
        {"timeout=0x80862410:1", true, [](const VireoScenario& s) { return !s.faults.timeouts[0].lateMs; }},
        {"vanish-block=10,wrong-serial", true,
         [](const VireoScenario& s) { return s.faults.vanishBlock == WORD(10) && s.faults.wrongSerialAfterDetach; }},
        {"no-return=manifest,late-return=8000", true,
         [](const VireoScenario& s) { return s.faults.noReturnAfterManifestation && s.faults.lateReturnMs == 8000; }},
        {"wrong-revision=0x35,dfu-info=short,descriptor=none,no-strings,open-refused,second-device", true,
         [](const VireoScenario& s) {
             return s.faults.revisionAfterUpdate == WORD(0x35) && s.faults.dfuInfo == eInfoReply::Short &&
                    s.faults.deviceDescriptor == eInfoReply::None && s.faults.failStrings &&
                    s.faults.openError == ERROR_ACCESS_DENIED && s.secondDevice;
         }},
        {"strict,dfu-revision=0x0100", true,
         [](const VireoScenario& s) { return s.settings.strictDfu && s.settings.dfuModeRevision == WORD(0x0100); }},
        {"transfer-size=8192", true, [](const VireoScenario& s) { return s.faults.transferSize == WORD(8192); }},
        {"stall-block", false, nullptr},
        {"stall-block=70000", false, nullptr},
        {"timeout=0x80862410:0", false, nullptr},
        {"no-return=later", false, nullptr},
        {"none=1", false, nullptr},
        {"strict=1", false, nullptr},
        {"dfu-revision", false, nullptr},
        {"dfu-revision=0x10000", false, nullptr},
        {"unplugged", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        VireoScenario s;
        std::string error;
        EXPECT_EQ(parseVireoScenario(c.text, s, error), c.ok);
        if (c.ok) {
            EXPECT_TRUE(c.check(s));
        } else {
            EXPECT_NE(error.find('"'), std::string::npos);
        }
    }
}

TEST(SimulatedSetup, ASecondRunSeesTheRevisionTheFirstWrote)
{
    removeAllDeviceInterfaces();
    const TestFolder own("vireo-setup-test");
    const std::filesystem::path folder = own.path();
    auto oldState = getEnvironmentVariable("XDG_STATE_HOME");
    auto oldScenario = getEnvironmentVariable(kScenarioVariable);
    setEnvironmentVariable("XDG_STATE_HOME", folder.string());
    setEnvironmentVariable(kScenarioVariable, std::nullopt);

    setUpSimulatedDevices();
    ASSERT_EQ(simulatedDevices().size(), 1u);
    EXPECT_EQ(simulatedDevices()[0]->mode(), eVireoMode::Runtime);
    EXPECT_EQ(simulatedDevices()[0]->firmwareRevision(), 0x0035);
    EXPECT_EQ(presentDeviceInterfaces(kHadfuInterfaceClass).size(), 1u);
    simulatedDevices()[0]->setFirmwareSlot(true, 0x0036);  // what a finished download leaves
    tearDownSimulatedDevices();
    EXPECT_TRUE(presentDeviceInterfaces(kHadfuInterfaceClass).empty());

    setUpSimulatedDevices();
    EXPECT_EQ(simulatedDevices()[0]->firmwareRevision(), 0x0036);
    EXPECT_TRUE(std::filesystem::exists(folder / "vireo-updater" / "simulated-vireo.state"));

    setEnvironmentVariable(kScenarioVariable, std::string("none,second-device"));
    setUpSimulatedDevices();
    EXPECT_EQ(simulatedDevices().size(), 2u);
    EXPECT_TRUE(presentDeviceInterfaces(kHadfuInterfaceClass).empty());

    setEnvironmentVariable(kScenarioVariable, std::string("fresh"));
    setUpSimulatedDevices();
    EXPECT_EQ(simulatedDevices()[0]->firmwareRevision(), 0x0035);

    // A damaged file: reported when the run would have read it, not when a scenario word
    // sets the firmware anyway.
    const std::filesystem::path file = folder / "vireo-updater" / "simulated-vireo.state";
    for (const char* words : {"", "up-to-date"}) {
        tearDownSimulatedDevices();
        std::ofstream(file, std::ios::trunc) << "revision=banana\n";
        setEnvironmentVariable(kScenarioVariable, std::string(words));
        ::testing::internal::CaptureStderr();
        setUpSimulatedDevices();
        const std::string said = ::testing::internal::GetCapturedStderr();
        if (*words)
            EXPECT_EQ(said, "") << words;
        else
            EXPECT_EQ(said, "os: the simulated Vireo Interface's state file " + file.string() +
                                " is damaged (16 bytes); it starts with firmware 0.3.5\n");
        EXPECT_EQ(simulatedDevices()[0]->firmwareRevision(), *words ? 0x0036 : 0x0035) << words;
    }

    tearDownSimulatedDevices();
    setEnvironmentVariable("XDG_STATE_HOME", oldState);
    setEnvironmentVariable(kScenarioVariable, oldScenario);
}

namespace {

// The variables a setup reads, put back when the test ends.
class SetupEnvironment {
public:
    SetupEnvironment()
    {
        for (const char* name : kNames)
            mOld.emplace_back(name, getEnvironmentVariable(name));
    }
    ~SetupEnvironment()
    {
        tearDownSimulatedDevices();
        for (auto& [name, value] : mOld)
            setEnvironmentVariable(name, value);
    }

private:
    static constexpr const char* kNames[] = {"HOME", "XDG_STATE_HOME", kScenarioVariable};
    std::vector<std::pair<std::string, std::optional<std::string>>> mOld;
};

// While it lives, this thread reaches files as a user other than root (the one who owns
// nothing), so that a folder's mode stops it as it stops a user; for a user other than root
// it changes nothing.
class FileAccessAsAnotherUser {
public:
    FileAccessAsAnotherUser()
    {
        if (::geteuid() == 0) {
            ::setfsuid(kNobody);
            ::setfsgid(kNobody);
        }
    }
    ~FileAccessAsAnotherUser()
    {
        if (::geteuid() == 0) {
            ::setfsgid(0);
            ::setfsuid(0);
        }
    }
    FileAccessAsAnotherUser(const FileAccessAsAnotherUser&) = delete;
    FileAccessAsAnotherUser& operator=(const FileAccessAsAnotherUser&) = delete;
    // Whether files are reached as a user other than root now (setfsuid answers the one before).
    bool ok() const
    {
        const int now = ::setfsuid(static_cast<uid_t>(-1));
        return now != 0;
    }

private:
    static constexpr uid_t kNobody = 65534;
};

std::string contentOf(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A setup's standard error, and the revision the Vireo Interface starts with.
std::pair<std::string, WORD> setUpAndListen()
{
    ::testing::internal::CaptureStderr();
    setUpSimulatedDevices();
    const std::string said = ::testing::internal::GetCapturedStderr();
    return {said, simulatedDevices().empty() ? WORD(0) : simulatedDevices()[0]->firmwareRevision()};
}

}  // namespace

TEST(SimulatedSetup, TheStateIsKeptUnderAHomeWithNothingInIt)
{
    ManualClockScope clock;
    SetupEnvironment environment;
    const TestFolder own("vireo-empty-home");
    const std::filesystem::path home = own.path();
    setEnvironmentVariable("HOME", home.string());
    setEnvironmentVariable("XDG_STATE_HOME", std::nullopt);
    setEnvironmentVariable(kScenarioVariable, std::nullopt);

    auto [said, revision] = setUpAndListen();
    EXPECT_EQ(said, "");
    EXPECT_EQ(revision, 0x0035);
    simulatedDevices()[0]->setFirmwareSlot(true, 0x0036);
    const std::filesystem::path file = home / ".local" / "state" / "vireo-updater" / "simulated-vireo.state";
    EXPECT_TRUE(std::filesystem::is_regular_file(file));
    for (const auto& made : {home / ".local", home / ".local" / "state", home / ".local" / "state" / "vireo-updater"}) {
        SCOPED_TRACE(made.string());
        struct stat st {};
        ASSERT_EQ(::stat(made.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }

    tearDownSimulatedDevices();
    std::tie(said, revision) = setUpAndListen();
    EXPECT_EQ(said, "");
    EXPECT_EQ(revision, 0x0036) << "a second setup reads what the first wrote";
}

TEST(SimulatedSetup, AStateThatCannotBeKeptIsNamedOnceAndTheRunGoesOn)
{
    ManualClockScope clock;
    SetupEnvironment environment;
    const TestFolder own("vireo-unkeepable");
    const std::filesystem::path base = own.path();
    // Root may write anywhere: folders that cannot be made or files that cannot be opened
    // are made of the wrong kinds of file instead, and a folder it may only read is read as
    // another user, who must get through the test's own folder (made for its owner alone).
    std::filesystem::permissions(base, std::filesystem::perms(0755));
    std::ofstream(base / "a-file") << "x";
    std::filesystem::create_directories(base / "file-is-a-folder" / "vireo-updater" / "simulated-vireo.state");
    const std::filesystem::path readOnly = base / "read-only" / "vireo-updater";
    std::filesystem::create_directories(readOnly);
    const std::string kept = "flash-valid=1\nrevision=54\n";
    std::ofstream(readOnly / "simulated-vireo.state") << kept;
    std::filesystem::permissions(readOnly / "simulated-vireo.state", std::filesystem::perms(0644));
    std::filesystem::permissions(readOnly, std::filesystem::perms(0555));
    struct Case {
        const char* name;
        std::filesystem::path stateHome;
        bool readOnly;          // set up and saved as a user who may not write the folder
        std::string setupSays;  // what the setup says
        WORD revision;          // what the device starts with
        std::string saveSays;   // what the first save says
    };
    const std::string folderBlocked = (base / "a-file").string();
    const std::string fileIsAFolder =
        (base / "file-is-a-folder" / "vireo-updater" / "simulated-vireo.state").string();
    const Case cases[] = {
        {"a file where a folder must be", base / "a-file" / "state", false,
         "os: the simulated Vireo Interface's state cannot be kept (" + folderBlocked +
             "/state: Not a directory); the next run will not see what this one changes\n",
         0x0035, ""},
        {"a folder where the file must be", base / "file-is-a-folder", false,
         "os: the simulated Vireo Interface's state file " + fileIsAFolder +
             " cannot be read (a folder, not a regular file); it starts with firmware 0.3.5\n",
         0x0035,
         "os: the simulated Vireo Interface's state file " + fileIsAFolder +
             " cannot be written (a folder, not a regular file); the next run will not see what this one changes\n"},
        // What was kept is read all the same; nothing is written.
        {"a folder the run may read but not write", base / "read-only", true,
         "os: the simulated Vireo Interface's state cannot be kept (" + (readOnly / "simulated-vireo.lock").string() +
             ": Permission denied); the next run will not see what this one changes\n",
         0x0036, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setEnvironmentVariable("XDG_STATE_HOME", c.stateHome.string());
        setEnvironmentVariable(kScenarioVariable, std::nullopt);
        std::optional<FileAccessAsAnotherUser> another;
        if (c.readOnly) {
            another.emplace();
            ASSERT_TRUE(another->ok()) << "no other user to read the folder as";
        }
        auto [said, revision] = setUpAndListen();
        EXPECT_EQ(said, c.setupSays);
        EXPECT_EQ(revision, c.revision);
        ASSERT_EQ(simulatedDevices().size(), 1u);
        EXPECT_EQ(simulatedDevices()[0]->mode(), eVireoMode::Runtime) << "the device is there all the same";
        ::testing::internal::CaptureStderr();
        simulatedDevices()[0]->setFirmwareSlot(true, 0x0036);
        simulatedDevices()[0]->setFirmwareSlot(true, 0x0037);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.saveSays) << "said once";
        EXPECT_EQ(simulatedDevices()[0]->firmwareRevision(), 0x0037);
        tearDownSimulatedDevices();
    }
    EXPECT_EQ(contentOf(readOnly / "simulated-vireo.state"), kept);
    std::filesystem::permissions(readOnly, std::filesystem::perms(0755));
}

TEST(SimulatedSetup, AListThatDoesNotParseFallsBackToFresh)
{
    ManualClockScope clock;
    SetupEnvironment environment;
    const TestFolder own("vireo-fallback");
    const std::filesystem::path home = own.path();
    setEnvironmentVariable("XDG_STATE_HOME", home.string());
    struct Case {
        const char* list;
        std::string says;
        bool attached;
        WORD revision;
    };
    const Case cases[] = {
        {"up-to-date", "", true, 0x0036},
        // The kept state is 0.3.6 here: a fallback to it would show the up-to-date device.
        {"fresh,bogus-word",
         "HA_OS_VIREO: unknown or malformed scenario word \"bogus-word\"; using \"fresh\" instead\n", true, 0x0035},
        {"up-to-date", "", true, 0x0036},
        {"none,stall-block=x",
         "HA_OS_VIREO: unknown or malformed scenario word \"stall-block=x\"; using \"fresh\" instead\n", true,
         0x0035},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        setEnvironmentVariable(kScenarioVariable, std::string(c.list));
        auto [said, revision] = setUpAndListen();
        EXPECT_EQ(said, c.says);
        EXPECT_EQ(revision, c.revision);
        EXPECT_EQ(simulatedDevices()[0]->mode() != eVireoMode::Absent, c.attached);
        EXPECT_EQ(simulatedDevices().size(), 1u);
    }
}

namespace {

// What a set-up did in a process of its own.
struct ChildSetUp {
    bool ended = false;  // within the deadline
    std::string said;    // its standard error
    int revision = -1;   // the Vireo Interface's firmware after the set-up
    long peakGrowthKb = -1;
};

// A set-up in a forked child, given `deadline` of real time before it is killed; `then` runs
// on its devices afterwards, as the run's own steps would. A byte goes to `beganFd` as the
// set-up begins.
ChildSetUp setUpInAChild(void (*then)() = nullptr, std::chrono::milliseconds deadline = std::chrono::seconds(20),
                         int beganFd = -1)
{
    int said[2], report[2];
    if (::pipe(said) != 0 || ::pipe(report) != 0) {
        ADD_FAILURE() << "no pipes";
        return {};
    }
    std::fflush(stderr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(said[1], 2);
        ::close(said[0]);
        ::close(said[1]);
        ::close(report[0]);
        // Nothing of the parent's set-up: closing the copy of its lock leaves the lock the parent's.
        tearDownSimulatedDevices();
        if (beganFd >= 0) {
            [[maybe_unused]] const ssize_t told = ::write(beganFd, "b", 1);
        }
        rusage before {}, after {};
        ::getrusage(RUSAGE_SELF, &before);
        setUpSimulatedDevices();
        ::getrusage(RUSAGE_SELF, &after);
        const auto devices = simulatedDevices();
        const int revision = devices.empty() ? -1 : devices[0]->firmwareRevision();
        if (then)
            then();
        ::dprintf(report[1], "%d %ld\n", revision, after.ru_maxrss - before.ru_maxrss);
        ::_exit(0);
    }
    ::close(said[1]);
    ::close(report[1]);
    ChildSetUp result;
    std::string reported;
    const auto end = std::chrono::steady_clock::now() + deadline;
    pollfd fds[2] = {{said[0], POLLIN, 0}, {report[0], POLLIN, 0}};
    std::string* into[2] = {&result.said, &reported};
    int open = 2;
    while (open > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0 || ::poll(fds, 2, static_cast<int>(left.count())) <= 0)
            break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !fds[i].revents)
                continue;
            char buffer[512];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                into[i]->append(buffer, static_cast<std::size_t>(n));
            } else {
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    result.ended = open == 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status);
    if (!result.ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    ::close(said[0]);
    ::close(report[0]);
    std::istringstream(reported) >> result.revision >> result.peakGrowthKb;
    return result;
}

}  // namespace

// Nothing but a regular file is taken as the state file: the set-up does not wait on a pipe,
// names what it found, starts from the defaults, and the first save leaves it as it is.
TEST(SimulatedSetup, AStateFileThatIsNotARegularFileIsRefusedAtOnce)
{
    SetupEnvironment environment;
    struct Case {
        const char* kind;
        bool (*make)(const std::filesystem::path&);
        bool (*still)(mode_t);
    };
    const Case cases[] = {
        {"a named pipe", [](const std::filesystem::path& p) { return ::mkfifo(p.c_str(), 0600) == 0; },
         [](mode_t m) { return S_ISFIFO(m); }},
        {"a folder", [](const std::filesystem::path& p) { return std::filesystem::create_directory(p); },
         [](mode_t m) { return S_ISDIR(m); }},
        {"a socket",
         [](const std::filesystem::path& p) {
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             std::snprintf(address.sun_path, sizeof address.sun_path, "%s", p.c_str());
             const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
             ::close(fd);
             return bound;
         },
         [](mode_t m) { return S_ISSOCK(m); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const TestFolder own("vireo-not-regular");
        const std::filesystem::path home = own.path();
        std::filesystem::create_directories(home / "vireo-updater");
        const std::filesystem::path file = home / "vireo-updater" / "simulated-vireo.state";
        ASSERT_TRUE(c.make(file));
        setEnvironmentVariable("XDG_STATE_HOME", home.string());
        setEnvironmentVariable(kScenarioVariable, std::nullopt);

        const ChildSetUp child = setUpInAChild([] { simulatedDevices()[0]->setFirmwareSlot(true, 0x0036); });
        EXPECT_TRUE(child.ended) << "the set-up did not end; it said: " << child.said;
        const std::string why = std::string(c.kind) + ", not a regular file";
        const std::string named = "os: the simulated Vireo Interface's state file " + file.string();
        EXPECT_EQ(child.said, named + " cannot be read (" + why + "); it starts with firmware 0.3.5\n" + named +
                                  " cannot be written (" + why + "); the next run will not see what this one changes\n");
        EXPECT_EQ(child.revision, 0x0035);
        struct stat st {};
        EXPECT_TRUE(::lstat(file.c_str(), &st) == 0 && c.still(st.st_mode))
            << "the save put something else in its place";
    }
}

// A state file is read up to what a state can hold: a larger one, or one with more than the
// state's lines, is named as damaged with its size, the device starts from the defaults, and
// the set-up's memory does not grow with the file.
TEST(SimulatedSetup, AStateFileLargerThanAStateOrWithMoreInItIsDamaged)
{
    SetupEnvironment environment;
    constexpr std::uintmax_t k64MB = 64u << 20;
    constexpr long kFarBelowKb = 8 << 10;
    struct Case {
        const char* name;
        std::string content;
        std::uintmax_t size;  // sparse zeros after the content up to this size
    };
    const std::string valid = "flash-valid=1\nrevision=54\n";
    const Case cases[] = {
        {"64 MB of nothing", "", k64MB},
        {"the state's lines, then 64 MB of zeros", valid, k64MB},
        {"the state's lines, then a line more", valid + "junk\n", 0},
        {"the state's lines, then a key and number more", valid + "serial=7\n", 0},
        {"a key twice", valid + "revision=54\n", 0},
        {"a revision with more after its number", "flash-valid=1\nrevision=54x\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TestFolder own("vireo-damaged");
        const std::filesystem::path home = own.path();
        std::filesystem::create_directories(home / "vireo-updater");
        const std::filesystem::path file = home / "vireo-updater" / "simulated-vireo.state";
        std::ofstream(file, std::ios::binary) << c.content;
        if (c.size)
            std::filesystem::resize_file(file, c.size);
        const std::uintmax_t size = std::filesystem::file_size(file);
        setEnvironmentVariable("XDG_STATE_HOME", home.string());
        setEnvironmentVariable(kScenarioVariable, std::nullopt);

        const ChildSetUp child = setUpInAChild();
        EXPECT_TRUE(child.ended) << "the set-up did not end; it said: " << child.said;
        EXPECT_EQ(child.said, "os: the simulated Vireo Interface's state file " + file.string() + " is damaged (" +
                                  std::to_string(size) + " bytes); it starts with firmware 0.3.5\n");
        EXPECT_EQ(child.revision, 0x0035);
        EXPECT_GE(child.peakGrowthKb, 0);
        EXPECT_LT(child.peakGrowthKb, kFarBelowKb) << "the set-up's memory grew with the file";
        EXPECT_EQ(std::filesystem::file_size(file), size) << "the file is left as it is until a save";
    }
}

namespace {

// Another run of the program: a process of its own that sets up (keeping the state at 0.3.6)
// and then holds the state until it ends: `holdMs` after another set-up tells it that it
// began, or when let go of (a negative `holdMs`: only then). Each of its waits has an end.
class StateHolder {
public:
    explicit StateHolder(int holdMs)
    {
        int ready[2], began[2], release[2];
        if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(began, O_CLOEXEC) != 0 || ::pipe2(release, O_CLOEXEC) != 0)
            return;
        setEnvironmentVariable(kScenarioVariable, std::string("up-to-date"));
        std::fflush(stderr);
        mPid = ::fork();
        if (mPid == 0) {
            ::close(ready[0]);
            ::close(began[1]);
            ::close(release[1]);
            tearDownSimulatedDevices();
            setUpSimulatedDevices();
            [[maybe_unused]] const ssize_t said = ::write(ready[1], "r", 1);
            pollfd fds[2] = {{began[0], POLLIN, 0}, {release[0], POLLIN, 0}};
            if (holdMs < 0 || ::poll(fds, 2, kLongestMs) <= 0 || !(fds[0].revents & POLLIN))
                ::poll(&fds[1], 1, kLongestMs);
            else
                ::poll(&fds[1], 1, holdMs);
            ::_exit(0);
        }
        setEnvironmentVariable(kScenarioVariable, std::nullopt);
        ::close(ready[1]);
        ::close(began[0]);
        ::close(release[0]);
        mReady = ready[0];
        mBegan = began[1];
        mRelease = release[1];
    }
    ~StateHolder()
    {
        letGo();
        ::close(mReady);
        ::close(mBegan);
    }
    StateHolder(const StateHolder&) = delete;
    StateHolder& operator=(const StateHolder&) = delete;

    // Waits for its set-up; false when it did not come.
    bool ready()
    {
        pollfd fd{mReady, POLLIN, 0};
        char byte = 0;
        return mPid > 0 && ::poll(&fd, 1, kLongestMs) > 0 && ::read(mReady, &byte, 1) == 1;
    }
    // Where a set-up says that it began.
    int beganFd() const { return mBegan; }
    // Ends it, and waits for its end (it has one within kLongestMs).
    void letGo()
    {
        if (mRelease >= 0)
            ::close(mRelease);
        mRelease = -1;
        if (mPid > 0)
            ::waitpid(mPid, nullptr, 0);
        mPid = -1;
    }

private:
    static constexpr int kLongestMs = 30000;
    pid_t mPid = -1;
    int mReady = -1, mBegan = -1, mRelease = -1;
};

}  // namespace

// While another process holds the state, a set-up waits for it up to 2 s: let go of within the
// wait, the state is the waiting one's to read and write; held past it, the waiting one neither
// reads nor writes it, says so, and its device keeps no state.
TEST(SimulatedSetup, OneProcessAtATimeKeepsTheState)
{
    SetupEnvironment environment;
    const TestFolder own("vireo-one-keeper");
    const std::filesystem::path home = own.path();
    const std::filesystem::path file = home / "vireo-updater" / "simulated-vireo.state";
    const std::string held = "os: the simulated Vireo Interface's state cannot be kept (" + home.string() +
                             "/vireo-updater/simulated-vireo.lock is held by another run of the program); the next "
                             "run will not see what this one changes\n";
    const std::string holdersState = "flash-valid=1\nrevision=54\n";  // 0.3.6
    const std::string downloaded = "flash-valid=0\nrevision=53\n";    // what the waiting one's download leaves
    enum class eHolder { ThisProcess, AnotherProcess };
    struct Case {
        const char* name;
        eHolder holder;
        int letsGoMs;  // after the waiting set-up began; negative: once it ended; 0: before it began
        std::string says;
        WORD revision;  // the waiting one's device
        std::string stateAfter;
    };
    const Case cases[] = {
        // A forked set-up closes its copy of this process's lock, which keeps the lock here.
        {"this process holds it past the wait", eHolder::ThisProcess, -1, held, 0x0035, holdersState},
        {"another run holds it past the wait", eHolder::AnotherProcess, -1, held, 0x0035, holdersState},
        {"another run lets go of it 200 ms into the wait", eHolder::AnotherProcess, 200, "", 0x0036, downloaded},
        {"another run let go of it before", eHolder::AnotherProcess, 0, "", 0x0036, downloaded},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(home / "vireo-updater");
        setEnvironmentVariable("XDG_STATE_HOME", home.string());
        std::optional<StateHolder> other;
        if (c.holder == eHolder::ThisProcess) {
            setEnvironmentVariable(kScenarioVariable, std::string("up-to-date"));
            setUpSimulatedDevices();
        } else {
            other.emplace(c.letsGoMs);
            ASSERT_TRUE(other->ready()) << "the other run did not set up";
            if (c.letsGoMs == 0)
                other->letGo();
        }
        ASSERT_EQ(contentOf(file), holdersState);
        setEnvironmentVariable(kScenarioVariable, std::nullopt);

        auto download = [] { simulatedDevices()[0]->setFirmwareSlot(false, 0x0035); };
        const ChildSetUp child =
            setUpInAChild(download, std::chrono::seconds(20), c.letsGoMs > 0 ? other->beganFd() : -1);
        ASSERT_TRUE(child.ended) << child.said;
        EXPECT_EQ(child.said, c.says);
        EXPECT_EQ(child.revision, c.revision);
        EXPECT_EQ(contentOf(file), c.stateAfter);
        tearDownSimulatedDevices();
    }
}
