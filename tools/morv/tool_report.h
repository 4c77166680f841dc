// How the volume tool reports: its error and warning lines on standard
// error, each "morv: WHAT: REASON" with WHAT the file as the user gave it;
// the same faults gathered for the JSON documents; how much it says (-q,
// -v); and the JSON form of what the commands share (entries, trailers,
// errors), one schema for every command (docs/volume-tool.md).
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "archive/entry_list.h"
#include "archive/message_code.h"
#include "archive/volume_format.h"
#include "platform/short_string.h"

namespace morv::tool {

using Json = nlohmann::ordered_json;

enum class Verbosity : std::uint8_t { kQuiet, kNormal, kVerbose };

// What every command that reports takes from the command line.
struct ReportOptions {
  Verbosity verbosity = Verbosity::kNormal;
  bool json = false;  // one JSON document on standard output instead of lines
  // The lines of a normal run (not in JSON, not quiet).
  bool Lines() const { return !json && verbosity != Verbosity::kQuiet; }
  bool Verbose() const { return !json && verbosity == Verbosity::kVerbose; }
};

// A fault as the JSON documents give it.
struct ToolFault {
  std::string file;  // host path, as the user gave it or derived from it
  std::string entry;  // the entry's name (UTF-8) when the fault is one entry's
  MessageCode code = 0;  // 0 for the tool's own faults
  std::string message;
};
// What the tool has reported in one run of a command: one record, started
// afresh by StartToolRun (by main, and by a caller that runs commands one
// after the other in one process).
struct ToolRunRec {
  std::vector<ToolFault> faults;  // in order
  bool jsonPrinted = false;       // a document was printed
};
extern ToolRunRec ToolRun;
void StartToolRun();
// Every fault reported so far in this run, in order.
const std::vector<ToolFault>& Faults();

// "morv: WHAT: TEXT" on standard error (WHAT and TEXT shown safely: control
// characters escaped), recorded for JSON; kExitFault.
int Fault(std::string_view what, std::string_view text, MessageCode code = 0, std::string_view entry = {});
// The same with the tool's words for the code (Reason), and what to do for
// the codes where that helps.
int Fault(std::string_view what, MessageCode code, std::string_view entry = {});
// "morv: WHAT: TEXT" for a command line that cannot be carried out;
// kExitUsage.
int UsageFault(std::string_view what, std::string_view text);
// "morv: WHAT: warning: TEXT"; the command goes on.
void Warning(std::string_view what, std::string_view text);
// The DOS path of a host path the user gave (DosPathOf); false with the
// fault told (kNoDosPath).
bool ResolveHostPath(const std::string& host, PathStr& dos);
// "WHAT: ENTRY" for a fault of one entry of a volume.
std::string EntryWhat(std::string_view volume, std::string_view entryCp437);

// What a command that changes the library does while another program
// holds its lock: it waits, telling once on standard error (as WHAT's)
// that the library is in use and how long it waits, until a break.
std::function<bool(int waitedMilliseconds)> LockWaiter(std::string_view what);

// The JSON form of an entry's header and its place in the volume, and of a
// trailer.
Json EntryJson(const EntryHeader& h, std::int64_t headerOffset = -1, std::int64_t dataOffset = -1);
Json EntryJson(const EntryNode& n);
Json TrailerJson(const VolumeTrailer& t);
// A command's document, with every fault of the run as its last member,
// "errors", on standard output: any bytes go in (what is not UTF-8 is
// replaced), nothing aborts.
void PrintDocument(Json document);
// Whether a document was printed in this run (a command that fails before
// it has one leaves its faults to a document of their own).
bool JsonPrinted();

}  // namespace morv::tool
