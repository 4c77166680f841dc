/*
 * Checks how file name patterns are parsed, matched, sorted and expanded into real files. A
 * pattern is split into directory, name and extension, and the later tests read those parts
 * directly or join them back into text. The matching tests need no disk; the two expansion tests
 * write files to a temporary drive and run the same patterns against it. Expansion takes one list
 * of patterns and fills a second with the files found, which is sorted before comparing so that
 * the search order does not matter.
 */
#include <gtest/gtest.h>

#include "archive/name_list.h"
#include "archive/volume_access.h"
#include "support/temp_drive.h"

namespace morv {
namespace {

// A list without nodes matches every name, so the result of AddPattern is checked as well: a
// refused pattern must not pass for a match.
bool Matches(std::string_view pattern, std::string_view name) {
  NameList list;
  EXPECT_TRUE(AddPattern(pattern, list));
  return MatchNameList(name, list);
}

// The cases turn on three rules. A pattern without a dot leaves the extension open, while an
// ending dot demands an empty one, so "0012" takes 0012.PAS and "0012." does not. A pattern
// without a directory accepts a name from any directory, but a given directory must be equal,
// subdirectories excluded. Case and the kind of slash make no difference.
TEST(NameList, PatternMatching) {
  const struct {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.*", "ANYTHING.TXT", true},
      {"*.*", "NOEXT", true},
      {"*", "ANYTHING.TXT", true},
      {"????????.???", "0012.PAS", true},
      {"*.PAS", "0012.PAS", true},
      {"*.PAS", "0012.TXT", false},
      {"0012.PAS", "0012.PAS", true},
      {"0012.PAS", "0012.pas", true},
      {"0012.pas", "0012.PAS", true},
      {"0012.PAS", "00123.PAS", false},
      {"0012.PAS", "0012.PA", false},
      {"0012.PAS", "0012", false},
      {"0012", "0012.PAS", true},
      {"0012", "0012.TXT", true},
      {"0012", "0012", true},
      {"0012.", "0012", true},
      {"0012.", "0012.PAS", false},
      {"00?2.PAS", "0012.PAS", true},
      {"00?2.PAS", "002.PAS", false},
      {"0012?.PAS", "0012.PAS", true},  // '?' matches no character too
      {"A*B.C", "AXYZ.C", true},        // what follows '*' is lost
      {"A*B.C", "B.C", false},
      {"C:\\TMP\\*.*", "C:\\TMP\\A.B", true},
      {"C:\\TMP\\*.*", "A.B", false},
      {"C:\\TMP\\*.*", "C:\\TMP\\SUB\\A.B", false},
      {"*.B", "C:\\TMP\\A.B", true},
      {"C:/TMP/*.*", "C:\\TMP\\A.B", true},
      {"C:\\TMP\\*.*", "c:/tmp/a.b", true},
      {"\x84.PAS", "\x8E.PAS", true},  // international upper case
  };
  for (const auto& c : cases) EXPECT_EQ(Matches(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
}

TEST(NameList, EmptyListMatchesEveryNameAndAnyPatternCanMatch) {
  NameList list;
  EXPECT_TRUE(MatchNameList("WHATEVER.XYZ", list));
  AddPattern("*.PAS", list);
  AddPattern("README", list);
  EXPECT_TRUE(MatchNameList("A.PAS", list));
  // README has no dot, so its extension is open and README.TXT fits.
  EXPECT_TRUE(MatchNameList("README.TXT", list));
  EXPECT_FALSE(MatchNameList("A.TXT", list));
}

TEST(NameList, PatternAndPlainFormsOfTheParts) {
  NameList list;
  AddPattern("c:\\dir\\ab*", list);
  AddPattern(".", list);
  AddName("c:\\dir\\file.pas", list);
  AddName("noext", list);
  // Stops the test here on a wrong count, since the lines below index the nodes.
  ASSERT_EQ(list.nodes.size(), 4u);
  EXPECT_EQ(list.nodes[0].directory, "C:\\DIR\\");
  EXPECT_EQ(list.nodes[0].name, "AB??????");
  EXPECT_EQ(list.nodes[0].extension, "???");
  // In "." the name is missing and becomes all question marks, while the dot fixes the extension
  // as empty.
  EXPECT_EQ(list.nodes[1].name, "????????");
  EXPECT_EQ(list.nodes[1].extension, "");
  EXPECT_EQ(list.nodes[2].name, "FILE");
  EXPECT_EQ(list.nodes[2].extension, "PAS");
  EXPECT_EQ(JoinNameParts(list.nodes[2]), "C:\\DIR\\FILE.PAS");
  EXPECT_EQ(JoinNameParts(list.nodes[3]), "NOEXT");
}

TEST(NameList, SortByDirectoryNameAndExtension) {
  NameList list;
  for (const char* n : {"B.PAS", "C:\\X\\A.PAS", "A.TXT", "A.PAS", "A", "AB.A"}) AddName(n, list);
  SortNameList(list);
  std::vector<std::string> order;
  for (const auto& node : list.nodes) order.push_back(JoinNameParts(node).str());
  // A missing directory sorts before C:\X\, which puts that A.PAS last although its name is
  // lowest. Within a name, the empty extension comes first.
  EXPECT_EQ(order, (std::vector<std::string>{"A", "A.PAS", "A.TXT", "AB.A", "B.PAS", "C:\\X\\A.PAS"}));
}

TEST(NameList, ExpandFindsNormalFilesAndLeavesTheDirectoryAlone) {
  testing::TempDrive drive;
  drive.write("SUB/0001.PAS", "a");
  drive.write("SUB/0002.PAS", "b");
  drive.write("SUB/NOTE.TXT", "c");
  drive.write("SUB/.HIDDEN.PAS", "d");
  drive.mkdir("SUB/DIR.PAS");
  // Sets a known current directory, so that the checks after the searches can tell whether
  // expansion moved it.
  dos::ChangeDirectory("C:\\");
  NameList patterns, files;
  AddPattern("C:\\SUB\\*.PAS", patterns);
  EXPECT_EQ(ExpandNameList(patterns, files), kMsgOk);
  SortNameList(files);
  // Two of the five entries remain: the text file fails the pattern, and the dot file and the
  // directory DIR.PAS are passed over despite their extension.
  ASSERT_EQ(files.nodes.size(), 2u);
  EXPECT_EQ(JoinNameParts(files.nodes[0]), "C:\\SUB\\0001.PAS");
  EXPECT_EQ(JoinNameParts(files.nodes[1]), "C:\\SUB\\0002.PAS");
  PathStr cwd;
  dos::GetCurrentDirectory(0, cwd);
  EXPECT_EQ(cwd, "C:\\");

  NameList none, found;
  AddPattern("C:\\SUB\\*.XYZ", none);
  EXPECT_EQ(ExpandNameList(none, found), dos::kFileNotFound);
  NameList missingDir;
  AddPattern("C:\\NODIR\\*.*", missingDir);
  EXPECT_EQ(ExpandNameList(missingDir, found), dos::kPathNotFound);
  // The failed searches must leave the current directory alone too.
  dos::GetCurrentDirectory(0, cwd);
  EXPECT_EQ(cwd, "C:\\");
}

// What a search finds for a pattern follows the matching rules: no
// extension in the pattern finds every extension, an ending dot only files
// without one, and a name longer than 8 characters is cut.
TEST(NameList, ExpandFollowsTheMatchingRules) {
  testing::TempDrive drive;
  for (const char* f : {"SUB/NOEXT", "SUB/NOEXT.TXT", "SUB/NOEXTX.TXT", "SUB/ABCDEFGH.PAS", "SUB/ro.pas"})
    drive.write(f, "x");
  const struct {
    const char* pattern;
    std::vector<std::string> found;
  } cases[] = {
      {"C:\\SUB\\NOEXT.", {"C:\\SUB\\NOEXT"}},
      {"C:\\SUB\\NOEXT", {"C:\\SUB\\NOEXT", "C:\\SUB\\NOEXT.TXT"}},
      {"C:\\SUB\\NOEXT?.*", {"C:\\SUB\\NOEXT", "C:\\SUB\\NOEXT.TXT", "C:\\SUB\\NOEXTX.TXT"}},
      {"C:\\SUB\\ABCDEFGHIJ.PAS", {"C:\\SUB\\ABCDEFGH.PAS"}},
      {"c:/sub/RO.PAS", {"C:\\SUB\\RO.PAS"}},
      {"C:\\SUB\\", {"C:\\SUB\\ABCDEFGH.PAS", "C:\\SUB\\NOEXT", "C:\\SUB\\NOEXT.TXT", "C:\\SUB\\NOEXTX.TXT",
                     "C:\\SUB\\RO.PAS"}},
  };
  for (const auto& c : cases) {
    NameList patterns, files;
    AddPattern(c.pattern, patterns);
    EXPECT_EQ(ExpandNameList(patterns, files), kMsgOk) << c.pattern;
    SortNameList(files);
    std::vector<std::string> found;
    for (const auto& n : files.nodes) found.push_back(JoinNameParts(n).str());
    EXPECT_EQ(found, c.found) << c.pattern;
  }
  // Without an ending backslash SUB is read as a file name in the root, unlike "C:\SUB\" above,
  // which finds every file inside.
  NameList dirOnly, files;
  AddPattern("C:\\SUB", dirOnly);  // a directory is no file
  EXPECT_EQ(ExpandNameList(dirOnly, files), dos::kFileNotFound);
}

}  // namespace
}  // namespace morv
