/*
 * Tests the file layer's Windows-style calls on a POSIX system: share modes between two handles,
 * the error codes of opening, seeking and locking, the rules of file mappings, the refusal of
 * pipes, sockets and devices, and the resolution of final path names. The Files fixture writes a
 * ten-byte file of the digits 0 to 9 into its own test folder before each test. Every path goes in
 * as UTF-16 through utf8ToUtf16. Each failure is checked through getLastError right after the call
 * that set it.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "os/files/File.h"
#include "os/files/FileMapping.h"
#include "os/kernel/Kernel.h"
#include "os/kernel/Text.h"
#include "os/tests/TestFolder.h"

using namespace HA::OS;
using HA::OS::Testing::TestFolder;

namespace {

// Offsets in the tests rest on the file being exactly ten bytes: seeking 4 back from its end gives
// 6, and byte 9 is its last.
class Files : public ::testing::Test {
protected:
    void SetUp() override
    {
        mPath = (mFolder / "file").string();
        // Written in binary mode so that no newline translation changes the ten bytes.
        std::FILE* f = std::fopen(mPath.c_str(), "wb");
        std::fputs("0123456789", f);
        std::fclose(f);
    }
    WString path() const { return utf8ToUtf16(mPath); }
    TestFolder mFolder{"ha-os-file"};
    std::string mPath;
};

}  // namespace

// A second open succeeds only when the first handle's share mode allows its access and its own
// share mode allows the first handle's access. For example, in the third row the first handle
// reads while sharing read and write, but the second shares only write, so the first handle's read
// is not shared and the open fails.
TEST_F(Files, ShareModesOfTwoHandles)
{
    struct Case {
        DWORD firstAccess, firstShare, secondAccess, secondShare, error;
    };
    const Case cases[] = {
        {GENERIC_READ, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ, ERROR_SUCCESS},
        {GENERIC_READ, FILE_SHARE_READ, GENERIC_WRITE, FILE_SHARE_READ, ERROR_SHARING_VIOLATION},
        {GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, GENERIC_WRITE, FILE_SHARE_WRITE, ERROR_SHARING_VIOLATION},
        {GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
         ERROR_SUCCESS},
        {GENERIC_WRITE, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ, ERROR_SHARING_VIOLATION},
        {GENERIC_WRITE, 0, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, ERROR_SHARING_VIOLATION},
    };
    // Both handles are closed in each round, so no row sees the handles of another.
    for (const Case& c : cases) {
        HANDLE first = createFile(path(), c.firstAccess, c.firstShare, OPEN_EXISTING);
        ASSERT_NE(first, INVALID_HANDLE_VALUE);
        HANDLE second = createFile(path(), c.secondAccess, c.secondShare, OPEN_EXISTING);
        EXPECT_EQ(second == INVALID_HANDLE_VALUE ? getLastError() : ERROR_SUCCESS, c.error);
        if (second != INVALID_HANDLE_VALUE)
            closeHandle(second);
        closeHandle(first);
    }
}

TEST_F(Files, OpenSeekAndLockErrors)
{
    EXPECT_EQ(createFile(utf8ToUtf16(mPath + ".missing"), GENERIC_READ, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(getLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(createFile(utf8ToUtf16("/no/such/folder/x"), GENERIC_READ, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(getLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(createFile(path(), GENERIC_READ, 0, CREATE_NEW), INVALID_HANDLE_VALUE);
    EXPECT_EQ(getLastError(), ERROR_FILE_EXISTS);
    EXPECT_EQ(getFileAttributes(utf8ToUtf16("/tmp")), FILE_ATTRIBUTE_DIRECTORY);

    HANDLE a = createFile(path(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
    HANDLE b = createFile(path(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
    LONGLONG at = -1;
    // Seeking 1 before the start fails. Seeking 4 back from the end of the ten bytes lands at 6.
    EXPECT_FALSE(setFilePointerEx(a, -1, &at, FILE_BEGIN));
    EXPECT_EQ(getLastError(), ERROR_NEGATIVE_SEEK);
    EXPECT_TRUE(setFilePointerEx(a, -4, &at, FILE_END));
    EXPECT_EQ(at, 6);
    // Shared locks overlap; an exclusive one conflicts with either, on any handle.
    EXPECT_TRUE(lockFileEx(a, LOCKFILE_FAIL_IMMEDIATELY, 0, 4));
    EXPECT_TRUE(lockFileEx(b, LOCKFILE_FAIL_IMMEDIATELY, 2, 4));
    EXPECT_FALSE(lockFileEx(b, LOCKFILE_FAIL_IMMEDIATELY | LOCKFILE_EXCLUSIVE_LOCK, 3, 1));
    EXPECT_EQ(getLastError(), ERROR_LOCK_VIOLATION);
    EXPECT_FALSE(lockFileEx(a, LOCKFILE_FAIL_IMMEDIATELY | LOCKFILE_EXCLUSIVE_LOCK, 0, 1));
    EXPECT_TRUE(lockFileEx(a, LOCKFILE_FAIL_IMMEDIATELY | LOCKFILE_EXCLUSIVE_LOCK, 8, ~ULONGLONG(0)));
    // Another handle may not write a locked range, nor empty the file.
    char byte = 'x';
    DWORD done = 0;
    // Byte 9 lies in the exclusive range a holds from 8 on, so b's write fails.
    EXPECT_TRUE(setFilePointerEx(b, 9, nullptr, FILE_BEGIN));
    EXPECT_FALSE(writeFile(b, &byte, 1, &done));
    EXPECT_EQ(getLastError(), ERROR_LOCK_VIOLATION);
    // CREATE_ALWAYS would empty the file, and the locked range refuses that as well.
    EXPECT_EQ(createFile(path(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, CREATE_ALWAYS),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(getLastError(), ERROR_LOCK_VIOLATION);
    // Handle b's lock begins at 2, not 0, and an unlock must name a held range exactly.
    EXPECT_FALSE(unlockFileEx(b, 0, 4));
    EXPECT_EQ(getLastError(), ERROR_NOT_LOCKED);
    EXPECT_TRUE(unlockFileEx(a, 8, ~ULONGLONG(0)));
    // Once a's range is let go, b's write at byte 9 goes through.
    EXPECT_TRUE(writeFile(b, &byte, 1, &done));
    closeHandle(a);
    closeHandle(b);
}

TEST_F(Files, MappingsKeepThePlatformsRules)
{
    HANDLE f = createFile(path(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    // A read-write mapping needs a handle that may write.
    EXPECT_EQ(createFileMapping(f, PAGE_READWRITE, 0), nullptr);
    EXPECT_EQ(getLastError(), ERROR_ACCESS_DENIED);
    HANDLE m = createFileMapping(f, PAGE_READONLY, 0);
    ASSERT_NE(m, nullptr);
    // The view below is still mapped and read after the file's handle is closed.
    closeHandle(f);  // the mapping keeps the file
    // The file layer refuses an offset of 4096 as not aligned.
    EXPECT_EQ(mapViewOfFile(m, FILE_MAP_READ, 4096, 0), nullptr);
    EXPECT_EQ(getLastError(), ERROR_MAPPED_ALIGNMENT);
    // A read-only mapping gives no writable view.
    EXPECT_EQ(mapViewOfFile(m, FILE_MAP_WRITE, 0, 0), nullptr);
    void* view = mapViewOfFile(m, FILE_MAP_READ, 0, 0);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(std::string(static_cast<const char*>(view), 10), "0123456789");
    EXPECT_TRUE(unmapViewOfFile(view));
    // A view that is already unmapped cannot be unmapped a second time.
    EXPECT_FALSE(unmapViewOfFile(view));
    closeHandle(m);
}

// What is not a file is refused before anything waits for it or changes it: a pipe
// without its other end would block the open for good.
TEST(FilesOnly, PipesSocketsAndDevicesAreRefusedAtOnce)
{
    const TestFolder folder("ha-os-special");
    const std::string root = folder.path();
    // These are a named pipe, a bound socket, and links to the pipe and to /dev/zero, so that a
    // link to a special file is judged by the file it leads to.
    ASSERT_EQ(::mkfifo((root + "/pipe").c_str(), 0600), 0);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", (root + "/socket").c_str());
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::symlink("pipe", (root + "/pipeLink").c_str()), 0);
    ASSERT_EQ(::symlink("/dev/zero", (root + "/zeroLink").c_str()), 0);

    struct Open {
        DWORD access;
        DWORD disposition;
    };
    const Open opens[] = {
        {GENERIC_READ, OPEN_EXISTING},
        {GENERIC_WRITE, OPEN_EXISTING},
        {GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING},
        {GENERIC_WRITE, CREATE_ALWAYS},
        {GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS},
        {GENERIC_WRITE, TRUNCATE_EXISTING},
    };
    // Each path reports FILE_ATTRIBUTE_DEVICE, and every access and disposition fails with
    // ERROR_ACCESS_DENIED, including those that would create or truncate.
    for (const std::string& path : {root + "/pipe", root + "/socket", root + "/pipeLink", std::string("/dev/zero"),
                                    root + "/zeroLink"}) {
        EXPECT_EQ(getFileAttributes(utf8ToUtf16(path)), FILE_ATTRIBUTE_DEVICE) << path;
        for (const Open& o : opens) {
            // The last error is cleared first, so a code left by an earlier call cannot satisfy
            // the check.
            setLastError(ERROR_SUCCESS);
            HANDLE h = createFile(utf8ToUtf16(path), o.access, FILE_SHARE_READ | FILE_SHARE_WRITE, o.disposition);
            EXPECT_EQ(h, INVALID_HANDLE_VALUE) << path << " " << o.access << " " << o.disposition;
            EXPECT_EQ(getLastError(), ERROR_ACCESS_DENIED) << path << " " << o.access << " " << o.disposition;
            if (h != INVALID_HANDLE_VALUE)
                closeHandle(h);
        }
    }
    struct stat st {};
    // CREATE_ALWAYS and TRUNCATE_EXISTING did not replace the pipe with a regular file.
    ASSERT_EQ(::lstat((root + "/pipe").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the pipe is left as it was";

    ::close(listener);
}

TEST(FinalPathName, ResolvesLinksAndSteps)
{
    const TestFolder folder("ha-os-final");
    // The temporary folder itself may lie behind a link.
    char* real = ::realpath(folder.path().c_str(), nullptr);
    ASSERT_NE(real, nullptr);
    const std::string root(real);
    std::free(real);
    ASSERT_EQ(::mkdir((root + "/in").c_str(), 0700), 0);
    std::FILE* f = std::fopen((root + "/in/a.txt").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    // The link targets are relative to the folder holding each link, and "gone" does not exist.
    ASSERT_EQ(::symlink("in/a.txt", (root + "/link").c_str()), 0);
    ASSERT_EQ(::symlink("gone", (root + "/dangling").c_str()), 0);
    ASSERT_EQ(::symlink("in", (root + "/folderLink").c_str()), 0);

    struct Case {
        std::string path;  // below root
        std::string expected;
        DWORD error;
    };
    // Backslashes count as separators, and "." and ".." steps are resolved. Links are followed in
    // any part of a path, before a following "..": that is why "/folderLink/.." gives root, not
    // root's parent. A missing last part gives ERROR_FILE_NOT_FOUND, and so does a dangling link.
    // A missing folder, or a file used as a folder, gives ERROR_PATH_NOT_FOUND.
    const Case cases[] = {
        {"/in/a.txt", root + "/in/a.txt", ERROR_SUCCESS},
        {"\\in\\a.txt", root + "/in/a.txt", ERROR_SUCCESS},
        {"/in/../in/./a.txt", root + "/in/a.txt", ERROR_SUCCESS},
        {"/link", root + "/in/a.txt", ERROR_SUCCESS},
        {"/folderLink/a.txt", root + "/in/a.txt", ERROR_SUCCESS},
        {"/folderLink/..", root, ERROR_SUCCESS},
        {"/in", root + "/in", ERROR_SUCCESS},
        {"/in/b.txt", "", ERROR_FILE_NOT_FOUND},
        {"/out/b.txt", "", ERROR_PATH_NOT_FOUND},
        {"/dangling", "", ERROR_FILE_NOT_FOUND},
        {"/in/a.txt/x", "", ERROR_PATH_NOT_FOUND},
    };
    for (const Case& c : cases) {
        setLastError(ERROR_SUCCESS);
        EXPECT_EQ(utf16ToUtf8(getFinalPathName(utf8ToUtf16(root + c.path))), c.expected) << c.path;
        // Only the failing cases expect an error code.
        if (c.expected.empty()) {
            EXPECT_EQ(getLastError(), c.error) << c.path;
        }
    }
    // An empty path gives an empty result and ERROR_PATH_NOT_FOUND.
    EXPECT_TRUE(getFinalPathName(WString()).empty());
    EXPECT_EQ(getLastError(), ERROR_PATH_NOT_FOUND);

    // A link to a name that is not UTF-8 cannot be named in UTF-16.
    ASSERT_EQ(::mkdir((root + "/\xFF").c_str(), 0700), 0);
    // The single byte 0xFF is not valid UTF-8. The link resolves to that folder, whose name has no
    // UTF-16 form, so the call fails with ERROR_INVALID_NAME.
    ASSERT_EQ(::symlink("\xFF", (root + "/odd").c_str()), 0);
    EXPECT_TRUE(getFinalPathName(utf8ToUtf16(root + "/odd")).empty());
    EXPECT_EQ(getLastError(), ERROR_INVALID_NAME);
}
