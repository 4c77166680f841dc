// The settings of the program: the colour set every screen draws with, the
// library directory the settings remember, the sort order of the data list
// and the values that are only carried from READER.INI back to it; the
// settings start-up and exit steps, which also own the data list and the
// snippet buffer; and the proposal of the library directory.
//
// READER.INI is read and written only when the program's own path contains
// "READ"; otherwise every setting keeps its built-in default, except the
// library directory setting, which the MORV environment variable can set.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "archive/entry_list.h"
#include "files/paths.h"
#include "platform/short_string.h"

namespace morv {

inline constexpr int kColourSlots = 9;
// Slots 1 to 9 at indexes 0 to 8.
using ColourSet = std::array<std::uint8_t, kColourSlots>;

// The seven built-in sets; the first byte of each named set identifies it
// when the settings file is written.
enum class ColourSetId : std::uint8_t { kMonochrome, kLightGray, kBlue, kCyan, kGreen, kMagenta, kRed };
const ColourSet& BuiltInColourSet(ColourSetId id);
// The name of the set whose slot-1 attribute is slot1 ("LIGHTGRAY", "BLUE",
// "CYAN", "RED", "MAGENTA", "GREEN"), empty when none matches.
std::string_view ColourSetNameOf(std::uint8_t slot1);

// The values of the settings, with their built-in defaults.
struct SettingsValues {
  ColourSet colours = BuiltInColourSet(ColourSetId::kLightGray);
  std::uint8_t sortMode = kSortVolume;  // 0 NUMBER, 1 FROM, 2 SUBJECT, 3 DATE
  ShortString<8> textExtension = "PAS";
  PathStr extractDirectory;
  ShortString<4> printer = "LPT1";
  PathStr libraryDirectory;  // the first candidate of the proposal
  bool adds = true;
  bool statistics = false;
  PathStr settingsFilePath = "READER.INI";
  PathStr startDirectory;
  int startScreenMode = 3;
  // Argument zero, and whether it contains "READ" (the settings file is used).
  PathStr ownPath;
  bool usesSettingsFile = false;
  bool started = false;
};

struct SettingsRec : SettingsValues {
  // The order the update run's data list is loaded in: the sort mode of
  // the moment the start-up step began, or of the last colour set applied.
  std::uint8_t dataListSortMode = kSortVolume;
  // The memory a snippet passes through on its way from the data file to
  // its volume: reserved (empty, 64,000 bytes) by the start-up step, freed
  // by the exit step. The merge borrows it for the walk and may grow it, so
  // that no snippet is cut.
  std::vector<std::uint8_t> snippetBuffer;
};

extern SettingsRec Settings;

// Every value back to its built-in default and the snippet buffer freed (a fresh start, for a second run in one process).
void ResetSettings();

// The attribute of colour slot 1 to 9 of the current set.
std::uint8_t ColourSlot(int slot);

// VideoAdapter 3, 5 or 7 (a monochrome EGA, VGA or MCGA display), or BIOS
// video mode 7.
bool DisplayIsMonochrome();

// Copies set, or the monochrome set on a monochrome display, into the slots
// and gives the data list the current sort mode again.
void ApplyColourSet(const ColourSet& set);

// The snippet buffer's size for a largest free memory block of `largest`
// bytes: 64,000 when more than twice that is free, else largest - 64,000;
// 0 when 64,000 or less is free (the buffer cannot be had).
std::uint32_t SnippetBufferSize(std::int64_t largest);

// The start-up step (the last of the program's): installs the exit step,
// creates the data list, reads READER.INI when the own path contains "READ",
// takes MORV, remembers the start directory, cleans the text extension,
// normalises the printer, fixes the colour set and allocates the snippet
// buffer. The printer count is the equipment word's (the ports that name a
// sink).
void SettingsStartup(std::string_view ownPath);
// The exit step: closes all windows, writes READER.INI when that applies,
// disposes the data list, frees the snippet buffer, restores the start
// screen mode and cursor and returns to the start directory. Runs once; it
// takes itself out of the exit chain.
void SettingsExit();

void ReadSettingsFile();
// For a program whose own path does not say "READ" (the library reader):
// when READER.INI stands in the current directory, reads it as the start-up
// step reads it, with the clean-ups that follow the read (text extension,
// printer, monochrome set), and the MORV variable still winning the library
// directory. Never writes it. True when the file was there.
bool ReadSettingsFileWhenPresent();
// Nothing written, and no message, when the file cannot be created.
void WriteSettingsFile();

// LPT1, LPT2 or LPT3 with more than one printer installed selects that port
// for the viewer's printing (SelectPrinter) when it is above 1 and exists;
// the printer becomes "LPT" and the selected number (1 when none was chosen).
void NormalisePrinter(int printerCount);

// Watches the search of the whole drive (files/paths.h): called before each
// directory is searched; returning false ends the search.
using DirectoryWatch = WalkWatch;

// Proposes a library directory: the library directory setting when it holds
// CRT.MRV, else the MORV variable, else what directory came with, else the
// directory of the first volume found in the current directory, along the
// PATH or anywhere on the current drive, else the current directory. The
// drive is walked at most once. True when the proposal ran to its end;
// false when the watch ended the search, and directory is then empty.
bool ProposeLibraryDirectory(PathStr& directory, const DirectoryWatch& watch = {});

}  // namespace morv
