/*
 * Turns what goes wrong in a command into a line on standard error and a record in ToolRun, and
 * builds the JSON pieces the commands share. Faults given by code are put into words and then pass
 * through the text form of Fault, the one place that adds to the record. PrintDocument later
 * copies that record into the document, so faults must be reported before it is called.
 * StartToolRun has to come before each command, or the faults of the previous one would appear
 * again.
 */
#include "tool_report.h"

#include <iostream>
#include <utility>

#include "archive/library_change.h"
#include "platform/break_signals.h"
#include "platform/dos_files.h"
#include "text/string_ops.h"
#include "tool_text.h"

namespace morv::tool {
namespace {

// What to do about a code, where the tool can say it.
std::string_view Advice(MessageCode code) {
  // Just the last four digits count, so 19964 gets the same advice as 9964.
  switch (code % 10000) {
    case dos::kSharingViolation: return "nothing was changed, try again when it has finished";
    case dos::kLockViolation: return "nothing was changed";
    case dos::kDiskWriteError: return "nothing was changed; make room and try again";
    case kMsgCancelled % 10000: return "the change under way was undone";
    case dos::kAccessDenied: return "check the permissions";
    case 9964:
    case 9962:
    case 9915: return "morv test names each fault";
    default: return {};
  }
}

Json FaultsJson() {
  Json all = Json::array();
  for (const ToolFault& f : Faults()) {
    Json j{{"file", f.file}};
    // The key is left out, not empty, when the fault concerns no single entry.
    if (!f.entry.empty()) j["entry"] = f.entry;
    j["code"] = f.code;
    j["message"] = f.message;
    all.push_back(std::move(j));
  }
  return all;
}

}  // namespace

ToolRunRec ToolRun;

void StartToolRun() { ToolRun = ToolRunRec{}; }

const std::vector<ToolFault>& Faults() { return ToolRun.faults; }

int Fault(std::string_view what, std::string_view text, MessageCode code, std::string_view entry) {
  std::cerr << "morv: " << Shown(what) << ": " << Shown(text) << "\n";
  // The record keeps the raw text, while the terminal line above is escaped; JSON does its own
  // escaping.
  ToolRun.faults.push_back({std::string(what), std::string(entry), code, std::string(text)});
  return kExitFault;
}

int Fault(std::string_view what, MessageCode code, std::string_view entry) {
  std::string text = Reason(code);
  if (const std::string_view advice = Advice(code); !advice.empty()) text += "; " + std::string(advice);
  return Fault(what, text, code, entry);
}

int UsageFault(std::string_view what, std::string_view text) {
  // Recorded like any fault, with code 0; just the exit code differs.
  Fault(what, text);
  return kExitUsage;
}

void Warning(std::string_view what, std::string_view text) {
  // Not recorded, so a warning does not appear in the JSON "errors" and does not change an exit
  // code.
  std::cerr << "morv: " << Shown(what) << ": warning: " << Shown(text) << "\n";
}

bool ResolveHostPath(const std::string& host, PathStr& dos) {
  if (DosPathOf(host, dos)) return true;
  Fault(host, kNoDosPath);
  return false;
}

std::string EntryWhat(std::string_view volume, std::string_view entryCp437) {
  return std::string(volume) + ": " + Utf8FromCp437(entryCp437);
}

std::function<bool(int)> LockWaiter(std::string_view what) {
  // The text is copied because the waiter can outlive the view it was made from. The told flag
  // lives in the function object, so each waiter, and each copy of one, tells for itself.
  return [what = std::string(what), told = false](int) mutable {
    if (BreakPending()) return false;
    // exchange returns the old value: false on the first call, which prints, and true from then
    // on.
    if (!std::exchange(told, true))
      std::cerr << "morv: " << Shown(what) << ": the library is in use by another program; waiting up to "
                << LockWaitMilliseconds() / 1000 << " s\n";
    return true;
  };
}

Json EntryJson(const EntryHeader& h, std::int64_t headerOffset, std::int64_t dataOffset) {
  Json j{
      {"fileName", Utf8FromCp437(h.fileName)},
      {"method", Utf8FromCp437(std::string_view(h.method.data(), h.method.size()))},
      {"originalSize", h.originalSize},
      {"packedSize", h.packedSize},
      {"modified", DosDateTimeIso(h.fileDate, h.fileTime)},
      {"attributes", h.attributes},
      {"crc32", Hex32(h.crc32)},
      {"crc16", Hex16(h.crc16)},
      {"volumeName", Utf8FromCp437(h.volumeName)},
      {"title", Utf8FromCp437(h.title)},
      {"author", Utf8FromCp437(h.author)},
      {"keywords", Utf8FromCp437(h.keywords)},
      {"headerSize", h.headerSize},
      {"headerChecksum", h.headerChecksum},
  };
  // Offset 0 is a real position, so a negative value stands for "not known" and leaves the key
  // out.
  if (headerOffset >= 0) j["headerOffset"] = headerOffset;
  if (dataOffset >= 0) j["dataOffset"] = dataOffset;
  return j;
}

Json EntryJson(const EntryNode& n) { return EntryJson(n.header, n.headerPosition, n.dataPosition); }

Json TrailerJson(const VolumeTrailer& t) {
  return {{"banner", Utf8FromCp437(t.banner)},
          {"volumeTitle", Utf8FromCp437(t.volumeTitle)},
          {"entryCount", t.entryCount}};
}

bool JsonPrinted() { return ToolRun.jsonPrinted; }

void PrintDocument(Json document) {
  // The JSON type keeps insertion order, so adding this key last puts it at the end of the
  // document.
  document["errors"] = FaultsJson();
  ToolRun.jsonPrinted = true;
  // The default error handler would throw on bytes that are not UTF-8, such as those in a host
  // path; replace puts U+FFFD there.
  std::cout << document.dump(2, ' ', false, Json::error_handler_t::replace) << "\n";
}

}  // namespace morv::tool
