// morv view without a terminal: the faults that come before the screen is
// taken.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "support/temp_drive.h"

namespace morv {
namespace {

struct Outcome {
  int code = -1;
  std::string err;
};

Outcome RunView(const testing::TempDrive& drive, const std::string& file, const std::string& input = "/dev/null") {
  const std::string cmd = "cd '" + drive.host().string() + "' && '" MORV_TOOL "' view '" + file + "' <" + input +
                          " >/dev/null 2>.err";
  Outcome o;
  const int status = std::system(cmd.c_str());
  o.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  o.err = drive.read(".err");
  return o;
}

TEST(MorvView, AFileThatCannotBeOpenedIsReportedWithTheViewersText) {
  testing::TempDrive drive;
  drive.mkdir("DIR");
  const struct {
    const char* file;
    const char* text;
  } cases[] = {
      {"MISSING.TXT", "morv: MISSING.TXT: File not found.\n"},
      {"NODIR/X.TXT", "morv: NODIR/X.TXT: Path not found.\n"},
      {"DIR", "morv: DIR: File access denied.\n"},
      // A control character of the name is shown as every command shows it.
      {"MISS\x1b" "ING.TXT", "morv: MISS\\x1bING.TXT: File not found.\n"},
  };
  for (const auto& c : cases) {
    const Outcome o = RunView(drive, c.file);
    EXPECT_EQ(o.code, 1) << c.file;
    EXPECT_EQ(o.err, c.text) << c.file;
  }
}

TEST(MorvView, WithoutATerminalItSaysSoAndEnds) {
  testing::TempDrive drive;
  drive.write("NOTES.TXT", "notes\r\n");
  const Outcome o = RunView(drive, "NOTES.TXT");
  EXPECT_EQ(o.code, 1);
  EXPECT_NE(o.err.find("morv: "), std::string::npos);
  EXPECT_NE(o.err.find("terminal"), std::string::npos) << o.err;
}

}  // namespace
}  // namespace morv
