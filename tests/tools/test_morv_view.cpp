// morv view without a terminal: the faults that come before the screen is
// taken, and a text written out as it stands when standard output is no
// terminal, as a pager does.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "support/temp_drive.h"

namespace morv {
namespace {

struct Outcome {
  int code = -1;
  std::string out, err;
};

// `before` runs first in the drive's directory (a writer into a FIFO).
Outcome RunView(const testing::TempDrive& drive, const std::string& file, const std::string& input = "/dev/null",
                const std::string& before = "") {
  // An empty `file` leaves the argument out.
  const std::string cmd = "cd '" + drive.host().string() + "' && " + before + "'" MORV_TOOL "' view " +
                          (file.empty() ? "" : "'" + file + "'") + " <" + input + " >.out 2>.err";
  Outcome o;
  const int status = std::system(cmd.c_str());
  o.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  o.out = drive.read(".out");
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

TEST(MorvView, WithoutATerminalForItsOutputTheTextIsWrittenThereAsItStands) {
  testing::TempDrive drive;
  // CR LF, LF, a byte of code page 437 and no line end at the end: every
  // byte goes out unchanged, from a file and from standard input alike.
  const std::string text = std::string("notes\r\nsecond\n\x82t\xe9 ") + std::string(300000, 'x');
  drive.write("NOTES.TXT", text);
  // Without a file, what is piped in is shown, as a pager shows it; a FIFO
  // is read as a pipe is.
  ASSERT_EQ(mkfifo((drive.host() / "FIFO").c_str(), 0600), 0);
  const struct {
    const char* file;
    const char* input;
    const char* before;
  } cases[] = {{"NOTES.TXT", "/dev/null", ""},
               {"-", "NOTES.TXT", ""},
               {"", "NOTES.TXT", ""},
               {"FIFO", "/dev/null", "(cat NOTES.TXT > FIFO &); "}};
  for (const auto& [file, input, before] : cases) {
    const Outcome o = RunView(drive, file, input, before);
    EXPECT_EQ(o.code, 0) << file << ": " << o.err;
    EXPECT_EQ(o.err, "") << file;
    EXPECT_TRUE(o.out == text) << file << ": " << o.out.size() << " bytes of " << text.size();
  }
}

}  // namespace
}  // namespace morv
