#pragma once
// A folder of a test's own below the run's temporary folder (::testing::TempDir()), named so
// that no other process has it (mkdtemp, mode 0700): another checkout's tests running at the
// same moment never meet this one's files. Removed with everything in it at the end. Every
// test file lives in one; scripts/check-test-paths.sh holds the tree to that.

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

#include <stdlib.h>

namespace HA::OS::Testing {

class TestFolder {
public:
    // `name`: how the folder's name begins, to tell whose it is. Throws when no folder can be
    // made, which fails the test with the reason.
    explicit TestFolder(const std::string& name = "ha-test")
    {
        std::string pattern = ::testing::TempDir();
        if (!pattern.empty() && pattern.back() != '/')
            pattern += '/';
        pattern += name + "-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            throw std::system_error(errno, std::generic_category(), "no folder of the test's own at " + pattern);
        mPath = pattern;
    }
    ~TestFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(mPath, ignored);
    }
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    const std::string& path() const { return mPath; }
    std::filesystem::path operator/(const std::string& name) const { return std::filesystem::path(mPath) / name; }

private:
    std::string mPath;
};

}  // namespace HA::OS::Testing
