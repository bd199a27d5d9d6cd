// pelrinctl's maintenance subcommands against emulated devices: names, restarts and the
// password change, whose passwords never travel on the command line.
#include "core/GbkText.h"
#include "devices/DeviceNameTable.h"
#include "platform/setting/setting.h"
#include "tests/cli/CtlRun.h"
#include "tests/support/ConvsimProcess.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// Asks the device itself through the library, not pelrinctl, so the tests see what was really
// stored. The buffer has room for a password of 16 bytes and a closing zero. A failed read marks
// the test as failed but does not stop it.
std::string DevicePassword(const DeviceEntry& entry)
{
    char buffer[17] = {};
    EXPECT_NE(GetConvPassword(&entry, buffer, sizeof buffer, 1, 2000), 0);
    return std::string(gbk::FieldText(buffer, sizeof buffer));
}

// The name is fixed, so a second call with the same directory replaces the first file. The file
// lasts only as long as dir, which must outlive the command that reads it.
std::string WriteFile(const TempDir& dir, const std::string& text)
{
    const std::string path = dir.File("passwords");
    // The unnamed stream closes at the end of this statement, so the text is on disk before the
    // path is handed out.
    std::ofstream(path) << text;
    return path;
}

TEST(CtlName, IsKeptInTheDataDirectoryAndShownBySearch)
{
    ConvsimProcess convsim;
    ASSERT_TRUE(convsim.Start(2));
    TempDir home;
    // A first name on a fresh machine: the data directory does not exist yet.
    const std::string data = home.File("share/pelrin");
    // The device is named by IP address, but the record is looked up below by MAC, so the command
    // has to find the device's MAC before it stores the name.
    const CtlResult named = RunCtl({"name", convsim.IpText(1), "车间一号", "--data-dir", data});
    ASSERT_EQ(named.exitCode, 0) << named.err;
    DeviceNameTable names;
    names.LoadDeviceNames(data + "/" + DeviceNameFileName);
    const DeviceNameEntry* entry = names.FindDeviceName(ConvsimProcess::MacText(1));
    ASSERT_NE(entry, nullptr);
    // The record holds GBK, in which these four characters take 8 bytes; it is turned back to
    // UTF-8 for the comparison.
    EXPECT_EQ(gbk::ToUtf8(gbk::FieldText(entry->name, sizeof entry->name)), "车间一号");

    // Too long for the record (16 bytes in GBK): refused, the file keeps the old name.
    const CtlResult tooLong =
        RunCtl({"name", convsim.IpText(1), "一二三四五六七八", "--data-dir", data});
    EXPECT_EQ(tooLong.exitCode, 2);
    EXPECT_NE(tooLong.err.find("longer than the 15 bytes"), std::string::npos) << tooLong.err;
    // Searching after the refusal shows two things at once: the earlier name survived, and search
    // reads the same data directory.
    const CtlResult search = RunCtl({"search", "--json", "--data-dir", data});
    EXPECT_NE(search.out.find("\"name\": \"车间一号\""), std::string::npos) << search.out;
}

TEST(CtlRestart, RestartsTheDeviceOrSaysWhichDidNotAnswer)
{
    ConvsimProcess convsim;
    ASSERT_TRUE(convsim.Start(1));
    const CtlResult restarted = RunCtl({"restart", ConvsimProcess::MacText(0)});
    EXPECT_EQ(restarted.exitCode, 0) << restarted.err;
    // Only one device is running and it is not at this address, so the command must give up after
    // the short timeout with status 3.
    const CtlResult missing = RunCtl({"restart", "127.0.0.3", "--timeout", "300"});
    EXPECT_EQ(missing.exitCode, 3);
    EXPECT_NE(missing.err.find("no device answered at 127.0.0.3"), std::string::npos)
        << missing.err;
}

// The password file's text and the outcome. passwordAfter is what the device must hold at the end,
// so a refused change expects the old password there.
struct PasswdCase
{
    const char* file;
    int exitCode;
    const char* errorText;
    const char* passwordAfter;
};

void PrintTo(const PasswdCase& passwdCase, std::ostream* out)
{
    *out << (passwdCase.exitCode == 0 ? "changed to " : "refused, ")
         << (passwdCase.exitCode == 0 ? passwdCase.passwordAfter : passwdCase.errorText);
}

class CtlPasswd : public testing::TestWithParam<PasswdCase>
{
};

// Each case gets a fresh device whose password is admin. The file gives the old password, the new
// one and, if present, its confirmation, one to a line.
TEST_P(CtlPasswd, ChangesOnlyWithTheRightOldPasswordAndAMatchingConfirmation)
{
    ConvsimProcess convsim;
    ASSERT_TRUE(convsim.Start(1));
    TempDir dir;
    const CtlResult result =
        RunCtl({"passwd", convsim.IpText(0), "--password-file", WriteFile(dir, GetParam().file)});
    EXPECT_EQ(result.exitCode, GetParam().exitCode) << result.err;
    EXPECT_NE(result.err.find(GetParam().errorText), std::string::npos) << result.err;
    // Checked for refused changes too: an error message does not prove that the device was left
    // alone.
    EXPECT_EQ(DevicePassword(convsim.Entry(0)), GetParam().passwordAfter);
    // The passwords show nowhere.
    EXPECT_EQ(result.out.find("s3cret"), std::string::npos);
    EXPECT_EQ(result.err.find("s3cret"), std::string::npos);
}

// Status 1 is for an old password that is wrong, 2 for input that cannot be used. The case with
// \r\n line ends works only if the carriage return is dropped, since the old password must still
// match admin. The last case is one byte over the limit, 17 against 16.
INSTANTIATE_TEST_SUITE_P(
    Cases, CtlPasswd,
    testing::Values(PasswdCase{"adqfl\nz3vwdp\ni9kzpi\n", 0, "", "s3cret"},
                    PasswdCase{"admin\r\n\r\n\r\n", 0, "", ""}, // an empty password is allowed
                    PasswdCase{"wrgqj\nv6wxbz\nt7unut\n", 1, "old password is wrong", "admin"},
                    PasswdCase{"adjnq\np0ovat\nj1hxke3\n", 2, "confirmation differ", "admin"},
                    // The confirmation may be left out: a script has no typing to check.
                    PasswdCase{"admin\ns3cret\n", 0, "", "s3cret"},
                    PasswdCase{"admin\n", 2, "holds 1 line; it needs 2", "admin"},
                    PasswdCase{"admin\n12345678901234567\n12345678901234567\n", 2,
                               "longer than the 16 bytes", "admin"}));

// Without a terminal, standard input gives the passwords: by "-" or when it is no
// terminal; they show nowhere.
TEST(CtlPasswdInput, StandardInputGivesThePasswords)
{
    ConvsimProcess convsim;
    ASSERT_TRUE(convsim.Start(1));
    // No --password-file is given: the command must turn to standard input by itself because that
    // is not a terminal.
    const CtlResult piped = RunCtl({"passwd", convsim.IpText(0), "--json"}, {}, "admin\ns3cret\n");
    ASSERT_EQ(piped.exitCode, 0) << piped.err;
    EXPECT_EQ(piped.out, "{\"mac\": \"" + ConvsimProcess::MacText(0) + "\", \"answered-from\": \"" +
                             convsim.IpText(0) + "\", \"password-changed\": true}\n");
    EXPECT_EQ(DevicePassword(convsim.Entry(0)), "s3cret");

    // Depends on the step before: s3cret is now the old password, so this succeeds only if the
    // first change really took hold.
    const CtlResult dash =
        RunCtl({"passwd", convsim.IpText(0), "--password-file", "-"}, {}, "s3cret\nnext\nnext\n");
    ASSERT_EQ(dash.exitCode, 0) << dash.err;
    EXPECT_EQ(DevicePassword(convsim.Entry(0)), "next");
    // s3cret was the new password in the first run and the old one in the second, so neither role
    // may be printed.
    for (const CtlResult* result : {&piped, &dash}) {
        EXPECT_EQ(result->out.find("s3cret"), std::string::npos);
        EXPECT_EQ(result->err.find("s3cret"), std::string::npos);
    }

    // Input that ends at once must be refused with a line count, not waited on, and the device
    // must keep the password of the previous step.
    const CtlResult empty = RunCtl({"passwd", convsim.IpText(0)}, {}, "");
    EXPECT_EQ(empty.exitCode, 2);
    EXPECT_NE(empty.err.find("standard input: holds 0 lines; it needs 2"), std::string::npos)
        << empty.err;
    EXPECT_EQ(DevicePassword(convsim.Entry(0)), "next");
}

} // namespace
