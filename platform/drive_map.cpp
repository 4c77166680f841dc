#include "platform/drive_map.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "platform/directory_stream.h"

namespace morv::dos {
namespace {

// The drive whose root holds the absolute, normalized host path (the
// longest root wins), with the rest of the path below that root; -1 when no
// drive holds it.
int DriveHolding(const DosState& s, std::string_view path, std::string_view& rest, bool ignoreCase = false) {
  int best = -1;
  std::size_t bestLen = 0;
  const auto same = [ignoreCase](std::string_view a, std::string_view b) {
    return ignoreCase ? EqualNoCase(a, b) : a == b;
  };
  for (int d = 0; d < 26; ++d) {
    if (!s.drives[d].mapped) continue;
    const std::string& root = s.drives[d].hostRoot;
    std::string_view below;
    if (root == "/") below = path.substr(std::min<std::size_t>(1, path.size()));
    else if (same(path, root)) below = {};
    else if (path.size() > root.size() && same(path.substr(0, root.size()), root) && path[root.size()] == '/')
      below = path.substr(root.size() + 1);
    else continue;
    if (best >= 0 && root.size() <= bestLen) continue;
    best = d;
    bestLen = root.size();
    rest = below;
  }
  return best;
}

// Makes the drive that holds hostPath current, with the rest of the path as
// its current directory; the first mapped drive at its root when none does.
void SelectDriveOf(DosState& s, const std::string& hostPath) {
  const std::string path = std::filesystem::path(hostPath).lexically_normal().string();
  std::string_view rest;
  int drive = DriveHolding(s, path, rest);
  if (drive < 0) {
    rest = {};
    for (drive = 0; drive < 25 && !s.drives[drive].mapped; ++drive) {
    }
  }
  s.currentDrive = drive;
  s.drives[drive].currentDir = SplitHostPath(rest);
}

}  // namespace

std::vector<std::string> SplitHostPath(std::string_view rest) {
  std::vector<std::string> names;
  while (!rest.empty()) {
    const std::size_t slash = std::min(rest.find('/'), rest.size());
    if (slash > 0 && rest.substr(0, slash) != ".") names.emplace_back(rest.substr(0, slash));
    rest.remove_prefix(std::min(slash + 1, rest.size()));
  }
  return names;
}

std::string JoinHost(const std::string& dir, std::string_view name) {
  std::string r = dir;
  if (r.empty() || r.back() != '/') r += '/';
  r.append(name);
  return r;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

bool Visible(const struct stat& st) { return S_ISREG(st.st_mode) || S_ISDIR(st.st_mode); }

namespace {

// The host name in dir that stands for the DOS component `name`: the exact
// name (unless the caller tried it already: exactTried), then its lower-case
// form, then the first (by byte order) name equal to it without regard to
// ASCII letter case. Empty when none. st receives what the host name is;
// dirSt, when known, is what dir is (from a stat just made). The last step
// reads the directory only when no current listing of it is kept
// (DirectoryListings).
std::string MatchIn(const std::string& dir, const std::string& name, struct stat& st, bool exactTried,
                    const struct stat* dirSt) {
  if (!exactTried && stat(JoinHost(dir, name).c_str(), &st) == 0 && Visible(st)) return name;
  std::string lower(name);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  if (lower != name && stat(JoinHost(dir, lower).c_str(), &st) == 0 && Visible(st)) return lower;
  std::string best;
  struct stat bestSt {};
  auto consider = [&](std::string_view n) {
    struct stat cand {};
    if (stat(JoinHost(dir, n).c_str(), &cand) != 0 || !Visible(cand)) return;
    if (best.empty() || n < best) {
      best = std::string(n);
      bestSt = cand;
    }
  };
  DirectoryListings& listings = State().listings;
  if (const DirectoryListings::Names* names = listings.Find(dir, dirSt)) {
    for (auto [it, end] = names->equal_range(UpperAscii(name)); it != end; ++it) consider(it->second);
  } else {
    DirectoryListings::Names* fresh = listings.Begin(dir);
    host::DirectoryStream d(dir);
    bool readFailed = !d.IsOpen();
    while (d.IsOpen()) {
      errno = 0;
      const dirent* e = d.Next();
      if (e == nullptr) {
        readFailed = errno != 0;  // a listing cut short is not kept
        break;
      }
      const std::string_view n(e->d_name);
      if (fresh != nullptr) DirectoryListings::Add(*fresh, n);
      if (EqualNoCase(n, name)) consider(n);
    }
    if (fresh != nullptr) listings.Seal(dir, d.Descriptor(), readFailed);
    if (!d.IsOpen()) return {};
  }
  st = bestSt;
  return best;
}

}  // namespace

namespace {

// The key of a directory in the resolution cache: drive and the components
// of its path, upper-cased.
std::string CacheKey(int drive, const std::vector<std::string>& parts, std::size_t count) {
  std::string key(1, static_cast<char>('A' + drive));
  for (std::size_t i = 0; i < count; ++i) {
    key += '\\';
    key += UpperAscii(parts[i]);
  }
  return key;
}

constexpr std::size_t kCacheLimit = 65536;

}  // namespace

void ForgetResolvedDirectories() { State().resolved.clear(); }

DosState& State() {
  static DosState state;
  if (!state.configured) {
    state.configured = true;
    InitDrives();
  }
  return state;
}

bool ParseDosPath(std::string_view path, DosPath& out) {
  DosState& s = State();
  out = DosPath{};
  if (path.empty()) return false;
  int drive = s.currentDrive;
  if (path.size() >= 2 && path[1] == ':') {
    char c = path[0];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (c < 'A' || c > 'Z') return false;
    drive = c - 'A';
    path.remove_prefix(2);
  }
  if (!s.drives[drive].mapped) return false;
  out.drive = drive;
  const bool absolute = !path.empty() && (path[0] == '\\' || path[0] == '/');
  if (!absolute) out.parts = s.drives[drive].currentDir;
  std::size_t i = 0;
  while (i <= path.size()) {
    std::size_t j = path.find_first_of("\\/", i);
    if (j == std::string_view::npos) j = path.size();
    const std::string_view part = path.substr(i, j - i);
    if (part == "..") {
      if (!out.parts.empty()) out.parts.pop_back();
    } else if (!part.empty() && part != ".") {
      out.parts.emplace_back(part);
    }
    i = j + 1;
  }
  return true;
}

std::string FormatDosPath(const DosPath& p) {
  std::string r(1, static_cast<char>('A' + p.drive));
  r += ":\\";
  for (std::size_t i = 0; i < p.parts.size(); ++i) {
    if (i) r += '\\';
    r += UpperAscii(p.parts[i]);
  }
  return r;
}

std::uint16_t ResolveHost(const DosPath& p, std::string& host) {
  DosState& s = State();
  if (p.drive < 0 || !s.drives[p.drive].mapped) return kPathNotFound;
  const std::size_t n = p.parts.size();
  struct stat st {};
  // Walks over a tree resolve the same directories again and again: start
  // from the longest cached directory (the whole path or its parent) that is
  // still a directory on the host, instead of matching every component anew.
  std::size_t from = 0;
  host = s.drives[p.drive].hostRoot;
  // With the parent cached, the last name as given is tried first: when it
  // is there, that also shows the parent is still a directory.
  bool exactTried = false;
  for (std::size_t k = n; k > 0 && k + 2 > n; --k) {
    const auto it = s.resolved.find(CacheKey(p.drive, p.parts, k));
    if (it == s.resolved.end()) continue;
    if (k + 1 == n) {
      const std::string exact = JoinHost(it->second, p.parts[k]);
      if (stat(exact.c_str(), &st) == 0 && Visible(st)) {
        host = exact;
        if (S_ISDIR(st.st_mode)) {
          if (s.resolved.size() >= kCacheLimit) s.resolved.clear();
          s.resolved[CacheKey(p.drive, p.parts, n)] = host;
        }
        return kOk;
      }
      exactTried = true;
    }
    if (stat(it->second.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      host = it->second;
      from = k;
      break;
    }
    exactTried = false;
  }
  if (from == 0 && (stat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) return kPathNotFound;
  for (std::size_t i = from; i < n; ++i) {
    const bool last = i + 1 == n;
    // st holds what host is: the directory checked above or matched last.
    const struct stat dirSt = st;
    const std::string m = MatchIn(host, p.parts[i], st, exactTried && i == from, &dirSt);
    if (m.empty()) {
      host = JoinHost(host, p.parts[i]);
      return last ? kFileNotFound : kPathNotFound;
    }
    host = JoinHost(host, m);
    if (!S_ISDIR(st.st_mode)) {
      if (!last) return kPathNotFound;
      continue;
    }
    if (s.resolved.size() >= kCacheLimit) s.resolved.clear();
    s.resolved[CacheKey(p.drive, p.parts, i + 1)] = host;
  }
  return kOk;
}

std::uint16_t ErrnoToDos(int err, bool writing) {
  switch (err) {
    case 0: return kOk;
    case ENOENT: return kFileNotFound;
    case ENOTDIR: case ENAMETOOLONG: case ELOOP: return kPathNotFound;
    case EMFILE: case ENFILE: return kTooManyOpenFiles;
    case EACCES: case EPERM: case EROFS: case EISDIR: case ENOTEMPTY: case ETXTBSY: return kAccessDenied;
    case EBADF: return kInvalidHandle;
    case ENOMEM: return kNotEnoughMemory;
    case EXDEV: return kNotSameDevice;
    case EEXIST: return kFileExists;
    case EBUSY: return kSharingViolation;
    case ENOSPC: case EDQUOT: case EFBIG: return writing ? kDiskWriteError : kAccessDenied;
    case EINVAL: return kInvalidFunction;
    case EIO: return writing ? kWriteFault : kReadFault;
    default: return 31;  // general failure
  }
}

std::uint16_t SetError(std::uint16_t code) {
  ExtendedErrorInfo& e = State().lastError;
  if (code == kOk) return code;
  e.code = code;
  switch (code) {
    case kFileNotFound: case kPathNotFound: case kInvalidDrive: case kNoMoreFiles:
      e.errorClass = 8; e.action = 3; e.locus = 2; break;  // not found, user action, block device
    case kAccessDenied: case kCurrentDirectory:
      e.errorClass = 3; e.action = 3; e.locus = 2; break;  // authorization
    case kTooManyOpenFiles:
      e.errorClass = 1; e.action = 4; e.locus = 1; break;  // out of resource, abort
    case kNotEnoughMemory:
      e.errorClass = 1; e.action = 4; e.locus = 5; break;  // memory
    case kInvalidHandle: case kInvalidFunction: case kInvalidAccessCode:
      e.errorClass = 7; e.action = 4; e.locus = 1; break;  // application error
    case kSharingViolation:
      e.errorClass = 10; e.action = 2; e.locus = 2; break;  // locked, retry later
    case kFileExists:
      e.errorClass = 12; e.action = 3; e.locus = 2; break;  // already exists
    case kDiskWriteError:
      e.errorClass = 1; e.action = 4; e.locus = 2; break;  // out of resource (disk full)
    default:
      e.errorClass = 13; e.action = 4; e.locus = 2; break;  // unknown
  }
  return code;
}

bool ConfigureDrives(std::string_view map, std::string_view hostCwd) {
  DosState& s = State();
  for (DriveState& d : s.drives) d = DriveState{};
  bool any = false;
  std::size_t i = 0;
  while (i < map.size()) {
    std::size_t j = map.find(';', i);
    if (j == std::string_view::npos) j = map.size();
    const std::string_view entry = map.substr(i, j - i);
    i = j + 1;
    if (entry.size() < 3 || entry[1] != '=' || entry[2] != '/') continue;
    char c = entry[0];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (c < 'A' || c > 'Z') continue;
    std::string root = std::filesystem::path(entry.substr(2)).lexically_normal().string();
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    s.drives[c - 'A'].mapped = true;
    s.drives[c - 'A'].hostRoot = root;
    any = true;
  }
  if (!any) {
    s.drives[2].mapped = true;
    s.drives[2].hostRoot.assign(1, '/');
  }
  SelectDriveOf(s, std::string(hostCwd));
  s.lastError = ExtendedErrorInfo{};
  s.resolved.clear();
  return any;
}

bool MapSpareDrive(std::string_view hostRoot, char& letter) {
  DosState& s = State();
  std::string root = std::filesystem::path(hostRoot).lexically_normal().string();
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  // A directory already mapped keeps its letter: asked again and again (a
  // path after another below one deep directory), it takes no more.
  for (int d = 25; d >= 2; --d) {
    const DriveState& drive = s.drives[static_cast<std::size_t>(d)];
    if (drive.mapped && drive.hostRoot == root) {
      letter = static_cast<char>('A' + d);
      return true;
    }
  }
  for (int d = 25; d >= 2; --d) {
    if (s.drives[static_cast<std::size_t>(d)].mapped) continue;
    DriveState& drive = s.drives[static_cast<std::size_t>(d)];
    drive = DriveState{};
    drive.mapped = true;
    drive.hostRoot = std::move(root);
    letter = static_cast<char>('A' + d);
    return true;
  }
  return false;
}

void UnmapDrive(char letter) {
  const int d = letter - 'A';
  if (d < 0 || d > 25) return;
  State().drives[static_cast<std::size_t>(d)] = DriveState{};
  State().resolved.clear();
}

bool HostToDosWithRoom(std::string_view hostPath, PathStr& dosPath) {
  // A backslash and a name of up to 8.3 characters in a rebuild's hidden
  // temporary form (".NAME.EXT.)2(").
  constexpr std::size_t kRoom = 18;
  if (HostToDos(hostPath, dosPath) && dosPath.size() + kRoom <= 79) return true;
  std::error_code ec;
  std::filesystem::path abs = std::filesystem::absolute(std::filesystem::path(hostPath), ec).lexically_normal();
  if (ec) return false;
  if (abs.has_relative_path() && abs.filename().empty()) abs = abs.parent_path();
  // The directory itself when the path names one, else the directory of
  // the file it names (or will name).
  const std::filesystem::path root = std::filesystem::is_directory(abs, ec) ? abs : abs.parent_path();
  char letter = 0;
  if (!root.empty() && root != "/") MapSpareDrive(root.string(), letter);
  return HostToDos(hostPath, dosPath);
}

void InitDrives() {
  const char* map = std::getenv("MORV_DRIVES");
  std::error_code ec;
  std::string cwd = std::filesystem::current_path(ec).string();
  if (ec) cwd.assign(1, '/');
  ConfigureDrives(map ? map : "C=/", cwd);
}

bool HostToDos(std::string_view hostPath, PathStr& dosPath) {
  const DosState& s = State();
  std::error_code ec;
  const std::filesystem::path abs = std::filesystem::absolute(std::filesystem::path(hostPath), ec).lexically_normal();
  if (ec) return false;
  const std::string a = abs.string();
  std::string_view rest;
  int drive = DriveHolding(s, a, rest);
  // A path typed where letters are upper-cased (the library prompt) still
  // finds its drive; below the root DOS names ignore case anyway.
  if (drive < 0) drive = DriveHolding(s, a, rest, true);
  if (drive < 0) return false;
  std::string r(1, static_cast<char>('A' + drive));
  r += ":\\";
  for (char c : rest) r += (c == '/') ? '\\' : c;
  while (r.size() > 3 && r.back() == '\\') r.pop_back();
  if (r.size() > PathStr::capacity) return false;
  dosPath = r;
  return true;
}

HostKind KindOfHostPath(std::string_view hostPath) {
  struct stat st {};
  const std::string path(hostPath);
  if (stat(path.c_str(), &st) != 0) return errno == ENOENT ? HostKind::kMissing : HostKind::kUnreachable;
  if (S_ISREG(st.st_mode)) return access(path.c_str(), R_OK) == 0 ? HostKind::kFile : HostKind::kUnreadable;
  if (S_ISDIR(st.st_mode)) return HostKind::kDirectory;
  if (S_ISFIFO(st.st_mode)) return HostKind::kFifo;
  if (S_ISSOCK(st.st_mode)) return HostKind::kSocket;
  return HostKind::kDevice;
}

std::uint16_t DosToHost(std::string_view dosPath, std::string& hostPath) {
  DosPath p;
  if (!ParseDosPath(dosPath, p)) return SetError(kPathNotFound);
  return SetError(ResolveHost(p, hostPath));
}

}  // namespace morv::dos
