/*
 * Checks how device names are kept in a file of fixed-size records and in the linked list it is
 * loaded into. A test typically builds record bytes by hand, writes them into its own temporary
 * directory, loads, renames and saves through the table, then compares the list or the raw file.
 * Loading puts later records nearer the head, so the list runs backwards from the file, while
 * saving writes from the head on. Expected files are therefore given in list order, with zeroed
 * link bytes.
 */
#include "devices/DeviceNameTable.h"
#include "core/AtomicFile.h"
#include "core/GbkText.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// One namecom.inf record; the link bytes carry junk, as the original's pointers did.
std::string Record(std::string_view name, std::string_view mac, char link = '\x5A')
{
    // Every replacement below puts in as many bytes as it takes out, so the record keeps its size
    // and unfilled bytes stay NUL. The name starts at byte 0, the MAC at 16, the link at 36.
    std::string record(DeviceNameRecordBytes, '\0');
    record.replace(0, name.size(), name);
    record.replace(16, mac.size(), mac);
    record.replace(36, 4, 4, link);
    return record;
}

std::string ReadFile(const std::string& path)
{
    std::string bytes;
    // An ASSERT macro needs a function returning void, so a failed read is noted here and the
    // caller goes on with what it got.
    EXPECT_TRUE(ReadWholeFile(path, bytes));
    return bytes;
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    // A failure ends this helper but not the test that called it.
    ASSERT_TRUE(WriteFileAtomically(path, bytes));
}

// The MAC texts from the head to the end.
std::vector<std::string> Macs(const DeviceNameTable& table)
{
    std::vector<std::string> macs;
    for (const DeviceNameEntry* e = table.Head(); e; e = e->next) {
        // The field size bounds the read, so a text that fills its field without a NUL still ends
        // at the field's edge.
        macs.emplace_back(gbk::FieldText(e->macText, sizeof e->macText));
    }
    return macs;
}

std::string NameOf(const DeviceNameTable& table, std::string_view mac)
{
    const DeviceNameEntry* e = table.FindDeviceName(mac);
    // The marker tells a missing entry from one stored with an empty name, which comes back as "".
    return e ? std::string(gbk::FieldText(e->name, sizeof e->name)) : std::string("<none>");
}

class DeviceNameTableTest : public ::testing::Test
{
protected:
    TempDir m_dir;
    // Members are initialised in the order they are declared, so m_dir must stay above this line.
    std::string m_file = m_dir.File(DeviceNameFileName);
    DeviceNameTable m_table;
};

TEST_F(DeviceNameTableTest, MissingFileGivesAnEmptyTableAndTheFirstSaveWritesOneRecord)
{
    m_table.LoadDeviceNames(m_file);
    EXPECT_EQ(m_table.Head(), nullptr);

    // The MAC comes first here, whereas Record takes the name first.
    m_table.StoreDeviceName("00-11-22-33-44-55", "pump");
    std::string error;
    ASSERT_TRUE(m_table.SaveDeviceNames(m_file, &error)) << error;
    // Bytes 36 to 39 held the original's link; we write them as zero.
    EXPECT_EQ(ReadFile(m_file), Record("pump", "00-11-22-33-44-55", '\0'));
}

TEST_F(DeviceNameTableTest, LoadReversesTheFileAndSaveWritesNewRecordsFirst)
{
    WriteFile(m_file, Record("p", "P") + Record("q", "Q") + Record("r", "R"));
    m_table.LoadDeviceNames(m_file);
    EXPECT_EQ(Macs(m_table), (std::vector<std::string>{"R", "Q", "P"}));

    // A MAC not yet in the list gets a new entry at the head, so the saved order is N, R, Q, P.
    m_table.StoreDeviceName("N", "n");
    ASSERT_TRUE(m_table.SaveDeviceNames(m_file));
    EXPECT_EQ(ReadFile(m_file), Record("n", "N", '\0') + Record("r", "R", '\0') +
                                    Record("q", "Q", '\0') + Record("p", "P", '\0'));
}

TEST_F(DeviceNameTableTest, DuplicateMacUpdatesTheRecordLaterInTheFile)
{
    WriteFile(m_file, Record("first", "AA") + Record("other", "BB") + Record("second", "AA"));
    m_table.LoadDeviceNames(m_file);
    // The loaded list is second, other, first; the lookup returns the match nearer the head.
    EXPECT_EQ(NameOf(m_table, "AA"), "second");

    // The rename changes the entry that the lookup finds and leaves the older duplicate, "first",
    // at the end.
    m_table.StoreDeviceName("AA", "renamed");
    ASSERT_TRUE(m_table.SaveDeviceNames(m_file));
    EXPECT_EQ(ReadFile(m_file), Record("renamed", "AA", '\0') + Record("other", "BB", '\0') +
                                    Record("first", "AA", '\0'));
}

TEST_F(DeviceNameTableTest, MacTextsDifferingInCaseAreDifferentDevices)
{
    m_table.StoreDeviceName("aa-bb-cc", "lower");
    m_table.StoreDeviceName("AA-BB-CC", "upper");
    EXPECT_EQ(NameOf(m_table, "aa-bb-cc"), "lower");
    EXPECT_EQ(NameOf(m_table, "AA-BB-CC"), "upper");
    EXPECT_EQ(NameOf(m_table, "Aa-bb-cc"), "<none>");
    EXPECT_EQ(Macs(m_table).size(), 2u);
}

TEST_F(DeviceNameTableTest, RenamingChangesOnlyThatRecordsName)
{
    const std::string q = Record("q", "Q");
    WriteFile(m_file, Record("p", "P") + q + Record("r", "R"));
    m_table.LoadDeviceNames(m_file);
    // This first save already reverses the records and zeroes their links. With no load before the
    // second save the order stays, so the rename is the one difference left between the two files.
    ASSERT_TRUE(m_table.SaveDeviceNames(m_file));
    const std::string before = ReadFile(m_file);

    m_table.StoreDeviceName("Q", "quite new");
    ASSERT_TRUE(m_table.SaveDeviceNames(m_file));
    const std::string after = ReadFile(m_file);
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        // The list is R, Q, P after the load, so Q is the second record and its name fills the
        // first 16 bytes of it.
        const bool inQName = i >= DeviceNameRecordBytes && i < DeviceNameRecordBytes + 16;
        if (!inQName) {
            EXPECT_EQ(after[i], before[i]) << "byte " << i;
        }
    }
    EXPECT_EQ(NameOf(m_table, "Q"), "quite new");
}

TEST_F(DeviceNameTableTest, DamagedFileLoadsItsWholeRecordsWithoutReadingPastTheirFields)
{
    // Fields without their NUL, and a tail shorter than a record.
    const std::string full(DeviceNameRecordBytes, '\xFF');
    std::string noNul = Record("", "");
    // 16 name bytes and 20 MAC bytes are all filled, which leaves no NUL before the link.
    noNul.replace(0, 36, std::string(36, 'x'));
    WriteFile(m_file, full + noNul + std::string(15, 'z'));
    m_table.LoadDeviceNames(m_file);
    ASSERT_EQ(Macs(m_table).size(), 2u);
    // The later of the two whole records is at the head, and its MAC text stops after 20 bytes.
    EXPECT_EQ(Macs(m_table)[0], std::string(20, 'x'));
    EXPECT_EQ(NameOf(m_table, std::string(20, 'x')), std::string(16, 'x'));

    // The damaged records go back as they came, less the tail and the link bytes.
    ASSERT_TRUE(m_table.SaveDeviceNames(m_file));
    std::string expected =
        noNul.substr(0, 36) + std::string(4, '\0') + full.substr(0, 36) + std::string(4, '\0');
    EXPECT_EQ(ReadFile(m_file), expected);
}

TEST_F(DeviceNameTableTest, NamesAreCutToFifteenBytesWithoutSplittingACharacter)
{
    struct Case
    {
        std::string name;
        std::string stored;
    };
    const std::string eightChinese = gbk::FromUtf8("一二三四五六七八"); // 16 bytes
    // A GBK Chinese character takes two bytes. Fifteen bytes would split the eighth one, so seven
    // remain, 14 bytes; with "a" in front, 1 + 14 fills the 15 exactly.
    const Case cases[] = {
        {std::string(20, 'a'), std::string(15, 'a')},
        {eightChinese, eightChinese.substr(0, 14)},
        {"a" + eightChinese, "a" + eightChinese.substr(0, 14)},
        {"", ""},
    };
    for (const Case& c : cases) {
        // The same MAC is used each time, so every case overwrites the last, and the empty name
        // must leave nothing of the one before.
        m_table.StoreDeviceName("M", c.name);
        EXPECT_EQ(NameOf(m_table, "M"), c.stored) << gbk::ToUtf8(c.name);
        const DeviceNameEntry* e = m_table.FindDeviceName("M");
        EXPECT_EQ(e->name[15], '\0');
    }
}

TEST_F(DeviceNameTableTest, FailedSaveNamesTheFileAndKeepsTheTable)
{
    // Nothing creates this directory, so the save has nowhere to write.
    const std::string unreachable = m_dir.File("missing-dir/") + DeviceNameFileName;
    m_table.StoreDeviceName("M", "kept");
    std::string error;
    EXPECT_FALSE(m_table.SaveDeviceNames(unreachable, &error));
    EXPECT_NE(error.find(DeviceNameFileName), std::string::npos) << error;
    EXPECT_EQ(NameOf(m_table, "M"), "kept");
}

TEST_F(DeviceNameTableTest, ATrailingPieceIsReportedAndTheFileKeptBeforeASave)
{
    const std::string original = Record("pump", "M1") + "half a record";
    WriteFile(m_file, original);
    const DataFileLoad load = m_table.LoadDeviceNames(m_file);
    EXPECT_EQ(Macs(m_table), std::vector<std::string>{"M1"});
    ASSERT_EQ(load.faults.size(), 1u);
    EXPECT_EQ(load.faults[0].kind, RecordFault::Kind::TrailingBytes);
    // For trailing bytes this field holds their number, not a record's index: "half a record" is
    // 13 bytes long.
    EXPECT_EQ(load.faults[0].record, 13u);
    ASSERT_FALSE(load.keptAs.empty()) << load.keepError;
    m_table.StoreDeviceName("M2", "valve");
    ASSERT_TRUE(m_table.SaveDeviceNames(m_file));
    // The save rewrote the file without the tail; the copy kept at load time still has it.
    EXPECT_EQ(ReadFile(load.keptAs), original);
}

// Neither hangs (a FIFO without a writer) nor eats memory (/dev/zero): refused unread.
TEST_F(DeviceNameTableTest, AFifoOrADeviceInTheFilesPlaceIsNotRead)
{
    for (const bool fifo : {true, false}) {
        // Clears what the previous round left; for a symlink this removes the link, not the device
        // it points to.
        std::filesystem::remove(m_file);
        if (fifo) {
            ASSERT_EQ(mkfifo(m_file.c_str(), 0600), 0);
        } else {
            std::filesystem::create_symlink("/dev/zero", m_file);
        }
        const DataFileLoad load = m_table.LoadDeviceNames(m_file);
        EXPECT_EQ(load.read, FileRead::NotRegular);
        EXPECT_EQ(m_table.Head(), nullptr);
    }
}

TEST_F(DeviceNameTableTest, SavingThroughALinkWritesItsTargetAndKeepsTheLink)
{
    const std::string target = m_dir.File("names-on-share.inf");
    WriteFile(target, Record("old", "M1"));
    // A relative target is resolved from the directory that holds the link, here the same one.
    std::filesystem::create_symlink("names-on-share.inf", m_file);
    (void)m_table.LoadDeviceNames(m_file);
    m_table.StoreDeviceName("M1", "new");
    ASSERT_TRUE(m_table.SaveDeviceNames(m_file));
    // Renaming a finished temporary file onto the link's own path would replace the link and leave
    // the target with the old name.
    EXPECT_TRUE(std::filesystem::is_symlink(m_file));
    EXPECT_EQ(ReadFile(target), Record("new", "M1", '\0'));
}

} // namespace
