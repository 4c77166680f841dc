// The command line of morv and morvupd as a user meets it: exit codes and
// error lines of each command, names and titles shown safely, code page
// 437 names, extract's care for existing files, lha's letters, the 80-column
// listing, JSON of any bytes, packed releases.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "../archive/test_volume_builder.h"
#include "files/program_image.h"
#include "support/program_run.h"
#include "support/temp_drive.h"

namespace morv {
namespace {

namespace fs = std::filesystem;

using Result = testing::ProgramResult;

// These tests run the built morv and morvupd as a user would and judge them by exit code, by what
// they print on the two outputs and by the files they leave. The test framework makes a new
// fixture for each test, so each starts with a drive of its own: it writes its input files there,
// runs commands in the drive's root through Run or RunProgram, then reads files back through the
// same drive. Relative names in the arguments and in expected messages are therefore names within
// that root. Steps within a test often build on each other, since an add has to make the volume
// that later commands read.
class MorvCli : public ::testing::Test {
 protected:
  // Runs a program of the build in the drive's root.
  Result RunProgram(const char* program, const std::vector<std::string>& args) {
    return testing::RunIn(drive_.host(), program, args);
  }
  Result Run(const std::vector<std::string>& args) { return RunProgram(MORV_TOOL, args); }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(drive_.host())) names.push_back(e.path().filename().string());
    // A directory iterator gives names in no fixed order, so two snapshots can only be compared
    // once they are sorted. Only the root itself is listed, not its subdirectories, but hidden
    // names are included.
    std::sort(names.begin(), names.end());
    return names;
  }
  // The second argument ties the letter D to the directory that holds the morv binary: for a tool
  // at /b/morv it is "D=/b".
  testing::TempDrive drive_{'C', "D=" + fs::path(MORV_TOOL).parent_path().string()};
};

// Every line on standard error starts with the program's name.
void EveryLineIsNamed(const std::string& err, const char* program = "morv: ") {
  std::size_t at = 0;
  while (at < err.size()) {
    const std::size_t end = err.find('\n', at);
    // compare takes at most as many characters as the prefix has and stops at the end of the text,
    // so a line shorter than the prefix, or a blank one, fails the check instead of reading past
    // the end.
    EXPECT_EQ(err.compare(at, std::string_view(program).size(), program), 0) << err;
    // A last line without a newline has been checked by now, and the walk must stop here: npos + 1
    // wraps to 0 and would start it again from the first line. An empty text never enters the loop
    // and passes.
    if (end == std::string::npos) break;
    at = end + 1;
  }
}

TEST_F(MorvCli, ExitCodesAndErrorLinesOfEachCommand) {
  drive_.write("A.PAS", "program A;\r\n");
  // The one good volume of the table. It has to exist before the cases run, because many of them
  // need the volume to open so that the refusal comes from another argument.
  ASSERT_EQ(Run({"add", "LIB.MRV", "A.PAS"}).code, 0);
  drive_.write("JUNK.MRV", "not a volume at all");
  drive_.write("z3++.h", "int x;");
  drive_.mkdir("dir");
  // Opening a FIFO for reading normally blocks until a writer comes, and none ever does here. A
  // command that opened one instead of looking at its type first would hang rather than print the
  // expected line.
  ASSERT_EQ(mkfifo(drive_.host("fifo").c_str(), 0644), 0);
  ASSERT_EQ(mkfifo(drive_.host("PIPE.MRV").c_str(), 0644), 0);
  drive_.mkdir("piped");
  ASSERT_EQ(mkfifo(drive_.host("piped/A.PAS").c_str(), 0644), 0);
  drive_.write("lower/a.pas", "mine");
  const struct {
    std::vector<std::string> args;
    // In this table 2 stands for a command line that is itself wrong (no command, unknown option,
    // options that exclude each other), and 1 for one that was understood but met a file,
    // directory, volume or pattern it had to refuse.
    int code;
    const char* err;  // the start of the first error line; "" when none is wanted
  } cases[] = {
      {{}, 2, "morv: a command is needed"},
      {{"bogus"}, 2, "morv: 'bogus' is not a command; did you mean 'browse'?"},
      {{"extrct", "LIB.MRV"}, 2, "morv: 'extrct' is not a command; did you mean 'extract'?"},
      {{"help", "zz"}, 2, "morv: help: 'zz' is not a command"},
      {{"list"}, 2, "morv: VOLUME is required"},
      {{"list", "--frob", "LIB.MRV"}, 2, "morv: "},
      {{"list", "-q", "-v", "LIB.MRV"}, 2, "morv: -q and -v"},
      {{"list", "NONE.MRV"}, 1, "morv: NONE.MRV: File not found"},
      {{"list", "dir"}, 1, "morv: dir: is a directory, not a volume"},
      {{"list", "fifo"}, 1, "morv: fifo: is a FIFO (a named pipe), not a file"},
      // A name without extension is the volume NAME.MRV, looked at as the name itself is.
      {{"list", "PIPE"}, 1, "morv: PIPE: is a FIFO (a named pipe), not a file; a volume is a file\n"},
      {{"delete", "PIPE", "*.*"}, 1, "morv: PIPE: is a FIFO (a named pipe), not a file; a volume is a file\n"},
      {{"list", "JUNK.MRV"}, 1, "morv: JUNK.MRV: Not a MORV volume"},
      {{"list", "LIB.MRV", "NONE.MRV"}, 1, "morv: NONE.MRV: File not found"},
      {{"test", "JUNK.MRV"}, 1, "morv: JUNK.MRV: Not a MORV volume"},
      {{"extract", "NONE.MRV", "-d", "newdir"}, 1, "morv: NONE.MRV: File not found"},
      {{"extract", "LIB.MRV", "-d", "-"}, 2, "morv: -d -: "},
      {{"extract", "LIB.MRV", "-d", "/dev/null"}, 1, "morv: /dev/null: is a device, not a directory"},
      {{"extract", "LIB.MRV", "-d", "A.PAS"}, 1, "morv: A.PAS: is a file, not a directory"},
      // A FIFO in the place of the file is never opened nor replaced.
      {{"extract", "LIB.MRV", "-d", "piped"}, 1, "morv: piped/A.PAS: exists; not overwritten"},
      // Nor is a file of the name in other letters, which DOS takes for the same.
      {{"extract", "LIB.MRV", "-d", "lower"}, 1, "morv: lower/A.PAS: exists; not overwritten"},
      {{"extract", "LIB.MRV", "X*.*"}, 1, "morv: LIB.MRV: no entry matches the patterns"},
      {{"add", "dir", "A.PAS"}, 1, "morv: dir: is a directory, not a volume"},
      {{"add", "LIB.MRV", "z3++.h"}, 1, "morv: z3++.h: not added: not a DOS file name: holds '+'"},
      {{"add", "LIB.MRV", "fifo"}, 1, "morv: fifo: not added: is a FIFO"},
      {{"add", "LIB.MRV", "-"}, 1, "morv: -: not added: standard input"},
      {{"delete", "LIB.MRV", "X*.*"}, 1, "morv: LIB.MRV: no entry matches"},
      {{"delete", "NONE.MRV", "*.*"}, 1, "morv: NONE.MRV: File not found"},
      {{"pack", "LIB.MRV", "-o", "P", "--updater", "A.PAS"}, 1, "morv: A.PAS: not an update program"},
      {{"pack", "LIB.MRV", "-o", "P", "--updater", MORV_TOOL}, 1, "morv: " MORV_TOOL ": not an update program"},
      {{"pack", "LIB.MRV", "-o", "-"}, 2, "morv: -o -: "},
      {{"pack", "JUNK.MRV", "-o", "P"}, 1, "morv: JUNK.MRV: Not a MORV volume"},
      // No terminal to show it on: what comes in (nothing) goes out as it stands.
      {{"view", "-"}, 0, ""},
      {{"apply", "NONE.DDD", "dir"}, 1, "morv: NONE.DDD: File not found"},
      {{"apply", "LIB.MRV", "nowhere"}, 1, "morv: nowhere: No such directory"},
      {{"apply", "LIB.MRV", "A.PAS"}, 1, "morv: A.PAS: not a directory"},
      {{"--version"}, 0, ""},
      {{"list", "--version"}, 0, ""},
      {{"help", "x"}, 0, ""},
      {{"list", "LIB.MRV"}, 0, ""},
  };
  // All cases share this volume and none may change it, so its bytes are compared after each case.
  // This also keeps the cases independent of their order.
  const std::string before = drive_.read("LIB.MRV");
  for (const auto& c : cases) {
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    SCOPED_TRACE(shown);
    const Result r = Run(c.args);
    EXPECT_EQ(r.code, c.code) << r.err;
    // An empty expectation means that standard error must be wholly empty, not merely that any
    // text is accepted. Otherwise rfind with position 0 can match only at the very start, so the
    // table gives just the beginning of the message and the rest of the line may vary.
    if (*c.err == '\0') EXPECT_EQ(r.err, "");
    else EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
    EveryLineIsNamed(r.err);
    EXPECT_EQ(r.err.find("Unknown error code"), std::string::npos) << r.err;
    EXPECT_EQ(drive_.read("LIB.MRV"), before);
  }
  EXPECT_FALSE(drive_.exists("newdir"));  // made only once the volume has opened
  EXPECT_FALSE(drive_.exists("P"));
  EXPECT_FALSE(drive_.exists("NOTES.MRV"));
  // The extract into this directory asked for A.PAS while a.pas was there. Both halves matter on a
  // host that tells letter case apart: the old file keeps its contents, and no second file appears
  // beside it.
  EXPECT_EQ(drive_.read("lower/a.pas"), "mine");
  EXPECT_FALSE(drive_.exists("lower/A.PAS"));
}

TEST_F(MorvCli, VersionAndHelpOnEveryCommandAndOnMorvupd) {
  const Result v = Run({"--version"});
  EXPECT_EQ(v.out.rfind("morv 1.", 0), 0u) << v.out;
  for (const char* cmd : {"list", "extract", "add", "delete", "test", "pack", "view", "apply"}) {
    SCOPED_TRACE(cmd);
    const Result version = Run({cmd, "--version"});
    EXPECT_EQ(version.code, 0);
    // The version text of a subcommand must be the same to the byte as that of the bare program,
    // so v serves as the reference for all eight commands and for morvupd below.
    EXPECT_EQ(version.out, v.out);
    const Result help = Run({cmd, "--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.out.find("Usage:"), std::string::npos) << help.out;
  }
  // morvupd answers without taking the screen or writing anything, and
  // refuses any other argument with its usage.
  const std::vector<std::string> nothing = Names();
  const Result uv = RunProgram(MORV_UPDATER, {"--version"});
  EXPECT_EQ(uv.code, 0);
  // substr(4) drops the four letters of "morv" and keeps the rest, so "morv 1.x" becomes "morvupd
  // 1.x": both programs must report the same version in the same form.
  EXPECT_EQ(uv.out, "morvupd" + v.out.substr(4));
  const Result uh = RunProgram(MORV_UPDATER, {"--help"});
  EXPECT_EQ(uh.code, 0);
  EXPECT_NE(uh.out.find("Usage: morvupd"), std::string::npos);
  // The arguments cover a long option, a short one, a bare word and a known option with a value
  // attached. The last shows that --help has to match as a whole and not as a prefix.
  for (const char* arg : {"--bogus", "-x", "install", "--help=me"}) {
    const Result u = RunProgram(MORV_UPDATER, {arg});
    EXPECT_EQ(u.code, 2) << arg;
    EXPECT_EQ(u.err.rfind("morvupd: unknown argument", 0), 0u) << u.err;
    EXPECT_NE(u.err.find("Usage: morvupd"), std::string::npos);
  }
  EXPECT_EQ(Names(), nothing);
}

TEST_F(MorvCli, LhaLettersStandForTheCommands) {
  drive_.write("A.PAS", "a");
  drive_.write("B.PAS", "b");
  ASSERT_EQ(Run({"a", "LIB.MRV", "A.PAS", "B.PAS"}).code, 0);
  EXPECT_NE(Run({"l", "LIB.MRV"}).out.find("A.PAS"), std::string::npos);
  EXPECT_NE(Run({"-l", "LIB.MRV"}).out.find("A.PAS"), std::string::npos);
  // A second letter after the command works as a modifier: lq prints bare names only, one to a
  // line, in the order in which they were added. Comparing the whole output also proves that there
  // is no heading or summary.
  EXPECT_EQ(Run({"lq", "LIB.MRV"}).out, "A.PAS\nB.PAS\n");
  EXPECT_NE(Run({"v", "LIB.MRV"}).out.find("author"), std::string::npos);
  EXPECT_EQ(Run({"t", "LIB.MRV"}).code, 0);
  drive_.mkdir("out");
  // The next three steps depend on their order. The first extraction fills the empty directory,
  // the second meets its files and ends with 1, and the third passes only because the f lets it
  // replace them.
  EXPECT_EQ(Run({"x", "LIB.MRV", "-d", "out"}).code, 0);
  EXPECT_EQ(Run({"e", "LIB.MRV", "-d", "out"}).code, 1);  // the files exist now
  EXPECT_EQ(Run({"xf", "LIB.MRV", "-d", "out"}).code, 0);
  EXPECT_EQ(Run({"d", "LIB.MRV", "A.PAS"}).code, 0);
  EXPECT_EQ(Run({"lq", "LIB.MRV"}).out, "B.PAS\n");
}

TEST_F(MorvCli, ControlCharactersAreShownEscapedNeverRaw) {
  using testing::TestEntry;
  // The name holds an escape sequence that clears a terminal, and the contents and title hold one
  // that sets its window title. Printed raw, they would act on the terminal of whoever lists the
  // volume.
  TestEntry evil("EVIL\x1b[2J.TXT", "\x1b]0;owned\x07");
  evil.title = "T\x1b]0;title\x07";
  drive_.write("EVIL.MRV", testing::BuildVolume({evil}, true, "T"));
  // These runs cover the normal, wide and detailed listings, a detailed test and an extraction.
  // Both outputs are searched, since a name can turn up in a result line as well as in an error
  // line; the exit codes are left open.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"list", "EVIL.MRV"}, {"list", "--wide", "EVIL.MRV"}, {"list", "-v", "EVIL.MRV"}, {"test", "-v", "EVIL.MRV"},
           {"extract", "EVIL.MRV", "-d", "o"}}) {
    const Result r = Run(args);
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << args[0] << ": " << r.out;
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << args[0] << ": " << r.err;
    EXPECT_EQ(r.out.find('\x07'), std::string::npos) << args[0];
  }
  // The escape byte is shown as the four characters \x1b, while the printable [2J after it stays
  // as it is, so the name remains recognizable.
  EXPECT_NE(Run({"list", "EVIL.MRV"}).out.find("EVIL\\x1b[2J"), std::string::npos);
  // A name that comes from the command line needs the same care as one read from a volume, because
  // the error line repeats it.
  const Result bad = Run({"list", std::string("NO\x1b[31mNE.MRV")});
  EXPECT_EQ(bad.err, "morv: NO\\x1b[31mNE.MRV: File not found\n");
}

TEST_F(MorvCli, JsonTakesAnyBytes) {
  drive_.write("A.PAS", "a");
  // The bytes 0xFF and 0xFE occur nowhere in valid UTF-8, while JSON text has to be UTF-8. The
  // host's file system takes them in a name, so the name cannot be copied into the output
  // unchanged.
  const std::string name = "bad\xff\xfe.MRV";
  ASSERT_EQ(Run({"add", name, "A.PAS"}).code, 0);
  for (const char* cmd : {"list", "test"}) {
    // The second volume is missing on purpose. The run ends with 1, yet standard output must still
    // parse as one complete document, with the failure listed under errors.
    const Result r = Run({cmd, "--json", name, "NONE.MRV"});
    EXPECT_EQ(r.code, 1) << cmd;
    const nlohmann::json j = nlohmann::json::parse(r.out);  // throws on anything that is not JSON
    EXPECT_EQ(j["command"], cmd);
    EXPECT_EQ(j["errors"][0]["file"], "NONE.MRV");
  }
  const nlohmann::json j = nlohmann::json::parse(Run({"list", "--json", name}).out);
  EXPECT_EQ(j["volumes"][0]["volume"], "bad\xEF\xBF\xBD\xEF\xBF\xBD.MRV");  // each bad byte replaced
}

TEST_F(MorvCli, NamesAndTitlesInCodePage437) {
  drive_.write("café.txt", "1");
  drive_.write("søren.txt", "2");
  drive_.write("日本.txt", "3");
  // Two of the three names can be stored, but the third cannot, and that one refusal stops the
  // whole add: the volume is not even created.
  Result r = Run({"add", "LIB.MRV", "café.txt", "søren.txt", "日本.txt"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("morv: 日本.txt: not added: its name holds '日' (U+65E5), which code page 437 lacks"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(drive_.exists("LIB.MRV"));
  // Code page 437 has é, « and », so these stay, while ø, the long dash and the curly apostrophe
  // are replaced by o, - and '. The title is then cut to 40 characters: "Soren - «the» café's
  // snippets, and many" has 39, and the space after it is the fortieth.
  r = Run({"add", "LIB.MRV", "café.txt", "søren.txt", "--title", "Søren — «the» café’s snippets, and many more of them"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("morv: søren.txt: warning: stored as SOREN.TXT"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("morv: --title: warning: longer than its 40 characters"), std::string::npos) << r.err;
  const nlohmann::json j = nlohmann::json::parse(Run({"list", "--json", "LIB.MRV"}).out)["volumes"][0];
  ASSERT_EQ(j["entries"].size(), 2u);
  // Names are stored in capitals, and this holds beyond ASCII: é becomes É, which the code page
  // has too.
  EXPECT_EQ(j["entries"][0]["fileName"], "CAFÉ.TXT");
  EXPECT_EQ(j["entries"][1]["fileName"], "SOREN.TXT");
  EXPECT_EQ(j["entries"][0]["title"], "Soren - «the» café's snippets, and many ");  // 40
  EXPECT_NE(Run({"list", "LIB.MRV"}).out.find("CAFÉ.TXT"), std::string::npos);
  // Extracted, the name is the same characters on the host.
  ASSERT_EQ(Run({"extract", "LIB.MRV", "-d", "out"}).code, 0);
  EXPECT_EQ(drive_.read("out/CAFÉ.TXT"), "1");
  r = Run({"add", "LIB.MRV", "café.txt", "--author", "\xe2\x98\x83"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("morv: --author: not added: holds '\xe2\x98\x83' (U+2603)"), std::string::npos) << r.err;
}

TEST_F(MorvCli, AddNamesEveryRefusedFileBeforeChangingAnything) {
  drive_.write("GOOD.PAS", "g");
  drive_.write("LONGNAME1.PAS", "x");
  drive_.write("A.PASCAL", "x");
  drive_.write("TWO.DOT.S", "x");
  drive_.write(".hidden", "x");
  drive_.mkdir("notes");
  // Seven refusals are expected from eight arguments: six names that fail on their own, and the
  // second GOOD.PAS, which repeats a name already given. The first GOOD.PAS is fine and must still
  // not be added.
  const Result r = Run({"add", "LIB.MRV", "GOOD.PAS", "LONGNAME1.PAS", "A.PASCAL", "TWO.DOT.S", ".hidden", "MISSING",
                        "notes", "GOOD.PAS"});
  EXPECT_EQ(r.code, 1);
  for (const char* line : {"morv: LONGNAME1.PAS: not added: not a DOS file name: its name part has 9 characters",
                           "morv: A.PASCAL: not added: not a DOS file name: its extension has 6 characters",
                           "morv: TWO.DOT.S: not added: not a DOS file name: holds more than one dot",
                           "morv: .hidden: not added: not a DOS file name: has nothing before its dot",
                           "morv: MISSING: not added: File not found",
                           "morv: notes: not added: is a directory",
                           "morv: GOOD.PAS: not added: its name GOOD.PAS is given twice",
                           "morv: LIB.MRV: nothing was added (7 refusals)"})
    EXPECT_NE(r.err.find(line), std::string::npos) << line << "\n" << r.err;
  EveryLineIsNamed(r.err);
  EXPECT_FALSE(drive_.exists("LIB.MRV"));
  // A directory named as the volume is refused, not taken as NAME.MRV.
  const Result d = Run({"add", "notes", "GOOD.PAS"});
  EXPECT_EQ(d.code, 1);
  // Both spellings are checked because a volume name without an extension gets .MRV, and on a host
  // that tells letter case apart the file could appear under either one.
  EXPECT_FALSE(drive_.exists("notes.MRV"));
  EXPECT_FALSE(drive_.exists("NOTES.MRV"));
}

TEST_F(MorvCli, ExtractNeverOverwritesUnlessAsked) {
  drive_.write("A.PAS", "new a");
  drive_.write("B.PAS", "new b");
  ASSERT_EQ(Run({"add", "LIB.MRV", "A.PAS", "B.PAS"}).code, 0);
  drive_.write("out/A.PAS", "my edit");
  // What a killed extraction left is removed by the next one.
  drive_.write("out/.B.PAS.)x(", "half");
  // The refusal of A.PAS does not stop the run: B.PAS is still extracted, and the exit code 1 with
  // the closing count tells that something was left out.
  Result r = Run({"extract", "LIB.MRV", "-d", "out"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "morv: out/A.PAS: exists; not overwritten (--overwrite replaces it, --keep skips it)\n"
                   "morv: LIB.MRV: 1 file left as it was (it exists)\n");
  EXPECT_EQ(drive_.read("out/A.PAS"), "my edit");
  EXPECT_EQ(drive_.read("out/B.PAS"), "new b");
  EXPECT_FALSE(drive_.exists("out/.B.PAS.)x("));
  r = Run({"extract", "LIB.MRV", "-d", "out", "--keep"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("kept out/A.PAS (it exists)"), std::string::npos) << r.out;
  EXPECT_EQ(drive_.read("out/A.PAS"), "my edit");
  // The two options contradict each other, so this is a fault of the command line and ends with 2,
  // before the choice between them could touch a file.
  EXPECT_EQ(Run({"extract", "LIB.MRV", "-d", "out", "--keep", "--overwrite"}).code, 2);
  r = Run({"extract", "-q", "LIB.MRV", "-d", "out", "--overwrite"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(drive_.read("out/A.PAS"), "new a");
  // To standard output, like tar -O: the contents one after the other.
  r = Run({"extract", "LIB.MRV", "-p"});
  EXPECT_EQ(r.code, 0);
  // The contents follow each other without a name, separator or newline between them: "new a" and
  // "new b" give "new anew b". Anything else on standard output would spoil it for a pipe.
  EXPECT_EQ(r.out, "new anew b");
  EXPECT_EQ(Run({"extract", "--to-stdout", "LIB.MRV", "B.PAS"}).out, "new b");
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(drive_.host("out"))) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  // After all the runs the directory holds just the two entries: no temporary is left, neither the
  // planted one nor one from the later extractions.
  EXPECT_EQ(names, (std::vector<std::string>{"A.PAS", "B.PAS"}));
}

// A library deep in the host's tree, its DOS path far past 79 characters,
// takes every command as a short one does: add, list, apply (with the
// hidden temporaries of its rebuilds beside the volumes) and extract into a
// deep directory that does not exist yet.
TEST_F(MorvCli, ADeepDirectoryIsAsUsableAsAShortOne) {
  const std::string deep = "a-directory-of-many-letters/holding-another-one-as-deep/and-then-the-snippet-library";
  // Guards the premise of the test. The relative path alone has 27 + 1 + 27 + 1 + 28 = 84
  // characters, so it passes 79 even before a drive is put in front.
  ASSERT_GT(drive_.dos(deep).size(), 79u);
  drive_.write("A.PAS", "program A;\r\n");
  drive_.write("B.PAS", "program B;\r\n");
  drive_.mkdir(deep);
  Result r = Run({"add", deep + "/ANSI.MRV", "A.PAS", "--title", "Ansi"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(Run({"list", deep + "/ANSI.MRV"}).out.find("A.PAS"), std::string::npos);
  // Builds the release as an ordinary volume whose entry names ANSI.MRV as its target. The apply
  // below uses that name to find the volume in the deep directory and merges B.PAS into it as the
  // second entry.
  ASSERT_EQ(Run({"add", "REL.DDD", "B.PAS", "--volume-name", "ANSI.MRV", "--title", "B"}).code, 0);
  r = Run({"apply", "REL.DDD", deep});
  ASSERT_EQ(r.code, 0) << r.err;
  r = Run({"extract", deep + "/ANSI.MRV", "-d", deep + "/extracted-into-a-directory-made-now"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(drive_.read(deep + "/extracted-into-a-directory-made-now/A.PAS"), "program A;\r\n");
  // The merge's snippet, named after the count and ended by its end mark.
  EXPECT_EQ(drive_.read(deep + "/extracted-into-a-directory-made-now/0002.PAS"), "program B;\r\n\x1a");
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(drive_.host(deep))) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  // Apart from the volume only the directory made by the extraction may remain, so the hidden
  // temporaries of the add and of the merge must be gone.
  EXPECT_EQ(names, (std::vector<std::string>{"ANSI.MRV", "extracted-into-a-directory-made-now"}));
}

// Counts the columns of a line of UTF-8: one for each character.
std::size_t Columns(std::string_view line) {
  std::size_t n = 0;
  // Bytes of the form 10xxxxxx continue a character and are not counted: É is C3 89, of which only
  // C3 counts, so it takes one column. This holds as long as each character is one column wide.
  for (char c : line) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

TEST_F(MorvCli, ListFitsEightyColumnsAndWideShowsEverything) {
  const std::string title = "A title of forty characters, all of it!";
  // The integer division gives 123456, so the file has a size of six digits and its row puts the
  // column widths under strain, together with the long title.
  std::string big(123456789 / 1000, 'x');
  drive_.write("LONG.PAS", big);
  drive_.write("B.PAS", "b");
  ASSERT_EQ(Run({"add", "LIB.MRV", "LONG.PAS", "B.PAS", "--title", title}).code, 0);
  const Result r = Run({"list", "LIB.MRV", "LIB.MRV"});
  ASSERT_EQ(r.code, 0);
  std::size_t at = 0, lines = 0;
  while (at < r.out.size()) {
    const std::size_t end = r.out.find('\n', at);
    EXPECT_LE(Columns(std::string_view(r.out).substr(at, end - at)), 80u) << r.out.substr(at, end - at);
    at = end + 1;
    ++lines;
  }
  EXPECT_EQ(lines, 15u);  // two volumes of seven lines and a blank one between
  // In the normal listing the title is cut to 22 characters and a tilde marks the cut, 23 columns
  // in all. The next two checks show that the full title is missing here and present with --wide.
  EXPECT_NE(r.out.find("A title of forty chara~"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find(title), std::string::npos);
  EXPECT_NE(Run({"list", "--wide", "LIB.MRV"}).out.find(title), std::string::npos);
}

TEST_F(MorvCli, ApplyThatSkipsEntriesEndsWithThree) {
  drive_.write("A.PAS", "a snippet\r\n");
  ASSERT_EQ(Run({"add", "REL.DDD", "A.PAS", "--volume-name", "JUNK.MRV", "--title", "A"}).code, 0);
  drive_.write("lib/JUNK.MRV", "this is no volume");
  const Result r = Run({"apply", "REL.DDD", "lib"});
  // The code 3 sets a run that finished but had to skip entries apart from a refusal, which ends
  // with 1.
  EXPECT_EQ(r.code, 3) << r.err;
  EXPECT_NE(r.out.find("skipped: lib/JUNK.MRV is not a MORV volume"), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "morv: REL.DDD: 1 entry was skipped: their target is not a MORV volume (exit code 3)\n");
  // Applying the release again meets the same state, since the first run left the target
  // untouched, so the JSON form can be checked without setting anything up anew.
  const nlohmann::json j = nlohmann::json::parse(Run({"apply", "--json", "REL.DDD", "lib"}).out);
  EXPECT_EQ(j["entries"][0]["outcome"], "not-a-volume");
  EXPECT_EQ(j["entries"][0]["volume"], "lib/JUNK.MRV");
  // The checksum is a string of fixed length, not a number, so leading zeros are kept; get would
  // throw if it were a number.
  EXPECT_EQ(j["entries"][0]["entry"]["crc32"].get<std::string>().size(), 8u);
  EXPECT_EQ(drive_.read("lib/JUNK.MRV"), "this is no volume");
}

TEST_F(MorvCli, JsonIsOneSchemaForEveryCommand) {
  drive_.write("A.PAS", "a");
  const auto parse = [this](const std::vector<std::string>& args) {
    const Result r = Run(args);
    EXPECT_EQ(r.code, 0) << r.err;
    return nlohmann::json::parse(r.out);
  };
  const nlohmann::json added = parse({"add", "--json", "LIB.MRV", "A.PAS"});
  const nlohmann::json listed = parse({"list", "--json", "LIB.MRV"});
  const nlohmann::json tested = parse({"test", "--json", "LIB.MRV"});
  const nlohmann::json extracted = parse({"extract", "--json", "LIB.MRV", "-d", "out"});
  // The deletion has to come last, because the commands before it read the volume and taking out
  // its only entry removes the file itself, as volumeRemoved shows below.
  const nlohmann::json deleted = parse({"delete", "--json", "LIB.MRV", "A.PAS"});
  const nlohmann::json entries[] = {added["entries"][0], listed["volumes"][0]["entries"][0],
                                    tested["volumes"][0]["entries"][0], extracted["entries"][0],
                                    deleted["entries"][0]};
  for (const nlohmann::json& e : entries) {
    for (const char* key : {"fileName", "method", "originalSize", "packedSize", "modified", "attributes", "crc32",
                            "crc16", "volumeName", "title", "author", "keywords", "headerOffset", "dataOffset"})
      EXPECT_TRUE(e.contains(key)) << key << " in " << e.dump();
    // Element 1 is the entry as list gives it, and it serves as the reference. All five commands
    // describe the same stored entry, so checksum and time have to agree and not just be present.
    EXPECT_EQ(e["crc32"], entries[1]["crc32"]);
    EXPECT_EQ(e["modified"], entries[1]["modified"]);
  }
  EXPECT_EQ(added["entries"][0]["source"], "A.PAS");
  EXPECT_EQ(extracted["entries"][0]["file"], "out/A.PAS");
  EXPECT_EQ(extracted["entries"][0]["outcome"], "extracted");
  EXPECT_EQ(tested["volumes"][0]["ok"], true);
  EXPECT_EQ(deleted["volumeRemoved"], true);
  for (const nlohmann::json* doc : {&added, &listed, &tested, &extracted, &deleted})
    EXPECT_TRUE((*doc)["errors"].empty());
}

TEST_F(MorvCli, APackedReleaseIsListedAndTestedByItsPayload) {
  drive_.write("A.PAS", "program A;\r\n");
  ASSERT_EQ(Run({"add", "REL.MRV", "A.PAS"}).code, 0);
  ASSERT_EQ(Run({"pack", "REL.MRV", "-o", "RELEASE"}).code, 0);
  Result r = Run({"list", "-q", "RELEASE"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "A.PAS\n");
  r = Run({"test", "RELEASE"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "RELEASE: ok, 1 entry\n");
  // The update program itself carries nothing; it is no volume.
  r = Run({"list", MORV_UPDATER});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("an update program that carries no release"), std::string::npos) << r.err;
  // A release carries the update program, without its debug information,
  // and the volume.
  std::string release = drive_.read("RELEASE");
  // The reader is given as a function with a context pointer, so the sections can be read from the
  // string in memory. The lambda captures nothing and reaches the bytes only through that pointer,
  // so release has to outlive the call.
  const ElfSections elf = ReadElfSections(
      [](void* context, std::int64_t offset, void* buffer, std::size_t count) -> std::int64_t {
        const auto& bytes = *static_cast<const std::string*>(context);
        // The sign is tested first, because a negative offset turned into an unsigned number would
        // become huge. An offset past the end yields 0 bytes, as a read at the end of a file does.
        if (offset < 0 || static_cast<std::size_t>(offset) > bytes.size()) return 0;
        // Clips a request that runs over the end: with 100 bytes, an offset of 90 and a count of
        // 64, only 10 are copied and returned.
        const std::size_t n = std::min(count, bytes.size() - static_cast<std::size_t>(offset));
        std::memcpy(buffer, bytes.data() + offset, n);
        return static_cast<std::int64_t>(n);
      },
      &release, ".morvupd");
  EXPECT_TRUE(elf.executable);
  EXPECT_FALSE(elf.debugInfo);
  EXPECT_EQ(elf.mark.rfind("MORVUPD ", 0), 0u);
  // The sizes must add up exactly, which leaves no room for padding or an extra trailer between or
  // after the two parts.
  EXPECT_EQ(release.size(), fs::file_size(MORV_UPDATER) + fs::file_size(drive_.host("REL.MRV")));
  // An update program that carries a release already is refused.
  r = Run({"pack", "REL.MRV", "-o", "TWICE", "--updater", "RELEASE"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("carries a release already"), std::string::npos) << r.err;
}

// An add of 4,000 files of one directory: every file goes in, each directory
// read once (bench/bench_add.sh times it against cp -r).
TEST_F(MorvCli, AnAddOfFourThousandFilesTakesThemAll) {
  std::vector<std::string> args{"add", "-q", "BIG.MRV"};
  for (int i = 1; i <= 4000; ++i) {
    char name[16];
    // The longest result, "src/4000.PAS", has 12 characters and with its ending zero takes 13 of
    // the 16 bytes. The four padded digits keep the order of the names the same as the order of
    // the numbers.
    std::snprintf(name, sizeof name, "src/%04d.PAS", i);
    drive_.write(name, "snippet " + std::to_string(i) + "\r\n");
    args.push_back(name);
  }
  const Result r = Run(args);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "");
  const nlohmann::json j = nlohmann::json::parse(Run({"list", "--json", "BIG.MRV"}).out)["volumes"][0];
  ASSERT_EQ(j["entries"].size(), 4000u);
  EXPECT_EQ(j["entries"][0]["fileName"], "0001.PAS");
  // The last index checked against the last name shows that the entries keep the order of the
  // arguments, and the count in the trailer has to agree with the number of entries listed.
  EXPECT_EQ(j["entries"][3999]["fileName"], "4000.PAS");
  EXPECT_EQ(j["trailer"]["entryCount"], 4000);
}

}  // namespace
}  // namespace morv
