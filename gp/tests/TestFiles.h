/*
 * Gives a test its own folder through OS::Testing::TestFolder named "ha-gp", with helpers that
 * build paths inside it and write or read whole files as raw bytes.
 */
#pragma once
// A fresh folder for a test's files, removed with everything in it afterwards.

#include <fstream>
#include <string>

#include "os/kernel/Text.h"
#include "os/kernel/Types.h"
#include "os/tests/TestFolder.h"

namespace HA::GP::TEST {

class TempFolder {
public:
    std::string path(const std::string& name) const { return (mFolder / name).string(); }
    OS::WString wpath(const std::string& name) const { return OS::utf8ToUtf16(path(name)); }
    void write(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(path(name), std::ios::binary) << bytes;
    }
    std::string contents(const std::string& name) const
    {
        std::ifstream in(path(name), std::ios::binary);
        // A file that can't be opened reads as an empty string.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    OS::Testing::TestFolder mFolder{"ha-gp"};
};

}  // namespace HA::GP::TEST
