// morv: lists, extracts, adds, deletes, tests and packs the volumes of the
// snippet library. Takes host paths; the drive map (MORV_DRIVES, or the whole
// file system as C:) turns them into the DOS paths the volumes live by.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <array>
#include <iostream>
#include <regex>

#include "platform/break_signals.h"
#include "platform/build_version.h"
#include "platform/dos_files.h"
#include "tool_report.h"
#include "tool_text.h"
#include "browse_command.h"
#include "library/library_search.h"
#include "platform/standard_input.h"
#include "view_command.h"
#include "volume_commands.h"

namespace {

using namespace morv::tool;

// The commands: each one's name, the one-letter words (lha's) that stand
// for it, and what its help says of it.
struct CommandName {
  const char* name;
  std::array<const char*, 2> aliases;  // nullptr where there are fewer
  const char* about;
};
// The one list of command names: IsCommand, NearestCommand and the parser's subcommands all read
// it. A command set up in main must have its row here, because the lookup there uses the result of
// its search without testing for a miss.
constexpr CommandName kCommands[] = {
    {"list", {"l"},
     "List the entries of volumes (alias l; v for -v): name, sizes, ratio,\n"
     "date, CRC-32 and title in 80 columns, then the totals and the trailer."},
    {"extract", {"x", "e"},
     "Extract entries into a directory under their bare file names (aliases\n"
     "x, e); nothing is written outside it, and no existing file is replaced\n"
     "unless --overwrite asks."},
    {"add", {"a"},
     "Add files to a volume (alias a; created when missing), each under its bare\n"
     "name; a file replaces the entry of the same name. Every refused file is\n"
     "named before anything changes; then all go in, or none."},
    {"delete", {"d"}, "Delete the entries that match the patterns (alias d)."},
    {"test", {"t"},
     "Check every header checksum, every entry's CRC-16 (and its CRC-32\n"
     "when stored) and the trailer of each volume (alias t); names each fault."},
    {"pack", {},
     "Make a release: a copy of the update program of this build with the\n"
     "volume appended, executable."},
    {"view", {},
     "Show a text file in the viewer of the update run (F1 lists its keys;\n"
     "Esc, q or F10 ends it). FILE - shows what standard input brings, like\n"
     "a pager (COMMAND | morv view -); with standard output no terminal the\n"
     "text is written there as it stands. Printing goes to MORV_LPT1 (default: |lp)."},
    {"apply", {},
     "Merge a release into a library, as an update run does without the\n"
     "screen: remove the obsolete snippets, then add every entry of the\n"
     "data file whose CRC-32 is not yet in its volume. One line per entry\n"
     "and a summary; running it twice adds nothing the second time."},
    {"search", {},
     "Find every entry of a library whose title, author, keywords or content\n"
     "hold TEXT (letter case ignored unless -c): volume, entry, title and\n"
     "the first matching line. The fields to look in may be chosen; several\n"
     "together look in each of them."},
    {"browse", {},
     "Read the library on the whole terminal: its volumes, each volume's\n"
     "snippets in the settings' sort order, a snippet in the viewer; extract,\n"
     "print and search from the lists (F1 lists the keys, Esc goes back).\n"
     "LIBDIR defaults to MORV, then READER.INI's MORVDIR, then a search."},
    {"help", {}, "Describe morv, or one command (morv help COMMAND)."},
};

// The number of single-character insertions, deletions and replacements that turn a into b:
// "exract" to "extract" is 1. Only one row of the usual table is kept; after round i, row[j] is
// the distance between the first i characters of a and the first j of b.
std::size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      // row[j] still holds the previous round's value here. It is saved before being overwritten,
      // since the next column needs it as its diagonal.
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// Knows whole names only, in exact letter case. The one-letter forms are not found here; LhaWords
// has to recognise them.
bool IsCommand(std::string_view word) {
  return std::any_of(std::begin(kCommands), std::end(kCommands), [&](const CommandName& c) { return word == c.name; });
}

// lha's way of giving a command: one letter (l, v, x, e, a, d, t), perhaps
// with a leading '-', perhaps followed by q (quiet), v (verbose) or f
// (overwrite existing files). The words it stands for, or nothing.
std::vector<std::string> LhaWords(const std::string& word) {
  static const std::regex kLha("-?([lvxeadt])([qvf]*)");
  std::smatch m;
  // Whole names are ruled out first, and "-v" stays the verbose option although it fits the
  // pattern; a plain "v" does mean list -v. The match must cover the whole word, so "lv" is taken
  // and "lst" is not.
  if (IsCommand(word) || word == "-v" || !std::regex_match(word, m, kLha)) return {};
  std::vector<std::string> words;
  switch (m[1].str()[0]) {
    case 'l': words = {"list"}; break;
    case 'v': words = {"list", "-v"}; break;
    case 'x':
    case 'e': words = {"extract"}; break;
    case 'a': words = {"add"}; break;
    case 'd': words = {"delete"}; break;
    case 't': words = {"test"}; break;
  }
  // Each further letter becomes an option of its own, in order: "xqf" gives extract, -q,
  // --overwrite. Whether the command accepts the option is left to the parser.
  for (char c : m[2].str()) words.push_back(c == 'q' ? "-q" : c == 'v' ? "-v" : "--overwrite");
  return words;
}

// On equal distances the earlier row of kCommands wins, because only a smaller distance replaces
// the best. Some name is returned however far off the word is.
std::string NearestCommand(std::string_view word) {
  std::string best;
  std::size_t distance = SIZE_MAX;
  for (const CommandName& c : kCommands) {
    const std::size_t d = EditDistance(word, c.name);
    if (d < distance) distance = d, best = c.name;
  }
  return best;
}

std::string VersionLine() { return "morv " + std::string(morv::BuildVersion()); }

}  // namespace

// Control runs in four stages: the command word is found and rewritten, the parser is described,
// help is answered or the words are parsed, and the chosen command is run. Wrong usage returns
// before any command has started.
int main(int argc, char** argv) {
  morv::dos::InitDrives();

  // The command word: a name, an alias, or lha's letters; anything else is
  // named, with the nearest command.
  std::vector<std::string> args(argv + 1, argv + argc);
  // "help [COMMAND]" is answered before the parse: its word is a topic,
  // never a command to run.
  bool helpAsked = false;
  std::string helpTopic;
  // Looks only as far as the command word. Options before it are passed over, and what follows is
  // left alone, so a file named "x" is not taken for a letter command.
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string word = args[i];
    if (const std::vector<std::string> lha = LhaWords(word); !lha.empty()) {
      args.erase(args.begin() + static_cast<std::ptrdiff_t>(i));
      // The words go in where the letter stood, which keeps the order of the rest: "-q xf VOL"
      // becomes "-q extract --overwrite VOL".
      args.insert(args.begin() + static_cast<std::ptrdiff_t>(i), lha.begin(), lha.end());
      break;
    }
    if (!word.empty() && word[0] == '-') continue;  // a global option
    if (word == "help") {
      helpAsked = true;
      // Only the word right after help counts as the topic; without one the general help is shown.
      if (i + 1 < args.size()) helpTopic = args[i + 1];
      args.resize(i + 1);
      break;
    }
    if (!IsCommand(word)) {
      std::cerr << "morv: '" << Shown(word) << "' is not a command; did you mean '" << NearestCommand(word)
                << "'? (morv --help lists the commands)\n";
      // An unknown word ends the run before the parser sees it, so the user gets the nearest name
      // instead of the parser's own message.
      return kExitUsage;
    }
    break;
  }

  CLI::App app{"morv - the volume tool of the snippet library.\n"
               "Volumes hold snippets as entries; every change rebuilds the volume beside it and\n"
               "swaps it in, so a volume is never left half written. Exit codes: 0 done, 1 a fault\n"
               "in a volume, a file or the disk, 2 a usage error, 3 apply skipped entries it could\n"
               "not use, 128 + the signal's number after a signal (130 Ctrl-C, 143 SIGTERM,\n"
               "129 SIGHUP). lha's letters work too: morv l, x or e, a, d, t (morv lv, xq, xf).",
               "morv"};
  app.set_version_flag("--version", VersionLine(), "Show the version and end");
  app.set_help_all_flag("--help-all", "Describe every command");
  // Lets a subcommand hand options it does not know to the main command, so "morv list -q" works
  // like "morv -q list". It is set before the subcommands are added because they inherit it when
  // they are created.
  app.fallthrough();
  bool quiet = false, verbose = false;
  app.add_flag("-q,--quiet", quiet, "Say nothing but faults and warnings");
  app.add_flag("-v,--verbose", verbose, "Say more: every field, every entry tested, where each file came from");

  // The parser writes into these variables through references, so they must live until parse has
  // returned. Several commands share them: volume is also the FILE of view, and json serves every
  // command with a --json flag.
  std::string volume, output, updater;
  std::vector<std::string> patterns, files, volumes;
  bool json = false, wide = false;
  AddOptions addOptions;
  ExtractOptions extractOptions;
  bool overwrite = false, keep = false;

  // Creates a subcommand from its row in kCommands, with aliases and help text. The name must be
  // in the table; std::find_if would otherwise give the end, which may not be dereferenced.
  auto command = [&app](std::string_view name) {
    const CommandName& c = *std::find_if(std::begin(kCommands), std::end(kCommands),
                                         [&](const CommandName& k) { return name == k.name; });
    CLI::App* sub = app.add_subcommand(c.name, c.about);
    for (const char* a : c.aliases)
      if (a != nullptr) sub->alias(a);
    sub->set_version_flag("--version", VersionLine(), "Show the version and end");
    return sub;
  };

  auto* list = command("list");
  list->add_option("VOLUME", volumes, "Volume files (or update programs that carry a release)")->required();
  list->add_flag("--json", json, "Every header field and the trailer as JSON");
  list->add_flag("--wide", wide, "Every field whole, with method and time, whatever the width");

  auto* extract = command("extract");
  extract->add_option("VOLUME", volume, "The volume file")->required();
  extract->add_option("PATTERN", patterns, "DOS patterns of the entries to extract (default: all), e.g. *.PAS");
  extract->add_option("-d,--directory", extractOptions.directory,
                      "Where the files go (default: the current directory; made when missing)");
  auto* overwriteFlag = extract->add_flag("--overwrite", overwrite, "Replace files that exist");
  // The parser refuses --keep together with --overwrite. With neither given, the choice further
  // down falls to kRefuse.
  extract->add_flag("--keep", keep, "Leave files that exist as they are, and say so")->excludes(overwriteFlag);
  auto* toStdout = extract->add_flag("-p,--to-stdout", extractOptions.toStdout,
                                     "Write the entries' contents to standard output, no file");
  // The exclusion is looked up by name, so --directory has to be added to this command before this
  // line.
  toStdout->excludes("--directory");
  extract->add_flag("--json", json, "What was extracted, kept or refused, as JSON");

  auto* add = command("add");
  add->add_option("VOLUME", volume, "The volume file")->required();
  add->add_option("FILE", files, "Files to add (DOS 8.3 names)")->required();
  add->add_option("--title", addOptions.title, "Title of the new entries (up to 40 characters)");
  add->add_option("--author", addOptions.author, "Author of the new entries (up to 35 characters)");
  add->add_option("--keywords", addOptions.keywords, "Search words, separated by commas (up to 70 characters)");
  add->add_option("--volume-name", addOptions.volumeName,
                  "The volume name the entries carry (default: the volume's file name)");
  add->add_option("--volume-title", addOptions.volumeTitle,
                  "The volume's title in its trailer (default: kept; for a new volume the library's title)");
  add->add_flag("--json", json, "The entries added, as JSON");

  auto* del = command("delete");
  del->add_option("VOLUME", volume, "The volume file")->required();
  del->add_option("PATTERN", patterns, "DOS patterns of the entries to delete")->required();
  del->add_flag("--json", json, "The entries deleted, as JSON");

  auto* test = command("test");
  test->add_option("VOLUME", volumes, "Volume files (or update programs that carry a release)")->required();
  test->add_flag("--json", json, "Each entry's verdict, as JSON");

  auto* pack = command("pack");
  pack->add_option("VOLUME", volume, "The volume to carry")->required();
  pack->add_option("-o,--output", output, "The release program to write")->required();
  pack->add_option("--updater", updater, "The update program (default: morvupd beside morv)");

  auto* view = command("view");
  view->add_option("FILE", volume,
                   "The text file, or - for standard input (which it is too, left out, when something is piped in)");
  // As a pager does: without a file it shows what is piped in, and only
  // with nothing piped in is the file a usage error.
  view->callback([&volume] {
    // The callback runs inside app.parse, so this exception reaches the ParseError handler below
    // and ends as a usage error. FILE itself is not marked as required, because that would also
    // refuse piped input.
    if (volume.empty() && morv::dos::StandardInputIsTerminal()) throw CLI::RequiredError("FILE");
  });

  std::string dataFile, libraryDir;
  bool timing = false;
  auto* apply = command("apply");
  apply->add_option("DATAFILE", dataFile, "The release volume (the data file)")->required();
  apply->add_option("LIBDIR", libraryDir, "The library directory")->required();
  apply->add_flag("--json", json, "The same report as one JSON document");
  apply->add_flag("--timing", timing, "Where the time went, on standard error");

  std::string searchText;
  SearchOptions searchOptions;
  // One flag for each field, so that several can be given together; they are joined into one bit
  // mask when the search is started.
  bool inTitle = false, inAuthor = false, inKeywords = false, inContent = false;
  auto* search = command("search");
  search->add_option("LIBDIR", libraryDir, "The library directory")->required();
  search->add_option("TEXT", searchText, "The text to look for")->required();
  search->add_flag("--title", inTitle, "Look in the titles");
  search->add_flag("--author", inAuthor, "Look in the authors");
  search->add_flag("--keywords", inKeywords, "Look in the keywords");
  search->add_flag("--content", inContent, "Look in the contents (decoded)");
  search->add_flag("-c,--case-sensitive", searchOptions.caseSensitive, "Letter case counts");
  search->add_flag("--json", json, "The hits as one JSON document");

  std::string browseDir;
  auto* browse = command("browse");
  browse->add_option("LIBDIR", browseDir, "The library directory");

  // Added so that help appears among the commands in the help text. The request itself is answered
  // just below, without a parse.
  command("help");

  // Comes after all commands have been described, because the formatter builds its text from them.
  if (helpAsked) {
    // The formatter itself: App::help would describe the help command.
    const auto formatter = app.get_formatter();
    if (helpTopic.empty()) {
      std::cout << formatter->make_help(&app, "morv", CLI::AppFormatMode::Normal);
      return kExitOk;
    }
    // Letters work as topics too: "help lv" gives the words list and -v, and the first is the
    // topic. A full name gives no words and is used as it stands.
    const std::string topic = LhaWords(helpTopic).empty() ? helpTopic : LhaWords(helpTopic).front();
    // The empty filter returns every subcommand that was added. Without an argument the same
    // method returns only those found by a parse, and none has taken place here.
    for (CLI::App* sub : app.get_subcommands({}))
      if (sub->check_name(topic)) {
        std::cout << formatter->make_help(sub, "morv " + sub->get_name(), CLI::AppFormatMode::Normal);
        return kExitOk;
      }
    std::cerr << "morv: help: '" << Shown(helpTopic) << "' is not a command; did you mean '"
              << NearestCommand(helpTopic) << "'?\n";
    return kExitUsage;
  }

  // The parser gets the rewritten words instead of argv. The pointers lead into the strings of
  // args, so args must not change before parse has returned.
  std::vector<char*> words{argv[0]};
  for (std::string& a : args) words.push_back(a.data());
  try {
    app.parse(static_cast<int>(words.size()), words.data());
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::cerr << "morv: " << e.what() << "\n"
              << "morv: see 'morv --help', or 'morv COMMAND --help'\n";
    return kExitUsage;
  }
  // Reached when only options were given, as in "morv -q": the loop above passes over them and the
  // parser does not insist on a command.
  if (app.get_subcommands().empty()) {
    std::cerr << "morv: a command is needed: list, extract, add, delete, test, pack, view, apply, search, browse or help\n"
              << "morv: see 'morv --help'\n";
    return kExitUsage;
  }
  // Tested after the parse, so it also catches a mix of letters and options such as "lv -q".
  if (quiet && verbose) {
    std::cerr << "morv: -q and -v: give one of them\n";
    return kExitUsage;
  }
  ReportOptions report;
  report.verbosity = quiet ? Verbosity::kQuiet : verbose ? Verbosity::kVerbose : Verbosity::kNormal;
  report.json = json;

  // browse and view return from here, before the break handlers are installed; the JSON, flush and
  // signal steps at the end do not apply to them.
  if (browse->parsed()) return BrowseLibrary(browseDir);
  // An empty name gets this far only when standard input is no terminal, since the callback of
  // view has refused the other case.
  if (view->parsed()) return volume.empty() || volume == "-" ? ViewStandardInput() : ViewTextFile(volume);

  // No command ends where a signal lands: a break stops it between two
  // steps, the change under way is finished or undone (what extract was
  // writing is removed), and the tool ends with 128 + the signal's number.
  morv::InstallBreakHandlers();
  StartToolRun();
  int code = kExitUsage;
  const char* name = "";
  if (list->parsed()) {
    name = "list";
    code = ListVolumes(volumes, ListOptions{report, wide});
  } else if (extract->parsed()) {
    name = "extract";
    extractOptions.report = report;
    // At most one of the two flags is set after the parse, so the order of the tests does not
    // matter.
    extractOptions.existing = overwrite ? ExistingFile::kOverwrite : keep ? ExistingFile::kKeep : ExistingFile::kRefuse;
    code = ExtractEntries(volume, patterns, extractOptions);
  } else if (test->parsed()) {
    name = "test";
    code = TestVolumes(volumes, report);
  } else if (pack->parsed()) {
    name = "pack";
    code = PackVolume(volume, output, updater, report);
  } else if (add->parsed()) {
    name = "add";
    addOptions.report = report;
    code = AddFilesToVolume(volume, files, addOptions);
  } else if (del->parsed()) {
    name = "delete";
    code = DeleteFromVolume(volume, patterns, report);
  } else if (apply->parsed()) {
    name = "apply";
    code = ApplyRelease(dataFile, libraryDir, report, timing);
  } else if (search->parsed()) {
    name = "search";
    searchOptions.report = report;
    // Each chosen field adds its bit: --title with --content passes both bits joined. With no flag
    // the mask is 0, which is handed on as it is.
    searchOptions.fields = static_cast<std::uint8_t>((inTitle ? morv::kSearchTitle : 0) |
                                                     (inAuthor ? morv::kSearchAuthor : 0) |
                                                     (inKeywords ? morv::kSearchKeywords : 0) |
                                                     (inContent ? morv::kSearchContent : 0));
    code = SearchLibraryFor(libraryDir, searchText, searchOptions);
  }
  // A command may return before it prints its document, as apply does for a missing data file.
  // With --json the caller still gets one, holding at least the command's name.
  if (json && !JsonPrinted()) PrintDocument(Json{{"command", name}});
  // What the command printed goes out before the look at a break, so that
  // a signal while it is written still ends the tool with its code.
  std::cout.flush();
  std::cerr.flush();
  // A pending signal replaces the command's own code, even when that was 0: Ctrl-C is signal 2 and
  // gives 128 + 2 = 130.
  if (const int signal = morv::TakeBreak()) return kExitSignalBase + signal;
  return code;
}
