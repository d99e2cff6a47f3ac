// A second start and the simulated device's state file: the device belongs to the run that
// holds it. The first run is this process's updater on the manual clock, the later starts the
// real program, headless, with the same folders.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "os/sim/DeviceControl.h"
#include "os/windows/messagebox/MessageBox.h"
#include "uia/app/SingleInstance.h"
#include "updater/tests/ChildProgram.h"
#include "updater/tests/UpdaterProgramSupport.h"

extern char** environ;

namespace HA::TEST {
namespace {

constexpr const char* kAction = "FirmwareUpdaterButtonAction";
constexpr const char* kInfoPanel = "FirmwareUpdaterInfoPanel";
// The first run's download is held at this block, after the flash was erased.
constexpr OS::WORD kGateBlock = 3;
// What scripts/run.sh starts the program with when HA_OS_VIREO is unset.
constexpr const char* kRunScriptScenario = "fresh";
// Real-time bounds for the program's starts and ends, for a machine twice as busy as CI.
constexpr int kProgramMs = 30000;

using Clock = std::chrono::steady_clock;

std::string contentOf(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The real program without a display, with the runs' folders and HA_OS_VIREO as given;
// its standard error is read back.
ChildProgram startProgram(const std::string& runtime, const std::string& state, const std::string& scenario)
{
    std::vector<std::string> env = {"XDG_RUNTIME_DIR=" + runtime, "XDG_STATE_HOME=" + state, "HA_OS_PRESENTER=0",
                                     "HA_OS_VIREO=" + scenario};
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        if (name != "HA_OS_VIREO" && name != "XDG_RUNTIME_DIR" && name != "XDG_STATE_HOME" &&
            name != "HA_OS_PRESENTER" && name != "DISPLAY" && name != "WAYLAND_DISPLAY")
            env.push_back(entry);
    }
    return ChildProgram(HA_UPDATER_PROGRAM, 2, std::move(env));
}

// Runs this thread's queue, where the first run's window takes the hand-over, until the
// program has ended; its exit status, -1 when it still runs after kProgramMs.
int statusAfterHandOver(ChildProgram& program)
{
    const auto end = Clock::now() + std::chrono::milliseconds(kProgramMs);
    while (program.running() && Clock::now() < end) {
        OS::pumpMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return program.exitStatus(0);
}

// What the running program's device control answers to "show" (scripts/device.sh show), once
// it answers; empty when it does not within kProgramMs.
std::string shownDevice()
{
    const auto end = Clock::now() + std::chrono::milliseconds(kProgramMs);
    std::string answer;
    while (Clock::now() < end) {
        if (OS::SIM::sendDeviceRequest("show", 2000, answer) == OS::SIM::eSent::Answered)
            return answer;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return std::string();
}

// Ends the first run as its process does: the shut-down, then the device with its state, then
// the claim.
void endFirstRun(UpdaterRun& run)
{
    run.stop();
    OS::SIM::tearDownSimulatedDevices();
    UIA::DETAIL::resetSingleInstanceState();
}

bool onSuccessScreen(const UpdaterRun& run) { return run.attribute(kInfoPanel, "background") == "ok"; }

void holdDownloadAtTheGate(UpdaterRun& run)
{
    auto faults = run.device()->faults();
    faults.gateBlock = kGateBlock;
    run.device()->setFaults(faults);
    run.click(kAction);
    ASSERT_EQ(run.wizard()->getState(), 3) << "UPDATE did not start the download";
    run.device()->waitForGate();
}

struct SecondStartRow {
    const char* name;
    // Where the first run is when the second start comes, and what its state file says then.
    void (*bring)(UpdaterRun&);
    const char* state;
    // The first run from there to its end.
    void (*finish)(UpdaterRun&);
};

std::ostream& operator<<(std::ostream& out, const SecondStartRow& row) { return out << row.name; }

const SecondStartRow kSecondStartRows[] = {
    {"AtTheSuccessScreen",
     [](UpdaterRun& run) {
         run.click(kAction);
         ASSERT_TRUE(run.pumpUntil([&] { return onSuccessScreen(run); })) << "the update did not succeed";
     },
     "flash-valid=1\nrevision=54\n", [](UpdaterRun&) {}},
    {"WhileItsDownloadHasErasedTheFlash", holdDownloadAtTheGate, "flash-valid=0\nrevision=53\n",
     [](UpdaterRun& run) {
         run.device()->releaseGate();
         ASSERT_TRUE(run.pumpUntil([&] { return onSuccessScreen(run); })) << "the update did not succeed";
     }},
};

class UpdaterSecondStartStateThreaded : public ::testing::TestWithParam<SecondStartRow> {
protected:
    OS::ManualClockScope clock;
};

// A second start, as run.sh makes it by default, hands over to the running
// first and ends without touching the device's state; after the first has ended, a start
// with HA_OS_VIREO= sees the firmware the first wrote.
TEST_P(UpdaterSecondStartStateThreaded, LeavesTheStateOfTheRunningFirstAlone)
{
    const SecondStartRow& row = GetParam();
    StateFolder runtime;
    ::chmod(runtime.path().c_str(), 0700);
    UpdaterRun run("fresh", runtime.path());
    ASSERT_TRUE(run.start());
    run.pump(2 * UpdaterRun::kTick);
    row.bring(run);
    if (HasFatalFailure())
        return;
    const std::string file = OS::SIM::simulatedDeviceStateFile();
    ASSERT_EQ(contentOf(file), row.state);

    ChildProgram second = startProgram(runtime.path(), run.stateFolder(), kRunScriptScenario);
    EXPECT_EQ(statusAfterHandOver(second), 0) << second.said();
    second.readToEnd(kProgramMs);
    EXPECT_EQ(second.said().find("simulated Vireo Interface"), std::string::npos) << second.said();
    EXPECT_EQ(contentOf(file), row.state) << "the second start changed the state of the first";

    row.finish(run);
    if (HasFatalFailure())
        return;
    endFirstRun(run);
    ChildProgram third = startProgram(runtime.path(), run.stateFolder(), "");
    const std::string shown = shownDevice();
    EXPECT_NE(shown.find("runtime mode, firmware 0.3.6"), std::string::npos) << shown << "; it said: " << third.said();
}

INSTANTIATE_TEST_SUITE_P(Rows, UpdaterSecondStartStateThreaded, ::testing::ValuesIn(kSecondStartRows),
                         [](const auto& info) { return std::string(info.param.name); });

// A start while the first run is still finishing its update (its window closed during the
// download) waits for it without touching the device's state, and applies its own scenario
// only once it holds the device: with run.sh's default, back at 0.3.5.
TEST_F(UpdaterSecondStartStateThreaded, AStartThatWaitsForAnEndingRunTakesTheStateOnlyOnceItHoldsTheDevice)
{
    StateFolder runtime;
    ::chmod(runtime.path().c_str(), 0700);
    OS::MessageBoxScript boxes([](const std::string& problem) { ADD_FAILURE() << problem; });
    boxes.expect(OS::IDYES, "An update is currently in progress.");
    UpdaterRun run("fresh", runtime.path());
    ASSERT_TRUE(run.start());
    run.pump(2 * UpdaterRun::kTick);
    holdDownloadAtTheGate(run);
    if (HasFatalFailure())
        return;
    run.close();
    ASSERT_FALSE(OS::isWindow(run.window()));
    EXPECT_EQ(run.app()->run(), 0);
    const std::string file = OS::SIM::simulatedDeviceStateFile();
    const std::string erased = contentOf(file);
    ASSERT_EQ(erased, "flash-valid=0\nrevision=53\n");

    ChildProgram second = startProgram(runtime.path(), run.stateFolder(), kRunScriptScenario);
    EXPECT_TRUE(second.waitFor("an earlier run is still finishing its update", kProgramMs)) << second.said();
    EXPECT_EQ(contentOf(file), erased) << "the waiting start changed the state of the first";

    run.device()->releaseGate();
    endFirstRun(run);
    const std::string shown = shownDevice();
    EXPECT_NE(shown.find("runtime mode, firmware 0.3.5"), std::string::npos) << shown << "; it said: " << second.said();
    EXPECT_EQ(contentOf(file), "flash-valid=1\nrevision=53\n");
}

}  // namespace
}  // namespace HA::TEST
