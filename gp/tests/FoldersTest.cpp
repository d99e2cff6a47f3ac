/*
 * Tests the gp folder lookups: a special-folder id resolved into a FilePath, a known-folder id
 * resolved into a string, and the home folder worked out from the environment. The fixture builds
 * the file-type registry, saves the four home variables, and clears the profile, drive and path
 * variables. It then sets HOME to a fixed path, so the expected strings are known, and restores
 * everything in TearDown. Inside a block, OS::FolderFailureScope makes the lookups the test names
 * fail, so the failure paths can be checked.
 */
#include "gp/src/common/files/Folders.h"
#include "gp/src/common/files/FilePath.h"
#include "gp/src/common/files/FileType.h"

#include <optional>

#include <boost/filesystem/exception.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "os/kernel/Process.h"

using namespace HA;
using namespace HA::GP;
using ::testing::HasSubstr;

namespace {

// Sets the home and profile variables for one test and puts the old values back.
class FoldersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Needs to exist before getFileType is compared with fileTypeAt below. TearDown deletes it
        // last, after the variables are back.
        buildFileTypeRegistry();
        for (const char* name : kVariables)
            mSaved.emplace_back(name, OS::getEnvironmentVariable(name));
        // With these cleared, HOME alone decides the answers until a test sets them itself.
        setVariables(std::nullopt, std::nullopt, std::nullopt);
        OS::setEnvironmentVariable("HOME", std::string("/home/ha-home"));
    }
    void TearDown() override
    {
        for (const auto& [name, value] : mSaved)
            OS::setEnvironmentVariable(name, value);
        deleteFileTypeRegistry();
    }

    static void setVariables(std::optional<std::string> profile, std::optional<std::string> drive,
                             std::optional<std::string> path)
    {
        OS::setEnvironmentVariable("USERPROFILE", profile);
        OS::setEnvironmentVariable("HOMEDRIVE", drive);
        OS::setEnvironmentVariable("HOMEPATH", path);
    }

    // Each of these is saved in SetUp and handed back to setEnvironmentVariable, value as read, in
    // TearDown.
    static constexpr const char* kVariables[] = {"HOME", "USERPROFILE", "HOMEDRIVE", "HOMEPATH"};
    std::vector<std::pair<std::string, std::optional<std::string>>> mSaved;
};

}  // namespace

TEST_F(FoldersTest, SpecialFolderBecomesAFolderPath)
{
    FilePath path(std::string("C:\\old\\file.txt"));
    ASSERT_TRUE(getSpecialFolderPath(OS::CSIDL_PERSONAL, path));
    // The folder comes out under HOME with backslashes and a trailing separator. It replaces the
    // file path the FilePath held, so the name is empty and the type is the directory type.
    EXPECT_EQ(path.getFull(), "\\home\\ha-home\\Documents\\");
    EXPECT_EQ(path.getKind(), FilePath::eKind::Folder);
    EXPECT_EQ(path.getName(), "");
    EXPECT_EQ(path.getFileType(), fileTypeAt(eFileType::Directory));

    {
        // The first list holds special-folder ids, the second known-folder ids. Only music fails
        // here, pictures still resolves, and a failed lookup leaves the FilePath as it was.
        OS::FolderFailureScope failing({OS::CSIDL_MYMUSIC}, {});
        FilePath untouched(std::string("C:\\keep\\me.txt"));
        EXPECT_FALSE(getSpecialFolderPath(OS::CSIDL_MYMUSIC, untouched));
        EXPECT_EQ(untouched.getFull(), "C:\\keep\\me.txt");
        EXPECT_TRUE(getSpecialFolderPath(OS::CSIDL_MYPICTURES, untouched));
    }
    FilePath other;
    // An id the lookup doesn't know gives false.
    EXPECT_FALSE(getSpecialFolderPath(9999, other));
    EXPECT_TRUE(getSpecialFolderPath(OS::CSIDL_PROGRAM_FILES, other));
    EXPECT_EQ(other.getFull(), "\\opt\\");
}

TEST_F(FoldersTest, KnownFolderOrError)
{
    // Known folders come back with forward slashes and no trailing separator, unlike the FilePath
    // form above.
    EXPECT_EQ(getKnownFolderPath(OS::FOLDERID_Music), u"/home/ha-home/Music");
    EXPECT_EQ(getKnownFolderPath(OS::FOLDERID_ProgramFilesCommon), u"/usr/lib");

    // With no arguments the scope makes the Documents lookup throw filesystem_error.
    OS::FolderFailureScope failing;
    try {
        getKnownFolderPath(OS::FOLDERID_Documents);
        FAIL() << "no error";
    } catch (const boost::filesystem::filesystem_error& e) {
        EXPECT_THAT(e.what(), HasSubstr("Could not retrieve known folder path"));
    }
    const OS::KNOWNFOLDERID unknown = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    EXPECT_THROW(getKnownFolderPath(unknown), boost::filesystem::filesystem_error);
}

TEST_F(FoldersTest, HomeFolderFallsBackOnTheEnvironment)
{
    EXPECT_EQ(getHomeFolder(), u"/home/ha-home");

    struct Case {
        std::optional<std::string> profile;
        std::optional<std::string> drive;
        std::optional<std::string> path;
        const char16_t* home;  // null: no home folder
    };
    // USERPROFILE wins when set and not empty. Otherwise drive and path are joined, for example
    // "D:" plus "\Users\bob". A missing path, or a missing or empty drive, is an error.
    const Case cases[] = {
        {"C:\\Users\\ann", "D:", "\\Users\\bob", u"C:\\Users\\ann"},
        {std::nullopt, "D:", "\\Users\\bob", u"D:\\Users\\bob"},
        {"", "D:", "\\Users\\bob", u"D:\\Users\\bob"},
        {std::nullopt, "D:", std::nullopt, nullptr},
        {std::nullopt, std::nullopt, "\\Users\\bob", nullptr},
        {std::nullopt, "", "\\Users\\bob", nullptr},
        {std::nullopt, std::nullopt, std::nullopt, nullptr},
    };
    // The profile known folder fails for every case, so getHomeFolder has to fall back on the
    // variables.
    OS::FolderFailureScope noProfile({}, {OS::FOLDERID_Profile});
    for (const Case& c : cases) {
        // "-" marks a variable left unset in the trace.
        SCOPED_TRACE(c.profile.value_or("-") + " " + c.drive.value_or("-") + " " + c.path.value_or("-"));
        setVariables(c.profile, c.drive, c.path);
        if (c.home != nullptr) {
            EXPECT_EQ(getHomeFolder(), c.home);
            continue;
        }
        try {
            getHomeFolder();
            ADD_FAILURE() << "no error";
        } catch (const boost::filesystem::filesystem_error& e) {
            EXPECT_THAT(e.what(), HasSubstr("Home folder cannot be inferred"));
        }
    }
}
