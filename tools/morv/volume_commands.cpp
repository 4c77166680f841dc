#include "volume_commands.h"

#include <cstdio>
#include <iostream>
#include <map>
#include <string_view>
#include <utility>

#include "archive/crc.h"
#include "archive/entry_list.h"
#include "archive/entry_list_loading.h"
#include "archive/extract_ahead.h"
#include "archive/extracted_file.h"
#include "archive/library_change.h"
#include "archive/message_table.h"
#include "archive/rebuild_names.h"
#include "archive/volume_access.h"
#include "archive/volume_rebuild.h"
#include "files/program_image.h"
#include "platform/break_signals.h"
#include "platform/build_version.h"
#include "platform/dos_files.h"
#include "platform/file_handle.h"
#include "platform/program_environment.h"
#include "text/file_names.h"
#include "text/string_ops.h"
#include "tool_text.h"

namespace morv::tool {
namespace {

constexpr std::uint32_t kCopyBlock = 64 * 1024;
constexpr dos::Handle kStandardOutput = 1;

std::string U(std::string_view cp437) { return ShownCp437(cp437); }

// Why what is of this kind cannot be a volume or a file to read, in words;
// empty for a file (or nothing: the DOS services tell that).
std::string NotAFile(dos::HostKind kind) {
  switch (kind) {
    case dos::HostKind::kDirectory: return "is a directory, not a file";
    case dos::HostKind::kFifo: return "is a FIFO (a named pipe), not a file";
    case dos::HostKind::kSocket: return "is a socket, not a file";
    case dos::HostKind::kDevice: return "is a device, not a file";
    case dos::HostKind::kUnreachable: return "cannot be reached (a directory on the way denies it?)";
    case dos::HostKind::kUnreadable: return "cannot be read (permission denied)";
    case dos::HostKind::kMissing:
    case dos::HostKind::kFile: break;
  }
  return {};
}
std::string NotAFile(std::string_view host) { return NotAFile(dos::KindOfHostPath(host)); }

// Why what stands at a host path cannot be opened as a volume, in words;
// empty for a file (or nothing).
std::string NotAVolume(std::string_view host) {
  const dos::HostKind kind = dos::KindOfHostPath(host);
  if (kind == dos::HostKind::kDirectory) return "is a directory, not a volume; name the volume file (DIR/NAME.MRV)";
  std::string why = NotAFile(kind);
  if (!why.empty()) why += "; a volume is a file";
  return why;
}

// Why what is of this kind cannot be the directory that extract writes to;
// empty for a directory (or nothing: it is made).
std::string NotADirectory(dos::HostKind kind) {
  switch (kind) {
    case dos::HostKind::kDirectory:
    case dos::HostKind::kMissing: return {};
    case dos::HostKind::kFile:
    case dos::HostKind::kUnreadable: return "is a file, not a directory";
    default: {
      const std::string why = NotAFile(kind);
      return why.substr(0, why.find(',')) + ", not a directory";
    }
  }
}

// The host path a resolved DOS path stands for (a missing last name as
// given, in its directory); the DOS path when its directory cannot be
// resolved.
std::string HostOf(std::string_view dos) {
  std::string host;
  if (const std::uint16_t rc = dos::DosToHost(dos, host); rc == dos::kOk || rc == dos::kFileNotFound) return host;
  return std::string(dos);
}

// A volume named without an extension that does not exist under that name
// is the library volume NAME.MRV; what stands under the name it comes to
// is a file or nothing (a directory is never a volume). False with the
// fault told.
bool ResolveVolume(const std::string& host, PathStr& dos) {
  if (!ResolveHostPath(host, dos)) return false;
  std::string why = NotAVolume(host);
  std::size_t dot = 0;
  if (why.empty() && !FileExists(dos) && !HasExtension(JustFileName(dos), dot)) {
    dos = DefaultExtension(dos, "MRV");
    why = NotAVolume(HostOf(dos));
  }
  if (why.empty()) return true;
  Fault(host, why);
  return false;
}

// Closes the volume whatever way a command ends.
struct VolumeGuard {
  // The hooks go too, because the one that AddFilesToVolume sets refers to that function's local
  // variables and must not be called after it returns.
  ~VolumeGuard() {
    CloseVolume();
    ClearHooks();
  }
};

// Opens a volume ResolveVolume named for reading: a volume file, or the
// release an update program carries behind its image. False with the fault
// told.
bool OpenForReading(const std::string& shown, const PathStr& dos) {
  std::int32_t start = 0;
  const ElfSections elf = ReadElfSectionsOf(dos, kUpdateProgramMarkSection);
  if (elf.elf && elf.mark.rfind("MORVUPD ", 0) == 0) start = LoadImageSizeOf(dos);
  OpenVolume(dos, VolumeAccess::kReadOnly, start);
  if (VolumeError() == kMsgOk) return true;
  if (VolumeError() == kMsgNotAVolume && elf.elf)
    Fault(shown, start > 0 ? "an update program that carries no release" : "a program, not a MORV volume",
          kMsgNotAVolume);
  else Fault(shown, VolumeError());
  return false;
}

// The volume a command line names, open for reading; false with the fault told.
bool OpenArgument(const std::string& volume) {
  PathStr name;
  return ResolveVolume(volume, name) && OpenForReading(volume, name);
}

MessageCode LoadAll(EntryList& list, const NameList& patterns) {
  InitEntryList(list);
  // An error may leave a list of the entries read before it, which ListVolumes, ExtractEntries and
  // TestVolumes still use. An empty pattern list stands for the whole volume.
  LoadEntryList(list, patterns);
  return VolumeError();
}

bool MakePatterns(const std::vector<std::string>& patterns, NameList& list) {
  for (const auto& p : patterns)
    if (!AddPattern(Cp437FromUtf8(p), list)) return false;
  return true;
}

std::string RatioText(std::int64_t packed, std::int64_t original) {
  // An empty entry has no ratio, and the division by zero is avoided; 512 packed of 2048 gives
  // 25%.
  if (original <= 0) return "-";
  char buf[16];
  std::snprintf(buf, sizeof buf, "%.0f%%", 100.0 * static_cast<double>(packed) / static_cast<double>(original));
  return buf;
}

// A size in at most `width` columns: in bytes, or in K or M when it does not fit.
std::string SizeText(std::int64_t n, std::size_t width) {
  std::string s = std::to_string(n);
  if (s.size() <= width) return s;
  // Rounding up keeps a small size from showing as 0. 123456789 has nine digits, so at width 8 it
  // becomes 120564K.
  s = std::to_string((n + 1023) / 1024) + "K";
  if (s.size() <= width) return s;
  return std::to_string((n + (1 << 20) - 1) >> 20) + "M";
}

std::string Pad(std::string s, std::size_t width, bool right = false) {
  // The text is shown UTF-8 but counted in code page 437 columns before.
  if (s.size() >= width) return s;
  return right ? std::string(width - s.size(), ' ') + s : s + std::string(width - s.size(), ' ');
}

// A code page 437 field for the listing: control bytes as \xNN, cut to
// width with a mark, as UTF-8; padded to width.
std::string Field(std::string_view cp437, std::size_t width, bool wide) {
  const std::string escaped = EscapedCp437(cp437);
  const std::string fitted = wide ? escaped : FitWidth(escaped, width);
  const std::size_t columns = fitted.size();
  std::string out = Utf8FromCp437(fitted);
  if (columns < width) out += std::string(width - columns, ' ');
  return out;
}

std::string Trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Copies a whole file to the end of an open one.
std::uint16_t AppendFile(dos::Handle out, std::string_view source) {
  dos::File in;
  if (const std::uint16_t rc = in.Open(source, dos::kReadOnly)) return rc;
  std::vector<std::uint8_t> buf(kCopyBlock);
  std::uint16_t rc = 0;
  for (;;) {
    std::uint32_t got = 0, written = 0;
    // Reading nothing with no error is the end of the file, and rc is then 0, so the function
    // reports success.
    if ((rc = dos::Read(in.get(), buf.data(), kCopyBlock, got)) != 0 || got == 0) break;
    if ((rc = dos::Write(out, buf.data(), got, written)) != 0) break;
    // A short write with no error code means that the room ran out, and it is turned into a code;
    // otherwise the copy would lack bytes unnoticed.
    if (written < got) {
      rc = dos::kDiskWriteError;
      break;
    }
  }
  return rc;
}

PathStr Upper(std::string_view s) { return PathStr(UpperCaseString(s)); }

// The last component of a host path.
std::string_view HostBaseName(std::string_view host) {
  while (host.size() > 1 && host.back() == '/') host.remove_suffix(1);
  const std::size_t slash = host.rfind('/');
  return slash == std::string_view::npos ? host : host.substr(slash + 1);
}

void ListLines(const std::string& volume, const EntryList& list, const VolumeTrailer& trailer,
               MessageCode trailerCode, const ListOptions& options) {
  const bool wide = options.wide;
  std::printf("Volume %s\n", Shown(volume).c_str());
  if (wide) {
    std::printf("%-12s %10s %10s %5s %-6s %-10s %-8s %-8s %s\n", "Name", "Original", "Packed", "Ratio", "Method",
                "Date", "Time", "CRC-32", "Title");
  } else {
    // 12 + 8 + 8 + 4 + 10 + 8 + 23, and the blanks between: 79 columns.
    std::printf("%-12s %8s %8s %4s %-10s %-8s %s\n", "Name", "Original", "Packed", "Rate", "Date", "CRC-32",
                "Title");
  }
  // The totals are 64-bit because the 32-bit sizes of several entries can add up past 2 GB.
  std::int64_t original = 0, packed = 0;
  for (const EntryNode* n = list.first; n != nullptr; n = n->next) {
    const EntryHeader& h = n->header;
    const std::string method = Field(std::string_view(h.method.data(), h.method.size()), 6, true);
    if (wide) {
      std::printf("%s %10d %10d %5s %s %-10s %-8s %08X %s\n", Field(h.fileName, 12, true).c_str(), h.originalSize,
                  h.packedSize, RatioText(h.packedSize, h.originalSize).c_str(), method.c_str(),
                  DosDateText(h.fileDate).c_str(), DosTimeText(h.fileTime).c_str(), h.crc32,
                  Field(h.title, 0, true).c_str());
    } else {
      std::printf("%s %s %s %s %-10s %08X %s\n", Field(h.fileName, 12, false).c_str(),
                  Pad(SizeText(h.originalSize, 8), 8, true).c_str(), Pad(SizeText(h.packedSize, 8), 8, true).c_str(),
                  Pad(RatioText(h.packedSize, h.originalSize), 4, true).c_str(), DosDateText(h.fileDate).c_str(),
                  h.crc32, Trimmed(Field(h.title, 23, false)).c_str());
    }
    if (options.report.Verbose()) {
      std::printf("    %s %s, %s, at %d; author \"%s\", keywords \"%s\", volume %s\n", method.c_str(),
                  DosTimeText(h.fileTime).c_str(), Count(static_cast<unsigned>(h.headerSize), "header byte",
                                                         "header bytes").c_str(),
                  n->headerPosition, U(h.author).c_str(), U(h.keywords).c_str(), U(h.volumeName).c_str());
    }
    original += h.originalSize;
    packed += h.packedSize;
  }
  std::printf("%s\n", std::string(wide ? 79 : 79, '-').c_str());
  if (wide) {
    std::printf("%-12s %10lld %10lld %5s\n", Count(list.count, "entry", "entries").c_str(),
                static_cast<long long>(original), static_cast<long long>(packed), RatioText(packed, original).c_str());
  } else {
    std::printf("%-12s %8s %8s %4s\n", Count(list.count, "entry", "entries").c_str(),
                Pad(SizeText(original, 8), 8, true).c_str(), Pad(SizeText(packed, 8), 8, true).c_str(),
                Pad(RatioText(packed, original), 4, true).c_str());
  }
  if (trailerCode == kMsgOk) {
    std::printf("Trailer: \"%s\", %s\n", U(trailer.volumeTitle).c_str(),
                Count(trailer.entryCount, "entry", "entries").c_str());
  } else {
    std::printf("Trailer: none (%s)\n",
                trailerCode == kMsgNotAVolume ? "its banner lacks the maker's mark" : Reason(trailerCode).c_str());
  }
}

}  // namespace

int ListVolumes(const std::vector<std::string>& volumes, const ListOptions& options) {
  int result = kExitOk;
  Json doc{{"command", "list"}, {"volumes", Json::array()}};
  bool first = true;
  for (const std::string& volume : volumes) {
    if (BreakPending()) break;
    VolumeGuard guard;
    if (!OpenArgument(volume)) {
      result = kExitFault;
      continue;
    }
    EntryList list;
    const MessageCode loadCode = LoadAll(list, {});
    SetVolumeError(kMsgOk);
    const VolumeTrailer trailer = ReadTrailer();
    const MessageCode trailerCode = VolumeError();
    if (options.report.json) {
      Json v{{"volume", volume}, {"entries", Json::array()}};
      for (const EntryNode* n = list.first; n != nullptr; n = n->next) v["entries"].push_back(EntryJson(*n));
      v["trailer"] = trailerCode == kMsgOk ? TrailerJson(trailer) : Json(nullptr);
      doc["volumes"].push_back(std::move(v));
    } else if (options.report.verbosity == Verbosity::kQuiet) {
      for (const EntryNode* n = list.first; n != nullptr; n = n->next) std::printf("%s\n", U(n->header.fileName).c_str());
    } else {
      if (!first) std::printf("\n");
      ListLines(volume, list, trailer, trailerCode, options);
    }
    first = false;
    if (loadCode != kMsgOk && loadCode != kMsgNoEntries) result = Fault(volume, loadCode);
  }
  if (options.report.json) PrintDocument(std::move(doc));
  return result;
}

int ExtractEntries(const std::string& volume, const std::vector<std::string>& patterns,
                   const ExtractOptions& options) {
  if (options.directory == "-")
    return UsageFault("-d -", "'-' is no directory; -p (--to-stdout) writes the entries to standard output");
  PathStr name, outDir;
  if (!ResolveVolume(volume, name)) return kExitFault;
  const std::string dirShown = options.directory.empty() ? "." : options.directory;
  if (!options.toStdout) {
    if (const std::string why = NotADirectory(dos::KindOfHostPath(dirShown)); !why.empty())
      return Fault(dirShown, why);
    if (!ResolveHostPath(dirShown, outDir)) return kExitFault;
  }
  NameList filter;
  if (!MakePatterns(patterns, filter)) return Fault(volume, dos::kNotEnoughMemory);
  VolumeGuard guard;
  if (!OpenForReading(volume, name)) return kExitFault;
  EntryList list;
  const MessageCode loadCode = LoadAll(list, filter);
  if (loadCode == kMsgNoEntries)
    return Fault(volume, patterns.empty() ? "holds no entries" : "no entry matches the patterns", loadCode);

  Json doc{{"command", "extract"}, {"volume", volume}, {"directory", options.toStdout ? Json(nullptr) : Json(dirShown)},
           {"entries", Json::array()}};
  if (!options.toStdout) {
    // The directory is made only now that the volume has opened; as
    // archivers do, only its last level, its parent must exist.
    std::uint16_t attr = 0;
    const std::uint16_t probe = dos::GetAttributes(outDir, attr);
    if (probe == dos::kFileNotFound && dos::KindOfHostPath(dirShown) == dos::HostKind::kMissing) {
      if (const std::uint16_t rc = dos::MakeDirectory(outDir)) return Fault(dirShown, rc);
      dos::GetAttributes(outDir, attr);
    } else if (probe != dos::kOk) {
      const std::string why = NotADirectory(dos::KindOfHostPath(dirShown));
      return Fault(dirShown, why.empty() ? Reason(probe) : why);
    }
    if ((attr & dos::kAttrDirectory) == 0) return Fault(dirShown, "is a file, not a directory");
    RemoveExtractLeftovers(outDir);
  }
  // The directory is opened once for all the files written into it.
  ExtractDirectory into;
  if (!options.toStdout) into.Open(outDir);

  int result = kExitOk;
  unsigned kept = 0, refused = 0;
  // Workers decode the entries ahead; each is written in its turn.
  ExtractAhead ahead;
  ahead.Begin(list);
  for (const EntryNode* n = list.first; n != nullptr && !BreakPending(); n = n->next) {
    const std::string what = EntryWhat(volume, n->header.fileName);
    const std::string entryName = Utf8FromCp437(n->header.fileName);
    // The entry's part of the document, made only when there is one.
    Json e = options.report.json ? EntryJson(*n) : Json();
    const std::string bareCp437 = JustFileName(n->header.fileName).str();
    // The host name: the entry's name in UTF-8 (its code page 437
    // characters as themselves).
    const std::string bare = Utf8FromCp437(bareCp437);
    const PathStr target = AddBackslash(outDir) + bare;
    std::string targetShown = (dirShown == "." ? std::string() : dirShown + (dirShown.back() == '/' ? "" : "/")) + bare;
    auto done = [&](const char* outcome, const std::string& file) {
      if (!options.report.json) return;
      e["outcome"] = outcome;
      e["file"] = file.empty() ? Json(nullptr) : Json(file);
      doc["entries"].push_back(std::move(e));
    };
    if (!options.toStdout && (!IsSafeFileName(bareCp437) || target.size() != AddBackslash(outDir).size() + bare.size())) {
      result = Fault(what, "not extracted: its name cannot be written safely here", 0, entryName);
      done("failed", "");
      continue;
    }
    if (!options.toStdout && options.existing != ExistingFile::kOverwrite) {
      // Whatever stands under the name, in any letter case: a file, a
      // directory, a FIFO or a device.
      if (into.Holds(bare)) {
        if (options.existing == ExistingFile::kKeep) {
          ++kept;
          if (options.report.Lines()) std::printf("kept %s (it exists)\n", Shown(targetShown).c_str());
          done("kept", targetShown);
        } else {
          ++refused;
          result = Fault(targetShown, "exists; not overwritten (--overwrite replaces it, --keep skips it)", 0, entryName);
          done("exists", targetShown);
        }
        continue;
      }
    }
    std::uint16_t writeError = 0;
    std::int64_t size = 0;
    if (options.toStdout) {
      ahead.Extract(*n, [&](const std::uint8_t* block, std::uint32_t count) {
        std::uint32_t written = 0;
        if (writeError == 0) writeError = dos::Write(kStandardOutput, block, count, written);
        if (writeError == 0 && written < count) writeError = dos::kDiskWriteError;
        size += count;
      });
      const MessageCode code = VolumeError() != kMsgOk ? VolumeError() : writeError;
      if (code != kMsgOk) {
        result = Fault(code == writeError ? std::string("standard output") : what, code, entryName);
        done("failed", "");
        if (code == writeError) break;
        continue;
      }
      done("extracted", "");
      continue;
    }
    const ExtractedFile written = into.Write(
        bare, options.existing == ExistingFile::kOverwrite, n->header.fileTime, n->header.fileDate,
        [&](const ExtractSink& sink) {
          ahead.Extract(*n, sink);
          return VolumeError();
        },
        [] { return BreakPending(); });
    size = written.size;
    if (written.code != kMsgOk) {
      if (written.code != kMsgCancelled) result = Fault(written.targetFault ? targetShown : what, written.code, entryName);
      done("failed", "");
      continue;
    }
    if (options.report.Lines())
      std::printf("extracted %s (%lld bytes)\n", Shown(targetShown).c_str(), static_cast<long long>(size));
    done("extracted", targetShown);
  }
  // Nothing is flushed, as cp and tar flush nothing: the files reach the
  // disk with the host's own writeback. A flush of the directory would keep
  // the names through a crash but not the contents, which are not flushed,
  // so that a second extraction would meet empty files under them.
  if (loadCode != kMsgOk) result = Fault(volume, loadCode);
  if (refused > 0 && !options.report.json)
    std::cerr << "morv: " << Shown(volume) << ": " << Count(refused, "file", "files") << " left as "
              << (refused == 1 ? "it was (it exists)" : "they were (they exist)") << "\n";
  (void)kept;
  if (options.report.json) PrintDocument(std::move(doc));
  return result;
}

namespace {

// Takes a text of the command line into code page 437 for a field of
// `capacity` characters: a character the code page lacks refuses it
// (false, the reason in `why`); one with a clear equivalent is written so,
// and a text that is too long is cut; each with a warning.
bool FieldText(std::string_view option, const std::string& given, std::size_t capacity, std::string& out,
               std::string& why) {
  // The text is converted before its length is checked, so capacity counts code page characters:
  // 39 letters and one … become 42 characters, and a field of 40 cuts two. Each is one byte, so
  // the cut cannot split one.
  const Cp437Text t = ToCp437(given);
  if (!t.lacking.empty()) {
    why = "holds " + t.lacking.front() + (t.lacking.size() > 1 ? " and more" : "") + ", which code page 437 lacks";
    return false;
  }
  out = t.text;
  if (t.transliterated) Warning(option, "written in code page 437 as \"" + ShownCp437(out) + "\"");
  if (out.size() > capacity) {
    out.resize(capacity);
    Warning(option, "longer than its " + std::to_string(capacity) + " characters; cut to \"" + ShownCp437(out) + "\"");
  }
  return true;
}

}  // namespace

int AddFilesToVolume(const std::string& volume, const std::vector<std::string>& files, const AddOptions& options) {
  PathStr name;
  if (!ResolveVolume(volume, name)) return kExitFault;
  const PathStr volumeFull = Upper(ExpandPath(name));

  // Every refusal is told before anything changes; one refusal keeps the
  // volume as it is.
  std::vector<std::pair<std::string, std::string>> refusals;  // what, why
  auto refuse = [&refusals](std::string what, std::string why) { refusals.emplace_back(std::move(what), std::move(why)); };

  std::string title, author, keywords, volumeTitle, storedVolumeNameText, why;
  if (!FieldText("--title", options.title, 40, title, why)) refuse("--title", why);
  if (!FieldText("--author", options.author, 35, author, why)) refuse("--author", why);
  if (!FieldText("--keywords", options.keywords, 70, keywords, why)) refuse("--keywords", why);
  if (!FieldText("--volume-title", options.volumeTitle, 65, volumeTitle, why)) refuse("--volume-title", why);
  if (!FieldText("--volume-name", options.volumeName, 12, storedVolumeNameText, why)) refuse("--volume-name", why);

  struct Source {
    std::string host;
    PathStr dos;
    PathStr stored;  // code page 437, upper case
    std::uint16_t attributes = 0;
  };
  std::vector<Source> sources;
  std::map<std::string, std::size_t> byStored;  // stored name -> index in sources
  for (const auto& f : files) {
    if (f == "-") {
      refuse(f, "standard input cannot be added; save it to a file first");
      continue;
    }
    Source s;
    s.host = f;
    if (!DosPathOf(f, s.dos)) {
      refuse(f, std::string(kNoDosPath));
      continue;
    }
    const dos::HostKind kind = dos::KindOfHostPath(f);
    if (kind == dos::HostKind::kMissing) {
      refuse(f, "File not found");
      continue;
    }
    if (kind == dos::HostKind::kDirectory) {
      refuse(f, "is a directory; add the files in it (DIR/*)");
      continue;
    }
    if (const std::string w = NotAFile(kind); !w.empty()) {
      refuse(f, w);
      continue;
    }
    if (Upper(s.dos) == Upper(name) || Upper(ExpandPath(s.dos)) == volumeFull) {
      refuse(f, "is the volume itself");
      continue;
    }
    const Cp437Text bare = ToCp437(HostBaseName(f));
    if (!bare.lacking.empty()) {
      refuse(f, "its name holds " + bare.lacking.front() + ", which code page 437 lacks; copy it under another name");
      continue;
    }
    s.stored = Upper(bare.text);
    // A rebuild never adds the names it gives its own files.
    if (IsRebuildName(s.stored)) {
      refuse(f, "rebuilds use this name for their own files");
      continue;
    }
    if (const std::string fault = DosNameFault(s.stored.view()); !fault.empty()) {
      refuse(f, "not a DOS file name: " + fault);
      continue;
    }
    if (const auto it = byStored.find(s.stored.str()); it != byStored.end()) {
      refuse(f, "its name " + ShownCp437(s.stored) + " is given twice (also by " + sources[it->second].host + ")");
      continue;
    }
    dos::GetAttributes(s.dos, s.attributes);
    if (bare.transliterated) Warning(f, "stored as " + ShownCp437(s.stored));
    byStored[s.stored.str()] = sources.size();
    sources.push_back(std::move(s));
  }
  if (!refusals.empty()) {
    for (const auto& [what, reason] : refusals) Fault(what, "not added: " + reason);
    Fault(volume, "nothing was added (" + Count(static_cast<unsigned>(refusals.size()), "refusal", "refusals") +
                      "); the volume is as it was");
    if (options.report.json) PrintDocument(Json{{"command", "add"}, {"volume", volume}, {"entries", Json::array()}});
    return kExitFault;
  }

  // The names and the trailer the rebuild builds on are read under the
  // library's lock, which is held until the new volume has its name.
  LibraryChange change;
  if (const MessageCode rc = change.Begin(JustPathName(name), LockWaitMilliseconds(), LockWaiter(volume)))
    return Fault(volume, rc);
  VolumeGuard guard;
  VolumeTrailer trailer;
  bool created = false;
  if (const MessageCode rc = OpenForAdding(name, trailer, created)) return Fault(volume, rc);
  if (!options.volumeTitle.empty()) trailer.volumeTitle = volumeTitle;
  const PathStr volumeName = Volume().name;
  const PathStr storedVolumeName =
      options.volumeName.empty() ? Upper(JustFileName(volumeName)) : PathStr(storedVolumeNameText);
  SetHeaderFillHook([&](EntryHeader& h) {
    const auto it = byStored.find(h.fileName.str());
    h.title = title;
    h.author = author;
    h.keywords = keywords;
    h.volumeName = storedVolumeName;
    h.attributes = it != byStored.end() ? sources[it->second].attributes : 0;
  });

  // One rebuild takes every file: all of them go in, with the trailer, or
  // none does.
  std::vector<FileToAdd> toAdd;
  toAdd.reserve(sources.size());
  for (const Source& s : sources) toAdd.push_back({s.dos, s.stored});
  AddNamedFiles(toAdd, trailer);
  if (VolumeError() != kMsgOk) return Fault(volume, VolumeError());
  if (const MessageCode rc = CommitLibraryChange()) return Fault(volume, rc);

  Json doc{{"command", "add"}, {"volume", volume}, {"created", created}, {"entries", Json::array()}};
  OpenVolume(volumeName, VolumeAccess::kReadOnly);
  if (VolumeError() != kMsgOk) return Fault(volume, VolumeError());
  EntryList list;
  LoadAll(list, {});
  for (const EntryNode* n = list.first; n != nullptr; n = n->next) {
    const auto it = byStored.find(n->header.fileName.str());
    if (it == byStored.end()) continue;
    const EntryHeader& h = n->header;
    if (options.report.json) {
      Json e = EntryJson(*n);
      e["source"] = sources[it->second].host;
      doc["entries"].push_back(std::move(e));
    } else if (options.report.Lines()) {
      std::printf("added %s (%d bytes, %d packed, %s)%s\n", U(h.fileName).c_str(), h.originalSize, h.packedSize,
                  U(std::string_view(h.method.data(), 5)).c_str(),
                  options.report.Verbose() ? (" from " + Shown(sources[it->second].host)).c_str() : "");
    }
  }
  if (options.report.json) PrintDocument(std::move(doc));
  return kExitOk;
}

int DeleteFromVolume(const std::string& volume, const std::vector<std::string>& patterns,
                     const ReportOptions& report) {
  PathStr name;
  if (!ResolveVolume(volume, name)) return kExitFault;
  NameList filter;
  if (!MakePatterns(patterns, filter)) return Fault(volume, dos::kNotEnoughMemory);
  LibraryChange change;
  if (const MessageCode rc = change.Begin(JustPathName(name), LockWaitMilliseconds(), LockWaiter(volume)))
    return Fault(volume, rc);
  VolumeGuard guard;
  OpenVolume(name, VolumeAccess::kReadWrite);
  if (VolumeError() != kMsgOk) return Fault(volume, VolumeError());
  Json doc{{"command", "delete"}, {"volume", volume}, {"entries", Json::array()}};
  std::vector<std::string> doomed;
  std::uint32_t total = 0;
  {
    EntryList all, list;
    const MessageCode allCode = LoadAll(all, {});
    if (allCode != kMsgOk && allCode != kMsgNoEntries) return Fault(volume, allCode);
    total = all.count;
    const MessageCode code = total == 0 ? kMsgOk : LoadAll(list, filter);
    if (code == kMsgNoEntries)
      return Fault(volume, "no entry matches (" + MessageText(code).str() + "); nothing was deleted", code);
    if (code != kMsgOk) return Fault(volume, code);
    for (const EntryNode* n = list.first; n != nullptr; n = n->next) {
      doomed.push_back(U(n->header.fileName));
      doc["entries"].push_back(EntryJson(*n));
    }
  }
  // The rebuild keeps the volume's own trailer, with the new count; one that
  // would leave no entry erases the volume at the commit instead, and so
  // does a volume without any entry (met from elsewhere), whatever the
  // patterns say.
  const bool erased = doomed.size() == total;
  if (total == 0) {
    StageErase(name, Volume().file.Release());
    CloseVolume();
  } else {
    DeleteEntries(filter);
    if (VolumeError() != kMsgOk) return Fault(volume, VolumeError());
  }
  if (const MessageCode rc = CommitLibraryChange()) return Fault(volume, rc);
  if (report.json) {
    doc["volumeRemoved"] = erased;
    PrintDocument(std::move(doc));
    return kExitOk;
  }
  if (report.Lines())
    for (const auto& d : doomed) std::printf("deleted %s\n", d.c_str());
  if (erased && report.Lines()) std::printf("removed %s: no entries left\n", Shown(volume).c_str());
  return kExitOk;
}

int TestVolumes(const std::vector<std::string>& volumes, const ReportOptions& report) {
  int result = kExitOk;
  Json doc{{"command", "test"}, {"volumes", Json::array()}};
  ExtractAhead ahead;  // its workers serve one volume after the other
  for (const auto& volume : volumes) {
    if (BreakPending()) break;
    VolumeGuard guard;
    if (!OpenArgument(volume)) {
      result = kExitFault;
      doc["volumes"].push_back({{"volume", volume}, {"ok", false}, {"entries", Json::array()}, {"trailer", nullptr}});
      continue;
    }
    Json v{{"volume", volume}, {"ok", true}, {"entries", Json::array()}};
    int faults = 0;
    EntryList list;
    const MessageCode loadCode = LoadAll(list, {});
    ahead.Begin(list);
    for (const EntryNode* n = list.first; n != nullptr && !BreakPending(); n = n->next) {
      // A snippet merged from a release keeps the release's crc32 though the
      // merge ended its text with 0x1A: the crc32 before that byte counts too.
      std::uint32_t crc = kCrc32Start, crcBeforeLast = kCrc32Start;
      std::uint8_t lastByte = 0;
      ahead.Extract(*n, [&](const std::uint8_t* b, std::uint32_t c) {
        if (c == 0) return;
        crcBeforeLast = UpdateCrc32(crc, b, c - 1);
        crc = UpdateCrc32(crcBeforeLast, b + c - 1, 1);
        lastByte = b[c - 1];
      });
      if (lastByte == 0x1A && crcBeforeLast == n->header.crc32) crc = crcBeforeLast;
      const std::string what = EntryWhat(volume, n->header.fileName);
      const std::string entryName = Utf8FromCp437(n->header.fileName);
      bool ok = true;
      if (VolumeError() != kMsgOk) {
        Fault(what, VolumeError(), entryName);
        ok = false;
        ++faults;
      } else if (n->header.crc32 != 0 && crc != n->header.crc32) {
        Fault(what, MessageText(9915).str() + " (crc32)", 9915, entryName);
        ok = false;
        ++faults;
      } else if (report.Verbose()) {
        std::printf("%s: %s ok\n", Shown(volume).c_str(), U(n->header.fileName).c_str());
      }
      // The entry's part of the document, made only when there is one.
      if (report.json) {
        Json e = EntryJson(*n);
        e["ok"] = ok;
        v["entries"].push_back(std::move(e));
      }
    }
    if (loadCode != kMsgOk && loadCode != kMsgNoEntries) {
      const std::int64_t at = list.last != nullptr
                                  ? std::int64_t{list.last->dataPosition} + list.last->header.packedSize
                                  : Volume().firstHeader;
      Fault(volume + ": header at offset " + std::to_string(at), loadCode);
      ++faults;
    }
    SetVolumeError(kMsgOk);
    const VolumeTrailer trailer = ReadTrailer();
    v["trailer"] = VolumeError() == kMsgOk ? TrailerJson(trailer) : Json(nullptr);
    if (VolumeError() != kMsgOk) {
      Fault(volume + ": trailer", VolumeError() == kMsgNotAVolume ? std::string("its banner lacks the maker's mark")
                                                                  : Reason(VolumeError()),
            VolumeError());
      ++faults;
    } else if (trailer.entryCount != list.count && !report.json) {
      std::printf("%s: note: the trailer counts %s, the volume holds %u\n", Shown(volume).c_str(),
                  Count(trailer.entryCount, "entry", "entries").c_str(), list.count);
    }
    v["ok"] = faults == 0;
    doc["volumes"].push_back(std::move(v));
    if (faults == 0) {
      if (report.Lines()) std::printf("%s: ok, %s\n", Shown(volume).c_str(), Count(list.count, "entry", "entries").c_str());
    } else {
      if (!report.json)
        std::printf("%s: %s\n", Shown(volume).c_str(), Count(static_cast<unsigned>(faults), "fault", "faults").c_str());
      result = kExitFault;
    }
  }
  if (report.json) PrintDocument(std::move(doc));
  return result;
}

int PackVolume(const std::string& volume, const std::string& output, const std::string& updater,
               const ReportOptions& report) {
  if (output == "-")
    return UsageFault("-o -", "a release is a program file; name the file to write (standard output cannot run)");
  PathStr name, out, program;
  if (!ResolveVolume(volume, name) || !ResolveHostPath(output, out)) return kExitFault;
  if (updater.empty()) {
    const PathStr self = ArgumentZero();
    if (self.empty()) return Fault("morvupd", "cannot find it beside this program; name it with --updater");
    program = AddBackslash(JustPathName(self)) + "MORVUPD";
  } else if (!ResolveHostPath(updater, program)) {
    return kExitFault;
  }
  const std::string updaterShown = updater.empty() ? HostOf(program) : updater;
  if (const std::string why = NotAFile(HostOf(program)); !why.empty()) return Fault(updaterShown, why);
  if (!FileExists(program)) return Fault(updaterShown, dos::kFileNotFound);
  // Only an update program of this very build carries a release: an ELF
  // program with the update program's mark of this version, without debug
  // information (which would only make the release big).
  const ElfSections elf = ReadElfSectionsOf(program, kUpdateProgramMarkSection);
  if (!elf.elf || !elf.executable)
    return Fault(updaterShown, "not an update program (not an ELF program); name morvupd of this build with --updater");
  if (elf.mark.rfind("MORVUPD ", 0) != 0)
    return Fault(updaterShown, "not an update program (it carries no update program's mark); name morvupd of this "
                               "build with --updater");
  if (elf.mark != UpdateProgramMark())
    return Fault(updaterShown, "an update program of another build (" + elf.mark.substr(8) + ", this is " +
                                   std::string(BuildVersion()) + "); use morvupd of this build");
  if (LoadImageSizeOf(program) != FileSizeOf(program) && FileSizeOf(program) > 0)
    return Fault(updaterShown, "carries a release already; pack onto the update program itself");
  if (elf.debugInfo)
    return Fault(updaterShown, "carries debug information; strip it first (strip --strip-debug FILE)");
  if (Upper(ExpandPath(out)) == Upper(ExpandPath(name)) || Upper(ExpandPath(out)) == Upper(ExpandPath(program)) ||
      dos::SameFile(out, name) || dos::SameFile(out, program))
    return Fault(output, "the output must be a new file, not the volume or the program");
  if (const std::string why = NotAFile(output); !why.empty()) return Fault(output, why);
  {
    // Only a whole, sound volume goes into a release.
    VolumeGuard guard;
    if (!OpenForReading(volume, name)) return kExitFault;
    FindEndOfEntries();
    if (VolumeError() == kMsgOk) ReadTrailer();
    if (VolumeError() != kMsgOk)
      return Fault(volume, VolumeError() == kMsgNotAVolume ? "its trailer lacks the maker's mark; not packed"
                                                           : Reason(VolumeError()) + "; not packed",
                   VolumeError());
  }
  dos::File h;
  if (const std::uint16_t rc = h.Create(out, 0)) return Fault(output, rc);
  std::uint16_t rc = AppendFile(h.get(), program);
  if (rc == 0) rc = AppendFile(h.get(), name);
  if (rc == 0) rc = dos::Commit(h.get());
  std::int32_t size = 0;
  if (rc == 0) rc = dos::FileSize(h.get(), size);
  if (const std::uint16_t closed = h.Close(); rc == 0) rc = closed;
  if (rc != 0) {
    dos::Erase(out);
    return Fault(output, rc);
  }
  if (dos::MakeExecutable(out) != dos::kOk) return Fault(output, "cannot make it executable");
  if (report.Lines())
    std::printf("packed %s into %s (%d bytes)\n", Shown(volume).c_str(), Shown(output).c_str(), size);
  return kExitOk;
}

}  // namespace morv::tool
