// The drive map and the per-drive current directories: the one record behind
// the DOS file services and the program environment. Internal to platform/.
#pragma once

#include <sys/stat.h>

#include <array>
#include <string>
#include <unordered_map>
#include <string_view>
#include <vector>

#include "platform/directory_listings.h"
#include "platform/dos_errors.h"
#include "platform/drive_configuration.h"

namespace morv::dos {

struct DriveState {
  bool mapped = false;
  std::string hostRoot;                 // absolute host directory, no trailing "/" (except "/")
  std::vector<std::string> currentDir;  // host names of the components below the root
};

struct DosState {
  std::array<DriveState, 26> drives;
  int currentDrive = 2;
  ExtendedErrorInfo lastError;
  // Host directories already resolved, by drive and upper-cased DOS path.
  std::unordered_map<std::string, std::string> resolved;
  // The names of host directories read by the name lookup, kept current.
  DirectoryListings listings;
  bool configured = false;
};

DosState& State();

// A DOS path taken apart: the drive (0 = A) and the components of the
// absolute path below its root, "." and ".." already applied.
struct DosPath {
  int drive = -1;
  std::vector<std::string> parts;
};
// False when the path names a drive that is not mapped, or is empty.
bool ParseDosPath(std::string_view path, DosPath& out);

// The full DOS text of a parsed path: "C:\" or "C:\DIR\SUB", upper-cased.
std::string FormatDosPath(const DosPath& p);

// Resolves a parsed path on the host. Returns kOk, kFileNotFound when only
// the last component is missing (host then ends with the name as given, for
// creating it), or kPathNotFound when a directory on the way is missing.
std::uint16_t ResolveHost(const DosPath& p, std::string& host);

std::string JoinHost(const std::string& dir, std::string_view name);
// The components of a host path below a root ("a/b/./c" gives a, b, c).
std::vector<std::string> SplitHostPath(std::string_view rest);
bool EqualNoCase(std::string_view a, std::string_view b);
// A host entry this system can see: a regular file or a directory, a link
// taken as what it points to. Devices, FIFOs and sockets are invisible.
bool Visible(const struct stat& st);
// Forgets the cached host names of directories (after this program renamed,
// made or removed one, so that its own changes are seen at once).
void ForgetResolvedDirectories();

// The fault hook's commit point of a flush of `handle`: true when the plan
// ends the call there, with `code` what it gives (fault_injection.h).
bool CommitFaultEndsCall(int handle, std::uint16_t& code);

// Records a DOS error for ExtendedError and returns it.
std::uint16_t SetError(std::uint16_t code);
std::uint16_t ErrnoToDos(int err, bool writing = false);

}  // namespace morv::dos
