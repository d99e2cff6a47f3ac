// The simulated Vireo Interface alone, driven by raw driver requests: descriptors and
// strings, DFU information, the DFU road from detach to the return with the new revision,
// each fault, the journal and the persisted firmware slot.

#include <gtest/gtest.h>

#include <boost/thread/thread.hpp>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <optional>
#include <unistd.h>

#include "os/devices/DeviceConfig.h"
#include "os/devices/DeviceIo.h"
#include "os/devices/DeviceRegistry.h"
#include "os/kernel/Kernel.h"
#include "os/devices/SetupApi.h"
#include "os/sim/FirmwareImage.h"
#include "os/sim/SimulatedVireo.h"
#include "os/tests/TestFolder.h"
#include "resources/firmware/FirmwareImage.h"

using namespace HA::OS;
using namespace HA::OS::SIM;

namespace {

// Drives the simulated device only through the raw device I/O calls a driver client would make,
// with time advanced by hand through Clock::sleep. RawHost wraps one open handle and turns each
// request into an overlapped call that is waited on for at most kTimeoutMs before it is cancelled.
// The fixture builds a device from settings and faults, plugs it in and opens it. Its helpers then
// walk the DFU sequence in order: detach and reopen, download blocks with status polling, then
// wait out manifestation. Tests check the replies and also the device's own accessors, journal and
// bus events.
constexpr DWORD kTimeoutMs = 500;

// Outcome of one request. error is 0 on success or the platform error code. data holds the bytes
// the call reported as written, which after a cancel may be fewer than asked for, or none.
struct Reply {
    DWORD error = 0;
    std::vector<BYTE> data;
};

// A raw host: one overlapped record per request, a 500 ms wait, cancel and a wait for the
// cancelled request before its buffers go.
class RawHost {
public:
    // Closing here lets a test stop at any failed ASSERT without leaving its handle open.
    ~RawHost() { close(); }

    // Closes any earlier handle first, so one RawHost can move to the DFU-mode path after a
    // detach. On failure the handle is stored as null rather than INVALID_HANDLE_VALUE, which
    // keeps close() from acting on it, and the error is kept for openError().
    bool open(const WString& path)
    {
        close();
        // FILE_FLAG_OVERLAPPED lets deviceIoControl return ERROR_IO_PENDING, which request() needs
        // in order to bound its wait.
        mHandle = createDeviceFile(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   OPEN_EXISTING, FILE_FLAG_OVERLAPPED);
        if (mHandle == INVALID_HANDLE_VALUE) {
            mHandle = nullptr;
            mOpenError = getLastError();
            return false;
        }
        return true;
    }
    void close()
    {
        if (mHandle)
            closeHandle(mHandle);
        mHandle = nullptr;
    }
    DWORD openError() const { return mOpenError; }

    // The output buffer is sized to outSize first and then shrunk to the byte count reported.
    // There are three outcomes: immediate completion, immediate failure (error set, data emptied),
    // or pending. A pending request either completes within kTimeoutMs or is cancelled. The event
    // is manual-reset, starts unsignaled and is created for this request alone, so the wait sees
    // only this request's completion.
    Reply request(DWORD code, const std::vector<BYTE>& in, DWORD outSize)
    {
        Reply r;
        r.data.assign(outSize, 0);
        HANDLE event = createEvent(eReset::Manual, false);
        OVERLAPPED ov{};
        ov.hEvent = event;
        DWORD bytes = 0;
        // Empty input or zero output is passed as a null pointer with size 0, which the zero-size
        // rows of the size test rely on.
        if (deviceIoControl(mHandle, code, in.empty() ? nullptr : in.data(), static_cast<DWORD>(in.size()),
                            outSize ? r.data.data() : nullptr, outSize, &bytes, &ov)) {
            r.data.resize(bytes);
        } else if (getLastError() != ERROR_IO_PENDING) {
            r.error = getLastError();
            r.data.clear();
        } else if (waitForSingleObject(event, kTimeoutMs) == WAIT_OBJECT_0) {
            // The event is already signaled here, so NoWait only collects the result.
            if (getOverlappedResult(mHandle, ov, bytes, eOverlappedWait::NoWait))
                r.data.resize(bytes);
            else
                r.error = getLastError();
        } else {
            // The device may still write into r.data and ov, so after the cancel the request is
            // waited for in full before both go out of scope. bytes then counts what was written:
            // 6 for a GETSTATUS held until 800 ms, 0 for one ended only by the cancel.
            cancelIo(mHandle);
            getOverlappedResult(mHandle, ov, bytes, eOverlappedWait::Wait);
            // The error is WAIT_TIMEOUT however the held request finally completed, so callers can
            // tell a timeout from a refusal.
            r.error = WAIT_TIMEOUT;
            r.data.resize(bytes);
        }
        closeHandle(event);
        return r;
    }

    // Builds the 8-byte input with the descriptor type at byte 4 and the index at byte 5. The
    // device rejects 7 or 9 input bytes with ERROR_INVALID_PARAMETER.
    Reply descriptor(BYTE type, BYTE index, DWORD outSize)
    {
        return request(IOCTL_HA_USB_GET_DESCRIPTOR, {0, 0, 0, 0, type, index, 0, 0}, outSize);
    }
    // Always sends a full kDfuDownloadBlockSize buffer, because one byte less is rejected. The
    // block number goes little-endian in bytes 0-1, the length in bytes 2-3, and the payload from
    // byte 4. Block 262 of length 144 starts 06 01 90 00. A zero length sends the header alone,
    // which is how the closing block goes.
    Reply dnload(WORD block, const BYTE* data, WORD length)
    {
        std::vector<BYTE> in(kDfuDownloadBlockSize, 0);
        in[0] = static_cast<BYTE>(block);
        in[1] = static_cast<BYTE>(block >> 8);
        in[2] = static_cast<BYTE>(length);
        in[3] = static_cast<BYTE>(length >> 8);
        if (length)
            std::memcpy(in.data() + 4, data, length);
        return request(IOCTL_HA_DFU_DNLOAD, in, 0);
    }
    // The six status bytes follow the DFU layout: bStatus at 0, a 24-bit little-endian
    // bwPollTimeout at 1-3, bState at 4 and iString at 5.
    Reply getStatus() { return request(IOCTL_HA_DFU_GETSTATUS, {}, kDfuStatusSize); }
    // Returns bState as its DFU number, or -1 when the request fails or the reply is not exactly
    // one byte. Tests compare against -1 when the device refuses the request or is gone.
    int getState()
    {
        Reply r = request(IOCTL_HA_DFU_GETSTATE, {}, 1);
        return r.error == 0 && r.data.size() == 1 ? r.data[0] : -1;
    }

private:
    // Null while closed and after a failed open.
    HANDLE mHandle = nullptr;
    // Error of the last failed open. It is read through openError() when open returns false.
    DWORD mOpenError = 0;
};

// Returns the path of every interface of the DFU interface class listed now, in the registry's
// order. The two-device test relies on the device plugged in later coming second.
std::vector<WString> presentPaths()
{
    std::vector<WString> paths;
    for (DeviceInterfaceId id : presentDeviceInterfaces(kHadfuInterfaceClass))
        paths.push_back(deviceInterfaceInfo(id)->path);
    return paths;
}

// Reads a little-endian 16-bit value from bytes i and i+1. The caller must make sure both exist.
WORD wordAt(const std::vector<BYTE>& d, size_t i)
{
    return static_cast<WORD>(d[i] | (d[i + 1] << 8));
}

// Narrows each UTF-16 code unit to one char. This keeps the ASCII-only device paths readable for
// find() and for failure messages.
std::string utf8(const WString& s)
{
    return std::string(s.begin(), s.end());
}

// The manual clock scope lasts the whole test, so Clock::sleep moves time by exactly its argument.
// For example, a request sent 250 ms after detachAndReopen is journaled at 5250.
class SimulatedVireoTest : public ::testing::Test {
protected:
    ManualClockScope clock;
    std::shared_ptr<SimulatedVireo> device;
    RawHost host;

    void SetUp() override { removeAllDeviceInterfaces(); }
    // The handle is closed before the device is released. The registry is then emptied, so the
    // next test's presentPaths() lists only its own devices.
    void TearDown() override
    {
        host.close();
        device.reset();
        removeAllDeviceInterfaces();
    }

    // Creates, plugs in and opens the device in one step, leaving host on the runtime-mode path.
    // Settings and faults are moved into the device.
    void attach(VireoSettings settings = {}, VireoFaults faults = {})
    {
        device = SimulatedVireo::makeShared(std::move(settings), std::move(faults));
        device->plugIn();
        ASSERT_TRUE(host.open(device->path()));
    }

    // DETACH, close, wait 5 s as the updater does, then open the DFU-mode device.
    bool detachAndReopen()
    {
        // A refused DETACH ends the helper before the handle is touched.
        if (host.request(IOCTL_HA_DFU_DETACH, {}, 0).error != 0)
            return false;
        // The device leaves the bus on detach, so the old handle is of no further use and is
        // closed before the wait.
        host.close();
        Clock::sleep(5000);
        // Short-circuits, so open is tried only once the device reports DFU mode. The path read
        // here is the DFU-mode one, which differs from the runtime path.
        return device->mode() == eVireoMode::Dfu && host.open(device->path());
    }

    // Blocks of transferSize with status polling, then the closing zero-length block
    // numbered with the count of full blocks. The status of the failing step, 0 on success.
    int download(const std::vector<BYTE>& image, WORD transferSize)
    {
        // Worked example for a 262144-byte image in 1000-byte transfers: full is 262, blocks is
        // 263, and the last data block carries 262144 - 262000 = 144 bytes. The closing block is
        // then numbered 262. With 1024-byte transfers, full and blocks are both 256 and the
        // closing block is numbered 256.
        size_t full = image.size() / transferSize;
        size_t blocks = full + (image.size() % transferSize ? 1 : 0);
        for (size_t b = 0; b < blocks; ++b) {
            size_t length = std::min<size_t>(transferSize, image.size() - b * transferSize);
            Reply r = host.dnload(static_cast<WORD>(b), image.data() + b * transferSize, static_cast<WORD>(length));
            // Failures map to distinct negative codes: -1 for a failed DNLOAD, -2 for a failed
            // GETSTATUS, -3 for an unexpected state and -4 for a failed closing block. A nonzero
            // bStatus is returned as its own positive value.
            if (r.error)
                return -1;
            for (;;) {
                Reply s = host.getStatus();
                if (s.error || s.data[0] != 0)
                    return s.error ? -2 : s.data[0];
                // 5 is dfuDNLOAD-IDLE, meaning the block was taken. 4 is dfuDNBUSY, meaning wait
                // and poll again. Any other state ends the download.
                if (s.data[4] == 5)
                    break;
                if (s.data[4] != 4)
                    return -3;
                // The wait is the 24-bit bwPollTimeout capped at 1000 ms, so an announced 5000 ms
                // is polled again after 1000.
                Clock::sleep(std::min<DWORD>(s.data[1] | (s.data[2] << 8) | (s.data[3] << 16), 1000));
            }
        }
        return host.dnload(static_cast<WORD>(full), nullptr, 0).error ? -4 : 0;
    }

    // The manifestation wait: tolerant devices are polled each second, the others are
    // looked for in runtime mode every 10 s. True when it ends with dfuIDLE or the device
    // back in runtime mode.
    bool manifest(bool tolerant)
    {
        // Uses the DFU state numbers: 2 dfuIDLE, 6 dfuMANIFEST-SYNC, 7 dfuMANIFEST, 8
        // dfuMANIFEST-WAIT-RESET. It makes at most 10 passes, which is roughly 10 s for a tolerant
        // device and 100 s for the others, before it gives up.
        int state = host.getState();
        for (int step = 0; step < 10; ++step) {
            if (state == 2 || state == 8)
                return true;
            // In MANIFEST-SYNC it is this GETSTATUS that starts manifestation. A nonzero bStatus,
            // such as errVERIFY for a bad image, ends the wait with false. A failed request moves
            // on to state 7 all the same.
            if (state == 6) {
                Reply s = host.getStatus();
                if (s.error == 0 && s.data[0] != 0)
                    return false;
                state = 7;
            } else if (state == 7) {
                Clock::sleep(tolerant ? 1000 : 10000);
                if (tolerant) {
                    // A tolerant device is asked again. One that failed verification answers 10
                    // (dfuERROR), and the next pass returns false through the final else.
                    state = host.getState();
                } else if (device->mode() == eVireoMode::Runtime) {
                    host.open(device->path());
                    state = 8;
                }
            } else {
                return false;
            }
        }
        return false;
    }
};

}  // namespace

TEST_F(SimulatedVireoTest, RuntimeDeviceIsListedUnderItsMixedCasePath)
{
    attach();
    EXPECT_EQ(device->mode(), eVireoMode::Runtime);
    WString path = device->path();
    EXPECT_EQ(presentPaths(), std::vector<WString>{path});
    EXPECT_EQ(utf8(path), "\\\\?\\USB#VID_3A17&PID_0E30&REV_0035#VI2401A0158#{6b3f0c21-9d4e-4a7b-8e15-2c70d1935a46}");
    // A second handle on the same device. The lowercase copy of the path must also open, so path
    // lookup ignores ASCII case.
    RawHost lower;
    WString lowered = path;
    // Adding 32 maps 'A' to 'Z' onto 'a' to 'z' and leaves digits and punctuation alone.
    for (auto& c : lowered)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<WChar>(c + 32);
    EXPECT_TRUE(lower.open(lowered));
}

TEST_F(SimulatedVireoTest, DescriptorsAndStrings)
{
    attach();
    // The standard USB device descriptor: bLength 18, type 1, idVendor at byte 8, idProduct at 10,
    // bcdDevice at 12 (0x0035 by default), and the manufacturer, product and serial string indexes
    // at 14-16.
    Reply d = host.descriptor(1, 0, kDeviceDescriptorSize);
    ASSERT_EQ(d.error, 0u);
    ASSERT_EQ(d.data.size(), 18u);
    EXPECT_EQ(d.data[0], 18);
    EXPECT_EQ(d.data[1], 1);
    EXPECT_EQ(wordAt(d.data, 8), kHarnwickVendorId);
    EXPECT_EQ(wordAt(d.data, 10), kVireoProductId);
    EXPECT_EQ(wordAt(d.data, 12), 0x0035);
    struct Case {
        BYTE index;
        const char16_t* text;
    };
    // The string indexes are taken from the descriptor just read, so the test asks for whatever
    // indexes the device reports.
    const Case strings[] = {{d.data[14], u"Harnwick Acoustics"}, {d.data[15], u"Vireo Interface"},
                            {d.data[16], u"VI2401A0158"}};
    for (const Case& c : strings) {
        Reply s = host.descriptor(3, c.index, kMaxStringDescriptorSize);
        ASSERT_EQ(s.error, 0u);
        WString text;
        // A string descriptor is bLength at byte 0, type 3 at byte 1, then UTF-16LE code units.
        // The loop stops at bLength or at the end of the reply, whichever comes first, and the
        // next check requires the two to agree.
        for (size_t i = 2; i + 1 < s.data.size() && i < s.data[0]; i += 2)
            text.push_back(static_cast<WChar>(wordAt(s.data, i)));
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(s.data[0], s.data.size());
    }
    // String index 9 is not present and a configuration descriptor (type 2) is not served. Both
    // fail with ERROR_GEN_FAILURE instead of returning empty data.
    EXPECT_EQ(host.descriptor(3, 9, kMaxStringDescriptorSize).error, ERROR_GEN_FAILURE);
    EXPECT_EQ(host.descriptor(2, 0, 64).error, ERROR_GEN_FAILURE);
    EXPECT_EQ(host.descriptor(1, 0, 8).data.size(), 8u);  // a short read gets the start
}

TEST_F(SimulatedVireoTest, WrongSizesGetThePlatformsErrors)
{
    attach();
    struct Case {
        DWORD code;
        size_t inSize;
        DWORD outSize;
        DWORD error;
    };
    // Each row sits at or just past one limit. GET_PACKED_VALUE takes no input and needs 12 output
    // bytes. GET_INFO needs 7, GETSTATUS needs 6 with no input, and GETSTATE needs 1. DNLOAD needs
    // the full block size, and a control transfer needs a 16-byte header. Too small an output
    // gives ERROR_INSUFFICIENT_BUFFER, a wrong input size gives ERROR_INVALID_PARAMETER, and a
    // code the device does not handle gives ERROR_INVALID_FUNCTION.
    const Case cases[] = {
        {IOCTL_HA_USB_GET_DESCRIPTOR, 7, 18, ERROR_INVALID_PARAMETER},
        {IOCTL_HA_USB_GET_DESCRIPTOR, 9, 18, ERROR_INVALID_PARAMETER},
        {IOCTL_HA_USB_GET_PACKED_VALUE, 0, 11, ERROR_INSUFFICIENT_BUFFER},
        {IOCTL_HA_USB_GET_PACKED_VALUE, 1, 12, ERROR_INVALID_PARAMETER},
        {IOCTL_HA_USB_GET_PACKED_VALUE, 0, 12, 0},
        {IOCTL_HA_DFU_GET_INFO, 0, 6, ERROR_INSUFFICIENT_BUFFER},
        {IOCTL_HA_DFU_GET_INFO, 0, 7, 0},
        {IOCTL_HA_DFU_GETSTATUS, 0, 5, ERROR_INSUFFICIENT_BUFFER},
        {IOCTL_HA_DFU_GETSTATUS, 2, 6, ERROR_INVALID_PARAMETER},
        {IOCTL_HA_DFU_GETSTATE, 0, 0, ERROR_INSUFFICIENT_BUFFER},
        {IOCTL_HA_DFU_DNLOAD, kDfuDownloadBlockSize - 1, 0, ERROR_INVALID_PARAMETER},
        {IOCTL_HA_DFU_DETACH, 4, 0, ERROR_INVALID_PARAMETER},
        {IOCTL_HA_USB_CONTROL_TRANSFER, 15, 0, ERROR_INVALID_PARAMETER},
        {IOCTL_HA_USB_RESERVED_810, 0, 0, ERROR_GEN_FAILURE},
        {0x80892ffc, 0, 0, ERROR_INVALID_FUNCTION},
    };
    for (const Case& c : cases) {
        // Tags every failure with the row's code, since all rows share one loop.
        SCOPED_TRACE(c.code);
        EXPECT_EQ(host.request(c.code, std::vector<BYTE>(c.inSize, 0), c.outSize).error, c.error);
    }
    // None of the rejected requests may change the device's mode.
    EXPECT_EQ(device->mode(), eVireoMode::Runtime);
}

TEST_F(SimulatedVireoTest, RuntimeDfuInformationAndStatus)
{
    attach();
    // The output buffer is 16 bytes but the reply is 7, so the length comes from the device and
    // not from the buffer. In runtime mode the device reports can-download and will-detach, the
    // word at byte 2 as 25, and a transfer size of 1024.
    Reply info = host.request(IOCTL_HA_DFU_GET_INFO, {}, 16);
    ASSERT_EQ(info.error, 0u);
    ASSERT_EQ(info.data.size(), 7u);
    EXPECT_EQ(info.data[0], kDfuModeRuntime);
    EXPECT_EQ(info.data[1], kDfuCanDownload | kDfuWillDetach);
    EXPECT_EQ(wordAt(info.data, 2), 25);
    EXPECT_EQ(wordAt(info.data, 4), 1024);
    Reply status = host.getStatus();
    ASSERT_EQ(status.error, 0u);
    EXPECT_EQ(status.data, (std::vector<BYTE>{0, 0, 0, 0, 0, 0}));  // appIDLE
    EXPECT_EQ(host.getState(), 0);
    // Download requests have no meaning in runtime mode.
    BYTE byte = 0;
    EXPECT_EQ(host.dnload(0, &byte, 1).error, ERROR_GEN_FAILURE);
    EXPECT_EQ(host.request(IOCTL_HA_DFU_ABORT, {}, 0).error, ERROR_GEN_FAILURE);
    // LEAVE is accepted in runtime mode but does nothing there.
    EXPECT_EQ(host.request(IOCTL_HA_DFU_LEAVE, {}, 0).error, 0u);
    EXPECT_EQ(device->mode(), eVireoMode::Runtime);
}

TEST_F(SimulatedVireoTest, ControlTransfersReachDescriptorsAndDfuRequests)
{
    attach();
    // Packs a control setup into the 16-byte header the driver takes. Byte 0 is the direction (1
    // for device-to-host), byte 1 the request type from bits 5-6, byte 5 the recipient from bits
    // 0-1, byte 9 bRequest, bytes 10-11 wValue and bytes 14-15 wLength. For example, 0xA1 becomes
    // direction 1, type 1 (class) and recipient 1 (interface).
    auto header = [](BYTE bmRequestType, BYTE bRequest, WORD wValue, WORD wLength) {
        std::vector<BYTE> h(16, 0);
        h[0] = (bmRequestType & 0x80) ? 1 : 0;
        h[1] = (bmRequestType >> 5) & 3;
        h[5] = bmRequestType & 3;
        h[9] = bRequest;
        h[10] = static_cast<BYTE>(wValue);
        h[11] = static_cast<BYTE>(wValue >> 8);
        h[14] = static_cast<BYTE>(wLength);
        h[15] = static_cast<BYTE>(wLength >> 8);
        return h;
    };
    // A standard GET_DESCRIPTOR (request 6) with wValue 0x0100, which asks for the device
    // descriptor, is answered like the descriptor call.
    Reply d = host.request(IOCTL_HA_USB_CONTROL_TRANSFER, header(0x80, 6, 0x0100, 18), 18);
    ASSERT_EQ(d.error, 0u);
    EXPECT_EQ(wordAt(d.data, 10), kVireoProductId);
    // A class request to the interface with bRequest 3 is DFU_GETSTATUS and returns the same 6
    // bytes as the status call.
    Reply s = host.request(IOCTL_HA_USB_CONTROL_TRANSFER, header(0xA1, 3, 0, 6), 6);
    ASSERT_EQ(s.error, 0u);
    EXPECT_EQ(s.data.size(), 6u);
    // The output buffer is one byte short of wLength 18, so the call fails instead of truncating.
    EXPECT_EQ(host.request(IOCTL_HA_USB_CONTROL_TRANSFER, header(0x80, 6, 0x0100, 18), 17).error,
              ERROR_INSUFFICIENT_BUFFER);
    // An unknown vendor request (type 2, request 99) stalls.
    EXPECT_EQ(host.request(IOCTL_HA_USB_CONTROL_TRANSFER, header(0x40, 99, 0, 0), 0).error, ERROR_GEN_FAILURE);
    // DFU_DNLOAD (request 1) announces 4 data bytes with wLength, but the input holds only the
    // 16-byte header.
    std::vector<BYTE> out = header(0x21, 1, 0, 4);  // host-to-device without its 4 data bytes
    EXPECT_EQ(host.request(IOCTL_HA_USB_CONTROL_TRANSFER, out, 0).error, ERROR_INVALID_PARAMETER);
    // DFU_DETACH (request 0) with 1000 in wValue moves the device to appDETACH, exactly as the
    // dedicated DETACH request does.
    EXPECT_EQ(host.request(IOCTL_HA_USB_CONTROL_TRANSFER, header(0x21, 0, 1000, 0), 0).error, 0u);  // DETACH
    EXPECT_EQ(device->dfuState(), eDfuState::appDETACH);
}

TEST_F(SimulatedVireoTest, FullDfuRoadReturnsWithTheNewRevision)
{
    struct Case {
        WORD transferSize;
        bool tolerant;
        size_t blocks;  // data blocks
        WORD closing;   // number of the zero-length block
    };
    // For the 262144-byte image, 1024-byte transfers give 256 data blocks and a closing block
    // numbered 256. 1000-byte transfers give 262 full blocks plus one of 144 bytes, with the
    // closing block numbered 262. Each size runs once tolerant and once not.
    const Case cases[] = {
        {1024, false, 256, 256},
        {1024, true, 256, 256},
        {1000, false, 263, 262},
        {1000, true, 263, 262},
    };
    // The image the updater embeds.
    const std::vector<BYTE> image(HA::Firmware::imageData(), HA::Firmware::imageData() + HA::Firmware::imageSize());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.transferSize) + (c.tolerant ? " tolerant" : ""));
        // The clock restarts at 0 for every case, and the device and handle are dropped at the end
        // of the iteration, so no case inherits another's timeline.
        Clock::useManual(0);
        VireoSettings settings;
        settings.transferSize = c.transferSize;
        if (c.tolerant)
            settings.bmAttributes |= kDfuManifestationTolerant;
        attach(settings);
        WString runtimePath = device->path();
        ASSERT_TRUE(detachAndReopen());
        WString dfuPath = device->path();
        // In DFU mode the device is listed under a different path, with product id 0E32 in place
        // of 0E30 but the same serial.
        EXPECT_NE(dfuPath, runtimePath);
        EXPECT_NE(utf8(dfuPath).find("&PID_0E32&"), std::string::npos);
        EXPECT_NE(utf8(dfuPath).find("#VI2401A0158#"), std::string::npos);
        Reply info = host.request(IOCTL_HA_DFU_GET_INFO, {}, 7);
        EXPECT_EQ(info.data[0], kDfuModeDfu);
        EXPECT_EQ(wordAt(info.data, 4), c.transferSize);
        EXPECT_EQ(host.getState(), 2);

        // Clearing here makes the journal hold only this download's requests.
        device->clearJournal();
        ASSERT_EQ(download(image, c.transferSize), 0);
        std::vector<JournalEntry> blocks;
        for (const JournalEntry& e : device->journal())
            if (e.code == IOCTL_HA_DFU_DNLOAD)
                blocks.push_back(e);
        // One more than the data blocks, for the closing zero-length block.
        ASSERT_EQ(blocks.size(), c.blocks + 1);
        for (size_t b = 0; b < c.blocks; ++b)
            EXPECT_EQ(*blocks[b].blockNumber, b);
        // 262144 % 1000 = 144 gives the short last block. 262144 % 1024 = 0, so with 1024-byte
        // transfers the last block is a full 1024.
        EXPECT_EQ(blocks[c.blocks - 1].length, 262144 % c.transferSize ? 262144 % c.transferSize : c.transferSize);
        EXPECT_EQ(*blocks.back().blockNumber, c.closing);
        EXPECT_EQ(blocks.back().length, 0u);
        EXPECT_FALSE(device->isFlashValid());  // erased while the download runs

        // A tolerant device finishes in dfuIDLE and still needs LEAVE to reset. A non-tolerant one
        // is seen back in runtime mode inside manifest().
        ASSERT_TRUE(manifest(c.tolerant));
        if (c.tolerant) {
            EXPECT_EQ(device->dfuState(), eDfuState::dfuIDLE);
            EXPECT_EQ(host.request(IOCTL_HA_DFU_LEAVE, {}, 0).error, 0u);
            Clock::sleep(5000);
            // The old handle belongs to the DFU-mode device that has just left the bus.
            EXPECT_EQ(host.getStatus().error, ERROR_DEVICE_NOT_CONNECTED);  // the old handle
        }
        EXPECT_EQ(device->mode(), eVireoMode::Runtime);
        EXPECT_EQ(device->firmwareRevision(), 0x0036);
        // The runtime path now carries the new revision, and the bcdDevice read through a fresh
        // handle must agree with it.
        EXPECT_NE(utf8(device->path()).find("&PID_0E30&REV_0036#VI2401A0158#"), std::string::npos);
        ASSERT_TRUE(host.open(device->path()));
        EXPECT_EQ(wordAt(host.descriptor(1, 0, 18).data, 12), 0x0036);
        host.close();
        device.reset();
    }
}

TEST(EmbeddedFirmware, IsAWholeValidImageOfRevision036ForTheVireo)
{
    // The embedded image must be exactly the full image size and pass the same check the device
    // applies, for this vendor and product.
    ASSERT_EQ(HA::Firmware::imageSize(), kFirmwareImageSize);
    FirmwareHeader header;
    ASSERT_TRUE(verifyFirmwareImage(HA::Firmware::imageData(), HA::Firmware::imageSize(), kHarnwickVendorId,
                                    kVireoProductId, &header));
    EXPECT_EQ(header.revision, 0x0036);
    EXPECT_EQ(header.payloadLength, kFirmwarePayloadSize);
    // Each payload byte depends on its position: a block moved by its own length changes it.
    const BYTE* payload = HA::Firmware::imageData() + kFirmwareHeaderSize;
    for (DWORD shift : {1000u, 1024u}) {
        // Counts equal bytes at distance shift within the first shift payload bytes. Fewer than 16
        // matches means a block shifted by one transfer size would not reproduce the payload.
        int same = 0;
        for (DWORD i = 0; i < shift; ++i)
            same += payload[i] == payload[i + shift];
        EXPECT_LT(same, 16) << shift;
    }
    // The image ends in padding after the payload.
    EXPECT_EQ(HA::Firmware::imageData()[kFirmwareImageSize - 1], kFirmwarePadding);
}

TEST_F(SimulatedVireoTest, DetachLeavesAndReturnsOnTheClock)
{
    attach();
    WString runtimePath = device->path();
    EXPECT_EQ(host.request(IOCTL_HA_DFU_DETACH, {}, 0).error, 0u);
    EXPECT_EQ(host.getState(), 1);  // appDETACH until the reset
    // While in appDETACH, a second DETACH is refused.
    EXPECT_EQ(host.request(IOCTL_HA_DFU_DETACH, {}, 0).error, ERROR_GEN_FAILURE);
    Clock::sleep(5000);
    // 5000 ms later the runtime device is gone, so the old handle gets neither state nor status.
    EXPECT_EQ(host.getState(), -1);
    EXPECT_EQ(host.getStatus().error, ERROR_DEVICE_NOT_CONNECTED);
    // events[0] is not checked here. Events 1 and 2 are the runtime removal at 100 ms and the
    // DFU-mode arrival at 1600 ms on the clock.
    std::vector<BusEvent> events = device->busEvents();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[1].kind, BusEvent::eKind::Removed);
    EXPECT_EQ(events[1].path, runtimePath);
    EXPECT_EQ(events[1].time, 100);
    EXPECT_EQ(events[2].kind, BusEvent::eKind::Arrived);
    EXPECT_EQ(events[2].mode, eVireoMode::Dfu);
    EXPECT_EQ(events[2].time, 1600);
}

TEST_F(SimulatedVireoTest, DfuStateMachineChecksBlocksAndStates)
{
    attach();
    ASSERT_TRUE(detachAndReopen());
    // 2048 bytes, enough for the 1025-byte case below.
    std::vector<BYTE> data(2048, 0x5A);
    struct Step {
        const char* what;
        int block;  // -1: DFU_ABORT
        WORD length;
        DWORD error;
        int stateAfter;
    };
    // State 10 is dfuERROR. ABORT is refused there and leaves the state as it was.
    const Step steps[] = {
        {"zero-length first block stalls", 0, 0, ERROR_GEN_FAILURE, 10},
        {"abort does not clear dfuERROR", -1, 0, ERROR_GEN_FAILURE, 10},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        Reply r = s.block == -1 ? host.request(IOCTL_HA_DFU_ABORT, {}, 0)
                                : host.dnload(static_cast<WORD>(s.block), data.data(), s.length);
        EXPECT_EQ(r.error, s.error);
        EXPECT_EQ(host.getState(), s.stateAfter);
    }
    Reply status = host.getStatus();
    // The stalled zero-length first block is recorded as errSTALLEDPKT.
    EXPECT_EQ(status.data[0], static_cast<BYTE>(eDfuStatus::errSTALLEDPKT));

    // Leave and come back: dfuIDLE again, still in DFU mode (nothing was written).
    EXPECT_EQ(host.request(IOCTL_HA_DFU_LEAVE, {}, 0).error, 0u);
    Clock::sleep(5000);
    EXPECT_EQ(device->mode(), eVireoMode::Runtime);  // the old firmware is still whole
    ASSERT_TRUE(host.open(device->path()));
    // Reopens on the runtime path and then detaches again, so the next cases start from a fresh
    // dfuIDLE.
    ASSERT_TRUE(detachAndReopen());

    struct Case {
        const char* what;
        WORD block;
        WORD length;
        BYTE status;  // after the failing request
    };
    const Case cases[] = {
        {"first block not 0", 1, 16, static_cast<BYTE>(eDfuStatus::errADDRESS)},
        {"longer than wTransferSize", 0, 1025, static_cast<BYTE>(eDfuStatus::errSTALLEDPKT)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A first block numbered 1 fails with errADDRESS, and 1025 bytes, one more than the
        // default transfer size, fails with errSTALLEDPKT. Both leave bState 10.
        EXPECT_EQ(host.dnload(c.block, data.data(), c.length).error, ERROR_GEN_FAILURE);
        Reply st = host.getStatus();
        EXPECT_EQ(st.data[0], c.status);
        EXPECT_EQ(st.data[4], 10);
        // Clear the error with DFU_CLRSTATUS through a control transfer.
        std::vector<BYTE> h(16, 0);
        h[1] = 1;
        h[5] = 1;
        h[9] = 4;
        EXPECT_EQ(host.request(IOCTL_HA_USB_CONTROL_TRANSFER, h, 0).error, 0u);
        EXPECT_EQ(host.getState(), 2);
    }
    // Blocks in order, then one repeated.
    EXPECT_EQ(host.dnload(0, data.data(), 1024).error, 0u);
    EXPECT_EQ(host.getStatus().data[4], 4);  // one busy round
    // 10 ms are enough for the default settings' single busy round to end.
    Clock::sleep(10);
    EXPECT_EQ(host.getStatus().data[4], 5);
    // Block 0 again after it was accepted is out of order and gets errADDRESS.
    EXPECT_EQ(host.dnload(0, data.data(), 1024).error, ERROR_GEN_FAILURE);
    EXPECT_EQ(host.getStatus().data[0], static_cast<BYTE>(eDfuStatus::errADDRESS));
}

// A transfer ended before its closing block and started again: the firmware slot gets the
// new transfer's blocks alone, however the first one ended.
TEST(DfuStateMachineAlone, ARestartedTransferHoldsOnlyItsOwnBlocks)
{
    using eResult = DfuStateMachine::eResult;
    enum class eEnd { Abort, ClearedError };
    struct Case {
        const char* name;
        eEnd end;
    };
    const Case cases[] = {
        {"block 0, ABORT, block 0 again", eEnd::Abort},
        {"block 0, a block out of order, CLRSTATUS, block 0 again", eEnd::ClearedError},
    };
    const std::vector<BYTE> first(16, 0x11), second(8, 0x22);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The state machine is driven without a device. The last argument of dnload and the first
        // of getStatus are the current time in ms, so the busy round ends when getStatus is called
        // at the bwPollTimeout it announced.
        DfuStateMachine dfu({}, {});
        DfuStatusReply reply;
        ASSERT_EQ(dfu.dnload(0, first.data(), static_cast<WORD>(first.size()), 0), eResult::Ack);
        ASSERT_EQ(dfu.getStatus(0, reply), eResult::Ack);
        ASSERT_EQ(reply.bState, eDfuState::dfuDNBUSY);
        ASSERT_EQ(dfu.getStatus(reply.bwPollTimeout, reply), eResult::Ack);
        ASSERT_EQ(reply.bState, eDfuState::dfuDNLOAD_IDLE);
        ASSERT_EQ(dfu.received(), first);
        if (c.end == eEnd::Abort) {
            ASSERT_EQ(dfu.abort(), eResult::Ack);
        } else {
            // Block 5 after block 0 is out of order: it stalls at time 20 and leaves dfuERROR.
            ASSERT_EQ(dfu.dnload(5, second.data(), static_cast<WORD>(second.size()), 20), eResult::Stall);
            ASSERT_EQ(dfu.state(), eDfuState::dfuERROR);
            ASSERT_EQ(dfu.clearStatus(), eResult::Ack);
        }
        ASSERT_EQ(dfu.state(), eDfuState::dfuIDLE);
        // A new block 0 at time 30 must restart received() instead of appending, so only the 8
        // bytes of second remain.
        ASSERT_EQ(dfu.dnload(0, second.data(), static_cast<WORD>(second.size()), 30), eResult::Ack);
        EXPECT_EQ(dfu.received(), second);
    }
}

TEST_F(SimulatedVireoTest, PollingBeforeThePollTimeOutIsToldToWaitOn)
{
    VireoSettings settings;
    settings.pollTimeoutMs = 5000;
    settings.busyRounds = 2;
    attach(settings);
    ASSERT_TRUE(detachAndReopen());
    BYTE data[16] = {};
    ASSERT_EQ(host.dnload(0, data, 16).error, 0u);
    struct Poll {
        DWORD sleepBefore;
        BYTE state;
        DWORD pollTimeout;
    };
    // Worked trace with a 5000 ms poll time and 2 busy rounds. At 0 the status is busy, wait 5000.
    // At 1000 it is still busy with the 4000 left. At 5000 the second busy round starts,
    // announcing 5000 again. At 10000 the state is dfuDNLOAD-IDLE with 0.
    const Poll polls[] = {{0, 4, 5000}, {1000, 4, 4000}, {4000, 4, 5000}, {5000, 5, 0}};
    for (const Poll& p : polls) {
        Clock::sleep(p.sleepBefore);
        Reply s = host.getStatus();
        EXPECT_EQ(s.data[4], p.state);
        EXPECT_EQ(static_cast<DWORD>(s.data[1] | (s.data[2] << 8) | (s.data[3] << 16)), p.pollTimeout);
    }
}

// A device that follows DFU 1.1 to the letter refuses what the standard does not allow,
// where the maker's device answers on.
TEST_F(SimulatedVireoTest, AStrictDeviceStallsWhatTheStandardForbids)
{
    const std::vector<BYTE> image(HA::Firmware::imageData(), HA::Firmware::imageData() + HA::Firmware::imageSize());
    enum class eAsk { StatusWhileBusyTooEarly, StateDuringManifestation, StateOnceManifested, StatusAfterReset };
    struct Case {
        const char* name;
        bool tolerant;
        eAsk ask;
        DWORD error;        // of the request asked
        int stateAfter;     // DFU_GETSTATE afterwards (-1: refused too)
        BYTE statusAfter;   // bStatus of DFU_GETSTATUS afterwards, when one is answered
    };
    // Status 0x0F is the DFU errSTALLEDPKT code. The first two cases stall into dfuERROR (10). The
    // tolerant device answers state 6 once its 2500 ms are over. The non-tolerant one refuses
    // everything, so the state read afterwards is -1.
    const Case cases[] = {
        {"status while busy, before bwPollTimeout has passed", false, eAsk::StatusWhileBusyTooEarly, ERROR_GEN_FAILURE,
         10, 0x0F},
        {"state during dfuMANIFEST", true, eAsk::StateDuringManifestation, ERROR_GEN_FAILURE, 10, 0x0F},
        {"state once the manifestation it announced is over", true, eAsk::StateOnceManifested, 0, 6, 0},
        {"not tolerant: dfuMANIFEST-WAIT-RESET refuses everything until a reset", false, eAsk::StatusAfterReset,
         ERROR_GEN_FAILURE, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clock::useManual(0);
        VireoSettings settings;
        settings.strictDfu = true;
        // Only the busy case needs the long poll time. The others must finish their download
        // through the normal poll.
        if (c.ask == eAsk::StatusWhileBusyTooEarly)
            settings.pollTimeoutMs = 5000;
        // The whole 2500 ms is announced as bwPollTimeout in the reply that starts manifestation,
        // which is checked below.
        settings.manifestationMs = 2500;
        if (c.tolerant)
            settings.bmAttributes |= kDfuManifestationTolerant;
        attach(settings);
        ASSERT_TRUE(detachAndReopen());
        Reply asked;
        if (c.ask == eAsk::StatusWhileBusyTooEarly) {
            ASSERT_EQ(host.dnload(0, image.data(), 1024).error, 0u);
            Reply busy = host.getStatus();
            ASSERT_EQ(busy.data[4], 4);
            Clock::sleep(1000);
            // Polling at 1000 ms into an announced 5000 ms is too early for the strict device.
            asked = host.getStatus();
        } else {
            ASSERT_EQ(download(image, 1024), 0);
            ASSERT_EQ(host.getState(), 6);
            Reply sync = host.getStatus();
            // 7 is dfuMANIFEST, entered by this GETSTATUS.
            ASSERT_EQ(sync.data[4], 7);
            // The whole manifestation is announced.
            EXPECT_EQ(static_cast<DWORD>(sync.data[1] | (sync.data[2] << 8) | (sync.data[3] << 16)), 2500u);
            if (c.ask == eAsk::StateDuringManifestation) {
                Clock::sleep(1000);
                asked = host.request(IOCTL_HA_DFU_GETSTATE, {}, 1);
            } else if (c.ask == eAsk::StateOnceManifested) {
                // Exactly the announced 2500 ms later, manifestation is over. The tolerant device
                // is back in dfuMANIFEST-SYNC (6) and answers again.
                Clock::sleep(2500);
                asked = host.request(IOCTL_HA_DFU_GETSTATE, {}, 1);
            } else {
                // Even after 10 s the non-tolerant strict device does not reset itself. It stays
                // in DFU mode, waiting for a reset.
                Clock::sleep(10000);
                EXPECT_EQ(device->mode(), eVireoMode::Dfu);
                EXPECT_EQ(device->dfuState(), eDfuState::dfuMANIFEST_WAIT_RESET);
                asked = host.getStatus();
            }
        }
        EXPECT_EQ(asked.error, c.error);
        EXPECT_EQ(host.getState(), c.stateAfter);
        // A status is read only when the state was answered. For -1 the device is refusing every
        // request.
        if (c.stateAfter >= 0) {
            Reply status = host.getStatus();
            ASSERT_EQ(status.error, 0u);
            EXPECT_EQ(status.data[0], c.statusAfter);
        }
        if (c.ask == eAsk::StatusAfterReset) {
            EXPECT_EQ(device->dfuState(), eDfuState::dfuMANIFEST_WAIT_RESET);
            // The driver resets it when asked to leave DFU mode.
            EXPECT_EQ(host.request(IOCTL_HA_DFU_LEAVE, {}, 0).error, 0u);
            // 2000 ms after LEAVE the device is back in runtime mode with the downloaded revision.
            Clock::sleep(2000);
            EXPECT_EQ(device->mode(), eVireoMode::Runtime);
            EXPECT_EQ(device->firmwareRevision(), 0x0036);
        }
        host.close();
        device.reset();
    }
}

TEST_F(SimulatedVireoTest, TheDfuModeRevisionIsReportedOnlyInDfuMode)
{
    struct Case {
        const char* name;
        bool flashValid;
        std::optional<WORD> dfuModeRevision;
        // A runtime value of 0 marks a device that starts in DFU mode because its slot is erased,
        // so the detach is skipped.
        WORD runtime;  // bcdDevice in runtime mode (0: never there)
        WORD dfu;      // bcdDevice in DFU mode
    };
    const Case cases[] = {
        {"slot valid, no own number: the slot's revision", true, std::nullopt, 0x0035, 0x0035},
        {"slot erased, no own number: 0", false, std::nullopt, 0, 0},
        {"slot valid, the boot loader's own number", true, WORD(0x0100), 0x0035, 0x0100},
        {"slot erased, the boot loader's own number", false, WORD(0x0100), 0, 0x0100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VireoSettings settings;
        settings.flashValid = c.flashValid;
        settings.dfuModeRevision = c.dfuModeRevision;
        attach(settings);
        if (c.runtime != 0) {
            EXPECT_EQ(wordAt(host.descriptor(1, 0, 18).data, 12), c.runtime);
            ASSERT_TRUE(detachAndReopen());
        }
        ASSERT_EQ(device->mode(), eVireoMode::Dfu);
        // In DFU mode bcdDevice is the boot loader's own number when one is set, and otherwise the
        // slot's revision, or 0 when the slot is erased.
        EXPECT_EQ(wordAt(host.descriptor(1, 0, 18).data, 12), c.dfu);
        host.close();
        device.reset();
        // The fixture empties the registry only at its start and end, so each case clears it here
        // to start alone.
        removeAllDeviceInterfaces();
    }
}

TEST_F(SimulatedVireoTest, AnImageThatIsNotWholeOrValidLeavesTheDeviceInDfuMode)
{
    struct Case {
        const char* what;
        std::vector<BYTE> image;
    };
    // The good image is built fresh for 0x0036. corrupt flips one bit at offset 100000, shortImage
    // drops the last 1024 bytes, and otherProduct is built for product 0x0E40.
    std::vector<BYTE> good = buildFirmwareImage(kHarnwickVendorId, kVireoProductId, 0x0036);
    std::vector<BYTE> corrupt = good;
    corrupt[100000] ^= 1;
    std::vector<BYTE> shortImage(good.begin(), good.end() - 1024);
    std::vector<BYTE> otherProduct = buildFirmwareImage(kHarnwickVendorId, 0x0E40, 0x0036);
    const Case cases[] = {{"corrupt", corrupt}, {"short", shortImage}, {"other product", otherProduct}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Clock::useManual(0);
        VireoSettings settings;
        settings.bmAttributes |= kDfuManifestationTolerant;
        attach(settings);
        ASSERT_TRUE(detachAndReopen());
        // The download itself is accepted whatever the image holds. It is the verification during
        // manifestation that fails.
        ASSERT_EQ(download(c.image, 1024), 0);
        EXPECT_FALSE(manifest(true));
        Reply s = host.getStatus();
        EXPECT_EQ(s.data[0], static_cast<BYTE>(eDfuStatus::errVERIFY));
        // The failed image leaves errVERIFY and state 10 (dfuERROR).
        EXPECT_EQ(s.data[4], 10);
        host.request(IOCTL_HA_DFU_LEAVE, {}, 0);
        Clock::sleep(5000);
        // With no valid firmware, LEAVE brings the device back in DFU mode, listed with revision
        // 0000.
        EXPECT_EQ(device->mode(), eVireoMode::Dfu);
        EXPECT_FALSE(device->isFlashValid());
        EXPECT_NE(utf8(device->path()).find("&PID_0E32&REV_0000#"), std::string::npos);
        host.close();
        device.reset();
    }
}

TEST_F(SimulatedVireoTest, DownloadFaults)
{
    const std::vector<BYTE> image = buildFirmwareImage(kHarnwickVendorId, kVireoProductId, 0x0036);
    struct Case {
        const char* what;
        VireoFaults faults;
        int result;       // of download(): -1 failed DNLOAD, -2 failed GETSTATUS, else bStatus
        BYTE state;       // bState afterwards (GETSTATE)
        size_t dnloads;   // DNLOAD requests seen
    };
    // Builds a VireoFaults with one field set by the given lambda, so each row of the table sets
    // only its own fault.
    auto faults = [](auto set) {
        VireoFaults f;
        set(f);
        return f;
    };
    const Case cases[] = {
        {"stall on block 5", faults([](VireoFaults& f) { f.stallBlock = 5; }), -1, 10, 6},
        {"error status on block 3",
         faults([](VireoFaults& f) {
             f.errorBlock = 3;
             f.errorStatus = eDfuStatus::errPROG;
         }),
         static_cast<int>(eDfuStatus::errPROG), 10, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Clock::useManual(0);
        attach({}, c.faults);
        ASSERT_TRUE(detachAndReopen());
        device->clearJournal();
        EXPECT_EQ(download(image, 1024), c.result);
        EXPECT_EQ(host.getState(), c.state);
        size_t dnloads = 0;
        for (const JournalEntry& e : device->journal())
            dnloads += e.code == IOCTL_HA_DFU_DNLOAD;
        EXPECT_EQ(dnloads, c.dnloads);
        host.close();
        device.reset();
    }
}

TEST_F(SimulatedVireoTest, BusyForeverNeverLetsABlockEnd)
{
    VireoFaults f;
    f.busyForeverBlock = 2;
    attach({}, f);
    ASSERT_TRUE(detachAndReopen());
    BYTE data[8] = {};
    // Blocks 0 and 1 end normally after one 10 ms busy round each.
    for (WORD b = 0; b < 2; ++b) {
        host.dnload(b, data, 8);
        host.getStatus();
        Clock::sleep(10);
        EXPECT_EQ(host.getStatus().data[4], 5);
    }
    host.dnload(2, data, 8);
    // Block 2 stays in dfuDNBUSY through 50 polls, 500 ms on the clock.
    for (int round = 0; round < 50; ++round) {
        Clock::sleep(10);
        EXPECT_EQ(host.getStatus().data[4], 4);
    }
}

TEST_F(SimulatedVireoTest, TimedOutRequestsCompleteLateOrOnlyByTheCancel)
{
    struct Case {
        std::optional<DWORD> lateMs;
        size_t bytesAfterCancel;  // written into the caller's buffer after the cancel
        TimeMs doneAt;
    };
    // With lateMs 800, the held second GETSTATUS times out at 500 ms, is cancelled, and still
    // completes at 800 with its 6 bytes. Without lateMs, the cancel ends it at 500 ms with no
    // bytes.
    const Case cases[] = {{800, 6, 800}, {std::nullopt, 0, 500}};
    for (const Case& c : cases) {
        Clock::useManual(0);
        VireoFaults f;
        // Holds the second GETSTATUS only, so the first and the third are answered normally.
        f.timeouts.push_back({IOCTL_HA_DFU_GETSTATUS, 2, c.lateMs});
        attach({}, f);
        EXPECT_EQ(host.getStatus().error, 0u);
        Reply second = host.getStatus();
        EXPECT_EQ(second.error, WAIT_TIMEOUT);
        EXPECT_EQ(second.data.size(), c.bytesAfterCancel);
        EXPECT_EQ(Clock::now(), c.doneAt);
        EXPECT_EQ(host.getStatus().error, 0u);  // the third is answered again
        host.close();
        device.reset();
    }
    // Requests sent without an OVERLAPPED record are never held.
    VireoFaults f;
    f.timeouts.push_back({IOCTL_HA_USB_GET_DESCRIPTOR, 1, std::nullopt});
    attach({}, f);
    // A separate handle, opened with no sharing, that sends one request without an OVERLAPPED
    // record.
    HANDLE h = createDeviceFile(device->path(), GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING, FILE_FLAG_OVERLAPPED);
    BYTE in[8] = {0, 0, 0, 0, 1, 0, 0, 0};
    BYTE out[18] = {};
    DWORD bytes = 0;
    // The first GET_DESCRIPTOR is set to be held, but sent synchronously it completes at once with
    // all 18 bytes.
    EXPECT_TRUE(deviceIoControl(h, IOCTL_HA_USB_GET_DESCRIPTOR, in, 8, out, 18, &bytes, nullptr));
    EXPECT_EQ(bytes, 18u);
    closeHandle(h);
}

TEST_F(SimulatedVireoTest, VanishingAtABlockTakesTheDeviceOffTheBus)
{
    VireoFaults f;
    f.vanishBlock = 2;
    attach({}, f);
    ASSERT_TRUE(detachAndReopen());
    const std::vector<BYTE> image = buildFirmwareImage(kHarnwickVendorId, kVireoProductId, 0x0036);
    // The device vanishes at block 2, so that DNLOAD fails and download() returns -1.
    EXPECT_EQ(download(image, 1024), -1);
    EXPECT_EQ(device->mode(), eVireoMode::Absent);
    EXPECT_TRUE(presentPaths().empty());
    EXPECT_EQ(host.getStatus().error, ERROR_DEVICE_NOT_CONNECTED);
    // After 60 s the device has still not come back by itself.
    Clock::sleep(60000);
    EXPECT_TRUE(presentPaths().empty());
    // Plugged in again it has no firmware to run and stays in DFU mode.
    device->plugIn();
    EXPECT_EQ(device->mode(), eVireoMode::Dfu);
}

TEST_F(SimulatedVireoTest, ReturnFaults)
{
    const std::vector<BYTE> image = buildFirmwareImage(kHarnwickVendorId, kVireoProductId, 0x0036);
    enum class eStage { Detach, Manifestation, Leave };
    struct Case {
        const char* what;
        eStage stage;
        VireoFaults faults;
        bool tolerant;
        eVireoMode after5s;    // 5 s after the reset began
        eVireoMode after20s;
        WORD revision;
        const char* serialInPath;
    };
    auto faults = [](auto set) {
        VireoFaults f;
        set(f);
        return f;
    };
    // after5s and after20s are the modes 5 s and 20 s into the reset. The late return at 6000 ms
    // is still absent at 5 s and in DFU mode by 20 s. The wrong-serial device returns with an
    // extra X in its serial. The wrong-revision device returns to runtime with 0x35 instead of
    // 0x36.
    const Case cases[] = {
        {"no return after detach", eStage::Detach, faults([](VireoFaults& f) { f.noReturnAfterDetach = true; }),
         false, eVireoMode::Absent, eVireoMode::Absent, 0x35, ""},
        {"late return", eStage::Detach, faults([](VireoFaults& f) { f.lateReturnMs = 6000; }), false,
         eVireoMode::Absent, eVireoMode::Dfu, 0x35, "#VI2401A0158#"},
        {"wrong serial", eStage::Detach, faults([](VireoFaults& f) { f.wrongSerialAfterDetach = true; }), false,
         eVireoMode::Dfu, eVireoMode::Dfu, 0x35, "#VI2401A0158X#"},
        {"no return after manifestation", eStage::Manifestation,
         faults([](VireoFaults& f) { f.noReturnAfterManifestation = true; }), false, eVireoMode::Absent,
         eVireoMode::Absent, 0x36, ""},
        {"no return after leave", eStage::Leave, faults([](VireoFaults& f) { f.noReturnAfterLeave = true; }), true,
         eVireoMode::Absent, eVireoMode::Absent, 0x36, ""},
        {"wrong revision", eStage::Manifestation, faults([](VireoFaults& f) { f.revisionAfterUpdate = 0x0035; }),
         false, eVireoMode::Runtime, eVireoMode::Runtime, 0x35, "&REV_0035#VI2401A0158#"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Clock::useManual(0);
        VireoSettings settings;
        if (c.tolerant)
            settings.bmAttributes |= kDfuManifestationTolerant;
        attach(settings, c.faults);
        if (c.stage == eStage::Detach) {
            // Only the DETACH is sent. The handle is not reopened, since the device may not come
            // back.
            host.request(IOCTL_HA_DFU_DETACH, {}, 0);
        } else {
            ASSERT_TRUE(detachAndReopen());
            ASSERT_EQ(download(image, 1024), 0);
            host.getState();
            host.getStatus();  // starts the manifestation
            if (c.stage == eStage::Leave) {
                // The tolerant device is polled again 2000 ms later and must report dfuIDLE before
                // LEAVE starts the reset.
                Clock::sleep(2000);
                host.getState();
                host.getStatus();
                EXPECT_EQ(host.getState(), 2);
                host.request(IOCTL_HA_DFU_LEAVE, {}, 0);
            } else {
                Clock::sleep(1500);  // the manifestation itself
            }
        }
        // 5000 ms and then a further 15000 ms place the two mode checks at 5 s and 20 s.
        Clock::sleep(5000);
        EXPECT_EQ(device->mode(), c.after5s);
        Clock::sleep(15000);
        EXPECT_EQ(device->mode(), c.after20s);
        EXPECT_EQ(device->firmwareRevision(), c.revision);
        // An empty serialInPath skips the path check, as in the cases that end absent.
        if (*c.serialInPath) {
            EXPECT_NE(utf8(device->path()).find(c.serialInPath), std::string::npos) << utf8(device->path());
        }
        host.close();
        device.reset();
    }
}

TEST_F(SimulatedVireoTest, IdentityFaults)
{
    struct Case {
        const char* what;
        VireoFaults faults;
        DWORD descriptorError;
        size_t descriptorSize;
        DWORD stringError;
        DWORD infoError;
        size_t infoSize;
        WORD transferSize;
    };
    auto faults = [](auto set) {
        VireoFaults f;
        set(f);
        return f;
    };
    // Each row sets one identity fault and lists what every query should then return. A short
    // device descriptor returns 17 bytes and a short DFU information reply returns 6. With no DFU
    // information, GET_INFO fails with ERROR_INVALID_FUNCTION, and the transfer size override
    // shows up as 8192.
    const Case cases[] = {
        {"none", {}, 0, 18, 0, 0, 7, 1024},
        {"short descriptor", faults([](VireoFaults& f) { f.deviceDescriptor = eInfoReply::Short; }), 0, 17, 0, 0, 7,
         1024},
        {"failing descriptor", faults([](VireoFaults& f) { f.deviceDescriptor = eInfoReply::None; }),
         ERROR_GEN_FAILURE, 0, 0, 0, 7, 1024},
        {"failing strings", faults([](VireoFaults& f) { f.failStrings = true; }), 0, 18, ERROR_GEN_FAILURE, 0, 7,
         1024},
        {"no DFU information", faults([](VireoFaults& f) { f.dfuInfo = eInfoReply::None; }), 0, 18, 0,
         ERROR_INVALID_FUNCTION, 0, 0},
        {"short DFU information", faults([](VireoFaults& f) { f.dfuInfo = eInfoReply::Short; }), 0, 18, 0, 0, 6,
         1024},
        {"transfer size 8192", faults([](VireoFaults& f) { f.transferSize = 8192; }), 0, 18, 0, 0, 7, 8192},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        attach({}, c.faults);
        Reply d = host.descriptor(1, 0, 18);
        EXPECT_EQ(d.error, c.descriptorError);
        EXPECT_EQ(d.data.size(), c.descriptorSize);
        // String index 3 is asked for directly, so the failing-strings fault is seen without
        // reading the descriptor first.
        EXPECT_EQ(host.descriptor(3, 3, kMaxStringDescriptorSize).error, c.stringError);
        Reply info = host.request(IOCTL_HA_DFU_GET_INFO, {}, 7);
        EXPECT_EQ(info.error, c.infoError);
        EXPECT_EQ(info.data.size(), c.infoSize);
        // The transfer size is read only when the reply reaches bytes 4-5.
        if (info.data.size() >= 6) {
            EXPECT_EQ(wordAt(info.data, 4), c.transferSize);
        }
        host.close();
        device.reset();
    }
}

TEST_F(SimulatedVireoTest, TransferSizeOverrideIsAlsoWhatTheDeviceAccepts)
{
    VireoFaults f;
    f.transferSize = 2048;
    attach({}, f);
    ASSERT_TRUE(detachAndReopen());
    std::vector<BYTE> data(4096, 1);
    // The 2048-byte override also sets the limit the device accepts, so 2048 passes and 2049
    // stalls.
    EXPECT_EQ(host.dnload(0, data.data(), 2048).error, 0u);
    host.getStatus();
    Clock::sleep(10);
    EXPECT_EQ(host.getStatus().data[4], 5);
    EXPECT_EQ(host.dnload(1, data.data(), 2049).error, ERROR_GEN_FAILURE);
}

TEST_F(SimulatedVireoTest, OpenRefusedAndASecondDevice)
{
    VireoFaults refused;
    refused.openError = ERROR_ACCESS_DENIED;
    device = SimulatedVireo::makeShared({}, refused);
    device->plugIn();
    // The refused open leaves no handle, and its error is kept for openError().
    EXPECT_FALSE(host.open(device->path()));
    EXPECT_EQ(host.openError(), ERROR_ACCESS_DENIED);

    VireoSettings other;
    other.serialNumber = u"VI2401A0999";
    auto second = SimulatedVireo::makeShared(other);
    second->plugIn();
    std::vector<WString> paths = presentPaths();
    ASSERT_EQ(paths.size(), 2u);
    // The device plugged in second is listed second, under its own serial.
    EXPECT_NE(utf8(paths[1]).find("#VI2401A0999#"), std::string::npos);
    ASSERT_TRUE(host.open(paths[1]));
    // Detaching the second device must not touch the first.
    EXPECT_EQ(host.request(IOCTL_HA_DFU_DETACH, {}, 0).error, 0u);
    Clock::sleep(5000);
    EXPECT_EQ(second->mode(), eVireoMode::Dfu);
    EXPECT_EQ(device->mode(), eVireoMode::Runtime);
}

// Tests that start a second thread also run under the thread sanitizer.
using SimulatedVireoThreaded = SimulatedVireoTest;

TEST_F(SimulatedVireoThreaded, GateHoldsABlockOnItsSendersThreadUntilReleased)
{
    VireoFaults f;
    // Block 3 is held on the thread that sent it until releaseGate(), so the worker blocks inside
    // request() meanwhile.
    f.gateBlock = 3;
    attach({}, f);
    ASSERT_TRUE(detachAndReopen());
    const std::vector<BYTE> image = buildFirmwareImage(kHarnwickVendorId, kVireoProductId, 0x0036);
    int result = 99;
    // result starts at 99 so that a worker that never finished cannot pass the final check for 0.
    boost::thread worker([&] { result = download(image, 1024); });
    // Returns once the worker's block 3 is held. Until then the journal may still be growing.
    device->waitForGate();
    std::vector<JournalEntry> journal = device->journal();
    ASSERT_FALSE(journal.empty());
    EXPECT_EQ(*journal.back().blockNumber, 3);
    // The held request was journaled on the worker's thread, not the test's.
    EXPECT_NE(journal.back().threadId, currentThreadId());
    EXPECT_EQ(device->dfuState(), eDfuState::dfuDNLOAD_IDLE);  // block 2 done, block 3 held
    device->releaseGate();
    // After release the worker finishes the whole download, and join makes its result visible
    // here.
    worker.join();
    EXPECT_EQ(result, 0);
}

TEST_F(SimulatedVireoTest, JournalRecordsCodeBlockLengthThreadAndTime)
{
    attach();
    ASSERT_TRUE(detachAndReopen());
    device->clearJournal();
    BYTE data[100] = {};
    Clock::sleep(250);
    host.dnload(0, data, 100);
    host.getStatus();
    std::vector<JournalEntry> journal = device->journal();
    ASSERT_EQ(journal.size(), 2u);
    EXPECT_EQ(journal[0].code, IOCTL_HA_DFU_DNLOAD);
    EXPECT_EQ(*journal[0].blockNumber, 0);
    EXPECT_EQ(journal[0].length, 100u);
    EXPECT_EQ(journal[0].threadId, currentThreadId());
    // Journal times come from the clock: 5000 ms in detachAndReopen plus the 250 ms above.
    EXPECT_EQ(journal[0].time, 5250);
    EXPECT_EQ(journal[0].mode, eVireoMode::Dfu);
    EXPECT_EQ(journal[1].code, IOCTL_HA_DFU_GETSTATUS);
    EXPECT_FALSE(journal[1].blockNumber);
    // GETSTATUS has no block number, and its length is the 6 status bytes.
    EXPECT_EQ(journal[1].length, 6u);
}

TEST_F(SimulatedVireoTest, FirmwareSlotPersistsInItsStateFile)
{
    const HA::OS::Testing::TestFolder folder("vireo-state-test");
    // The state file does not exist yet, so the first device starts from its defaults (revision
    // 0x0035).
    const std::string file = (folder / "vireo-state-test.txt").string();
    VireoSettings settings;
    settings.stateFile = file;
    attach(settings);
    EXPECT_EQ(device->firmwareRevision(), 0x0035);
    ASSERT_TRUE(detachAndReopen());
    ASSERT_EQ(download(buildFirmwareImage(kHarnwickVendorId, kVireoProductId, 0x0036), 1024), 0);
    ASSERT_TRUE(manifest(false));
    host.close();
    device.reset();

    // A new device reads the file written by the manifested one, so the downloaded revision
    // persists without plugging in.
    auto again = SimulatedVireo::makeShared(settings);
    EXPECT_EQ(again->firmwareRevision(), 0x0036);
    // The new state replaces the file whole: the old one, still seen through a second name,
    // is never emptied or written over, and nothing is left beside it.
    const std::string previous = file + "-previous";
    std::remove(previous.c_str());
    // A hard link keeps the old file's contents visible under a second name. Had the state been
    // written into the same file, previous would show the new text as well.
    ASSERT_EQ(::link(file.c_str(), previous.c_str()), 0);
    again->setFirmwareSlot(true, 0x0037);
    auto contents = [](const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // The revision is stored in decimal: 54 is 0x36 and 55 is 0x37.
    EXPECT_EQ(contents(previous), "flash-valid=1\nrevision=54\n");
    EXPECT_EQ(contents(file), "flash-valid=1\nrevision=55\n");
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        const std::string name = entry.path().string();
        // No file named as the state file plus a dot suffix may be left in the folder after the
        // write.
        EXPECT_FALSE(name.rfind(file + ".", 0) == 0) << name;
    }
    std::remove(previous.c_str());
    again.reset();

    // A damaged file leaves the defaults and is reported; an interrupted download is
    // remembered as erased.
    struct Row {
        const char* text;
        eVireoMode mode;
        WORD revision;
        bool damaged;
    };
    // Rows one to four are damaged: a non-numeric flag, a missing flag, a revision beyond 16 bits
    // and unreadable bytes. Each keeps the defaults, runtime mode and 0x0035. A readable
    // flash-valid=0 is remembered as erased, so the device comes up in DFU mode. A readable
    // revision=54 gives 0x0036.
    const Row rows[] = {
        {"flash-valid=x\nrevision=54\n", eVireoMode::Runtime, 0x0035, true},
        {"revision=54\n", eVireoMode::Runtime, 0x0035, true},
        {"flash-valid=1\nrevision=99999\n", eVireoMode::Runtime, 0x0035, true},
        {"\x01\xff garbage", eVireoMode::Runtime, 0x0035, true},
        {"flash-valid=0\nrevision=53\n", eVireoMode::Dfu, 0x0035, false},
        {"flash-valid=1\nrevision=54\n", eVireoMode::Runtime, 0x0036, false},
    };
    for (const Row& row : rows) {
        // Overwrites the file whole before each fresh device reads it.
        std::ofstream(file, std::ios::trunc) << row.text;
        auto d = SimulatedVireo::makeShared(settings);
        d->plugIn();
        EXPECT_EQ(d->mode(), row.mode) << row.text;
        EXPECT_EQ(d->firmwareRevision(), row.revision) << row.text;
        EXPECT_EQ(d->stateFileDamaged(), row.damaged) << row.text;
    }
}

TEST_F(SimulatedVireoThreaded, AWorkerDownloadsWhileTheUserInterfaceThreadWaitsOnTheClock)
{
    attach();
    ASSERT_TRUE(detachAndReopen());
    const std::vector<BYTE> image(HA::Firmware::imageData(), HA::Firmware::imageData() + HA::Firmware::imageSize());
    // result is 0 while the worker runs, 1 on success and -2 on failure. The main loop stops on
    // the first nonzero value.
    std::atomic<int> result{0};
    // Written by the worker and read only after join, which orders the two.
    DWORD workerThread = 0;
    std::atomic<int> ticks{0};
    boost::thread worker([&] {
        workerThread = currentThreadId();
        // Started with the timer, not before it: a worker that ran ahead on the clock could
        // finish before the first tick.
        while (ticks.load() == 0)
            std::this_thread::yield();
        bool ok = download(image, 1024) == 0 && manifest(false);
        result.store(ok ? 1 : -2, std::memory_order_release);
    });
    // The wizard's timer: 40 ms ticks on the clock until the worker has stored its result.
    while (result.load(std::memory_order_acquire) == 0) {
        Clock::sleep(40);
        ++ticks;
    }
    worker.join();
    EXPECT_EQ(result.load(), 1);
    EXPECT_GT(ticks, 0);
    EXPECT_EQ(device->mode(), eVireoMode::Runtime);
    EXPECT_EQ(device->firmwareRevision(), 0x0036);
    for (const JournalEntry& e : device->journal()) {
        if (e.code == IOCTL_HA_DFU_DNLOAD) {
            // Every DNLOAD, held or not, must come from the worker's thread.
            EXPECT_EQ(e.threadId, workerThread);
        }
    }
}
