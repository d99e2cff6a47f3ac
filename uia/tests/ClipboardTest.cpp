// Clipboard formats, the data object and the clipboard.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "os/shell/Ole.h"
#include "os/tests/TestFolder.h"
#include "uia/platform/transfer/DirectDataObject.h"
#include "uia/transfer/ClipBoardFormat.h"
#include "uia/transfer/Clipboard.h"

namespace HA::UIA {
namespace {

// Copies every byte that globalSize reports for the block.
std::vector<std::uint8_t> bytesOf(OS::HGLOBAL block)
{
    const auto* p = static_cast<const std::uint8_t*>(OS::globalLock(block));
    std::vector<std::uint8_t> bytes(p, p + OS::globalSize(block));
    OS::globalUnlock(block);
    return bytes;
}

// The block is movable and exactly the size of the bytes. The copy is skipped for an empty vector,
// so the empty-block case still makes a block.
OS::HGLOBAL blockOf(const std::vector<std::uint8_t>& bytes)
{
    OS::HGLOBAL block = OS::globalAlloc(OS::GMEM_MOVEABLE, bytes.size());
    if (!bytes.empty())
        std::memcpy(OS::globalLock(block), bytes.data(), bytes.size());
    OS::globalUnlock(block);
    return block;
}

// Appends the string as little-endian 16-bit units followed by a zero unit, so u"ab" adds 'a', 0,
// 'b', 0, 0, 0.
void put16(std::vector<std::uint8_t>& b, const std::u16string& s)
{
    for (char16_t c : s) {
        b.push_back(static_cast<std::uint8_t>(c & 0xFF));
        b.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    b.push_back(0);
    b.push_back(0);
}

// Builds a 20-byte DROPFILES header with the name offset in its first four bytes, the wide flag in
// its last four and every other byte zero.
std::vector<std::uint8_t> header(std::uint32_t offset, std::uint32_t wide)
{
    std::vector<std::uint8_t> b(20, 0);
    std::memcpy(b.data(), &offset, 4);
    std::memcpy(b.data() + 16, &wide, 4);
    return b;
}

// Requests content in the given storage with no target device and lindex -1.
OS::FORMATETC request(unsigned id, OS::DWORD tymed = OS::TYMED_HGLOBAL)
{
    return {static_cast<OS::CLIPFORMAT>(id), nullptr, OS::DVASPECT_CONTENT, -1, tymed};
}

// Two names map to the fixed ids 13 and 15. Any other name gets a registered id of at least
// 0xC000, and asking again returns the same id. The internal format's name is its fixed prefix
// followed by 36 more characters.
TEST(ClipBoardFormatIds, NamesGiveThePlatformIdsOrRegisteredOnes)
{
    EXPECT_EQ(getClipboardFormatId("harnwick-acoustics.unicodetext"), 13u);
    EXPECT_EQ(getClipboardFormatId("harnwick-acoustics.filelist"), 15u);
    const unsigned other = getClipboardFormatId("harnwick-acoustics.other");
    EXPECT_GE(other, 0xC000u);
    EXPECT_EQ(getClipboardFormatId("harnwick-acoustics.other"), other);
    InternalClipBoardFormat internal;
    EXPECT_GE(internal.getFormatId(), 0xC000u);
    EXPECT_EQ(InternalClipBoardFormat::formatName().rfind("harnwick-acoustics.application.internalclipboardformat.", 0),
              0u);
    EXPECT_EQ(InternalClipBoardFormat::formatName().size(), std::string("harnwick-acoustics.application."
                                                                        "internalclipboardformat.")
                                                                    .size() +
                                                                36);
}

struct tTextCase {
    const char* name;
    std::vector<std::uint8_t> block;
    std::u16string expected;
};

class TextDecode : public ::testing::TestWithParam<tTextCase> {};

// Decoding succeeds in every case; only the text taken from the block differs.
TEST_P(TextDecode, TakesUnitsToTheFirstZeroOrTheEnd)
{
    OS::HGLOBAL block = blockOf(GetParam().block);
    TextClipBoardFormat text;
    EXPECT_TRUE(text.decode(block));
    EXPECT_EQ(text.getText(), GetParam().expected);
    OS::globalFree(block);
}

// The 'c' after the first zero unit is dropped. A trailing single byte is ignored, so 'a', 0, 'b'
// gives "a". An empty block gives empty text.
INSTANTIATE_TEST_SUITE_P(Cases, TextDecode,
                         ::testing::Values(tTextCase{"Terminated", {'a', 0, 'b', 0, 0, 0, 'c', 0}, u"ab"},
                                           tTextCase{"NoZero", {'a', 0, 'b', 0}, u"ab"},
                                           tTextCase{"OddSize", {'a', 0, 'b'}, u"a"},
                                           tTextCase{"Empty", {}, u""}),
                         [](const auto& info) { return std::string(info.param.name); });

// Three 16-bit units plus a zero unit make 8 bytes.
TEST(TextClipBoardFormat, AbcIsEightBytes)
{
    TextClipBoardFormat text;
    text.setText("abc");
    OS::HGLOBAL block = nullptr;
    ASSERT_TRUE(text.encode(&block));
    EXPECT_EQ(bytesOf(block), (std::vector<std::uint8_t>{'a', 0, 'b', 0, 'c', 0, 0, 0}));
    OS::globalFree(block);
}

// Inside OS::GlobalMemoryFaultScope both the text encode and the encode of an empty file list are
// expected to fail.
TEST(TextClipBoardFormat, NoBlockGrantedIsAFailure)
{
    TextClipBoardFormat text;
    text.setText("abc");
    OS::GlobalMemoryFaultScope fault;
    OS::HGLOBAL block = nullptr;
    EXPECT_FALSE(text.encode(&block));
    FileListClipBoardFormat files;
    EXPECT_FALSE(files.encode(&block));
}

TEST(FileListClipBoardFormat, TwoPathsGiveTheExactDropFilesBytes)
{
    FileListClipBoardFormat files;
    files.files() = {GP::FilePath(std::string("C:\\a.txt")), GP::FilePath(std::string("D:\\dir\\b"))};
    OS::HGLOBAL block = nullptr;
    ASSERT_TRUE(files.encode(&block));
    // The names start right after the 20-byte header and are wide. Each one ends with a zero unit,
    // and one more zero unit ends the list.
    std::vector<std::uint8_t> expected = header(20, 1);
    put16(expected, files.files()[0].toWide());
    put16(expected, files.files()[1].toWide());
    expected.push_back(0);
    expected.push_back(0);
    EXPECT_EQ(bytesOf(block), expected);
    // Asking DragQueryFileW for index 0xFFFFFFFF returns the number of names, so the block is also
    // readable by the platform.
    EXPECT_EQ(OS::dragQueryFileW(block, 0xFFFFFFFFu, nullptr, 0), 2u);

    FileListClipBoardFormat back;
    ASSERT_TRUE(back.decode(block));
    ASSERT_EQ(back.files().size(), 2u);
    EXPECT_EQ(back.files()[0].getFull(), files.files()[0].getFull());
    EXPECT_EQ(back.files()[1].getFull(), files.files()[1].getFull());
    OS::globalFree(block);
}

TEST(FileListClipBoardFormat, EightBitNamesAndAFolderThatGainsABackslash)
{
    const OS::Testing::TestFolder own("ha-clipboard");
    const std::string trimmed = own.path();
    // The wide flag is 0, so the name is written one byte per character and the list ends with a
    // zero after the name's own zero.
    std::vector<std::uint8_t> b = header(20, 0);
    for (char c : trimmed)
        b.push_back(static_cast<std::uint8_t>(c));
    b.push_back(0);
    b.push_back(0);
    OS::HGLOBAL block = blockOf(b);
    FileListClipBoardFormat files;
    ASSERT_TRUE(files.decode(block));
    ASSERT_EQ(files.files().size(), 1u);
    // The name is of an existing folder, and the decoded path ends in a backslash.
    EXPECT_EQ(files.files()[0].getFull(), GP::FilePath(trimmed + "\\").getFull());
    OS::globalFree(block);
}

struct tHostileCase {
    const char* name;
    std::vector<std::uint8_t> block;
};

// Appends the tail to a header with the given offset; the wide flag is 1 unless given.
std::vector<std::uint8_t> hostile(std::uint32_t offset, std::vector<std::uint8_t> tail, std::uint32_t wide = 1)
{
    std::vector<std::uint8_t> b = header(offset, wide);
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
}

class FileListHostile : public ::testing::TestWithParam<tHostileCase> {};

TEST_P(FileListHostile, GivesNoListAndStaysInsideTheBlock)
{
    OS::HGLOBAL block = blockOf(GetParam().block);
    FileListClipBoardFormat files;
    // The entry already in the list checks that a failed decode clears it and does not leave it as
    // it was.
    files.files().push_back(GP::FilePath(std::string("C:\\old")));
    EXPECT_FALSE(files.decode(block));
    EXPECT_TRUE(files.files().empty());
    OS::globalFree(block);
}

// The cases are: a block shorter than the header, an offset past the end or inside the header, a
// name without a list-ending zero, a name without its own zero, an odd count of wide bytes, and
// 8-bit names that run to the end.
INSTANTIATE_TEST_SUITE_P(
    Cases, FileListHostile,
    ::testing::Values(tHostileCase{"ShortHeader", {20, 0, 0, 0, 0, 0}},
                      tHostileCase{"OffsetPastTheEnd", hostile(4000, {'a', 0, 0, 0, 0, 0})},
                      tHostileCase{"OffsetInsideTheHeader", hostile(4, {'a', 0, 0, 0, 0, 0})},
                      tHostileCase{"NoFinalZero", hostile(20, {'a', 0, 0, 0, 'b', 0})},
                      tHostileCase{"NameWithoutItsZero", hostile(20, {'a', 0, 'b', 0})},
                      tHostileCase{"OddSize", hostile(20, {'a', 0, 0, 0, 0})},
                      tHostileCase{"EightBitWithoutEnd", hostile(20, {'a', 'b'}, 0)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(InternalClipBoardFormat, PointerSizedWordsAndOnlyBlocksOfThatSize)
{
    InternalClipBoardFormat format;
    format.object = 0x1234;
    format.source = InternalClipBoardFormat::processSourceWord();
    OS::HGLOBAL block = nullptr;
    ASSERT_TRUE(format.encode(&block));
    // The block holds two pointer-sized words, object and source, and nothing else.
    EXPECT_EQ(OS::globalSize(block), 2 * sizeof(void*));
    InternalClipBoardFormat back;
    ASSERT_TRUE(back.decode(block));
    EXPECT_EQ(back.object, 0x1234u);
    EXPECT_EQ(back.source, InternalClipBoardFormat::processSourceWord());
    OS::globalFree(block);

    // Every other size is refused and resets object to 0. On a build with 4-byte pointers, 8 is
    // the valid size and is skipped.
    for (std::size_t size : {std::size_t(0), std::size_t(8), 2 * sizeof(void*) - 1, 2 * sizeof(void*) + 1}) {
        if (size == 2 * sizeof(void*))
            continue;
        OS::HGLOBAL shortBlock = blockOf(std::vector<std::uint8_t>(size, 0xAB));
        EXPECT_FALSE(back.decode(shortBlock)) << size;
        EXPECT_EQ(back.object, 0u);
        OS::globalFree(shortBlock);
    }
}

class DataObjectTest : public ::testing::Test {
protected:
    // Each test must leave the number of global blocks as it found it, so a block that a data
    // object keeps or frees wrongly shows up at teardown.
    void SetUp() override { mBlocks = OS::globalBlockCount(); }
    void TearDown() override { EXPECT_EQ(OS::globalBlockCount(), mBlocks); }
    std::size_t mBlocks = 0;
};

TEST_F(DataObjectTest, FindAnswersForEveryKindOfRequest)
{
    TextClipBoardFormat text;
    text.setText("hi");
    DataObjectHolder holder(new DETAIL::DirectDataObject(text));
    OS::IDataObject* object = holder.get();

    // QueryGetData gives a different error for a wrong format, a wrong storage kind and a target
    // device.
    OS::FORMATETC f = request(13);
    EXPECT_EQ(object->QueryGetData(&f), OS::S_OK);
    f = request(15);
    EXPECT_EQ(object->QueryGetData(&f), OS::DV_E_FORMATETC);
    f = request(13, OS::TYMED_ISTREAM);
    EXPECT_EQ(object->QueryGetData(&f), OS::DV_E_TYMED);
    OS::DVTARGETDEVICE device{4};
    f = request(13);
    f.ptd = &device;
    EXPECT_EQ(object->QueryGetData(&f), OS::DV_E_DVTARGETDEVICE);
    // GetData answers every failure to find alike.
    OS::STGMEDIUM medium{};
    f = request(15);
    EXPECT_EQ(object->GetData(&f, &medium), OS::DV_E_FORMATETC);
    f = request(13, OS::TYMED_ISTREAM);
    EXPECT_EQ(object->GetData(&f, &medium), OS::DV_E_FORMATETC);
    f = request(13);
    f.ptd = &device;
    EXPECT_EQ(object->GetData(&f, &medium), OS::DV_E_FORMATETC);
    // A failed GetData leaves the medium empty.
    EXPECT_EQ(medium.tymed, OS::TYMED_NULL);
    f = request(15);
    EXPECT_EQ(object->GetDataHere(&f, &medium), OS::DV_E_FORMATETC);

    OS::FORMATETC out{};
    f = request(13);
    EXPECT_EQ(object->GetCanonicalFormatEtc(&f, &out), OS::DATA_S_SAMEFORMATETC);
    // Only lindex -1 is accepted, and a missing request counts as a wrong format.
    f.lindex = 0;
    EXPECT_EQ(object->GetCanonicalFormatEtc(&f, &out), OS::DV_E_LINDEX);
    EXPECT_EQ(object->GetCanonicalFormatEtc(nullptr, &out), OS::DV_E_FORMATETC);

    EXPECT_EQ(object->DAdvise(&f, 0, nullptr, nullptr), OS::OLE_E_ADVISENOTSUPPORTED);
    EXPECT_EQ(object->DUnadvise(1), OS::OLE_E_ADVISENOTSUPPORTED);
    EXPECT_EQ(object->EnumDAdvise(nullptr), OS::OLE_E_ADVISENOTSUPPORTED);
    f = request(13);
    // SetData without taking ownership of the medium is refused.
    EXPECT_EQ(object->SetData(&f, &medium, false), OS::E_NOTIMPL);

    OS::IEnumFORMATETC* formats = nullptr;
    EXPECT_EQ(object->EnumFormatEtc(OS::DATADIR_SET, &formats), OS::E_NOTIMPL);
    ASSERT_EQ(object->EnumFormatEtc(OS::DATADIR_GET, &formats), OS::S_OK);
    OS::FORMATETC listed[2]{};
    OS::ULONG fetched = 0;
    // Asking for two formats when only the text is listed returns S_FALSE with one fetched.
    EXPECT_EQ(formats->Next(2, listed, &fetched), OS::S_FALSE);
    EXPECT_EQ(fetched, 1u);
    EXPECT_EQ(listed[0].cfFormat, 13);
    formats->Release();

    void* unknown = nullptr;
    EXPECT_EQ(object->QueryInterface(OS::IID_IDropTarget, &unknown), OS::E_NOINTERFACE);
    ASSERT_EQ(object->QueryInterface(OS::IID_IUnknown, &unknown), OS::S_OK);
    static_cast<OS::IDataObject*>(unknown)->Release();
}

TEST_F(DataObjectTest, GetDataSharesTheBlockAndAReceiversReleaseNeverFreesIt)
{
    TextClipBoardFormat text;
    text.setText("shared");
    const std::size_t before = OS::globalBlockCount();
    auto* object = new DETAIL::DirectDataObject(text);
    // Building the object encodes the text into one block at once.
    EXPECT_EQ(OS::globalBlockCount(), before + 1);
    // The test's own reference, given back by the Release at the end.
    object->AddRef();
    OS::FORMATETC f = request(13);
    OS::STGMEDIUM first{}, second{};
    ASSERT_EQ(object->GetData(&f, &first), OS::S_OK);
    ASSERT_EQ(object->GetData(&f, &second), OS::S_OK);
    // Both receivers get the same block, with the object as pUnkForRelease. ReleaseStgMedium then
    // releases that reference instead of freeing the block, so the block count does not change.
    EXPECT_EQ(first.hGlobal, second.hGlobal);
    EXPECT_EQ(first.pUnkForRelease, static_cast<OS::IUnknown*>(static_cast<OS::IDataObject*>(object)));
    OS::releaseStgMedium(&first);
    OS::releaseStgMedium(&second);
    EXPECT_EQ(OS::globalBlockCount(), before + 1);
    // The block is still whole after both releases.
    TextClipBoardFormat back;
    DataObjectHolder holder(object);
    EXPECT_TRUE(holder.readFormat(back));
    EXPECT_EQ(back.getTextUtf8(), "shared");
    object->Release();  // the test's own reference; the holder keeps the last one
}

TEST_F(DataObjectTest, SetDataReplacesTheMediumAndAFailedEncodeCarriesNothing)
{
    TextClipBoardFormat text;
    {
        // Inside the fault scope the text cannot be encoded, so the object holds no entry and
        // lists no formats.
        OS::GlobalMemoryFaultScope fault;
        DETAIL::DirectDataObject* empty = new DETAIL::DirectDataObject(text);
        DataObjectHolder holder(empty);
        EXPECT_EQ(empty->entryCount(), 0u);
        OS::IEnumFORMATETC* formats = nullptr;
        EXPECT_EQ(empty->EnumFormatEtc(OS::DATADIR_GET, &formats), OS::E_NOTIMPL);
    }
    text.setText("one");
    auto* object = new DETAIL::DirectDataObject(text);
    DataObjectHolder holder(object);
    TextClipBoardFormat other;
    other.setText("two");
    OS::HGLOBAL block = nullptr;
    ASSERT_TRUE(other.encode(&block));
    OS::STGMEDIUM medium{};
    medium.tymed = OS::TYMED_HGLOBAL;
    medium.hGlobal = block;
    OS::FORMATETC f = request(13);
    // Taking ownership, SetData replaces the block for format 13, and reading back gives the new
    // text.
    ASSERT_EQ(object->SetData(&f, &medium, true), OS::S_OK);
    TextClipBoardFormat back;
    ASSERT_TRUE(holder.readFormat(back));
    EXPECT_EQ(back.getTextUtf8(), "two");
    // A medium that releases through the object itself drops that reference.
    OS::STGMEDIUM self{};
    object->GetData(&f, &self);
    OS::HGLOBAL again = nullptr;
    ASSERT_TRUE(other.encode(&again));
    // The medium keeps the object as pUnkForRelease but carries a fresh block, so SetData gets a
    // block of its own under a second format id.
    self.hGlobal = again;
    OS::FORMATETC g = request(0xC123);
    ASSERT_EQ(object->SetData(&g, &self, true), OS::S_OK);
    EXPECT_EQ(object->entryCount(), 2u);
}

TEST(Clipboard, SetGetAndAnotherProgramsData)
{
    OS::ClipboardScope clipboard;
    TextClipBoardFormat text;
    // An empty clipboard has no text to read.
    EXPECT_FALSE(Clipboard::getData(text));

    text.setText("grüße");
    Clipboard::setData(text);
    // Setting the data writes to the clipboard once.
    EXPECT_EQ(clipboard.setCount(), 1);
    TextClipBoardFormat back;
    ASSERT_TRUE(Clipboard::getData(back));
    EXPECT_EQ(back.getTextUtf8(), "grüße");
    FileListClipBoardFormat files;
    EXPECT_FALSE(Clipboard::getData(files));

    // Data offered as if from another program is read in place of what was set.
    clipboard.offerText(u"from elsewhere");
    ASSERT_TRUE(Clipboard::getData(back));
    EXPECT_EQ(back.getTextUtf8(), "from elsewhere");

    clipboard.offerFileList({u"C:\\x.bin", u"C:\\y.bin"}, false);
    ASSERT_TRUE(Clipboard::getData(files));
    ASSERT_EQ(files.files().size(), 2u);
    EXPECT_EQ(files.files()[1].getFull(), GP::FilePath(std::string("C:\\y.bin")).getFull());
}

}  // namespace
}  // namespace HA::UIA
