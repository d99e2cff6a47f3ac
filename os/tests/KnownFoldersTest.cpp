/*
 * Checks the mapping of Windows shell folder ids onto Linux folders under a HOME that the fixture
 * swaps in and then puts back, and FolderFailureScope, which makes chosen lookups fail. Scopes
 * nest: when an inner scope ends, the failures of the scope around it come back.
 */
#include "os/files/KnownFolders.h"

#include <optional>

#include <gtest/gtest.h>

#include "os/kernel/Process.h"

using namespace HA::OS;

namespace {

class StandInFolders : public ::testing::Test {
protected:
    void SetUp() override
    {
        mHome = getEnvironmentVariable("HOME");
        // The trailing slash here and its absence in the expected paths make the lookups drop it:
        // CSIDL_PROFILE gives "/home/home-x", and CSIDL_PERSONAL gives "/home/home-x/Documents"
        // with no double slash.
        setEnvironmentVariable("HOME", std::string("/home/home-x/"));
    }
    void TearDown() override { setEnvironmentVariable("HOME", mHome); }
    std::optional<std::string> mHome;
};

}  // namespace

TEST_F(StandInFolders, MapsOntoLinuxFolders)
{
    struct Case {
        int csidl;
        const char16_t* path;
    };
    const Case cases[] = {
        {CSIDL_PROFILE, u"/home/home-x"},         {CSIDL_PERSONAL, u"/home/home-x/Documents"},
        {CSIDL_MYMUSIC, u"/home/home-x/Music"},   {CSIDL_MYPICTURES, u"/home/home-x/Pictures"},
        {CSIDL_PROGRAM_FILES, u"/opt"},          {CSIDL_PROGRAM_FILES_COMMON, u"/usr/lib"},
        {CSIDL_COMMON_DOCUMENTS, u"/srv"},
    };
    for (const Case& c : cases) {
        WString path;
        EXPECT_TRUE(getSpecialFolderPath(c.csidl, path)) << c.csidl;
        EXPECT_EQ(path, c.path) << c.csidl;
    }
    // A lookup that fails leaves its output as it was. The id 0 maps to no folder here, so "kept"
    // stays.
    WString path = u"kept";
    EXPECT_FALSE(getSpecialFolderPath(0, path));
    EXPECT_EQ(path, u"kept");

    EXPECT_EQ(getKnownFolderPath(FOLDERID_Pictures, 0, nullptr, path), S_OK);
    EXPECT_EQ(path, u"/home/home-x/Pictures");
    EXPECT_EQ(getKnownFolderPath(FOLDERID_Pictures, 0x8000, nullptr, path), E_INVALIDARG);
    EXPECT_EQ(getKnownFolderPath(KNOWNFOLDERID{}, 0, nullptr, path), E_INVALIDARG);
}

TEST_F(StandInFolders, FailureScopesNest)
{
    WString path;
    {
        FolderFailureScope music({CSIDL_MYMUSIC}, {FOLDERID_Music});
        EXPECT_FALSE(getSpecialFolderPath(CSIDL_MYMUSIC, path));
        EXPECT_EQ(getKnownFolderPath(FOLDERID_Music, 0, nullptr, path), E_FOLDER_NOT_FOUND);
        EXPECT_EQ(getKnownFolderPath(FOLDERID_Documents, 0, nullptr, path), S_OK);
        {
            // With no lists, this scope makes every lookup fail. When it ends, only the outer
            // scope's Music ids fail again, as the next two checks show.
            FolderFailureScope all;
            EXPECT_FALSE(getSpecialFolderPath(CSIDL_PROGRAM_FILES, path));
            EXPECT_EQ(getKnownFolderPath(FOLDERID_Documents, 0, nullptr, path), E_FOLDER_NOT_FOUND);
        }
        EXPECT_TRUE(getSpecialFolderPath(CSIDL_PROGRAM_FILES, path));
        EXPECT_FALSE(getSpecialFolderPath(CSIDL_MYMUSIC, path));
    }
    EXPECT_TRUE(getSpecialFolderPath(CSIDL_MYMUSIC, path));
}
