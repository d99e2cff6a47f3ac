#pragma once
// A private runtime folder ($XDG_RUNTIME_DIR) of a test's own for the user's sockets, removed
// with everything in it at the end.

#include <optional>
#include <string>

#include "os/kernel/Process.h"
#include "os/tests/TestFolder.h"

namespace HA::OS::Testing {

class RuntimeFolder {
public:
    RuntimeFolder() : mFolder("ha-marker-test"), mPath(mFolder.path())
    {
        mPrevious = getEnvironmentVariable("XDG_RUNTIME_DIR");
        setEnvironmentVariable("XDG_RUNTIME_DIR", mPath);
    }
    ~RuntimeFolder() { setEnvironmentVariable("XDG_RUNTIME_DIR", mPrevious); }
    RuntimeFolder(const RuntimeFolder&) = delete;
    RuntimeFolder& operator=(const RuntimeFolder&) = delete;
    const std::string& path() const { return mPath; }

private:
    TestFolder mFolder;
    std::string mPath;
    std::optional<std::string> mPrevious;
};

}  // namespace HA::OS::Testing
