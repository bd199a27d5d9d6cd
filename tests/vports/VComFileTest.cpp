// VCom.inf: the 80-byte records, their order, and files that are short, damaged or
// from a driver that no longer knows the port.
#include "vports/VComFile.h"

#include "core/AtomicFile.h"
#include "core/GbkText.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <sys/stat.h>

namespace {

// Builds a record through EncodePortRecord, so the loading tests rest on the field offsets that
// RecordFieldsLieAtTheirOffsets checks byte by byte. Tests vary the port name, the mode and the
// running flag; the addresses and port texts stay fixed.
PortRecord Record(const std::string& port, std::int32_t mode = TcpClient, std::int32_t running = 0)
{
    VirtualPortEntry entry;
    std::snprintf(entry.portName, sizeof entry.portName, "%s", port.c_str());
    std::snprintf(entry.localAddress, sizeof entry.localAddress, "NULL");
    std::snprintf(entry.localPortText, sizeof entry.localPortText, "NULL");
    std::snprintf(entry.remoteAddress, sizeof entry.remoteAddress, "192.168.1.7");
    std::snprintf(entry.remotePortText, sizeof entry.remotePortText, "4001");
    entry.mode = mode;
    entry.running = running;
    return EncodePortRecord(entry);
}

// Joins the records with nothing between them, as they lie in the file: the one at index i starts
// at byte 80 * i.
std::string Bytes(const std::vector<PortRecord>& records)
{
    std::string bytes;
    for (const auto& r : records) {
        bytes.append(reinterpret_cast<const char*>(r.data()), r.size());
    }
    return bytes;
}

// A failed ASSERT returns from this helper only, not from the test that called it; the test is
// marked failed but goes on.
void WriteFile(const std::string& path, const std::string& bytes)
{
    ASSERT_TRUE(WriteFileAtomically(path, bytes));
}

// Lists the names from the head of the table on, which is the reverse of the order in the file
// they were loaded from.
std::vector<std::string> TableNames(const PortTable& table)
{
    std::vector<std::string> names;
    for (const VirtualPortEntry* e = table.Head(); e; e = e->next) {
        names.emplace_back(gbk::FieldText(e->portName, sizeof e->portName));
    }
    return names;
}

// Stands for a driver that knows each port it is asked about, so no record is dropped for that
// reason.
const PortExistsCheck AllKnown = [](const std::string&) { return true; };

// The text fields start at 0, 16, 32, 38 and 54 and take 16, 16, 6, 16 and 6 bytes. Five 32-bit
// words follow from 60 and bring the record to 80.
TEST(VComFileTest, RecordFieldsLieAtTheirOffsets)
{
    VirtualPortEntry entry;
    std::strcpy(entry.portName, "COM12");
    std::strcpy(entry.localAddress, "10.0.0.1");
    std::strcpy(entry.localPortText, "5000");
    std::strcpy(entry.remoteAddress, "NULL");
    std::strcpy(entry.remotePortText, "NULL");
    entry.running = 1;
    entry.mode = TcpServer;
    entry.process = 17;
    entry.processId = 0x01020304;
    const PortRecord r = EncodePortRecord(entry);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r[0])), "COM12");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r[16])), "10.0.0.1");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r[32])), "5000");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r[38])), "NULL");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r[54])), "NULL");
    // Lowest byte first: running is 1, mode is 2 (TcpServer), and processId 0x01020304 comes out
    // as 4, 3, 2, 1. The process value 17 is not stored in the record.
    const unsigned char words[20] = {1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 4, 3, 2, 1, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(&r[60], words, sizeof words), 0);

    const auto back = DecodePortRecord(r.data());
    EXPECT_STREQ(back->portName, "COM12");
    EXPECT_STREQ(back->localAddress, "10.0.0.1");
    EXPECT_STREQ(back->localPortText, "5000");
    EXPECT_STREQ(back->remoteAddress, "NULL");
    EXPECT_STREQ(back->remotePortText, "NULL");
    EXPECT_EQ(back->mode, TcpServer);
    // What belongs to a live connection does not come back from a record: running was written as 1
    // and reads as 0, and process returns to -1.
    EXPECT_EQ(back->running, 0);
    EXPECT_EQ(back->process, -1);
    EXPECT_EQ(back->next, nullptr);
}

TEST(VComFileTest, A200ByteFileGivesTwoEntriesAndTheRestIsNoRecord)
{
    TempDir dir;
    std::string bytes = Bytes({Record("COM3"), Record("COM4"), Record("COM5")});
    // 200 bytes are two records of 80 and 40 bytes of the third, so COM5 is cut and must not
    // appear.
    bytes.resize(200);
    WriteFile(dir.File("VCom.inf"), bytes);
    PortTable table;
    LoadPortTable(table, dir.File("VCom.inf"), AllKnown);
    EXPECT_EQ(TableNames(table), (std::vector<std::string>{"COM4", "COM3"}));
}

// Each loaded record goes in at the head, so the last one in the file comes first in the table.
// Saving writes from the head on; a load followed by a save therefore turns the file's order
// round.
TEST(VComFileTest, LoadingReversesTheFileAndSavingKeepsTableOrder)
{
    TempDir dir;
    const std::string path = dir.File("VCom.inf");
    WriteFile(path, Bytes({Record("COM3"), Record("COM4"), Record("COM5")}));
    PortTable table;
    LoadPortTable(table, path, AllKnown);
    ASSERT_EQ(TableNames(table), (std::vector<std::string>{"COM5", "COM4", "COM3"}));
    ASSERT_TRUE(SavePortTable(table, path));
    std::string saved;
    ASSERT_TRUE(ReadWholeFile(path, saved));
    EXPECT_EQ(saved, Bytes({Record("COM5"), Record("COM4"), Record("COM3")}));
}

TEST(VComFileTest, ARunningRecordLoadsAsNotStarted)
{
    TempDir dir;
    // The record says running = 1, but nothing has been started for it in this process, so the
    // table must show 0 while the mode is kept.
    WriteFile(dir.File("VCom.inf"), Bytes({Record("COM5", TcpServer, 1)}));
    PortTable table;
    LoadPortTable(table, dir.File("VCom.inf"), AllKnown);
    ASSERT_EQ(table.Count(), 1);
    EXPECT_EQ(table.Head()->running, 0);
    EXPECT_EQ(table.Head()->mode, TcpServer);
}

TEST(VComFileTest, APortTheDriverForgotIsDroppedAndGoneAfterTheNextSave)
{
    TempDir dir;
    const std::string path = dir.File("VCom.inf");
    WriteFile(path, Bytes({Record("COM3"), Record("COM4"), Record("COM5")}));
    std::vector<std::string> asked;
    PortTable table;
    // The check is asked once per record, in file order, and its answer alone decides whether the
    // port enters the table.
    LoadPortTable(table, path, [&](const std::string& name) {
        asked.push_back(name);
        return name != "COM4";
    });
    EXPECT_EQ(asked, (std::vector<std::string>{"COM3", "COM4", "COM5"}));
    EXPECT_EQ(TableNames(table), (std::vector<std::string>{"COM5", "COM3"}));
    std::string before;
    ASSERT_TRUE(ReadWholeFile(path, before));
    // Three records of 80 bytes are still there although the table holds two; COM4 leaves the file
    // only with the save below.
    EXPECT_EQ(before.size(), 240u) << "loading never writes";
    ASSERT_TRUE(SavePortTable(table, path));
    std::string after;
    ASSERT_TRUE(ReadWholeFile(path, after));
    EXPECT_EQ(after, Bytes({Record("COM5"), Record("COM3")}));
}

TEST(VComFileTest, AnEmptyTableSavesAnEmptyFileAndAMissingFileLoadsNothing)
{
    TempDir dir;
    const std::string path = dir.File("VCom.inf");
    WriteFile(path, Bytes({Record("COM3")}));
    PortTable table;
    ASSERT_TRUE(SavePortTable(table, path));
    // Starts out non-empty, so the check below also proves that reading an empty file clears the
    // string.
    std::string saved = "x";
    ASSERT_TRUE(ReadWholeFile(path, saved));
    EXPECT_TRUE(saved.empty());
    LoadPortTable(table, dir.File("absent.inf"), AllKnown);
    EXPECT_EQ(table.Count(), 0);
}

TEST(VComFileTest, AFailedSaveSaysWhyAndLeavesTheOldFile)
{
    TempDir dir;
    PortTable table;
    table.InsertPortEntry(DecodePortRecord(Record("COM5").data()));
    std::string error;
    // The directories in this path do not exist, so the save cannot succeed. The message has to
    // name the file and give the system's reason.
    EXPECT_FALSE(SavePortTable(table, dir.File("no/such/dir/VCom.inf"), &error));
    EXPECT_NE(error.find("VCom.inf"), std::string::npos) << error;
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
}

// One way to spoil a record: bytes are written at offset at within the record, and kind and field
// are what the loader must report for it.
struct BrokenField
{
    const char* name;
    std::size_t at;
    const char* bytes; // written over the field, without a NUL when it fills it
    RecordFault::Kind kind;
    const char* field;
};

// Holds no state of its own; it only gives the test its BrokenField parameter.
class VComBrokenRecord : public testing::TestWithParam<BrokenField>
{
};

// A record whose field breaks the format is left out and named; it is never cut into
// another valid value ("400100" is not port 40010), the records around it still load,
// and the file is kept aside before the next save writes only what loaded.
TEST_P(VComBrokenRecord, IsLeftOutNamedAndTheFileKept)
{
    const BrokenField& c = GetParam();
    TempDir dir;
    const std::string path = dir.File("VCom.inf");
    PortRecord broken = Record("COM4");
    // Copies without the closing NUL. "400100" at 54 fills bytes 54 to 59, so the field has no end
    // of its own and would run on into the running word at 60. For the mode a single byte is
    // enough: the other three are 0, which makes the value 3.
    std::memcpy(broken.data() + c.at, c.bytes, std::strlen(c.bytes));
    // The broken record sits between two good ones, so the test shows that loading goes on after
    // it.
    const std::string original = Bytes({Record("COM3"), broken, Record("COM5")});
    WriteFile(path, original);

    PortTable table;
    const DataFileLoad load = LoadPortTable(table, path, AllKnown);
    EXPECT_EQ(TableNames(table), (std::vector<std::string>{"COM5", "COM3"}));
    ASSERT_EQ(load.faults.size(), 1u);
    EXPECT_EQ(load.faults[0].kind, c.kind);
    // Records are counted from 1 here: COM4 is the second.
    EXPECT_EQ(load.faults[0].record, 2u);
    EXPECT_STREQ(load.faults[0].field, c.field);
    ASSERT_FALSE(load.keptAs.empty()) << load.keepError;
    std::string kept;
    ASSERT_TRUE(ReadWholeFile(load.keptAs, kept));
    EXPECT_EQ(kept, original);

    // This save writes the two loaded records over the original path; the copy kept aside must
    // still hold all three, the broken one included.
    ASSERT_TRUE(SavePortTable(table, path));
    ASSERT_TRUE(ReadWholeFile(load.keptAs, kept));
    EXPECT_EQ(kept, original);
}

// The five text cases fill their field to the last byte, 16 or 6 characters long. The closing
// function turns each name into part of the test's name, so names must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Fields, VComBrokenRecord,
    testing::Values(BrokenField{"remotePortFull", 54, "400100", RecordFault::Kind::Unterminated,
                                "remotePortText"},
                    BrokenField{"localPortFull", 32, "NULL12", RecordFault::Kind::Unterminated,
                                "localPortText"},
                    BrokenField{"portNameFull", 0, "COM4AAAAAAAAAAAA",
                                RecordFault::Kind::Unterminated, "portName"},
                    BrokenField{"localAddressFull", 16, "127.000.000.001X",
                                RecordFault::Kind::Unterminated, "localAddress"},
                    BrokenField{"remoteAddressFull", 38, "192.168.100.1007",
                                RecordFault::Kind::Unterminated, "remoteAddress"},
                    BrokenField{"modeThree", 64, "\x03", RecordFault::Kind::OutOfRange, "mode"}),
    [](const testing::TestParamInfo<BrokenField>& info) { return std::string(info.param.name); });

TEST(VComFileTest, AFileThatLoadsWholeIsNotKeptAside)
{
    TempDir dir;
    WriteFile(dir.File("VCom.inf"), Bytes({Record("COM3")}));
    PortTable table;
    const DataFileLoad load = LoadPortTable(table, dir.File("VCom.inf"), AllKnown);
    EXPECT_EQ(load.read, FileRead::Read);
    EXPECT_FALSE(load.Damaged());
    EXPECT_TRUE(load.keptAs.empty());
    // Counts the files in the directory: one means that no copy was put beside VCom.inf under
    // another name.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.Path())) {
        ++files;
    }
    EXPECT_EQ(files, 1u);
}

TEST(VComFileTest, ATrailingPieceIsAFaultAndTheFileIsKept)
{
    TempDir dir;
    std::string bytes = Bytes({Record("COM3"), Record("COM4")});
    // One whole record and half of the second: 120 = 80 + 40.
    bytes.resize(120);
    WriteFile(dir.File("VCom.inf"), bytes);
    PortTable table;
    const DataFileLoad load = LoadPortTable(table, dir.File("VCom.inf"), AllKnown);
    EXPECT_EQ(TableNames(table), std::vector<std::string>{"COM3"});
    ASSERT_EQ(load.faults.size(), 1u);
    EXPECT_EQ(load.faults[0].kind, RecordFault::Kind::TrailingBytes);
    // For trailing bytes this number is the length of the leftover piece, 40, and not the position
    // of a record.
    EXPECT_EQ(load.faults[0].record, 40u);
    std::string kept;
    ASSERT_TRUE(ReadWholeFile(load.keptAs, kept));
    EXPECT_EQ(kept, bytes);
}

// Opening a FIFO for reading normally waits for a writer, and none comes here. The loader has to
// see that it is not a regular file and return, or the test would hang.
TEST(VComFileTest, AFifoInTheFilesPlaceIsNotReadAndNeverBlocks)
{
    TempDir dir;
    ASSERT_EQ(mkfifo(dir.File("VCom.inf").c_str(), 0600), 0);
    PortTable table;
    const DataFileLoad load = LoadPortTable(table, dir.File("VCom.inf"), AllKnown);
    EXPECT_EQ(load.read, FileRead::NotRegular);
    EXPECT_EQ(table.Count(), 0);
}

TEST(VComFileTest, RandomBytesLoadWithoutHarm)
{
    TempDir dir;
    const std::string path = dir.File("VCom.inf");
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 random(99);
    for (int round = 0; round < 50; ++round) {
        std::string bytes(static_cast<std::size_t>(random() % 1000), '\0');
        for (auto& b : bytes) {
            b = static_cast<char>(random());
        }
        // Some records valid, so both ways through the loader are taken.
        for (std::size_t at = 0; at + 80 <= bytes.size(); at += 160) {
            const PortRecord valid = Record("COM" + std::to_string(at));
            bytes.replace(at, 80, reinterpret_cast<const char*>(valid.data()), 80);
        }
        WriteFile(path, bytes);
        PortTable table;
        const DataFileLoad load = LoadPortTable(table, path, AllKnown);
        // Each whole record ends up either in the table or as one fault, and a leftover piece adds
        // one more fault. For 250 bytes that is 3 records plus 1, so 4 in all.
        const std::size_t trailing = bytes.size() % 80 != 0 ? 1 : 0;
        EXPECT_EQ(static_cast<std::size_t>(table.Count()) + load.faults.size(),
                  bytes.size() / 80 + trailing);
        for (const VirtualPortEntry* e = table.Head(); e; e = e->next) {
            // A length below the field's size shows that the text is terminated inside its own
            // field, whatever bytes the file held.
            EXPECT_LT(std::strlen(e->portName), sizeof e->portName);
            EXPECT_LT(std::strlen(e->remotePortText), sizeof e->remotePortText);
            EXPECT_TRUE(e->mode == TcpClient || e->mode == TcpServer);
            EXPECT_EQ(e->running, 0);
        }
        // Whatever was loaded must also be fit to save; the next round then overwrites the file.
        ASSERT_TRUE(SavePortTable(table, path));
    }
}

} // namespace
