#include "settings/settings.h"

#include "archive/volume_access.h"
#include "archive/volume_index.h"
#include "files/paths.h"
#include "platform/dos_files.h"
#include "platform/screen/exit_chain.h"
#include "platform/printer_port.h"
#include "platform/printer_stream.h"
#include "platform/program_environment.h"
#include "platform/screen/runtime_error_hook.h"
#include "platform/screen/screen_kit.h"
#include "text/file_names.h"
#include "ui/screen_services.h"
#include "text/string_ops.h"
#include "ui/window_stack.h"

namespace morv {

SettingsRec Settings;

namespace {

struct NamedSet {
  std::string_view name;
  ColourSet set;
};

// In the order of ColourSetId; the monochrome set has no name.
constexpr std::array<NamedSet, 7> kColourSets = {{
    {"", {0x70, 0x7F, 0x70, 0x7F, 0x7E, 0x0F, 0x7F, 0x7E, 0x7F}},
    {"LIGHTGRAY", {0x78, 0x78, 0x70, 0x7F, 0x7E, 0x2F, 0x3F, 0x38, 0x3F}},
    {"BLUE", {0x1F, 0x1F, 0x13, 0x1F, 0x1E, 0x7F, 0x78, 0x38, 0x3F}},
    {"CYAN", {0x3F, 0x3F, 0x31, 0x3F, 0x3E, 0x7F, 0x78, 0x38, 0x3F}},
    {"GREEN", {0x2F, 0x2F, 0x20, 0x2F, 0x2E, 0x7F, 0x78, 0x28, 0x2F}},
    {"MAGENTA", {0x5F, 0x5F, 0x50, 0x5F, 0x5E, 0x7F, 0x78, 0x38, 0x3F}},
    {"RED", {0x4F, 0x4F, 0x47, 0x4F, 0x4E, 0x7F, 0x78, 0x38, 0x3F}},
}};

constexpr std::uint32_t kSnippetBufferBytes = 64000;

PathStr CurrentDirectory() {
  PathStr dir;
  dos::GetCurrentDirectory(0, dir);
  return dir;
}

bool YesOrTrue(std::string_view v) { return v == "YES" || v == "TRUE"; }
bool NoOrFalse(std::string_view v) { return v == "NO" || v == "FALSE"; }

// A directory value of the settings file: kept as written when it names a
// directory, otherwise the current directory.
PathStr DirectoryValue(std::string_view value) {
  return DirExistsExact(value) ? PathStr(value) : CurrentDirectory();
}

constexpr std::string_view kSortNames[] = {"NUMBER", "FROM", "SUBJECT", "DATE"};

void ApplySettingLine(std::string_view key, std::string_view value) {
  if (key == "COLOR") {
    for (std::size_t i = 1; i < kColourSets.size(); ++i)
      if (value == kColourSets[i].name) ApplyColourSet(kColourSets[i].set);
  } else if (key == "43/50") {
    if (YesOrTrue(value) && DisplayType() >= 3) SetTextMode(kModeCO80 + kFont8x8);
  } else if (key == "SORT") {
    if (value.empty()) return;
    for (std::uint8_t i = 0; i < 4; ++i)
      if (value[0] == kSortNames[i][0]) Settings.sortMode = i;
  } else if (key == "TEXTEXT") {
    if (!value.empty()) Settings.textExtension = value;
  } else if (key == "EXTRACTDIR") {
    Settings.extractDirectory = DirectoryValue(value);
  } else if (key == "PRINTER") {
    if (!value.empty()) Settings.printer = value;
  } else if (key == "MORVDIR") {
    Settings.libraryDirectory = DirectoryValue(value);
  } else if (key == "MORVADDS") {
    if (NoOrFalse(value)) Settings.adds = false;
  } else if (key == "SHOWSTATS") {
    if (YesOrTrue(value)) Settings.statistics = true;
  }
  // USEPKUNZIP is accepted and changes nothing; any other key is ignored.
}

// The settings file's place when it is not where the path says: beside
// READER.EXE, or in the root of the current drive when that is not found.
void LocateSettingsFile() {
  Settings.settingsFilePath = JoinPath(FindFile("READER.EXE"), "READER.INI");
}

// The lines of a text file, each cut to 255 characters; a Ctrl-Z ends the
// text. False when the file cannot be opened.
bool ReadTextLines(std::string_view path, std::vector<Str255>& lines) {
  dos::Handle h = dos::kNoHandle;
  if (dos::Open(path, dos::kReadOnly, h) != dos::kOk) return false;
  std::string text;
  char block[4096];
  for (;;) {
    std::uint32_t got = 0;
    if (dos::Read(h, block, sizeof block, got) != dos::kOk || got == 0) break;
    text.append(block, got);
  }
  dos::Close(h);
  if (const std::size_t eof = text.find('\x1A'); eof != std::string::npos) text.resize(eof);
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t j = text.find_first_of("\r\n", i);
    if (j == std::string::npos) j = text.size();
    lines.emplace_back(std::string_view(text).substr(i, j - i));
    if (j < text.size() && text[j] == '\r' && j + 1 < text.size() && text[j + 1] == '\n') ++j;
    i = j + 1;
  }
  return true;
}

}  // namespace

const ColourSet& BuiltInColourSet(ColourSetId id) { return kColourSets[static_cast<std::size_t>(id)].set; }

std::string_view ColourSetNameOf(std::uint8_t slot1) {
  for (std::size_t i = 1; i < kColourSets.size(); ++i)
    if (kColourSets[i].set[0] == slot1) return kColourSets[i].name;
  return {};
}

void ResetSettings() {
  static_cast<SettingsValues&>(Settings) = SettingsValues{};
  Settings.dataListSortMode = kSortVolume;
  Settings.snippetBuffer.clear();
  Settings.snippetBuffer.shrink_to_fit();
}

std::uint8_t ColourSlot(int slot) {
  return slot >= 1 && slot <= kColourSlots ? Settings.colours[static_cast<std::size_t>(slot - 1)] : 0x07;
}

bool DisplayIsMonochrome() {
  const int adapter = VideoAdapter();
  return adapter == 3 || adapter == 5 || adapter == 7 || VideoMode() == kModeMono;
}

void ApplyColourSet(const ColourSet& set) {
  Settings.colours = DisplayIsMonochrome() ? BuiltInColourSet(ColourSetId::kMonochrome) : set;
  Settings.dataListSortMode = Settings.sortMode;
}

std::uint32_t SnippetBufferSize(std::int64_t largest) {
  if (largest <= kSnippetBufferBytes) return 0;
  return largest - kSnippetBufferBytes > kSnippetBufferBytes ? kSnippetBufferBytes
                                                             : static_cast<std::uint32_t>(largest - kSnippetBufferBytes);
}

void NormalisePrinter(int printerCount) {
  std::uint8_t selected = 0;
  const auto& p = Settings.printer;
  if (p.size() >= 4 && p.starts_with("LPT") && p[3] >= '1' && p[3] <= '3' && printerCount > 1) {
    const int k = p[3] - '0';
    if (k > 1 && k <= printerCount) {
      SelectPrinter(static_cast<std::uint8_t>(k));
      selected = static_cast<std::uint8_t>(k);
    } else {
      selected = 1;
    }
  }
  Settings.printer = "LPT";
  Settings.printer += static_cast<char>('0' + (selected == 0 ? 1 : selected));
}

void ReadSettingsFile() {
  Settings.libraryDirectory = CurrentDirectory();
  Settings.extractDirectory = Settings.libraryDirectory;
  if (!FileExists(Settings.settingsFilePath)) {
    WriteAt(ScreenRows(), 1, 0x0F, "..Searching for MORV ..");
    LocateSettingsFile();
  }
  if (!FileExists(Settings.settingsFilePath)) {
    ProposeLibraryDirectory(Settings.libraryDirectory);
    return;
  }
  ApplyColourSet(BuiltInColourSet(ColourSetId::kCyan));
  Settings.adds = true;
  Settings.statistics = false;
  Settings.textExtension = "PAS";
  Settings.printer = "LPT1";
  Settings.sortMode = kSortVolume;
  std::vector<Str255> lines;
  if (!ReadTextLines(Settings.settingsFilePath, lines)) return;
  for (const Str255& line : lines) {
    Str255 key, value;
    SplitSettingLine(line, key, value);
    value = UpperCaseString(value);
    if (!key.empty()) ApplySettingLine(key, value);
  }
}

namespace {

// Start-up step 5: the MORV variable wins over the settings file.
void TakeMorvVariable() {
  const Str255 morv = GetEnvVar("MORV");
  if (!morv.empty() && DirExists(morv)) Settings.libraryDirectory = AddBackslash(ExpandPath(morv));
}

// Start-up steps 7 to 9, after the settings are read.
void CleanUpSettings() {
  RemoveChars(Settings.textExtension, "*.");
  NormalisePrinter(PrinterPortCount());
  if (DisplayIsMonochrome()) Settings.colours = BuiltInColourSet(ColourSetId::kMonochrome);
}

}  // namespace

bool ReadSettingsFileWhenPresent() {
  if (!FileExists(Settings.settingsFilePath)) return false;
  ReadSettingsFile();
  TakeMorvVariable();
  CleanUpSettings();
  return true;
}

void WriteSettingsFile() {
  if (!FileExists(Settings.settingsFilePath)) LocateSettingsFile();
  const auto yesNo = [](bool b) { return b ? "YES" : "NO"; };
  const std::string lines[] = {
      "COLOR=" + std::string(ColourSetNameOf(Settings.colours[0])),
      std::string("43/50=") + yesNo(Font8Loaded()),
      "SORT=" + std::string(kSortNames[Settings.sortMode < 4 ? Settings.sortMode : 0]),
      "TEXTEXT=" + Settings.textExtension.str(),
      "EXTRACTDIR=" + AddBackslash(Settings.extractDirectory).str(),
      "PRINTER=" + Settings.printer.str(),
      "MORVDIR=" + AddBackslash(Settings.libraryDirectory).str(),
      std::string("MORVADDS=") + yesNo(Settings.adds),
      std::string("SHOWSTATS=") + yesNo(Settings.statistics),
  };
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  dos::Handle h = dos::kNoHandle;
  if (dos::Create(Settings.settingsFilePath, 0, h) != dos::kOk) return;
  std::uint32_t written = 0;
  dos::Write(h, text.data(), static_cast<std::uint32_t>(text.size()), written);
  dos::Close(h);
}

void SettingsStartup(std::string_view ownPath) {
  InstallExitStep(SettingsExit);
  Settings.started = true;
  Settings.ownPath = ownPath;
  Settings.usesSettingsFile = Settings.ownPath.contains("READ");
  Settings.dataListSortMode = Settings.sortMode;
  Settings.startScreenMode = TextMode();
  if (Settings.usesSettingsFile) ReadSettingsFile();
  TakeMorvVariable();
  Settings.startDirectory = CurrentDirectory();
  CleanUpSettings();
  // Memory is ample on this host, so the buffer always has its full size.
  Settings.snippetBuffer.reserve(SnippetBufferSize(std::int64_t{1} << 30));
}

void SettingsExit() {
  RemoveExitStep(SettingsExit);
  if (!Settings.started) return;
  Settings.started = false;
  CloseAllWindowsQuick();
  if (Settings.usesSettingsFile) WriteSettingsFile();
  Settings.snippetBuffer.clear();
  Settings.snippetBuffer.shrink_to_fit();
  if (TextMode() != Settings.startScreenMode) SetTextMode(Settings.startScreenMode);
  NormalCursor();
  if (!Settings.startDirectory.empty()) {
    dos::SetCurrentDrive(Settings.startDirectory[0] - 'A');
    // Checked: a start directory that has gone away (removed or renamed
    // while the program ran) is a run-time error, shown in the error report.
    IoCheck(dos::ChangeDirectory(Settings.startDirectory));
  }
}

bool ProposeLibraryDirectory(PathStr& directory, const DirectoryWatch& watch) {
  PathStr candidate = FileExists(JoinPath(Settings.libraryDirectory, "CRT.MRV")) ? Settings.libraryDirectory
                                                                                  : PathStr(GetEnvVar("MORV"));
  if (!candidate.empty() && DirExists(candidate)) directory = AddBackslash(ExpandPath(candidate));
  // Only a real library counts: a volume of the library's names, with the
  // maker's mark. A stray *.MRV that is no volume, or a volume of another
  // name, never makes a directory the proposal.
  const FileTest library = [](std::string_view path) { return IsLibraryVolume(path); };
  if (directory.empty()) directory = FindFileNearby("*.MRV", library);
  if (directory.empty()) {
    bool stopped = false;
    directory = FindOnDrive("*.MRV", watch, stopped, library);
    if (stopped) {
      directory.clear();
      return false;
    }
  }
  // The walk for "*.MRV" has read every directory of the drive when it came
  // back empty, so walks for CRT.MRV and DOS.MRV could only come back empty
  // too: only their places off the drive (the PATH) are left to look at.
  if (directory.empty()) directory = FindFileNearby("CRT.MRV", library);
  if (directory.empty()) directory = FindFileNearby("DOS.MRV", library);
  directory = directory.empty() ? CurrentDirectory() : PathPart(directory);
  return true;
}

}  // namespace morv
