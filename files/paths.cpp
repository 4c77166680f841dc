#include "files/paths.h"

#include <algorithm>

#include "platform/dos_files.h"
#include "platform/program_environment.h"
#include "text/file_names.h"
#include "text/string_ops.h"

namespace morv {
namespace {

bool IsUpperLetter(char c) { return c >= 'A' && c <= 'Z'; }

// "X:\" (a drive root) or "X:" (a bare drive) for a letter A-Z.
bool IsDriveRootOrBare(std::string_view s) {
  return (s.size() == 3 && IsUpperLetter(s[0]) && s[1] == ':' && s[2] == '\\') ||
         (s.size() == 2 && IsUpperLetter(s[0]) && s[1] == ':');
}

bool IsDirectory(std::string_view s) {
  std::uint16_t attr = 0;
  return dos::GetAttributes(s, attr) == dos::kOk && (attr & dos::kAttrDirectory) != 0;
}

}  // namespace

PathStr TrimBackslash(std::string_view s) {
  PathStr r(s);
  const bool root3 = r.size() == 3 && r[1] == ':' && r[2] == '\\';
  if (r.ends_with('\\') && r != "\\" && !root3) r.pop_back();
  return r;
}

void SplitAtLast(PathStr& path, PathStr& name) {
  if (path.size() == 1 && IsUpperLetter(path[0])) path += ':';
  const std::size_t d = path.view().find_last_of(":\\");
  if (d == std::string_view::npos) {
    name = path;
    path.clear();
    return;
  }
  name = path.substr(d + 1);
  path = TrimBackslash(path.view().substr(0, d + 1));
}

PathStr DirectoryOf(std::string_view p) {
  PathStr q(p);
  PathStr front(p);
  PathStr last;
  SplitAtLast(front, last);
  if (last.view().find_first_of(".?*") != std::string_view::npos) q = front;
  if (q.size() == 1 && IsUpperLetter(UpCaseIntl(q[0]))) q += ":\\";
  return AddBackslash(q);
}

PathStr DirectoryPath(std::string_view p) { return TrimBackslash(DirectoryOf(p)); }

PathStr PathPart(std::string_view p) {
  PathStr dir, name, ext;
  SplitFileName(PathStr(p), dir, name, ext);
  return dir;
}

PathStr NameExtPart(std::string_view p) {
  PathStr dir, name, ext;
  SplitFileName(PathStr(p), dir, name, ext);
  return name + ext.view();
}

PathStr NamePart(std::string_view p) {
  PathStr dir, name, ext;
  SplitFileName(PathStr(p), dir, name, ext);
  return name;
}

PathStr JoinPath(std::string_view dir, std::string_view name) {
  PathStr d = Trim(DirectoryOf(PathStr(dir)));
  PathStr n = Trim(PathStr(name));
  if (n.view().find_first_of(".:") != std::string_view::npos) n = NameExtPart(n);
  if (d.ends_with('\\')) d.pop_back();
  if (n.starts_with("\\")) n.erase(0, 1);
  Str255 joined(d.view());
  joined += '\\';
  joined += n.view();
  return ExpandPath(joined);
}

bool DriveValid(char letter) {
  const int drive = static_cast<std::uint8_t>(UpCaseIntl(letter)) - 64;
  return drive >= 1 && drive <= 26 && dos::FreeSpace(drive) != -1;
}

char LastDriveLetter() {
  const int remembered = dos::GetCurrentDrive();
  const int n = dos::SetCurrentDrive(25);
  int c = n - 1;
  for (; c >= 0; --c) {
    dos::SetCurrentDrive(c);
    if (dos::GetCurrentDrive() == c) break;
  }
  dos::SetCurrentDrive(remembered);
  return static_cast<char>('A' + std::max(c, 0));
}

bool DirExists(std::string_view p) {
  const Str255 s = DirectoryPath(UpperCaseString(PathStr(p)));
  if (IsDriveRootOrBare(s)) return s[0] <= LastDriveLetter();
  return IsDirectory(s);
}

bool DirExistsExact(std::string_view p) {
  const PathStr s = TrimBackslash(UpperCaseString(PathStr(p)));
  if (IsDriveRootOrBare(s)) return DriveValid(s[0]);
  return IsDirectory(s);
}

bool AnyMatch(std::string_view name) {
  dos::SearchRec rec;
  return dos::FindFirst(PathStr(name), dos::kAttrAny, rec) == dos::kOk;
}

namespace {

// Whether an entry matching the pattern counts: any entry without a test,
// else a file the test accepts.
bool Matches(std::string_view pattern, const FileTest& accept) {
  if (!accept) return AnyMatch(pattern);
  const PathStr dir = AddBackslash(PathPart(ExpandPath(pattern)));
  dos::SearchRec rec;
  for (std::uint16_t rc = dos::FindFirst(PathStr(pattern), 0, rec); rc == dos::kOk; rc = dos::FindNext(rec))
    if (accept((dir + rec.name.view()).view())) return true;
  return false;
}

}  // namespace

PathStr FindFileNearby(std::string_view nameIn, const FileTest& accept) {
  const PathStr name(nameIn);
  if (name.empty()) return {};
  if (Matches(name, accept)) return ExpandPath(name);
  const PathStr here = ExpandPath(".\\") + name.view();
  if (Matches(here, accept)) return here;
  const PathStr onPath = SearchPathList(name, GetEnvVar("PATH"));
  if (!onPath.empty() && (!accept || accept(ExpandPath(onPath).view()))) return ExpandPath(onPath);
  return {};
}

PathStr FindFile(std::string_view nameIn) {
  const PathStr name(nameIn);
  if (name.empty()) return {};
  PathStr found = FindFileNearby(name);
  if (found.empty()) {
    bool stopped = false;
    found = FindOnDrive(name, {}, stopped);
  }
  return found;
}

bool LocateFile(std::string_view nameIn, PathStr& full) {
  full.clear();
  const PathStr name(nameIn);
  if (name.empty()) return false;
  full = ExpandPath(name);
  if (FileExists(name)) return true;
  // The program file's own directory. Its host name has no extension, so the
  // directory is taken from the path rather than guessed from a dot.
  const PathStr beside = JoinPath(AddBackslash(JustPathName(ArgumentZero())), name);
  if (FileExists(beside)) {
    full = beside;
    return true;
  }
  const PathStr onPath = SearchPathList(name, GetEnvVar("PATH"));
  if (!onPath.empty()) {
    full = ExpandPath(onPath);
    return true;
  }
  full = name;
  return false;
}

namespace {

// A directory whose full path would not fit in a path string is passed
// over, with everything under it: it cannot be named, and leaving it out
// keeps the walk finite.
bool SkippedDirectory(const dos::SearchRec& rec, const PathStr& parent) {
  return !(rec.attr & dos::kAttrDirectory) || rec.walkBarrier || rec.name.starts_with(".") ||
         rec.name.contains("$$FM$$") || parent.size() + rec.name.size() + 1 > PathStr::capacity;
}

// Depth first through dir. The subdirectories go in the byte order of
// their names followed by '\', so the walk meets the directories in the
// byte order of their full paths, and the first match is the one a sorted
// walk would find.
bool SearchTree(const PathStr& dir, const PathStr& name, const WalkWatch& watch, const FileTest& accept, PathStr& found,
                bool& stopped) {
  if (watch && !watch(dir.view())) {
    stopped = true;
    return true;
  }
  // One listing of the directory serves both the test for name (any entry,
  // as AnyMatch takes it) and the subdirectories.
  dos::SearchRec rec;
  bool match = false;
  std::vector<PathStr> subdirs;
  for (std::uint16_t rc = dos::FindFirst(dir + "*.*", dos::kAttrDirectory | dos::kAttrHidden, rec);
       rc == dos::kOk; rc = dos::FindNext(rec)) {
    if (!match && dos::WildcardMatch(name, rec.name))
      match = !accept || (!(rec.attr & dos::kAttrDirectory) && accept((dir + rec.name.view()).view()));
    if (!SkippedDirectory(rec, dir)) subdirs.push_back(rec.name + '\\');
  }
  if (match) {
    found = dir + name.view();
    return true;
  }
  std::sort(subdirs.begin(), subdirs.end());
  for (const PathStr& sub : subdirs)
    if (SearchTree(dir + sub.view(), name, watch, accept, found, stopped)) return true;
  return false;
}

}  // namespace

PathStr FindOnDrive(std::string_view nameIn, const WalkWatch& watch, bool& stopped, const FileTest& accept) {
  stopped = false;
  const PathStr name(nameIn);
  if (name.empty()) return {};
  PathStr root;
  root += static_cast<char>('A' + dos::GetCurrentDrive());
  root += ":\\";
  root = AddBackslash(ExpandPath(root));
  PathStr found;
  if (SearchTree(root, name, watch, accept, found, stopped) && stopped) found.clear();
  return found;
}

}  // namespace morv
