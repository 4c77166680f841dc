/*
 * Drives the command-line tool end to end: a test puts files on a temporary drive, runs the tool
 * there, and judges it by exit code, printed text and the files left behind. Volumes come either
 * from the tool's own add command or, where add would not produce them, from bytes assembled by
 * hand with the volume builder. The fixture supplies the drive and the run helpers. Steps within a
 * test often build on one another, since later commands work on the volume or directory that
 * earlier ones left.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "archive/crc.h"
#include "archive/volume_format.h"
#include "support/program_run.h"
#include "support/temp_drive.h"
#include "../archive/test_volume_builder.h"

namespace morv {
namespace {

using Result = testing::ProgramResult;

// GoogleTest constructs a new fixture for each test, so drive_ starts afresh and no volume written
// by one test is visible to another.
class MorvTool : public ::testing::Test {
 protected:
  // Runs the tool in the drive's root with the given arguments.
  Result Run(const std::vector<std::string>& args) { return testing::RunIn(drive_.host(), MORV_TOOL, args); }
  // Lists one volume and returns a copy of its object, the first in "volumes". EXPECT is used
  // because ASSERT cannot be used in a function that returns a value; after a failed run the parse
  // still happens, and output that is not JSON makes it throw, which fails the test.
  nlohmann::json ListJson(const std::string& volume) {
    const Result r = Run({"list", "--json", volume});
    EXPECT_EQ(r.code, 0) << r.err;
    return nlohmann::json::parse(r.out)["volumes"][0];
  }
  // D: holds the tool and the update program beside it.
  testing::TempDrive drive_{'C', "D=" + std::filesystem::path(MORV_TOOL).parent_path().string()};
};

// Expects the whole content in one call, starting from kCrc32Start. The result is compared as
// UpdateCrc32 returns it, without a further step here.
std::uint32_t Crc32Of(const std::string& s) { return UpdateCrc32(kCrc32Start, s.data(), s.size()); }

// Pads with zeros to the given width in upper case, as the JSON listing prints checksums: 0x1A
// with 4 digits gives "001A". The width is a minimum, so a larger value is not cut; eight digits
// and the terminator fit the buffer.
std::string Hex(std::uint32_t v, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*X", digits, v);
  return buf;
}

// 51 bytes, counting the CR LF pairs and the closing 0x1A. The tests compare it byte for byte, so
// a round trip that altered line ends or dropped the last byte would show.
const std::string kSnippet = "program Hello;\r\nbegin\r\n  writeln('Hello');\r\nend.\r\n\x1A";

TEST_F(MorvTool, AddListExtractRoundTrip) {
  std::string big;
  // The text repeats every 37 lines, with lines of 20 or 21 bytes, and comes to 41458 bytes, so
  // the packer gets a long and very repetitive input beside the two short ones.
  for (int i = 0; i < 2000; ++i) big += "line " + std::to_string(i % 37) + " of the text\r\n";
  drive_.write("src/0001.PAS", kSnippet);
  drive_.write("src/BIG.TXT", big);
  drive_.write("README", "no extension");
  Result r = Run({"add", "LIB.MRV", "src/0001.PAS", "src/BIG.TXT", "README", "--title", "Hello world", "--author",
                  "A. Writer", "--keywords", "HELLO,WORLD"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("added 0001.PAS"), std::string::npos);

  const nlohmann::json j = ListJson("LIB.MRV");
  // Must be an ASSERT: j is const, and indexing a const JSON array past its end is undefined, so
  // the test has to stop before reading entries that are not there.
  ASSERT_EQ(j["entries"].size(), 3u);
  const auto& e = j["entries"][0];
  // The entry is stored under its bare name; the "src/" it was given with is dropped.
  EXPECT_EQ(e["fileName"], "0001.PAS");
  EXPECT_EQ(e["method"], "-mv1-");
  EXPECT_EQ(e["originalSize"], kSnippet.size());
  EXPECT_EQ(e["crc32"], Hex(Crc32Of(kSnippet), 8));
  EXPECT_EQ(e["crc16"], Hex(UpdateCrc16(0, kSnippet.data(), kSnippet.size()), 4));
  EXPECT_EQ(e["modified"].get<std::string>().size(), 19u);  // 1995-02-28T14:03:22
  EXPECT_EQ(e["modified"].get<std::string>()[10], 'T');
  EXPECT_EQ(e["title"], "Hello world");
  EXPECT_EQ(e["author"], "A. Writer");
  EXPECT_EQ(e["keywords"], "HELLO,WORLD");
  EXPECT_EQ(e["volumeName"], "LIB.MRV");
  EXPECT_EQ(e["headerOffset"], 0);
  // The first header starts at offset 0, so this is also the length of a header: the packed data
  // begins right behind its 197 bytes.
  EXPECT_EQ(e["dataOffset"], 197);
  for (const char* key : {"packedSize", "modified", "attributes", "headerChecksum", "headerSize"})
    EXPECT_TRUE(e.contains(key)) << key;
  EXPECT_EQ(j["entries"][1]["fileName"], "BIG.TXT");
  EXPECT_EQ(j["entries"][2]["fileName"], "README");
  EXPECT_EQ(j["trailer"]["entryCount"], 3);
  EXPECT_EQ(j["trailer"]["volumeTitle"], "UNKNOWN TITLE");  // LIB.MRV is no volume of the library's table
  EXPECT_NE(j["trailer"]["banner"].get<std::string>().find(kMakersMark), std::string::npos);

  r = Run({"list", "LIB.MRV"});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("BIG.TXT"), std::string::npos);
  EXPECT_NE(r.out.find("Hello world"), std::string::npos);

  EXPECT_EQ(Run({"extract", "LIB.MRV", "-d", "no/such/dir"}).code, 1);  // only the last level is made
  r = Run({"extract", "LIB.MRV", "-d", "out"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(drive_.read("out/0001.PAS"), kSnippet);
  EXPECT_EQ(drive_.read("out/BIG.TXT"), big);
  EXPECT_EQ(drive_.read("out/README"), "no extension");
  // Uses a directory of its own. In "out" the earlier extraction has already left 0001.PAS, so its
  // absence could not show that the pattern was applied.
  r = Run({"extract", "LIB.MRV", "*.TXT", "-d", "out2"});
  EXPECT_EQ(r.code, 0);
  EXPECT_TRUE(drive_.exists("out2/BIG.TXT"));
  EXPECT_FALSE(drive_.exists("out2/0001.PAS"));
  EXPECT_EQ(Run({"test", "LIB.MRV"}).code, 0);

  // Adding the same name again replaces the entry; the count stays.
  drive_.write("src/0001.PAS", "changed\x1A");
  ASSERT_EQ(Run({"add", "LIB.MRV", "src/0001.PAS", "--volume-title", "MY SNIPPETS"}).code, 0);
  const nlohmann::json k = ListJson("LIB.MRV");
  EXPECT_EQ(k["entries"].size(), 3u);
  // Seven letters and the 0x1A make 8 bytes. Finding them at index 0 shows that the replacement
  // stands first, where the old entry was, and not at the end.
  EXPECT_EQ(k["entries"][0]["originalSize"], 8);
  EXPECT_EQ(k["trailer"]["entryCount"], 3);
  // The option also retitles a volume that already exists; until now this one had the default
  // title.
  EXPECT_EQ(k["trailer"]["volumeTitle"], "MY SNIPPETS");
}

TEST_F(MorvTool, NewLibraryVolumeTakesItsTitleFromTheTable) {
  drive_.write("0001.PAS", kSnippet);
  ASSERT_EQ(Run({"add", "MOUSE.MRV", "0001.PAS"}).code, 0);
  EXPECT_EQ(ListJson("MOUSE.MRV")["trailer"]["volumeTitle"], "RODENT MANAGMENT ROUTINES");
  // Only a whole library name counts: T.MRV is no part of CRT.MRV's row.
  for (const char* other : {"T.MRV", "OS2.MRV"}) {
    ASSERT_EQ(Run({"add", other, "0001.PAS"}).code, 0) << other;
    EXPECT_EQ(ListJson(other)["trailer"]["volumeTitle"], "UNKNOWN TITLE") << other;
  }
  // A volume named without an extension is NAME.MRV, for every command.
  ASSERT_EQ(Run({"add", "ANSI", "0001.PAS"}).code, 0);
  EXPECT_TRUE(drive_.exists("ANSI.MRV"));
  EXPECT_EQ(ListJson("ANSI")["trailer"]["volumeTitle"], "ANSI CONTROL & OUTPUT");
  // The volume exists by now, so this checks that the short name finds ANSI.MRV again as well as
  // creating it.
  EXPECT_EQ(Run({"add", "ANSI", "0001.PAS"}).code, 0);
  EXPECT_EQ(Run({"test", "ANSI"}).code, 0);
}

TEST_F(MorvTool, DeleteRewritesTheCountAndRemovesAnEmptyVolume) {
  drive_.write("A.PAS", "a");
  drive_.write("B.PAS", "b");
  drive_.write("C.TXT", "c");
  ASSERT_EQ(Run({"add", "LIB.MRV", "A.PAS", "B.PAS", "C.TXT"}).code, 0);
  // The full bytes are kept so that the delete that matches nothing can be shown to leave the file
  // as it was, not merely with the same entries.
  const std::string before = drive_.read("LIB.MRV");
  Result r = Run({"delete", "LIB.MRV", "X*.*"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("No files in MORV file"), std::string::npos);
  EXPECT_EQ(drive_.read("LIB.MRV"), before);
  // Takes two of the three entries, so the count in the trailer has to be rewritten from 3 to 1
  // along with the entries.
  r = Run({"delete", "LIB.MRV", "*.PAS"});
  ASSERT_EQ(r.code, 0) << r.err;
  const nlohmann::json j = ListJson("LIB.MRV");
  ASSERT_EQ(j["entries"].size(), 1u);
  EXPECT_EQ(j["entries"][0]["fileName"], "C.TXT");
  EXPECT_EQ(j["trailer"]["entryCount"], 1);
  // One entry is counted in the singular by list and test.
  r = Run({"list", "LIB.MRV"});
  // The leading line break ties the number to the start of a line; without it "11 entry " would
  // match too.
  EXPECT_NE(r.out.find("\n1 entry "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\", 1 entry\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("1 entries"), std::string::npos) << r.out;
  r = Run({"test", "LIB.MRV"});
  EXPECT_NE(r.out.find("LIB.MRV: ok, 1 entry\n"), std::string::npos) << r.out;
  // This removes the last entry. The file itself must go, rather than stay behind as a volume with
  // a count of 0.
  r = Run({"delete", "LIB.MRV", "C.TXT"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("removed LIB.MRV: no entries left"), std::string::npos) << r.out;
  EXPECT_FALSE(drive_.exists("LIB.MRV"));

  // A volume without entries made elsewhere (its end marker and trailer)
  // lists and tests as empty, and a delete of any pattern removes it.
  drive_.write("EMPTY.MRV", std::string(1, '\0') + testing::TrailerBytes("EMPTY", 0));
  r = Run({"list", "EMPTY.MRV"});
  EXPECT_NE(r.out.find("0 entries"), std::string::npos) << r.out << r.err;
  r = Run({"test", "EMPTY.MRV"});
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("EMPTY.MRV: ok, 0 entries"), std::string::npos) << r.out;
  // X.PAS matches nothing here either, yet the command succeeds, unlike the unmatched pattern on
  // LIB.MRV above, which gave 1: a volume with no entries is removed whatever the pattern.
  r = Run({"delete", "EMPTY.MRV", "X.PAS"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_FALSE(drive_.exists("EMPTY.MRV"));
}

TEST_F(MorvTool, TestNamesEachFault) {
  using testing::EntryBytes;
  using testing::TestEntry;
  // Both entries hold the same data under different names, so a message that names B.PAS must come
  // from the entry's position and not from its content.
  const std::string a = EntryBytes(TestEntry("A.PAS", kSnippet)), b = EntryBytes(TestEntry("B.PAS", kSnippet));
  // The count of 2 agrees with the two entries, so the count is no fault in the volumes built
  // below.
  const std::string trailer = testing::TrailerBytes("T", 2);
  // The zero byte between the last entry and the trailer is the end marker. It is built as
  // std::string(1, '\0') because appending the literal "\0" would add nothing: it is read as an
  // empty C string.
  std::string damagedData = a + b + std::string(1, '\0') + trailer;
  // a.size() is where the second entry starts and 197 skips its header, so this flips one bit in
  // the fourth byte of B.PAS's packed data. Lengths and headers stay intact, which leaves the CRC
  // to reveal the change.
  damagedData[a.size() + 197 + 3] ^= 0x10;
  std::string damagedHeader = a + b + std::string(1, '\0') + trailer;
  // Offset 50 lies within the 197 bytes of the second header, so the header is found faulty, not
  // the data.
  damagedHeader[a.size() + 50] ^= 0x10;
  drive_.write("GOOD.MRV", a + b + std::string(1, '\0') + trailer);
  drive_.write("DATA.MRV", damagedData);
  drive_.write("HEAD.MRV", damagedHeader);
  drive_.write("MARK.MRV", a + b + std::string(1, '\0') + testing::TrailerBytes("T", 2, "no mark in this banner"));
  drive_.write("JUNK.MRV", "not a volume at all");
  Result r = Run({"test", "GOOD.MRV"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("ok, 2 entries"), std::string::npos);
  // The fault is looked for as a part of the error output, so an entry may stop short of the full
  // message, as the one for HEAD.MRV does before the offset's number.
  const struct {
    const char* volume;
    const char* fault;
  } cases[] = {
      {"DATA.MRV", "DATA.MRV: B.PAS: Bad CRC, file is probably corrupted"},
      {"HEAD.MRV", "HEAD.MRV: header at offset " /* the second header */},
      {"MARK.MRV", "morv: MARK.MRV: trailer: its banner lacks the maker's mark"},
      {"JUNK.MRV", "morv: JUNK.MRV: Not a MORV volume"},
  };
  for (const auto& c : cases) {
    r = Run({"test", c.volume});
    EXPECT_EQ(r.code, 1) << c.volume;
    EXPECT_NE(r.err.find(c.fault), std::string::npos) << c.volume << ": " << r.err;
  }
  // One bad volume decides the exit code even though the good one is tested first.
  r = Run({"test", "GOOD.MRV", "DATA.MRV"});
  EXPECT_EQ(r.code, 1);
}

TEST_F(MorvTool, ExtractWritesOnlyBareNamesInsideTheDirectory) {
  using testing::EntryBytes;
  using testing::TestEntry;
  // Names with a parent path, a drive and both kinds of slash must be cut to their last part:
  // "C:\WINDOWS\EVIL2.TXT" becomes EVIL2.TXT. For ".." no usable name remains.
  const std::string v = EntryBytes(TestEntry("..\\..\\EVIL1.TXT", "1")) +
                        EntryBytes(TestEntry("C:\\WINDOWS\\EVIL2.TXT", "2")) +
                        EntryBytes(TestEntry("../../EVIL3.TXT", "3")) + EntryBytes(TestEntry("..", "4")) +
                        std::string(1, '\0') + testing::TrailerBytes("T", 4);
  // Two levels up from SUB/OUT is the drive's root, so a file that followed "../../" would still
  // land in the tree searched below and be noticed.
  drive_.write("SUB/BAD.MRV", v);
  drive_.mkdir("SUB/OUT");
  const Result r = Run({"extract", "SUB/BAD.MRV", "-d", "SUB/OUT"});
  EXPECT_EQ(r.code, 1);  // the entry named ".." cannot be written
  // The three files are there despite the exit code of 1: the entry that cannot be written does
  // not undo or prevent the others.
  EXPECT_EQ(drive_.read("SUB/OUT/EVIL1.TXT"), "1");
  EXPECT_EQ(drive_.read("SUB/OUT/EVIL2.TXT"), "2");
  EXPECT_EQ(drive_.read("SUB/OUT/EVIL3.TXT"), "3");
  std::vector<std::string> everywhere;
  for (const auto& f : std::filesystem::recursive_directory_iterator(drive_.host()))
    if (f.is_regular_file()) everywhere.push_back(std::filesystem::relative(f.path(), drive_.host()).string());
  // Directory iteration has no fixed order, so the paths are sorted before the whole list is
  // compared; any additional file fails the test.
  std::sort(everywhere.begin(), everywhere.end());
  EXPECT_EQ(everywhere, (std::vector<std::string>{"SUB/BAD.MRV", "SUB/OUT/EVIL1.TXT", "SUB/OUT/EVIL2.TXT",
                                                  "SUB/OUT/EVIL3.TXT"}));
}

TEST_F(MorvTool, ExtractCountsANameInAnyLetterCaseAndItsOwnFilesAsExisting) {
  using testing::EntryBytes;
  using testing::TestEntry;
  // D.PAS twice: the second meets the file the first wrote.
  const std::string v = EntryBytes(TestEntry("A.PAS", "a")) + EntryBytes(TestEntry("B.PAS", "b")) +
                        EntryBytes(TestEntry("C.PAS", "c")) + EntryBytes(TestEntry("D.PAS", "d1")) +
                        EntryBytes(TestEntry("D.PAS", "d2")) + std::string(1, '\0') + testing::TrailerBytes("T", 5);
  // The directory holds one obstacle of each kind: a file whose name differs from B.PAS only in
  // case, and a directory whose name matches C.PAS in the same way.
  drive_.write("TWO.MRV", v);
  drive_.write("out/b.pas", "my b");
  drive_.mkdir("out/C.pas");
  // The order of the two runs matters, as they share the directory. --keep leaves A.PAS and "d1"
  // in D.PAS, and --overwrite then replaces them. It fails with 1 because a file cannot replace
  // the directory C.pas, so C.PAS has no line in its output, but the entries after it are still
  // extracted.
  const struct {
    const char* option;
    int code;
    const char* out;
    const char* b;  // out/b.pas afterwards
    const char* d;  // out/D.PAS afterwards
  } runs[] = {
      {"--keep", 0, "extracted out/A.PAS (1 bytes)\nkept out/B.PAS (it exists)\nkept out/C.PAS (it exists)\n"
                    "extracted out/D.PAS (2 bytes)\nkept out/D.PAS (it exists)\n", "my b", "d1"},
      {"--overwrite", 1, "extracted out/A.PAS (1 bytes)\nextracted out/B.PAS (1 bytes)\n"
                         "extracted out/D.PAS (2 bytes)\nextracted out/D.PAS (2 bytes)\n", "b", "d2"},
  };
  for (const auto& r : runs) {
    const Result got = Run({"extract", "TWO.MRV", "-d", "out", r.option});
    EXPECT_EQ(got.code, r.code) << r.option << "\n" << got.err;
    EXPECT_EQ(got.out, r.out) << r.option;
    // Overwriting goes into the existing file under its existing name; the output nevertheless
    // shows the entry's own spelling, B.PAS.
    EXPECT_EQ(drive_.read("out/b.pas"), r.b) << r.option;
    EXPECT_EQ(drive_.read("out/D.PAS"), r.d) << r.option;
  }
  std::vector<std::string> names;
  for (const auto& f : std::filesystem::directory_iterator(drive_.host("out"))) names.push_back(f.path().filename());
  std::sort(names.begin(), names.end());
  // Byte order puts capitals before small letters, hence b.pas last. No B.PAS or C.PAS may appear
  // beside the names that were there.
  EXPECT_EQ(names, (std::vector<std::string>{"A.PAS", "C.pas", "D.PAS", "b.pas"}));
}

TEST_F(MorvTool, RefusalsLeaveTheVolumeAlone) {
  drive_.write("A.PAS", "a");
  ASSERT_EQ(Run({"add", "LIB.MRV", "A.PAS"}).code, 0);
  const std::string before = drive_.read("LIB.MRV");
  // Eight letters before the dot fit a DOS name, but the extension has six where three are
  // allowed.
  drive_.write("LONGNAME.PASCAL", "x");
  // Has the same bare name as A.PAS in the root. As entries are stored without their directory,
  // adding both in one command would give two entries of one name.
  drive_.write("other/A.PAS", "b");
  // The case with A.PAS as the volume makes sure that an ordinary file is refused as a target and
  // not replaced by a new volume.
  const struct {
    std::vector<std::string> args;
    int code;
    const char* text;
  } cases[] = {
      {{"add", "LIB.MRV", "MISSING.PAS"}, 1, "File not found"},
      {{"add", "LIB.MRV", "LONGNAME.PASCAL"}, 1, "not a DOS file name"},
      {{"add", "LIB.MRV", "A.PAS", "other/A.PAS"}, 1, "given twice"},
      {{"list", "NONE.MRV"}, 1, "File not found"},
      {{"add", "A.PAS", "other/A.PAS"}, 1, "Not a MORV volume"},
      {{"add", "LIB.MRV", "LIB.MRV"}, 1, "the volume itself"},
  };
  for (const auto& c : cases) {
    const Result r = Run(c.args);
    EXPECT_EQ(r.code, c.code) << c.args[1] << " " << c.args[2];
    EXPECT_NE(r.err.find(c.text), std::string::npos) << r.err;
    EXPECT_EQ(drive_.read("LIB.MRV"), before);
  }
  // A read-only volume is listed but not changed.
  chmod(drive_.host("LIB.MRV").c_str(), 0444);
  EXPECT_EQ(Run({"list", "LIB.MRV"}).code, 0);
  const Result r = Run({"add", "LIB.MRV", "other/A.PAS"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("File access denied"), std::string::npos);
  EXPECT_EQ(drive_.read("LIB.MRV"), before);
  // The complete listing shows that the refused commands left nothing behind: no NONE.MRV and no
  // working file of a rebuild.
  std::vector<std::string> files;
  for (const auto& f : std::filesystem::directory_iterator(drive_.host())) files.push_back(f.path().filename().string());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"A.PAS", "LIB.MRV", "LONGNAME.PASCAL", "other"}));
}

// Rebuilds give their own files names ending ".)2(" (and older builds
// ".)1("); files of such names are never added. Asked to add one, the tool
// refuses before anything.
TEST_F(MorvTool, RebuildFileNamesAreRefusedAndKept) {
  drive_.write("A.PAS", "a");
  ASSERT_EQ(Run({"add", "LIB.MRV", "A.PAS"}).code, 0);
  const std::string before = drive_.read("LIB.MRV");
  // Covers both endings and a lower-case name. The files lie in other/, so it is the bare name
  // that counts, not where the file is.
  for (const char* name : {"LIB.)1(", "lib.)2("}) {
    drive_.write(std::string("other/") + name, "mine");
    const Result r = Run({"add", "LIB.MRV", std::string("other/") + name});
    EXPECT_EQ(r.code, 1) << name;
    EXPECT_NE(r.err.find("rebuilds use this name for their own files"), std::string::npos) << r.err;
    EXPECT_EQ(drive_.read(std::string("other/") + name), "mine");
    EXPECT_EQ(drive_.read("LIB.MRV"), before);
  }
}

TEST_F(MorvTool, UsageAndHelp) {
  // Code 2 stands for a command line that cannot be understood, here no command, an unknown one or
  // a missing volume, as distinct from 1 for a command that was understood but failed.
  EXPECT_EQ(Run({}).code, 2);
  EXPECT_EQ(Run({"frobnicate"}).code, 2);
  EXPECT_EQ(Run({"list"}).code, 2);
  const Result help = Run({"--help"});
  EXPECT_EQ(help.code, 0);
  for (const char* cmd : {"list", "extract", "add", "delete", "test", "pack"})
    EXPECT_NE(help.out.find(cmd), std::string::npos) << cmd;
  const Result addHelp = Run({"add", "--help"});
  EXPECT_EQ(addHelp.code, 0);
  EXPECT_NE(addHelp.out.find("--volume-title"), std::string::npos);
}

TEST_F(MorvTool, PackAppendsTheVolumeToTheUpdater) {
  drive_.write("A.PAS", kSnippet);
  ASSERT_EQ(Run({"add", "LIB.MRV", "A.PAS"}).code, 0);
  const Result r = Run({"pack", "LIB.MRV", "-o", "RELEASE"});
  ASSERT_EQ(r.code, 0) << r.err;
  std::ifstream in(MORV_UPDATER, std::ios::binary);
  // Read through stream buffer iterators from a binary stream, which keeps zero bytes and white
  // space; the comparison below needs the exact bytes.
  const std::string updater((std::istreambuf_iterator<char>(in)), {});
  // The updater comes first and the volume follows directly, with nothing between or after them.
  EXPECT_EQ(drive_.read("RELEASE"), updater + drive_.read("LIB.MRV"));
  struct stat st {};
  ASSERT_EQ(stat(drive_.host("RELEASE").c_str(), &st), 0);
  // The result begins with a program and is meant to be run, so its owner needs execute
  // permission.
  EXPECT_NE(st.st_mode & S_IXUSR, 0u);
  drive_.write("JUNK.MRV", "junk");
  EXPECT_EQ(Run({"pack", "JUNK.MRV", "-o", "R2"}).code, 1);
  // A file that is not a volume must be refused without leaving a partial output file.
  EXPECT_FALSE(drive_.exists("R2"));
}

}  // namespace
}  // namespace morv
