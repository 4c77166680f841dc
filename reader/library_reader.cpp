/*
 * Runs the full-screen library reader: RunReader opens the library and loops over its volumes,
 * SnippetList loops over the entries of one volume, and SearchScreen over the hits of a search.
 * Each loop draws the frame, runs a pick list and acts on the command that ended it. They share
 * the global Reader, which holds the volume in memory, the sorted rows, the last search and the
 * marks. A mark is a reference (volume, header position, name), not a pointer, so it outlasts the
 * entry lists; viewing, printing and extracting find the entry again and decode it. ResetReader
 * must run before any of this, and the frame must be open before DrawFrame.
 */
#include "reader/library_reader.h"

#include <algorithm>
#include <array>
#include <map>

#include "archive/extracted_file.h"
#include "archive/message_table.h"
#include "archive/mv1_codec.h"
#include "platform/cp437_unicode.h"
#include "platform/dos_files.h"
#include "platform/printer_port.h"
#include "platform/printer_stream.h"
#include "platform/screen/screen_kit.h"
#include "settings/settings.h"
#include "text/file_names.h"
#include "text/string_ops.h"
#include "ui/buttons_and_prompts.h"
#include "ui/keyboard.h"
#include "ui/line_input.h"
#include "ui/pick_list.h"
#include "ui/progress_gauge.h"
#include "ui/window_stack.h"
#include "viewer/line_browser.h"
#include "viewer/text_viewer.h"

namespace morv {

// Reader.rows points at the nodes of Reader.ordered, so a row is good only until that list is
// sorted again or freed. Reader.volume and Reader.opened belong together: the one is the number of
// the volume the other holds.
ReaderRec Reader;

namespace {

// The reader's own keys of its lists, looked at before the pick list's.
enum : std::uint8_t {
  // The codes share one switch with the pick list's own commands (kCmdQuit, kCmdSelect,
  // kCmdToggle), so each value must differ from those.
  kCmdExtract = kCmdUserExit1,
  kCmdPrint = kCmdUserExit1 + 1,
  kCmdSort = kCmdUserExit1 + 2,
  kCmdSearch = kCmdUserExit1 + 3,
  kCmdReaderHelp = kCmdUserExit1 + 4,
};

// clang-format off
constexpr std::uint8_t kReaderKeyHead[] = {
    3, 0x00, 0x3B, kCmdReaderHelp,  // F1
    2, 'X', kCmdExtract, 2, 'x', kCmdExtract,
    2, 'P', kCmdPrint,   2, 'p', kCmdPrint,
    2, 'S', kCmdSort,    2, 's', kCmdSort,
    2, 'F', kCmdSearch,  2, 'f', kCmdSearch,  2, '/', kCmdSearch,
    3, 0x00, 0x52, kCmdToggle,      // Ins marks, as Space does
};
// clang-format on

// The reader's table: its own keys, then every key of the pick list.
const std::vector<std::uint8_t>& ReaderKeys() {
  // Built on the first call and kept for the rest of the process, so the table stays in place
  // while a pick list uses it. Each reader entry begins with the count of the bytes after it (2,
  // 'X', command), so the two tables can be joined end to end.
  static const std::vector<std::uint8_t> keys = [] {
    std::vector<std::uint8_t> k;
    k.reserve(std::size(kReaderKeyHead) + PickCommandKeys.size());
    for (const std::uint8_t b : kReaderKeyHead) k.push_back(b);
    for (const std::uint8_t b : PickCommandKeys) k.push_back(b);
    return k;
  }();
  return keys;
}

// ShowHelp takes its window height from the number of lines here, but its width is fixed at 50.
// Text starts two columns in, so a line of more than 47 characters would run onto the right
// border.
constexpr std::string_view kHelp[] = {
    "Enter       Open the volume, view the snippet",
    "Esc         Back; leaves at the volume list",
    "Space, Ins  Mark or unmark a snippet",
    "X           Extract the marked snippets (or",
    "            the one under the bar)",
    "P           Print the marked snippets (or",
    "            the one under the bar)",
    "S           Sort: volume order, author,",
    "            title, date",
    "F or /      Search the library",
    "F1          This help",
    "Arrows, PgUp, PgDn, Home, End  Move",
    "",
    "In the viewer: F1 lists its keys.",
};

PickColours ListColours() {
  PickColours c;
  c.interior = ColourSlot(1);
  c.frame = ColourSlot(2);
  c.title = ColourSlot(4);
  c.bar = ColourSlot(6);
  c.second = ColourSlot(5);
  c.marked = ColourSlot(3);
  return c;
}

// Left-aligned in exactly `width` cells, cut when longer.
std::string Field(std::string_view text, int width) {
  // The width is held at 0 or more because a negative one, turned into std::size_t, would ask
  // resize for a huge string. Field("abc", 5) gives "abc" and two blanks; Field("abcdef", 4) gives
  // "abcd".
  std::string s(text.substr(0, static_cast<std::size_t>(std::max(width, 0))));
  s.resize(static_cast<std::size_t>(std::max(width, 0)), ' ');
  return s;
}
// Right-aligned, but unlike Field it does not cut: a text as long as the width or longer comes
// back whole, and a caller that needs an exact column must cut it. The early return also keeps the
// subtraction below from wrapping.
std::string RightCell(const std::string& text, int width) {
  if (static_cast<int>(text.size()) >= width) return text;
  return std::string(static_cast<std::size_t>(width) - text.size(), ' ') + text;
}

Str255 FromText(const std::string& s) { return Str255(std::string_view(s).substr(0, 255)); }

// The reader's panel over the whole screen.
void OpenFrame() {
  // Leaves one window open, which the caller must close: RunReader does so on both of its ways
  // out, and DrawFrame before it lays the frame out anew.
  const int rows = ScreenRows(), cols = ScreenCols();
  OpenPanel(1, 1, static_cast<std::int16_t>(rows), static_cast<std::int16_t>(cols), static_cast<std::int16_t>(rows),
            ColourSlot(1), wcNoShadow, wcPlain);
  WriteTitleShifted(wcTop, wcCentre, 1, ColourSlot(4), " MORV Library Reader ");
}

// The title line and the key line of the reader's frame, the frame laid out
// again when the screen has changed its size.
void DrawFrame() {
  // The close takes the window opened last, so DrawFrame may be called only while the frame is on
  // top; the loops close every box and prompt before they come back here. The old frame goes
  // first, then the root window is fitted, and only then is the new frame sized.
  if (TakeScreenResized(Reader.seenResizes)) {
    CloseWindowQuick();
    FitRootWindow();
    OpenFrame();
  }
  // The panel's box stands on rows 2 to rows - 1 and columns 3 to cols - 2:
  // the library on its first row inside, the keys on its last, the lists
  // between them.
  const int rows = ScreenRows(), cols = ScreenCols();
  // The row is blanked first because the new text may be shorter, as when the last mark goes. The
  // width is limited to 255 because it is passed in one byte, where 256 would become 0.
  WriteAt(3, 4, ColourSlot(1), PadRight("", static_cast<std::uint8_t>(std::min(cols - 6, 255))));
  const std::string counts = "  " + Count(Reader.library.volumes.size(), "volume", "volumes") +
                             (Reader.marked.empty() ? "" : ", " + std::to_string(Reader.marked.size()) + " marked");
  // A directory too long for the row keeps its end.
  std::string dir = Reader.library.directory.str();
  // On 80 columns with counts of 11 characters, 80 - 8 - 11 - 11 leaves 50 for the directory; one
  // of 60 characters then shows "..." and its last 47. The floor of 10 keeps room - 3 from going
  // below zero on a narrow screen.
  const auto room = static_cast<std::size_t>(std::max(10, cols - 8 - 11 - static_cast<int>(counts.size())));
  if (dir.size() > room) dir = "..." + dir.substr(dir.size() - (room - 3));
  WriteHi(3, 5, ColourSlot(1), ColourSlot(5), FromText("Library : ~" + dir + "~" + counts));
  WriteHi(rows - 2, 5, ColourSlot(1), ColourSlot(3),
          "~F1~ Help ~Enter~ Open ~Space~ Mark ~X~ Extract ~P~ Print ~S~ Sort ~F~ Find ~Esc~ Back");
}

// A few lines in a box until a key.
void Notice(const std::vector<std::string>& lines) {
  // The views point into the strings of `lines`, which must stay unchanged until the box is
  // closed.
  std::vector<std::string_view> views(lines.begin(), lines.end());
  CenteredTextBox(ColourSlot(1), ColourSlot(2), ColourSlot(5), views);
  GetKey();
  CloseWindowQuick();
}

// The pick list of the reader's lists, in the frame's middle: drawn into
// the panel (no window of its own, so no opening effect each time a list
// comes back), its title on the row above its first item.
int RunList(const PickItemText& text, int count, std::string_view title, int& choice) {
  const int rows = ScreenRows(), cols = ScreenCols();
  const int width = cols - 8;
  WriteAt(4, 5, ColourSlot(4), Center(title.substr(0, static_cast<std::size_t>(width)), static_cast<std::uint8_t>(width)));
  // `choice` counts from 1 and works both ways: it places the bar at the start and tells
  // afterwards where it stood. Callers check its range before using it as an index, since a list
  // can be empty. The command comes back through PickExitCommand, which is shared by all lists, so
  // it is read at once.
  PickList(text, count, 4, 4, cols - 3, rows - 3, ListColours(), title, wcNoShadow, 0, choice,
           CommandTable(ReaderKeys()));
  return PickExitCommand;
}

// Must agree with the width RunList gives its title: 72 cells on 80 columns.
int ListWidth() { return ScreenCols() - 8; }

// Where the snippets of one command come from: the volume listed, or the
// other volume read last. The marks keep the snippets of a volume together,
// so each volume is read once for all of its snippets.
struct SnippetSource {
  // Tells "nothing read yet" from "volume 0 read", which `volume` alone could not.
  bool held = false;
  std::size_t volume = 0;  // the volume `other` holds
  VolumeInMemory other;
};

const VolumeInMemory& SourceVolume(std::size_t volume, SnippetSource& source) {
  // SnippetList frees the entries on leaving but Reader.volume keeps its number, so the number
  // alone does not prove that the volume is still in memory; an empty entry list sends the request
  // to a fresh read. The reference returned for another volume is good only until a different one
  // is asked for with the same source.
  if (volume == Reader.volume && Reader.opened.entries.first != nullptr) return Reader.opened;
  if (!source.held || source.volume != volume) {
    ReadVolumeInMemory(Reader.library.volumes[volume].path, source.other);
    source.held = true;
    source.volume = volume;
  }
  return source.other;
}

// The content of a snippet of the library, decoded in memory.
MessageCode SnippetContent(const SnippetRef& ref, SnippetSource& source, EntryHeader& header, std::string& content) {
  const VolumeInMemory& volume = SourceVolume(ref.volume, source);
  // The header gets the name from the reference before the search, so a caller can name the
  // snippet in its message even when the entry is not found.
  header = EntryHeader{};
  header.fileName = ref.name;
  for (const EntryNode* n = volume.entries.first; n != nullptr; n = n->next) {
    // Position and name must both match: if the volume file was rewritten since the listing,
    // another entry may now begin at the same position.
    if (n->headerPosition != ref.headerPosition || n->header.fileName.view() != ref.name.view()) continue;
    header = n->header;
    return DecodeContent(volume, *n, Reader.decoder, content);
  }
  // The volume has changed since it was listed, and the entry is gone.
  return volume.fault != kMsgOk ? volume.fault : MessageCode{dos::kFileNotFound};
}

// The snippets X and P work on: the marked ones, else the one given.
std::vector<SnippetRef> Chosen(const SnippetRef* current) {
  // Marks win over the bar: with two snippets marked and the bar on a third, the two are taken and
  // the third is not. Null means there is no snippet under the bar; with no marks either, the
  // result is empty and the callers show a hint.
  if (!Reader.marked.empty()) return {Reader.marked.begin(), Reader.marked.end()};
  if (current != nullptr) return {*current};
  return {};
}

// One code page 437 byte can become several UTF-8 bytes (81h, a u with diaeresis, becomes C3h
// BCh), so the result is for the host's file system and its length is no count of cells.
std::string HostName(std::string_view cp437) {
  std::string s;
  for (char c : cp437) s += Cp437ToUtf8(static_cast<std::uint8_t>(c));
  return s;
}

void ExtractSnippets(const std::vector<SnippetRef>& refs) {
  if (refs.empty()) {
    Notice({"Mark snippets with Space in a volume's list first."});
    return;
  }
  // An empty setting means the current directory. The backslash is added afterwards, so that file
  // names can be appended directly in either case.
  PathStr directory = Settings.extractDirectory;
  if (directory.empty()) dos::GetCurrentDirectory(0, directory);
  directory = AddBackslash(directory);
  // Done once before the loop, when this command has not yet written anything into the directory.
  RemoveExtractLeftovers(directory);
  std::size_t extracted = 0;
  std::vector<std::string> faults;
  SnippetSource source;
  for (const SnippetRef& ref : refs) {
    EntryHeader h;
    std::string content;
    // The whole content is decoded before any file is touched, so a damaged snippet cannot replace
    // a file that exists.
    const MessageCode decoded = SnippetContent(ref, source, h, content);
    const PathStr bare = JustFileName(h.fileName);
    const std::string what = Reader.library.volumes[ref.volume].fileName.str() + " " + bare.str();
    if (decoded != kMsgOk) {
      faults.push_back(what + ": " + MessageText(decoded).str());
      continue;
    }
    // Tested before the name is joined to the directory: a refused name reaches neither FileExists
    // nor WriteExtractedFile.
    if (!IsSafeFileName(bare)) {
      faults.push_back(what + ": its name cannot be written safely");
      continue;
    }
    const std::string host = HostName(bare);
    bool replace = false;
    // Two chosen snippets of the same name meet here as well: once the first is written, the
    // second finds its file and asks. Answering no counts as a fault line and the loop goes on
    // with the next snippet.
    if (FileExists(directory + host)) {
      const std::string question = bare.str() + " exists in " + directory.str() + ".";
      const std::string_view lines[] = {question, "Overwrite it?  (Y/N)"};
      if (!AskYesNo(ColourSlot(1), ColourSlot(2), ColourSlot(5), lines)) {
        faults.push_back(what + ": exists, left as it was");
        continue;
      }
      replace = true;
    }
    const ExtractedFile written =
        WriteExtractedFile(directory, host, replace, h.fileTime, h.fileDate, [&](const ExtractSink& sink) {
          // An empty content makes no call to the sink, yet still reports success to the writer.
          if (!content.empty())
            sink(reinterpret_cast<const std::uint8_t*>(content.data()), static_cast<std::uint32_t>(content.size()));
          return kMsgOk;
        });
    if (written.code != kMsgOk) faults.push_back(what + ": " + MessageText(written.code).str());
    else ++extracted;
  }
  // Each snippet either raised the count or left one line in `faults`, so the two together account
  // for all that were chosen.
  std::vector<std::string> lines{Count(extracted, "snippet", "snippets") + " extracted into " + directory.str()};
  for (const std::string& f : faults) lines.push_back(f);
  lines.push_back("");
  lines.push_back(" .. any key continues ..");
  Notice(lines);
}

// The lines of a content as the viewer counts them (LF, CR or CR LF).
void PrintContent(std::string_view content) {
  // A single closing 1Ah, the DOS end-of-file mark, is not printed.
  if (!content.empty() && content.back() == '\x1A') content.remove_suffix(1);
  std::size_t at = 0;
  while (at < content.size()) {
    std::size_t end = content.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = content.size();
    PrinterWriteLine(content.substr(at, end - at));
    // Steps over the line end, CR LF as one: in "a\r\nb\n" the position goes from 0 to 3 to 5,
    // printing "a" and "b" and no empty line after them. Without a line end, `end` is the size,
    // and the test of end + 1 keeps content[end] from being read.
    at = end + (end + 1 < content.size() && content[end] == '\r' && content[end + 1] == '\n' ? 2 : 1);
  }
}

void PrintSnippets(const std::vector<SnippetRef>& refs) {
  if (refs.empty()) {
    Notice({"Mark snippets with Space in a volume's list first."});
    return;
  }
  SelectPrinter(static_cast<std::uint8_t>(SelectedPrinterPort() + 1));
  std::vector<std::string> faults;
  std::size_t printed = 0;
  CenteredMessageBox(ColourSlot(1), ColourSlot(2), ColourSlot(5), "Printing ..");
  // The loop below waits for no key, so the box is sent to the screen here.
  ShowScreenNow();
  SnippetSource source;
  for (const SnippetRef& ref : refs) {
    EntryHeader h;
    std::string content;
    if (const MessageCode rc = SnippetContent(ref, source, h, content); rc != kMsgOk) {
      faults.push_back(h.fileName.str() + ": " + MessageText(rc).str());
      continue;
    }
    // Form feeds go only between printed snippets. Counting those printed, not the position in the
    // list, avoids an empty page when the first ones are damaged.
    if (printed > 0) PrintFormFeed();
    PrintContent(content);
    ++printed;
  }
  PrinterFlush();
  // Read after the flush, so that a failure in sending the last text counts too, and before the
  // jobs are ended. A failure replaces the count of printed snippets in the notice; decoding
  // faults are listed either way.
  const bool failed = PrinterStream().pendingError != 0;
  EndPrinterJobs();
  CloseWindowQuick();
  std::vector<std::string> lines{failed ? "The printer " + Settings.printer.str() + " did not take the text."
                                        : Count(printed, "snippet", "snippets") + " printed on " +
                                              Settings.printer.str()};
  for (const std::string& f : faults) lines.push_back(f);
  Notice(lines);
}

void ShowHelp() {
  const int width = 50, height = static_cast<int>(std::size(kHelp)) + 2;
  // The 14 help lines make a height of 16; on 25 rows the window starts at row 5, on 80 columns at
  // column 16. On a screen too low for it the row stays at 1.
  const int row = std::max(1, (ScreenRows() - height) / 2 + 1), col = (ScreenCols() - width) / 2 + 1;
  OpenWindow(row, col, height, width, ColourSlot(1), ColourSlot(2), 3, wcShadowRight, wcPlain);
  WriteTitle(wcTop, wcCentre, ColourSlot(4), " READER : HELP ");
  WriteTitle(wcBottom, wcLeft, ColourSlot(5), " Any Key Continues ");
  for (std::size_t i = 0; i < std::size(kHelp); ++i)
    WriteAt(row + 1 + static_cast<int>(i), col + 2, ColourSlot(1), kHelp[i]);
  GetKey();
  CloseWindowQuick();
}

// `line` is where the viewer starts: 1 from a volume's list, the matching line from a search that
// hit the content. The viewer gets a span over the local `content`, which must live until ViewText
// returns. A failed decode shows a notice and none of the text.
void ViewSnippet(const SnippetRef& ref, std::int64_t line, std::string_view text) {
  EntryHeader h;
  std::string content;
  SnippetSource source;
  const MessageCode rc = SnippetContent(ref, source, h, content);
  if (rc != kMsgOk) {
    Notice({h.fileName.str() + ": " + MessageText(rc).str(), "The snippet is damaged; it is not shown."});
    return;
  }
  const Str255 title = Str255(Reader.library.volumes[ref.volume].fileName.view()) + " " + h.fileName.view() + " : " +
                       h.title.view();
  // The viewer of the release notes, in their colours, over the content in
  // memory.
  ViewText(std::span(reinterpret_cast<const std::uint8_t*>(content.data()), content.size()), title,
           {0x0F, 0x07, 0x0E, 0x0E, 0x0F}, line, text);
}

// Declared ahead because SnippetList calls it and stands before its definition.
void SearchScreen();


// The volume's snippets until Esc.
void SnippetList(std::size_t volume) {
  // Set together with the read on the next line: SourceVolume takes Reader.opened for this volume
  // number.
  Reader.volume = volume;
  ReadVolumeInMemory(Reader.library.volumes[volume].path, Reader.opened);
  // Every content is decoded once, so that a damaged entry shows as such.
  std::map<std::int32_t, MessageCode> faults;
  {
    // The buffer is reused for every entry, and only the result code is kept, by header position;
    // the content is decoded again when it is viewed, printed or extracted.
    std::string content;
    for (const EntryNode* n = Reader.opened.entries.first; n != nullptr; n = n->next)
      faults[n->headerPosition] = DecodeContent(Reader.opened, *n, Reader.decoder, content);
  }
  // The rows in the sort order, made when the volume is opened and when S
  // changes the order: not at every key.
  const auto orderRows = [&faults] {
    // Sorting replaces the list the old rows point into, so the rows are rebuilt from nothing.
    // Rows and faults grow in step: the same index means the same snippet in both.
    OrderEntries(Reader.opened.entries, Reader.sortMode, Reader.ordered);
    Reader.rows.clear();
    Reader.rowFaults.clear();
    for (const EntryNode* n = Reader.ordered.first; n != nullptr; n = n->next) {
      Reader.rows.push_back(n);
      Reader.rowFaults.push_back(faults[n->headerPosition]);
    }
  };
  orderRows();
  Reader.snippetChoice = 1;
  const LibraryVolume& v = Reader.library.volumes[volume];
  for (;;) {
    // A volume that could not be read to its end gets one more row for the fault. With 5 entries
    // the count is 6, and item 6 shows the message; the bar may stand there, but Enter and Space
    // then do nothing, and X and P see only the marks.
    const bool damagedTail = Reader.opened.fault != kMsgOk;
    const int count = static_cast<int>(Reader.rows.size()) + (damagedTail ? 1 : 0);
    DrawFrame();
    const int width = ListWidth();
    const Str255 title = Str255(" ") + v.fileName.view() + " : " + v.trailer.volumeTitle.view() + " (by " +
                         std::string(SortModeName(Reader.sortMode)) + ") ";
    const int command = RunList(
        [&](int i) {
          if (i > static_cast<int>(Reader.rows.size()))
            return FromText(Field("  damaged: " + MessageText(Reader.opened.fault).str() +
                                      (Reader.rows.empty() ? "" : "; the entries after this one cannot be read"),
                                  width));
          const EntryNode* n = Reader.rows[static_cast<std::size_t>(i - 1)];
          return SnippetRow(n->header, Reader.rowFaults[static_cast<std::size_t>(i - 1)],
                            Reader.marked.count({volume, n->headerPosition, n->header.fileName}) > 0, width);
        },
        count, title, Reader.snippetChoice);
    const bool onEntry = Reader.snippetChoice >= 1 && Reader.snippetChoice <= static_cast<int>(Reader.rows.size());
    const EntryNode* under = onEntry ? Reader.rows[static_cast<std::size_t>(Reader.snippetChoice - 1)] : nullptr;
    // A copy, not a pointer: sorting below replaces the node `under` points at, while the position
    // in `current` is still needed to find the bar's new row.
    const SnippetRef current = under != nullptr ? SnippetRef{volume, under->headerPosition, under->header.fileName}
                                                : SnippetRef{volume, -1, {}};
    switch (command) {
      case kCmdQuit:
        // Emptying the entries also tells SourceVolume that this volume is no longer in memory, so
        // a later command on its marks reads it from disk again.
        FreeEntryList(Reader.ordered);
        FreeEntryList(Reader.opened.entries);
        Reader.opened.bytes.clear();
        return;
      case kCmdSelect:
        if (onEntry) ViewSnippet(current, 1, {});
        break;
      case kCmdToggle:
        if (onEntry) {
          // erase returns how many it removed; 0 means the snippet was not marked, so it is marked
          // now. The bar then moves down one, stopping at the last row, so repeated presses mark a
          // run of snippets.
          if (!Reader.marked.erase(current)) Reader.marked.insert(current);
          if (Reader.snippetChoice < count) ++Reader.snippetChoice;
        }
        break;
      case kCmdSort: {
        // The order is kept in Reader and holds for the volumes opened next; RunReader takes it
        // from the settings again at its start.
        Reader.sortMode = NextSortMode(Reader.sortMode);
        orderRows();
        // The bar stays on the same snippet.
        for (std::size_t i = 0; onEntry && i < Reader.rows.size(); ++i)
          if (Reader.rows[i]->headerPosition == current.headerPosition) Reader.snippetChoice = static_cast<int>(i) + 1;
        break;
      }
      case kCmdExtract: ExtractSnippets(Chosen(onEntry ? &current : nullptr)); break;
      case kCmdPrint: PrintSnippets(Chosen(onEntry ? &current : nullptr)); break;
      // Hits in other volumes are read into a SnippetSource of their own and leave Reader.opened
      // alone, so the rows here are still good when the search returns.
      case kCmdSearch: SearchScreen(); break;
      case kCmdReaderHelp: ShowHelp(); break;
      default: break;
    }
  }
}

// The search prompt, the search with its gauge (Esc stops it) and the
// hits until Esc.
void SearchScreen() {
  std::uint8_t key = 0;
  // The prompt starts with the last text searched for. It is replaced only after Enter on a text
  // that is not blank, so leaving the prompt keeps the old one.
  Str255 text = Reader.searchText;
  InputLine(text, " SEARCH THE LIBRARY ", " Find : ", ColourSlot(1), ColourSlot(7), ColourSlot(5), kEditAsTyped,
            kReaderSearchHistory, key);
  if (key != kKeyEnter || IsBlank(text)) return;
  Reader.searchText = text;

  const int width = 64, row = ScreenRows() / 2 - 1, col = (ScreenCols() - width) / 2 + 1;
  OpenBevelWindow(row, col, 5, width, ColourSlot(1), ColourSlot(1), 3, wcShadowRight, wcPlain, wcLeft);
  WriteTitle(wcTop, wcCentre, ColourSlot(4), " SEARCHING ");
  WriteHi(row + 1, col + 2, ColourSlot(1), ColourSlot(5),
          FromText(Field("Looking for ~" + text.str() + "~ .. Esc stops", width - 4)));
  SearchQuery query;
  query.text = text.str();
  // Kept outside the callback so that it lasts from one gauge call to the next; -1 is no possible
  // percentage.
  std::int16_t percent = -1;
  SearchLibrary(Reader.library, query, Reader.found, [&](std::uint32_t done, std::uint32_t total) {
    // The total is raised to at least 1, so an empty library gives the gauge no zero to divide by.
    Gauge(row + 3, col + 2, width - 4, ColourSlot(3), static_cast<std::int32_t>(done),
          static_cast<std::int32_t>(std::max<std::uint32_t>(total, 1)), percent);
    std::uint16_t word = 0;
    // Takes every key waiting, not just one, so an Esc typed behind other keys is found; keys read
    // before it are dropped. Returning false stops the search, and the hits found until then are
    // still listed.
    while (ReadKeyIfAny(word))
      if ((word & 0xFF) == kKeyEsc) return false;
    return true;
  });
  CloseWindowQuick();
  if (Reader.found.hits.empty()) {
    Notice({"No snippet holds \"" + text.str() + "\"" + (Reader.found.stopped ? " (the search was stopped)." : "."),
            " .. any key continues .."});
    return;
  }
  int choice = 1;
  for (;;) {
    DrawFrame();
    const int listWidth = ListWidth();
    const std::string title = " " + Count(Reader.found.hits.size(), "snippet holds", "snippets hold") + " \"" +
                              text.str() + "\"" + (Reader.found.stopped ? " (stopped)" : "") + " ";
    const int command = RunList(
        [&](int i) { return HitRow(Reader.library, Reader.found.hits[static_cast<std::size_t>(i - 1)], listWidth); },
        static_cast<int>(Reader.found.hits.size()), title, choice);
    if (command == kCmdQuit) return;
    if (choice < 1) continue;
    // A reference into Reader.found, which a new search would replace. This list acts on no search
    // command, so the hit stays good through the switch.
    const SearchHit& hit = Reader.found.hits[static_cast<std::size_t>(choice - 1)];
    const SnippetRef ref{hit.volume, hit.entry.headerPosition, hit.entry.header.fileName};
    switch (command) {
      case kCmdSelect:
        ViewSnippet(ref, (hit.fields & kSearchContent) ? hit.line.number : 1, text.view());
        break;
      case kCmdToggle:
        if (!Reader.marked.erase(ref)) Reader.marked.insert(ref);
        break;
      case kCmdExtract: ExtractSnippets(Chosen(&ref)); break;
      case kCmdPrint: PrintSnippets(Chosen(&ref)); break;
      case kCmdReaderHelp: ShowHelp(); break;
      default: break;
    }
  }
}

// Nothing of an earlier run in this process carries over: not its bars,
// its open volume (whose entries a snippet of the same number would be
// taken from), its marks, its search.
void ResetReader() {
  // The library and the sort mode are not reset here; RunReader sets both right after this call.
  Reader.volumeChoice = Reader.snippetChoice = 1;
  Reader.volume = 0;
  FreeEntryList(Reader.opened.entries);
  Reader.opened.bytes.clear();
  Reader.opened.fault = kMsgOk;
  FreeEntryList(Reader.ordered);
  Reader.rows.clear();
  Reader.rowFaults.clear();
  Reader.marked.clear();
  Reader.searchText.clear();
  Reader.found = {};
  // Resizes from before this run are taken as seen, since OpenFrame uses the present size anyway.
  Reader.seenResizes = ScreenResizeCount();
}

}  // namespace

std::string_view SortModeName(std::uint8_t sortMode) {
  switch (sortMode) {
    case kSortAuthor: return "author";
    case kSortTitle: return "title";
    case kSortDate: return "date";
    default: return "volume order";
  }
}

Str255 VolumeRow(const LibraryVolume& v, int width) {
  const std::string name = Field(v.fileName.view(), 13);
  // With neither trailer nor entries there is no title or count to show, so the fault takes the
  // rest of the row. If something could be read, the fault goes before the title, where cutting is
  // least likely to lose it.
  if (v.fault != kMsgOk && !v.hasTrailer && v.entriesRead == 0)
    return FromText(Field(name + "damaged: " + MessageText(v.fault).str(), width));
  const std::string count = Count(v.ShownCount(), "entry", "entries");
  std::string middle = v.trailer.volumeTitle.str();
  if (v.fault != kMsgOk) middle = "damaged: " + MessageText(v.fault).str() + " - " + middle;
  // Name 13 and count 14 are fixed, the middle takes the rest: 45 of 72 cells. RightCell does not
  // cut, hence the substr on the count below.
  const int middleWidth = std::max(0, width - 13 - 14);
  return FromText(name + Field(middle, middleWidth) + RightCell(count, 14).substr(0, 14));
}

Str255 SnippetRow(const EntryHeader& h, MessageCode fault, bool marked, int width) {
  // The 35 are the fixed cells: mark 2, name 12, size 7, four gaps and 10 for the date. At width
  // 72 the other 37 are split into title 22 and author 15; at 124 both reach their limits, 40 and
  // 35, and the row is padded.
  const int rest = std::max(0, width - 35);
  const int titleWidth = std::min(40, rest * 3 / 5);
  const int authorWidth = std::min(35, rest - titleWidth);
  std::string s = std::string(marked ? "\xFB " : "  ") + Field(h.fileName.view(), 12) + " " +
                  Field(h.title.view(), titleWidth) + " ";
  // The fault text takes the place of author, date and size, and the final Field cuts it to the
  // row.
  if (fault != kMsgOk) {
    s += "damaged: " + MessageText(fault).str();
  } else {
    s += Field(h.author.view(), authorWidth) + " " + DosDateText(h.fileDate) + " " +
         RightCell(std::to_string(h.originalSize), 7);
  }
  return FromText(Field(s, width));
}

Str255 HitRow(const SnippetLibrary& library, const SearchHit& hit, int width) {
  // The two names take 26 cells and the title half of the rest, at most 30: at width 72 that is
  // 23, leaving 22 after the gap for the place of the hit.
  std::string s = Field(library.volumes[hit.volume].fileName.view(), 13) + Field(hit.entry.header.fileName.view(), 13) +
                  Field(hit.entry.header.title.view(), std::min(30, std::max(0, width - 26) / 2)) + " ";
  // A content match goes before the other fields, as it does when SearchScreen chooses the line to
  // open. Otherwise title goes before author, and whatever remains is shown as keywords.
  if (hit.fields & kSearchContent) {
    s += std::to_string(hit.line.number) + ": " + Trim(hit.line.text.substr(0, 255)).str();
  } else {
    s += (hit.fields & kSearchTitle) ? "(title)" : (hit.fields & kSearchAuthor) ? "(author)" : "(keywords)";
  }
  return FromText(Field(s, width));
}

std::span<const std::string_view> ReaderHelpLines() { return kHelp; }

// Returns 0 when the user leaves and 1 when the library cannot be opened. The frame is opened
// before the library, so the failure notice has it as its background and both ways out must close
// it.
int RunReader(std::string_view directory) {
  ResetReader();
  Reader.sortMode = Settings.sortMode;
  OpenFrame();
  if (const MessageCode rc = OpenLibrary(directory, Reader.library)) {
    Notice({std::string(directory) + ": " + MessageText(rc).str(), " .. any key continues .."});
    CloseWindowQuick();
    return 1;
  }
  for (;;) {
    DrawFrame();
    const int width = ListWidth();
    const int command = RunList(
        [&](int i) { return VolumeRow(Reader.library.volumes[static_cast<std::size_t>(i - 1)], width); },
        static_cast<int>(Reader.library.volumes.size()), " Volumes ", Reader.volumeChoice);
    // With no volumes the bar stands on none; the test keeps Enter from indexing an empty list.
    // SnippetList counts volumes from 0, hence the - 1 below.
    const bool onVolume =
        Reader.volumeChoice >= 1 && Reader.volumeChoice <= static_cast<int>(Reader.library.volumes.size());
    switch (command) {
      case kCmdQuit: CloseWindowQuick(); return 0;
      case kCmdSelect:
        if (onVolume) SnippetList(static_cast<std::size_t>(Reader.volumeChoice - 1));
        break;
      // The bar stands on a volume here, not on a snippet, so only marks count; without marks the
      // user is told to set some first.
      case kCmdExtract: ExtractSnippets(Chosen(nullptr)); break;
      case kCmdPrint: PrintSnippets(Chosen(nullptr)); break;
      case kCmdSearch: SearchScreen(); break;
      case kCmdReaderHelp: ShowHelp(); break;
      default: break;
    }
  }
}

}  // namespace morv
