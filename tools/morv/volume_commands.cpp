#include "volume_commands.h"

#include <cstdio>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <string_view>
#include <utility>

#include "archive/crc.h"
#include "archive/entry_list.h"
#include "archive/entry_list_loading.h"
#include "archive/library_change.h"
#include "archive/rebuild_names.h"
#include "archive/volume_access.h"
#include "archive/volume_rebuild.h"
#include "platform/dos_files.h"
#include "platform/file_handle.h"
#include "platform/program_environment.h"
#include "archive/message_table.h"
#include "tool_text.h"
#include "text/file_names.h"
#include "text/string_ops.h"

namespace morv::tool {
namespace {

constexpr std::uint32_t kCopyBlock = 64 * 1024;

int Fault(std::string_view what, std::string_view text) {
  std::cerr << "morv: " << what << ": " << text << "\n";
  return kExitFault;
}
}  // namespace

int Fault(std::string_view what, MessageCode code) {
  // The only sharing violation a volume operation reports is the library's
  // writer lock, held by another program past the wait.
  if (code == dos::kSharingViolation)
    return Fault(what, "the library is in use by another program; nothing was changed, try again when it has finished");
  if (code == kMsgCancelled) return Fault(what, "stopped by a signal; the change under way was undone");
  if (code == dos::kLockViolation)
    return Fault(what, "the library's directory cannot be locked (its file system gives no locks); nothing was changed");
  return Fault(what, MessageText(code).view());
}

bool WaitingNotice(std::string_view what, bool& told) {
  if (!std::exchange(told, true))
    std::cerr << "morv: " << what << ": the library is in use by another program; waiting up to "
              << LockWaitMilliseconds() / 1000 << " s\n";
  return true;
}

namespace {

// Begins the change of the library that holds the volume: its writer lock,
// held until the guard goes, and the library's recovery. False (the fault
// told) when it cannot be had.
bool BeginChangeOf(const std::string& shown, std::string_view volume, LibraryChange& change) {
  bool told = false;
  const MessageCode rc = change.Begin(JustPathName(volume), LockWaitMilliseconds(),
                                      [&shown, &told](int) { return WaitingNotice(shown, told); });
  if (rc == kMsgOk) return true;
  tool::Fault(shown, rc);
  return false;
}

bool Resolve(const std::string& host, PathStr& dos) {
  if (DosPathOf(host, dos)) return true;
  Fault(host, "not on a mapped drive, or longer than 79 characters as a DOS path (see MORV_DRIVES)");
  return false;
}

// A volume named without an extension that does not exist under that name
// is the library volume NAME.MRV.
bool ResolveVolume(const std::string& host, PathStr& dos) {
  if (!Resolve(host, dos)) return false;
  std::size_t dot = 0;
  if (!FileExists(dos) && !HasExtension(JustFileName(dos), dot)) dos = DefaultExtension(dos, "MRV");
  return true;
}

std::string U(std::string_view cp437) { return Utf8FromCp437(cp437); }

// Closes the volume whatever way a command ends.
struct VolumeGuard {
  ~VolumeGuard() {
    CloseVolume();
    ClearHooks();
  }
};

MessageCode LoadAll(EntryList& list, const NameList& patterns) {
  InitEntryList(list);
  LoadEntryList(list, patterns);
  return VolumeError();
}

bool MakePatterns(const std::vector<std::string>& patterns, NameList& list) {
  for (const auto& p : patterns)
    if (!AddPattern(Cp437FromUtf8(p), list)) return false;
  return true;
}

std::string RatioText(std::int32_t packed, std::int32_t original) {
  if (original <= 0) return "    -";
  char buf[16];
  std::snprintf(buf, sizeof buf, "%4.0f%%", 100.0 * packed / original);
  return buf;
}

nlohmann::ordered_json EntryJson(const EntryNode& n) {
  const EntryHeader& h = n.header;
  return {
      {"fileName", U(h.fileName)},
      {"method", U(std::string_view(h.method.data(), h.method.size()))},
      {"packedSize", h.packedSize},
      {"originalSize", h.originalSize},
      {"fileTime", h.fileTime},
      {"fileDate", h.fileDate},
      {"attributes", h.attributes},
      {"crc32", h.crc32},
      {"crc16", h.crc16},
      {"volumeName", U(h.volumeName)},
      {"title", U(h.title)},
      {"author", U(h.author)},
      {"keywords", U(h.keywords)},
      {"headerSize", h.headerSize},
      {"headerChecksum", h.headerChecksum},
      {"headerOffset", n.headerPosition},
      {"dataOffset", n.dataPosition},
  };
}

// Copies a whole file to the end of an open one.
std::uint16_t AppendFile(dos::Handle out, std::string_view source) {
  dos::File in;
  if (const std::uint16_t rc = in.Open(source, dos::kReadOnly)) return rc;
  std::vector<std::uint8_t> buf(kCopyBlock);
  std::uint16_t rc = 0;
  for (;;) {
    std::uint32_t got = 0, written = 0;
    if ((rc = dos::Read(in.get(), buf.data(), kCopyBlock, got)) != 0 || got == 0) break;
    if ((rc = dos::Write(out, buf.data(), got, written)) != 0) break;
    if (written < got) {
      rc = dos::kDiskWriteError;
      break;
    }
  }
  return rc;
}

std::uint16_t FileCrc32(std::string_view path, std::uint32_t& crc) {
  dos::File in;
  if (const std::uint16_t rc = in.Open(path, dos::kReadOnly)) return rc;
  std::vector<std::uint8_t> buf(kCopyBlock);
  crc = kCrc32Start;
  std::uint16_t rc = 0;
  for (;;) {
    std::uint32_t got = 0;
    if ((rc = dos::Read(in.get(), buf.data(), kCopyBlock, got)) != 0 || got == 0) break;
    crc = UpdateCrc32(crc, buf.data(), got);
  }
  return rc;
}

PathStr Upper(std::string_view s) { return PathStr(UpperCaseString(s)); }

}  // namespace

int ListVolume(const std::string& volume, bool json) {
  PathStr name;
  if (!ResolveVolume(volume, name)) return kExitFault;
  VolumeGuard guard;
  OpenVolume(name, VolumeAccess::kReadOnly);
  if (VolumeError() != kMsgOk) return Fault(volume, VolumeError());
  EntryList list;
  const MessageCode loadCode = LoadAll(list, {});
  SetVolumeError(kMsgOk);
  const VolumeTrailer trailer = ReadTrailer();
  const MessageCode trailerCode = VolumeError();

  if (json) {
    nlohmann::ordered_json out;
    out["volume"] = volume;
    out["firstHeaderOffset"] = Volume().firstHeader;
    out["entries"] = nlohmann::ordered_json::array();
    for (const EntryNode* n = list.first; n != nullptr; n = n->next) out["entries"].push_back(EntryJson(*n));
    if (trailerCode == kMsgOk) {
      out["trailer"] = {{"banner", U(trailer.banner)},
                        {"volumeTitle", U(trailer.volumeTitle)},
                        {"entryCount", trailer.entryCount}};
    } else {
      out["trailer"] = nullptr;
    }
    if (loadCode != kMsgOk) out["error"] = {{"code", loadCode}, {"message", MessageText(loadCode).str()}};
    std::cout << out.dump(2) << "\n";
  } else {
    std::printf("Volume %s\n", volume.c_str());
    std::printf("%-12s %10s %10s %5s %-6s %-10s %-8s %-8s %s\n", "Name", "Original", "Packed", "Ratio", "Method",
                "Date", "Time", "CRC-32", "Title");
    std::int64_t original = 0, packed = 0;
    for (const EntryNode* n = list.first; n != nullptr; n = n->next) {
      const EntryHeader& h = n->header;
      std::printf("%-12s %10d %10d %5s %-6s %-10s %-8s %08X %s\n", U(h.fileName).c_str(), h.originalSize,
                  h.packedSize, RatioText(h.packedSize, h.originalSize).c_str(),
                  U(std::string_view(h.method.data(), 5)).c_str(), DosDateText(h.fileDate).c_str(),
                  DosTimeText(h.fileTime).c_str(), h.crc32, U(h.title).c_str());
      original += h.originalSize;
      packed += h.packedSize;
    }
    std::printf("%s\n", std::string(79, '-').c_str());
    std::printf("%-12s %10lld %10lld %5s\n", Count(list.count, "entry", "entries").c_str(),
                static_cast<long long>(original), static_cast<long long>(packed),
                RatioText(static_cast<std::int32_t>(packed), static_cast<std::int32_t>(original)).c_str());
    if (trailerCode == kMsgOk) {
      std::printf("Trailer: \"%s\", %s\n", U(trailer.volumeTitle).c_str(),
                  Count(trailer.entryCount, "entry", "entries").c_str());
    } else {
      std::printf("Trailer: none (%s)\n", MessageText(trailerCode).str().c_str());
    }
  }
  if (loadCode != kMsgOk) return Fault(volume, loadCode);
  return kExitOk;
}

int ExtractEntries(const std::string& volume, const std::vector<std::string>& patterns, const std::string& dir) {
  PathStr name, outDir;
  if (!ResolveVolume(volume, name) || !Resolve(dir.empty() ? "." : dir, outDir)) return kExitFault;
  std::uint16_t attr = 0;
  // A missing target directory is made, as archivers do; its parent must exist.
  if (dos::GetAttributes(outDir, attr) == dos::kFileNotFound) {
    if (const std::uint16_t rc = dos::MakeDirectory(outDir)) return Fault(dir, MessageCode{rc});
    dos::GetAttributes(outDir, attr);
  }
  if ((attr & dos::kAttrDirectory) == 0) return Fault(dir, MessageCode{dos::kPathNotFound});
  NameList filter;
  if (!MakePatterns(patterns, filter)) return Fault(volume, dos::kNotEnoughMemory);
  VolumeGuard guard;
  OpenVolume(name, VolumeAccess::kReadOnly);
  if (VolumeError() != kMsgOk) return Fault(volume, VolumeError());
  EntryList list;
  const MessageCode loadCode = LoadAll(list, filter);
  if (loadCode == kMsgNoEntries) return Fault(volume, "no entry matches (" + MessageText(loadCode).str() + ")");
  int result = kExitOk;
  unsigned serial = 0;
  for (const EntryNode* n = list.first; n != nullptr; n = n->next) {
    const std::string shown = U(n->header.fileName);
    const std::string bare = JustFileName(n->header.fileName).str();
    const PathStr target = AddBackslash(outDir) + bare;
    if (!IsSafeFileName(bare) || target.size() != AddBackslash(outDir).size() + bare.size()) {
      result = Fault(volume + ": " + shown, "not extracted: its name cannot be written safely here");
      continue;
    }
    // The content goes to a new file first, which then takes the name: an
    // existing file (or link) of that name is replaced, never written through.
    PathStr temp;
    const auto taken = [](const PathStr& path) {
      dos::File probe;
      return probe.Open(path, dos::kReadOnly) == dos::kOk && probe.Close() == dos::kOk;
    };
    do {
      char buf[16];
      std::snprintf(buf, sizeof buf, "MRV%05X.$$$", serial++ & 0xFFFFFu);
      temp = AddBackslash(outDir) + buf;
    } while (taken(temp));
    dos::File h;
    if (const std::uint16_t rc = h.Create(temp, 0)) {
      result = Fault(volume + ": " + shown, MessageCode{rc});
      continue;
    }
    std::uint16_t writeError = 0;
    std::int64_t size = 0;
    SetExtractSink([&](const std::uint8_t* block, std::uint32_t count) {
      std::uint32_t written = 0;
      if (writeError != 0) return;
      writeError = dos::Write(h.get(), block, count, written);
      if (writeError == 0 && written < count) writeError = dos::kDiskWriteError;
      size += count;
    });
    Extract(*n);
    MessageCode code = VolumeError() != kMsgOk ? VolumeError() : writeError;
    if (code == kMsgOk) dos::SetFileTime(h.get(), n->header.fileTime, n->header.fileDate);
    if (const std::uint16_t closed = h.Close(); code == kMsgOk) code = closed;
    if (code == kMsgOk && FileExists(target)) code = dos::Erase(target);
    if (code == kMsgOk) code = dos::Rename(temp, target);
    if (code != kMsgOk) {
      dos::Erase(temp);
      result = Fault(volume + ": " + shown, code);
      continue;
    }
    std::printf("extracted %s (%lld bytes)\n", U(bare).c_str(), static_cast<long long>(size));
  }
  if (loadCode != kMsgOk) result = Fault(volume, loadCode);
  return result;
}

int AddFilesToVolume(const std::string& volume, const std::vector<std::string>& files, const AddOptions& options) {
  PathStr name;
  if (!ResolveVolume(volume, name)) return kExitFault;
  struct Source {
    std::string host;
    PathStr directory;  // DOS directory of the file, with its backslash
    PathStr bare;       // upper case
    std::uint32_t crc32 = 0;
    std::uint16_t attributes = 0;
  };
  std::map<std::string, Source> sources;  // by stored name
  for (const auto& f : files) {
    PathStr dosFile;
    if (!Resolve(f, dosFile)) return kExitFault;
    if (Upper(ExpandPath(dosFile)) == Upper(ExpandPath(name))) return Fault(f, "cannot add the volume itself");
    if (!FileExists(dosFile)) return Fault(f, dos::kFileNotFound);
    Source s;
    s.host = f;
    s.bare = Upper(JustFileName(dosFile));
    // A rebuild never adds the names it gives its own files.
    if (IsRebuildName(s.bare)) return Fault(f, "not added: rebuilds use this name for their own files");
    s.directory = dosFile.substr(0, dosFile.size() - s.bare.size());
    if (!DosShortName(s.bare)) return Fault(f, "not a DOS file name (up to 8 characters, a dot and up to 3 more)");
    if (sources.count(s.bare.str()) != 0) {
      std::cerr << "morv: " << f << ": a file of the name " << s.bare.str() << " is given twice\n";
      return kExitUsage;
    }
    if (const std::uint16_t rc = FileCrc32(dosFile, s.crc32)) return Fault(f, MessageCode{rc});
    dos::GetAttributes(dosFile, s.attributes);
    sources[s.bare.str()] = s;
  }

  // The names and the trailer the rebuild builds on are read under the
  // library's lock, which is held until the new volume has its name.
  LibraryChange change;
  if (!BeginChangeOf(volume, name, change)) return kExitFault;
  VolumeGuard guard;
  VolumeTrailer trailer;
  bool created = false;
  if (const MessageCode rc = OpenForAdding(name, trailer, created)) return Fault(volume, rc);
  if (!options.volumeTitle.empty()) trailer.volumeTitle = Cp437FromUtf8(options.volumeTitle);
  const PathStr volumeName = Volume().name;
  const std::string title = Cp437FromUtf8(options.title), author = Cp437FromUtf8(options.author),
                    keywords = Cp437FromUtf8(options.keywords);
  const PathStr storedVolumeName =
      options.volumeName.empty() ? Upper(JustFileName(volumeName)) : PathStr(Cp437FromUtf8(options.volumeName));
  Volume().namesWithoutDirectory = true;
  SetHeaderFillHook([&](EntryHeader& h) {
    const auto it = sources.find(h.fileName.str());
    h.title = title;
    h.author = author;
    h.keywords = keywords;
    h.volumeName = storedVolumeName;
    h.crc32 = it != sources.end() ? it->second.crc32 : 0;
    h.attributes = it != sources.end() ? it->second.attributes : 0;
  });

  // One rebuild takes every file, each named with its directory: all of
  // them go in, with the trailer, or none does.
  NameList patterns;
  for (const auto& [bare, s] : sources) {
    const PathStr pattern = s.directory + (bare.find('.') == std::string::npos ? bare + "." : bare);
    if (!AddPattern(pattern, patterns)) return Fault(volume, dos::kNotEnoughMemory);
  }
  AddFiles(patterns, trailer);
  if (VolumeError() != kMsgOk) return Fault(volume, VolumeError());
  if (const MessageCode rc = CommitLibraryChange()) return Fault(volume, rc);

  OpenVolume(volumeName, VolumeAccess::kReadOnly);
  if (VolumeError() != kMsgOk) return Fault(volume, VolumeError());
  EntryList list;
  LoadAll(list, {});
  for (const EntryNode* n = list.first; n != nullptr; n = n->next) {
    if (sources.count(n->header.fileName.str()) == 0) continue;
    const EntryHeader& h = n->header;
    std::printf("added %s (%d bytes, %d packed, %s)\n", U(h.fileName).c_str(), h.originalSize, h.packedSize,
                U(std::string_view(h.method.data(), 5)).c_str());
  }
  return kExitOk;
}

int DeleteFromVolume(const std::string& volume, const std::vector<std::string>& patterns) {
  PathStr name;
  if (!ResolveVolume(volume, name)) return kExitFault;
  NameList filter;
  if (!MakePatterns(patterns, filter)) return Fault(volume, dos::kNotEnoughMemory);
  LibraryChange change;
  if (!BeginChangeOf(volume, name, change)) return kExitFault;
  VolumeGuard guard;
  OpenVolume(name, VolumeAccess::kReadWrite);
  if (VolumeError() != kMsgOk) return Fault(volume, VolumeError());
  std::vector<std::string> doomed;
  std::uint32_t total = 0;
  {
    EntryList all, list;
    const MessageCode allCode = LoadAll(all, {});
    if (allCode != kMsgOk && allCode != kMsgNoEntries) return Fault(volume, allCode);
    total = all.count;
    const MessageCode code = total == 0 ? kMsgOk : LoadAll(list, filter);
    if (code == kMsgNoEntries) return Fault(volume, "no entry matches (" + MessageText(code).str() + ")");
    if (code != kMsgOk) return Fault(volume, code);
    for (const EntryNode* n = list.first; n != nullptr; n = n->next) doomed.push_back(U(n->header.fileName));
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
  for (const auto& d : doomed) std::printf("deleted %s\n", d.c_str());
  if (erased) std::printf("removed %s: no entries left\n", volume.c_str());
  return kExitOk;
}

int TestVolumes(const std::vector<std::string>& volumes) {
  int result = kExitOk;
  for (const auto& volume : volumes) {
    PathStr name;
    if (!ResolveVolume(volume, name)) {
      result = kExitFault;
      continue;
    }
    VolumeGuard guard;
    OpenVolume(name, VolumeAccess::kReadOnly);
    if (VolumeError() != kMsgOk) {
      result = Fault(volume, VolumeError());
      continue;
    }
    int faults = 0;
    EntryList list;
    const MessageCode loadCode = LoadAll(list, {});
    for (const EntryNode* n = list.first; n != nullptr; n = n->next) {
      // A snippet merged from a release keeps the release's crc32 though the
      // merge ended its text with 0x1A: the crc32 before that byte counts too.
      std::uint32_t crc = kCrc32Start, crcBeforeLast = kCrc32Start;
      std::uint8_t lastByte = 0;
      SetExtractSink([&](const std::uint8_t* b, std::uint32_t c) {
        if (c == 0) return;
        crcBeforeLast = UpdateCrc32(crc, b, c - 1);
        crc = UpdateCrc32(crcBeforeLast, b + c - 1, 1);
        lastByte = b[c - 1];
      });
      Extract(*n);
      if (lastByte == 0x1A && crcBeforeLast == n->header.crc32) crc = crcBeforeLast;
      const std::string what = volume + ": " + U(n->header.fileName);
      if (VolumeError() != kMsgOk) {
        Fault(what, VolumeError());
        ++faults;
      } else if (n->header.crc32 != 0 && crc != n->header.crc32) {
        Fault(what, MessageText(9915).str() + " (crc32)");
        ++faults;
      }
    }
    if (loadCode != kMsgOk && loadCode != kMsgNoEntries) {
      const std::int64_t at =
          list.last != nullptr ? std::int64_t{list.last->dataPosition} + list.last->header.packedSize : Volume().firstHeader;
      Fault(volume + ": header at offset " + std::to_string(at), loadCode);
      ++faults;
    }
    SetVolumeError(kMsgOk);
    const VolumeTrailer trailer = ReadTrailer();
    if (VolumeError() != kMsgOk) {
      Fault(volume + ": trailer", MessageText(VolumeError()).str() +
                                      (VolumeError() == kMsgNotAVolume ? " (the banner lacks the maker's mark)" : ""));
      ++faults;
    } else if (trailer.entryCount != list.count) {
      std::printf("%s: note: the trailer counts %s, the volume holds %u\n", volume.c_str(),
                  Count(trailer.entryCount, "entry", "entries").c_str(), list.count);
    }
    if (faults == 0) {
      std::printf("%s: ok, %s\n", volume.c_str(), Count(list.count, "entry", "entries").c_str());
    } else {
      std::printf("%s: %s\n", volume.c_str(), Count(static_cast<unsigned>(faults), "fault", "faults").c_str());
      result = kExitFault;
    }
  }
  return result;
}

int PackVolume(const std::string& volume, const std::string& output, const std::string& updater) {
  PathStr name, out, program;
  if (!ResolveVolume(volume, name) || !Resolve(output, out)) return kExitFault;
  if (updater.empty()) {
    const PathStr self = ArgumentZero();
    if (self.empty()) return Fault("morvupd", "cannot find it beside this program; name it with --updater");
    program = AddBackslash(JustPathName(self)) + "MORVUPD";
  } else if (!Resolve(updater, program)) {
    return kExitFault;
  }
  const std::string updaterShown = updater.empty() ? std::string("morvupd") : updater;
  if (!FileExists(program)) return Fault(updaterShown, dos::kFileNotFound);
  if (Upper(ExpandPath(out)) == Upper(ExpandPath(name)) || Upper(ExpandPath(out)) == Upper(ExpandPath(program)))
    return Fault(output, "the output must be a new file, not the volume or the program");
  {
    // Only a whole, sound volume goes into a release.
    VolumeGuard guard;
    OpenVolume(name, VolumeAccess::kReadOnly);
    if (VolumeError() == kMsgOk) FindEndOfEntries();
    if (VolumeError() == kMsgOk) ReadTrailer();
    if (VolumeError() != kMsgOk) return Fault(volume, VolumeError());
  }
  dos::File h;
  if (const std::uint16_t rc = h.Create(out, 0)) return Fault(output, MessageCode{rc});
  std::uint16_t rc = AppendFile(h.get(), program);
  if (rc == 0) rc = AppendFile(h.get(), name);
  if (rc == 0) rc = dos::Commit(h.get());
  std::int32_t size = 0;
  if (rc == 0) rc = dos::FileSize(h.get(), size);
  if (const std::uint16_t closed = h.Close(); rc == 0) rc = closed;
  if (rc != 0) {
    dos::Erase(out);
    return Fault(output, MessageCode{rc});
  }
  if (dos::MakeExecutable(out) != dos::kOk) return Fault(output, "cannot make it executable");
  std::printf("packed %s into %s (%d bytes)\n", volume.c_str(), output.c_str(), size);
  return kExitOk;
}

}  // namespace morv::tool
