// Searches of many patterns in one session: the same entries as FindFirst
// and FindNext, each directory read once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos_files.h"
#include "support/temp_drive.h"

namespace morv::dos {
namespace {

// Checks the directory search session against plain FindFirst and FindNext on a temporary drive
// seen as C:. The helper here collects names until a call returns anything but kOk, so an error
// and an ordinary end look alike in its result. The first test runs each pattern both ways and
// holds both to one expected list. The second shows that a session keeps answering from the names
// it read on its first search of a directory.
std::vector<std::string> ByFindFirst(const std::string& pattern, std::uint16_t mask) {
  std::vector<std::string> names;
  SearchRec rec;
  for (std::uint16_t rc = FindFirst(pattern, mask, rec); rc == kOk; rc = FindNext(rec)) names.push_back(rec.name.str());
  return names;
}

TEST(SearchSession, FindsWhatFindFirstFindsForEveryKindOfPattern) {
  testing::TempDrive drive;
  // 0001.PAS and 0001.pas are two host files that become one name in upper case, so a search for
  // either spelling gives that name twice.
  for (const char* name : {"0001.PAS", "0001.pas", "0002.PAS", "README", "README.", "readme.txt", "A.B.C", ".hidden"})
    drive.write(std::string("D/") + name, "x");
  drive.mkdir("D/SUB");
  SearchSession session;
  std::vector<SearchRec> found;
  // README. with its dot also matches README, but README does not match README. in turn. A pattern
  // that ends in the backslash gives kOk and an empty list, not an error.
  const struct {
    const char* pattern;
    std::uint16_t mask;
    std::vector<std::string> names;
  } cases[] = {
      {"C:\\D\\0001.PAS", kAttrArchive, {"0001.PAS", "0001.PAS"}},
      {"C:\\D\\0002.pas", kAttrArchive, {"0002.PAS"}},
      {"C:\\D\\README", kAttrArchive, {"README"}},
      {"C:\\D\\README.", kAttrArchive, {"README", "README."}},
      {"C:\\D\\README.TXT", kAttrArchive, {"README.TXT"}},
      {"C:\\D\\A.B.C", kAttrArchive, {"A.B.C"}},
      {"C:\\D\\*.PAS", kAttrArchive, {"0001.PAS", "0001.PAS", "0002.PAS"}},
      {"C:\\D\\*.*", kAttrDirectory | kAttrHidden, {".", "..", ".HIDDEN", "0001.PAS", "0001.PAS", "0002.PAS", "A.B.C",
                                                    "README", "README.", "README.TXT", "SUB"}},
      {"C:\\D\\NONE.PAS", kAttrArchive, {}},
      {"C:\\D\\", kAttrArchive, {}},
  };
  for (const auto& c : cases) {
    // The vector still holds the case before: *.* leaves 11 entries and NONE.PAS then expects
    // none, so Find must replace the contents, not append.
    ASSERT_EQ(session.Find(c.pattern, c.mask, found), kOk) << c.pattern;
    std::vector<std::string> names;
    for (const SearchRec& r : found) names.push_back(r.name.str());
    EXPECT_EQ(names, c.names) << c.pattern;
    EXPECT_EQ(ByFindFirst(c.pattern, c.mask), c.names) << c.pattern;
  }
  EXPECT_EQ(session.Find("C:\\NOWHERE\\*.*", kAttrArchive, found), kPathNotFound);
  SearchRec rec;
  EXPECT_EQ(FindFirst("C:\\NOWHERE\\*.*", kAttrArchive, rec), kPathNotFound);
}

// The session keeps the names it read: a file made later is not seen by
// it, while a new session (and FindFirst) sees it.
TEST(SearchSession, EachDirectoryIsReadOnceForTheSession) {
  testing::TempDrive drive;
  drive.write("D/A.PAS", "a");
  SearchSession session;
  std::vector<SearchRec> found;
  ASSERT_EQ(session.Find("C:\\D\\A.PAS", kAttrArchive, found), kOk);
  ASSERT_EQ(found.size(), 1u);
  drive.write("D/B.PAS", "b");
  ASSERT_EQ(session.Find("C:\\D\\B.PAS", kAttrArchive, found), kOk);
  EXPECT_TRUE(found.empty());
  EXPECT_EQ(ByFindFirst("C:\\D\\B.PAS", kAttrArchive), std::vector<std::string>{"B.PAS"});
  SearchSession fresh;
  ASSERT_EQ(fresh.Find("C:\\D\\B.PAS", kAttrArchive, found), kOk);
  EXPECT_EQ(found.size(), 1u);
}

}  // namespace
}  // namespace morv::dos
