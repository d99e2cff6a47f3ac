// The simulated Vireo Interface's firmware slot: what it holds, what a finished
// manifestation writes into it, and the state file that keeps it between runs.
#include "os/sim/SimulatedVireo.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "os/devices/DeviceConfig.h"
#include "os/sim/FirmwareImage.h"

namespace HA::OS::SIM {

namespace {

// What persist() writes is 29 bytes at most; a file above this is no state of ours, and is
// never read whole.
constexpr std::size_t kStateFileLimit = 64;

// Why a file of this kind is not taken as the state file: only a regular file is read or
// replaced. A pipe's open would wait for a writer, and a device's may do anything.
std::string notRegularFile(mode_t mode)
{
    const char* kind = S_ISDIR(mode)                     ? "a folder"
                       : S_ISFIFO(mode)                  ? "a named pipe"
                       : S_ISSOCK(mode)                  ? "a socket"
                       : S_ISCHR(mode) || S_ISBLK(mode) ? "a device"
                       : S_ISLNK(mode)                   ? "a symbolic link"
                                                         : "something else";
    return std::string(kind) + ", not a regular file";
}

// Puts `text` in the place of the file at `path` in one step: written beside it first, so
// that a run killed or a machine stopped half-way leaves the old file whole. Empty, or why not.
std::string replaceFile(const std::string& path, const std::string& text)
{
    // Whatever else has the name stays: a rename would put the state in its place.
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        return notRegularFile(st.st_mode);
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return std::strerror(errno);
    int error = 0;
    for (std::size_t done = 0; done < text.size() && !error;) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n >= 0)
            done += static_cast<std::size_t>(n);
        else if (errno != EINTR)
            error = errno;
    }
    // On the disk before the rename, so that the name never leads to an empty file.
    if (!error && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && !error)
        error = errno;
    if (!error && ::rename(temporary.c_str(), path.c_str()) != 0)
        error = errno;
    if (error) {
        ::unlink(temporary.c_str());
        return std::strerror(error);
    }
    // The rename itself is kept with the folder; a folder that cannot be synced loses nothing now.
    const std::string::size_type slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    return std::string();
}

// A decimal number of at most five digits; false for anything else, a sign or a blank too.
bool parseDecimal(std::string_view text, unsigned long& value)
{
    if (text.empty() || text.size() > 5)
        return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<unsigned long>(c - '0');
    }
    return true;
}

// The state exactly as persist() writes it: the lines "flash-valid=0|1" and "revision=N"
// (N at most 0xFFFF), each once, in any order, the last newline optional. False for anything
// else, so that a file with more in it is not taken for a state.
bool parseState(std::string_view text, bool& valid, WORD& revision)
{
    std::optional<unsigned long> flashValid, revisionValue;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = text.substr(at, end - at);
        at = end + 1;
        const std::size_t eq = line.find('=');
        unsigned long n = 0;
        if (eq == std::string_view::npos || !parseDecimal(line.substr(eq + 1), n))
            return false;
        const std::string_view key = line.substr(0, eq);
        if (key == "flash-valid" && !flashValid && n <= 1)
            flashValid = n;
        else if (key == "revision" && !revisionValue && n <= 0xFFFF)
            revisionValue = n;
        else
            return false;
    }
    if (!flashValid || !revisionValue)
        return false;
    valid = *flashValid != 0;
    revision = static_cast<WORD>(*revisionValue);
    return true;
}

}  // namespace

void SimulatedVireo::setFirmwareSlot(bool valid, WORD revision)
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    mSettings.flashValid = valid;
    mSettings.firmwareRevision = revision;
    persist();
}

void SimulatedVireo::manifestationDone(std::uint64_t generation)
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    if (generation != mGeneration || mMode != eVireoMode::Dfu)
        return;
    FirmwareHeader header;
    const std::vector<BYTE>& image = mDfu.received();
    bool valid = verifyFirmwareImage(image.data(), image.size(), kHarnwickVendorId, kVireoProductId, &header);
    if (valid) {
        mSettings.firmwareRevision = mFaults.revisionAfterUpdate.value_or(header.revision);
        mSettings.flashValid = true;
        persist();
    }
    mDfu.finishManifestation(valid);
    // A strict device waits for the host to have it reset.
    if (mDfu.state() == eDfuState::dfuMANIFEST_WAIT_RESET && !mSettings.strictDfu)
        scheduleReset(eReset::Manifestation);
}

void SimulatedVireo::finishDueManifestation()
{
    if (mSettings.strictDfu && mDfu.state() == eDfuState::dfuMANIFEST && Clock::now() >= mManifestationEndsAt)
        manifestationDone(mGeneration);
}

void SimulatedVireo::persist()
{
    if (mSettings.stateFile.empty() || mSettings.stateReadOnly)
        return;
    const std::string text = "flash-valid=" + std::to_string(mSettings.flashValid ? 1 : 0) + "\n" +
                             "revision=" + std::to_string(mSettings.firmwareRevision) + "\n";
    const std::string why = replaceFile(mSettings.stateFile, text);
    // Said once a run: the device goes on, what it changes is only not kept.
    if (!why.empty() && !mStateWriteReported) {
        mStateWriteReported = true;
        std::fprintf(stderr, "os: the simulated Vireo Interface's state file %s cannot be written (%s); "
                             "the next run will not see what this one changes\n",
                     mSettings.stateFile.c_str(), why.c_str());
    }
}

void SimulatedVireo::load()
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    if (mSettings.stateFile.empty())
        return;
    const char* path = mSettings.stateFile.c_str();
    // Looked at before it is opened: what is not a regular file is never opened at all.
    struct stat st {};
    if (::lstat(path, &st) != 0) {
        if (errno != ENOENT)
            mStateUnreadable = std::strerror(errno);
        return;  // none yet: the first run
    }
    if (!S_ISREG(st.st_mode)) {
        mStateUnreadable = notRegularFile(st.st_mode);
        return;
    }
    // Without waiting and without following a link, in case another kind of file took its
    // place since; what was opened is the one looked at.
    const int fd = ::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT)
            mStateUnreadable = errno == ELOOP ? notRegularFile(S_IFLNK) : std::strerror(errno);
        return;
    }
    if (::fstat(fd, &st) != 0)
        mStateUnreadable = std::strerror(errno);
    else if (!S_ISREG(st.st_mode))
        mStateUnreadable = notRegularFile(st.st_mode);
    if (!mStateUnreadable.empty()) {
        ::close(fd);
        return;
    }
    // One byte more than a state may hold tells a file that is too long, whatever its size says.
    char buffer[kStateFileLimit + 1];
    std::size_t size = 0;
    int readError = 0;
    while (static_cast<std::size_t>(st.st_size) <= kStateFileLimit && size < sizeof(buffer)) {
        const ssize_t n = ::read(fd, buffer + size, sizeof(buffer) - size);
        if (n > 0)
            size += static_cast<std::size_t>(n);
        else if (n == 0)
            break;
        else if (errno != EINTR) {
            readError = errno;
            break;
        }
    }
    ::close(fd);
    if (readError) {
        mStateUnreadable = std::strerror(readError);
        return;
    }
    mStateFileSize = std::max<std::uint64_t>(static_cast<std::uint64_t>(st.st_size), size);
    bool valid = false;
    WORD revision = 0;
    if (mStateFileSize <= kStateFileLimit && parseState(std::string_view(buffer, size), valid, revision)) {
        mSettings.flashValid = valid;
        mSettings.firmwareRevision = revision;
        return;
    }
    // A damaged state file counts as absent: the device keeps its defaults.
    mStateDamaged = true;
}

}  // namespace HA::OS::SIM
