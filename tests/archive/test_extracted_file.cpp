// An entry written as a file: a link put at the hidden name it is written
// under is never written through, and the file gets the modes of any new
// file; what a killed extraction leaves, and only that, is removed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "archive/extracted_file.h"
#include "support/temp_drive.h"

namespace morv {
namespace {

ContentSource Text(const std::string& text) {
  return [text](const ExtractSink& sink) {
    sink(reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<std::uint32_t>(text.size()));
    return kMsgOk;
  };
}

TEST(ExtractedFile, ALinkAtTheHiddenNameIsNotWrittenThrough) {
  testing::TempDrive drive;
  drive.write("victim.txt", "keep me");
  drive.mkdir("out");
  std::filesystem::create_symlink(drive.host("victim.txt"), drive.host("out/.A.PAS.)x("));
  // A dangling link too: the name it would create is not followed either.
  std::filesystem::create_symlink(drive.host("nothing-here"), drive.host("out/.B.PAS.)x("));
  const ExtractedFile a = WriteExtractedFile(drive.dos("out"), "A.PAS", false, 0, 0x21, Text("content a"));
  const ExtractedFile b = WriteExtractedFile(drive.dos("out"), "B.PAS", false, 0, 0x21, Text("content b"));
  EXPECT_EQ(drive.read("victim.txt"), "keep me");
  EXPECT_FALSE(drive.exists("nothing-here"));
  EXPECT_EQ(a.code, kMsgOk);
  EXPECT_EQ(drive.read("out/A.PAS"), "content a");
  // Either written under a name made anew, or refused: never through.
  if (b.code == kMsgOk) EXPECT_EQ(drive.read("out/B.PAS"), "content b");
  else EXPECT_FALSE(drive.exists("out/B.PAS"));

  struct stat st {};
  ASSERT_EQ(stat(drive.host("out/A.PAS").c_str(), &st), 0);
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

TEST(ExtractedFile, OnlyTheHiddenFilesOfAnExtractionAreItsLeftovers) {
  testing::TempDrive drive;
  const struct {
    const char* name;
    bool left;  // still there after RemoveExtractLeftovers
  } files[] = {
      {".A.PAS.)x(", false}, {".b.pas.)X(", false}, {"C.PAS.)x(", true},  // not hidden: not made by an extraction
      {".D.PAS.)2(", true},                                                // a rebuild's
      {"E.PAS", true},
  };
  for (const auto& f : files) drive.write(std::string("out/") + f.name, "x");
  RemoveExtractLeftovers(drive.dos("out"));
  for (const auto& f : files) EXPECT_EQ(drive.exists(std::string("out/") + f.name), f.left) << f.name;
}

}  // namespace
}  // namespace morv
