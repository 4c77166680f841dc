// morv: lists, extracts, adds, deletes, tests and packs the volumes of the
// snippet library. Takes host paths; the drive map (MORV_DRIVES, or the whole
// file system as C:) turns them into the DOS paths the volumes live by.
#include <CLI/CLI.hpp>

#include <iostream>

#include "platform/break_signals.h"
#include "platform/dos_files.h"
#include "tool_text.h"
#include "view_command.h"
#include "volume_commands.h"

int main(int argc, char** argv) {
  using namespace morv::tool;
  morv::dos::InitDrives();

  CLI::App app{"morv - the volume tool of the snippet library.\n"
               "Volumes hold snippets as entries; every change rebuilds the volume beside it and\n"
               "swaps it in, so a volume is never left half written. Exit codes: 0 ok, 1 a fault\n"
               "in a volume or a file, 2 a usage error, 128 + the signal's number when add,\n"
               "delete or apply were stopped by a signal (130 for Ctrl-C, 143 for SIGTERM).",
               "morv"};
  app.require_subcommand(1, 1);
  app.set_help_all_flag("--help-all", "Describe every command");

  std::string volume, dir, output, updater;
  std::vector<std::string> patterns, files, volumes;
  bool json = false;
  AddOptions addOptions;

  auto* list = app.add_subcommand("list", "List the entries of a volume: name, sizes, ratio, method, date and\n"
                                           "time, CRC-32 and title, then the trailer.");
  list->add_option("VOLUME", volume, "The volume file")->required();
  list->add_flag("--json", json, "Every header field and the trailer as JSON");

  auto* extract = app.add_subcommand("extract", "Extract entries into a directory under their bare file names;\n"
                                                 "nothing is written outside that directory.");
  extract->add_option("VOLUME", volume, "The volume file")->required();
  extract->add_option("PATTERN", patterns, "DOS patterns of the entries to extract (default: all), e.g. *.PAS");
  extract->add_option("-d,--directory", dir, "Where the files go (default: the current directory)");

  auto* add = app.add_subcommand("add", "Add files to a volume (created when missing), each under its bare name;\n"
                                         "a file replaces the entry of the same name. The trailer is rewritten\n"
                                         "with the new number of entries.");
  add->add_option("VOLUME", volume, "The volume file")->required();
  add->add_option("FILE", files, "Files to add (DOS 8.3 names)")->required();
  add->add_option("--title", addOptions.title, "Title of the new entries (up to 40 characters)");
  add->add_option("--author", addOptions.author, "Author of the new entries (up to 35 characters)");
  add->add_option("--keywords", addOptions.keywords, "Search words, separated by commas (up to 70 characters)");
  add->add_option("--volume-name", addOptions.volumeName,
                  "The volume name the entries carry (default: the volume's file name)");
  add->add_option("--volume-title", addOptions.volumeTitle,
                  "The volume's title in its trailer (default: kept; for a new volume the library's title)");

  auto* del = app.add_subcommand("delete", "Delete the entries that match the patterns.");
  del->add_option("VOLUME", volume, "The volume file")->required();
  del->add_option("PATTERN", patterns, "DOS patterns of the entries to delete")->required();

  auto* test = app.add_subcommand("test", "Check every header checksum, every entry's CRC-16 (and its CRC-32\n"
                                           "when stored) and the trailer; names each fault.");
  test->add_option("VOLUME", volumes, "Volume files")->required();

  auto* pack = app.add_subcommand("pack", "Make a release: a copy of the update program with the volume\n"
                                           "appended, executable.");
  pack->add_option("VOLUME", volume, "The volume to carry")->required();
  pack->add_option("-o,--output", output, "The release program to write")->required();
  pack->add_option("--updater", updater, "The update program (default: morvupd beside morv)");

  auto* view = app.add_subcommand("view", "Show a text file in the viewer of the update run (F1 lists its keys,\n"
                                           "Esc ends it). Printing goes to MORV_LPT1 (default: |lp).");
  view->add_option("FILE", volume, "The text file")->required();

  std::string dataFile, libraryDir;
  bool timing = false;
  auto* apply = app.add_subcommand("apply", "Merge a release into a library, as an update run does without the\n"
                                             "screen: remove the obsolete snippets, then add every entry of the\n"
                                             "data file whose CRC-32 is not yet in its volume. One line per entry\n"
                                             "and a summary; running it twice adds nothing the second time.");
  apply->add_option("DATAFILE", dataFile, "The release volume (the data file)")->required();
  apply->add_option("LIBDIR", libraryDir, "The library directory")->required();
  apply->add_flag("--json", json, "The same report as one JSON document");
  apply->add_flag("--timing", timing, "Where the time went, on standard error");

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    return kExitUsage;
  }

  if (list->parsed()) return ListVolume(volume, json);
  if (extract->parsed()) return ExtractEntries(volume, patterns, dir);
  if (test->parsed()) return TestVolumes(volumes);
  if (pack->parsed()) return PackVolume(volume, output, updater);
  if (view->parsed()) return ViewTextFile(volume);

  // The commands that change a library never end where a signal lands: a
  // break stops them between two steps, the change under way is finished or
  // undone, and the tool ends with 128 + the signal's number.
  morv::InstallBreakHandlers();
  int code = kExitUsage;
  if (add->parsed()) code = AddFilesToVolume(volume, files, addOptions);
  if (del->parsed()) code = DeleteFromVolume(volume, patterns);
  if (apply->parsed()) code = ApplyRelease(dataFile, libraryDir, json, timing);
  // What the command printed goes out before the look at a break, so that
  // a signal while it is written still ends the tool with its code.
  std::cout.flush();
  std::cerr.flush();
  if (const int signal = morv::TakeBreak()) return 128 + signal;
  return code;
}
