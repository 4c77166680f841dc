#include "platform/dos_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "platform/directory_stream.h"
#include "platform/drive_map.h"
#include "platform/fault_injection.h"

namespace morv::dos {
namespace {

// Counted in bytes, so a name with multi-byte UTF-8 characters reaches the limit sooner; a search
// leaves longer names out.
constexpr std::size_t kMaxDosName = 79;
// What calls return once a simulated kill has happened.
constexpr std::uint16_t kGeneralFailure = 31;

// The fault plan of the test-only hook (platform/fault_injection.h).
struct FaultState {
  bool active = false;
  FaultPlan plan;
  // Fault points met since the plan was set. It is raised before it is compared with plan.at, so
  // the first point is number 1.
  std::uint32_t passed = 0;
  // Goes up only while the plan holds a read error; reads are neither logged nor counted in
  // passed.
  std::uint32_t reads = 0;
  bool stopped = false;
  std::vector<std::string> log;
};

FaultState& Faults() {
  static FaultState state;
  return state;
}

// What a call at a fault point does: go on, fail with `hostError`, or do
// nothing because the program counts as killed.
enum class Verdict : std::uint8_t { kGoOn, kFail, kStopped };

Verdict AtFaultPoint(const char* what, std::string_view detail, int& hostError) {
  FaultState& f = Faults();
  if (!f.active) return Verdict::kGoOn;
  if (f.stopped) return Verdict::kStopped;
  // The point is counted and logged before the plan decides, so the log also shows the point that
  // failed or stopped. With at = 3 and kFail the third call fails and the fourth goes on; with
  // kStop every later point is refused and no longer counted.
  ++f.passed;
  std::string entry(what);
  entry += ' ';
  entry += detail;
  f.log.push_back(std::move(entry));
  if (f.passed != f.plan.at) return Verdict::kGoOn;
  switch (f.plan.action) {
    case FaultAction::kFail:
      hostError = f.plan.hostError;
      return Verdict::kFail;
    case FaultAction::kStop:
      f.stopped = true;
      return Verdict::kStopped;
    case FaultAction::kCount:
      break;
  }
  return Verdict::kGoOn;
}

// True after a simulated kill: no call may change the disk any more.
bool ChangesStopped() { return Faults().active && Faults().stopped; }

// The fault point of a call that changes the disk: true when the plan ends
// the call here, with `code` what it returns. `describe` names the point in
// the log and runs only while a plan is set, so a normal call pays one test.
template <class Describe>
bool FaultEndsCall(const char* what, Describe describe, bool writing, std::uint16_t& code) {
  if (!Faults().active) return false;
  int hostError = 0;
  switch (AtFaultPoint(what, describe(), hostError)) {
    case Verdict::kStopped: code = kGeneralFailure; return true;
    case Verdict::kFail: code = ErrnoToDos(hostError, writing); return true;
    case Verdict::kGoOn: break;
  }
  return false;
}

std::string HandleText(Handle handle) { return "handle " + std::to_string(handle); }

std::uint16_t TimeToDos(time_t t, std::uint16_t& time, std::uint16_t& date) {
  std::tm tm{};
  localtime_r(&t, &tm);
  // DOS dates start in 1980; an earlier time becomes midnight of 1 January 1980, the lowest date
  // the format can hold.
  if (tm.tm_year < 80) {
    time = 0;
    date = (0 << 9) | (1 << 5) | 1;
    return kOk;
  }
  // Hours take 5 bits, minutes 6 and seconds 5 in steps of two: 13:45:30 is 13 * 2048 + 45 * 32 +
  // 15 = 28079, or 6DAFh. The date packs years since 1980, month and day: 5 March 2024 is 44 * 512
  // + 3 * 32 + 5 = 22629, or 5865h.
  time = static_cast<std::uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
  date = static_cast<std::uint16_t>(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
  return kOk;
}

bool ReadOnly(const std::string& host, const struct stat& st) {
  // Both tests are needed: access lets root write to a file whose write bits are all off, and the
  // mode alone does not show a read-only file system or a file owned by someone else.
  return (st.st_mode & S_IWUSR) == 0 || access(host.c_str(), W_OK) != 0;
}

std::uint8_t AttributesOf(const std::string& host, std::string_view name, const struct stat& st) {
  std::uint8_t a = 0;
  // The host has no archive bit, so everything that is not a directory carries it. Hidden comes
  // from a leading dot, and a directory is not reported as read-only even when it cannot be
  // written.
  if (S_ISDIR(st.st_mode)) a |= kAttrDirectory;
  else a |= kAttrArchive;
  if (!name.empty() && name[0] == '.' && name != "." && name != "..") a |= kAttrHidden;
  if (!S_ISDIR(st.st_mode) && ReadOnly(host, st)) a |= kAttrReadOnly;
  return a;
}

std::int32_t CapSize(off_t size) {
  // DOS sizes are signed 32-bit numbers: a file of 3221225472 bytes is reported as 2147483647.
  return size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<std::int32_t>(size);
}

// Resolves a DOS path to a host path; the code tells what is missing.
std::uint16_t Resolve(std::string_view path, std::string& host, DosPath* parsed = nullptr) {
  DosPath p;
  if (!ParseDosPath(path, p)) return kPathNotFound;
  // Filled before the host lookup, so a caller has the drive and parts even when the name does not
  // exist yet; Rename and Replace compare drives that way.
  if (parsed) *parsed = p;
  return ResolveHost(p, host);
}

// A rename survives a crash only when the directory holding the name is flushed too. This is a
// best effort: the rename has already happened, so a directory that cannot be opened or flushed is
// passed over. For "/file" the slash is at 0 and the directory is "/".
void SyncDirectoryOf(const std::string& host) {
  const std::size_t slash = host.rfind('/');
  const std::string dir = (slash == 0 || slash == std::string::npos) ? std::string(1, '/') : host.substr(0, slash);
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    fsync(fd);
    close(fd);
  }
}

// Flushes the directory just opened as fd (a failed open's -1 gives its
// errno's code) and closes it.
std::uint16_t FlushOpenedDirectory(int fd) {
  if (fd < 0) return SetError(ErrnoToDos(errno));
  const int rc = fsync(fd);
  const int err = errno;
  close(fd);
  return SetError(rc == 0 ? std::uint16_t{kOk} : ErrnoToDos(err, true));
}

// After a rename: only directories are remembered by the resolution, so
// renaming a file leaves every remembered directory where it was; with
// kFlushNow the directories of both names reach the disk.
void AfterRename(const std::string& hostFrom, const std::string& hostTo, DirectoryFlush flush) {
  struct stat moved {};
  // lstat looks at the entry itself, so a renamed link to a directory also counts as a change of
  // directories. When the look fails, the remembered directories are dropped as well.
  if (lstat(hostTo.c_str(), &moved) != 0 || !S_ISREG(moved.st_mode)) ForgetResolvedDirectories();
  if (flush == DirectoryFlush::kFlushNow) {
    SyncDirectoryOf(hostTo);
    if (std::filesystem::path(hostFrom).parent_path() != std::filesystem::path(hostTo).parent_path())
      SyncDirectoryOf(hostFrom);
  }
}

// DOS wildcard match of one part (name or extension), letter case ignored:
// '*' matches any run of characters, '?' one character or the end of the part.
bool MatchPart(std::string_view pat, std::string_view s) {
  std::size_t p = 0, i = 0, starP = std::string_view::npos, starI = 0;
  while (i < s.size()) {
    if (p < pat.size() && pat[p] == '*') {
      starP = p++;
      starI = i;
    } else if (p < pat.size() && (pat[p] == '?' || EqualNoCase(pat.substr(p, 1), s.substr(i, 1)))) {
      ++p;
      ++i;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      i = ++starI;
    } else {
      return false;
    }
  }
  while (p < pat.size() && (pat[p] == '*' || pat[p] == '?')) ++p;
  return p == pat.size();
}

void SplitExt(std::string_view s, std::string_view& name, std::string_view& ext, bool& hasDot) {
  // The last dot divides, so "a.tar.gz" gives "a.tar" and "gz". A dot in front does not count:
  // ".profile" is a name without an extension.
  const std::size_t dot = s.rfind('.');
  hasDot = dot != std::string_view::npos && dot != 0;
  if (!hasDot) {
    name = s;
    ext = {};
  } else {
    name = s.substr(0, dot);
    ext = s.substr(dot + 1);
  }
}

}  // namespace

void SetFaultPlan(const FaultPlan& plan) {
  FaultState& f = Faults();
  // Starts from a fresh state, so counts, log and a simulated kill of an earlier plan do not carry
  // over and the points are numbered from 1 again.
  f = FaultState{};
  f.active = true;
  f.plan = plan;
}

// Wipes the counts and the log too; read them before clearing.
void ClearFaultPlan() { Faults() = FaultState{}; }
std::uint32_t FaultPointsPassed() { return Faults().passed; }
bool FaultStopped() { return ChangesStopped(); }
const std::vector<std::string>& FaultPointLog() { return Faults().log; }
int PlannedLockError() { return Faults().active ? Faults().plan.lockError : 0; }
std::uint32_t FaultReadsPassed() { return Faults().reads; }

// A name matches a pattern by name and extension separately; "*" alone and
// "*.*" match every name, a pattern without a dot only names without one.
bool WildcardMatch(std::string_view pattern, std::string_view name) {
  if (pattern == "*" || pattern == "*.*") return true;
  // Without this test ".." would split at its second dot into "." and an empty extension, and a
  // pattern such as "?." would find it.
  if (name == "." || name == "..") return pattern == name || pattern == "*.*" || pattern == "*";
  std::string_view pn, pe, nn, ne;
  bool pd = false, nd = false;
  SplitExt(pattern, pn, pe, pd);
  SplitExt(name, nn, ne, nd);
  if (!pd) return !nd && MatchPart(pn, nn);
  // A name without a dot has an empty extension here, so "README." and "README.*" both find
  // "README".
  return MatchPart(pn, nn) && MatchPart(pe, ne);
}

std::uint16_t Open(std::string_view path, std::uint8_t mode, Handle& handle) {
  handle = kNoHandle;
  int flags;
  // Only the low three bits choose the access; the sharing and inheritance bits of a DOS open mode
  // are ignored.
  switch (mode & 0x07) {
    case kReadOnly: flags = O_RDONLY; break;
    case kWriteOnly: flags = O_WRONLY; break;
    case kReadWrite: flags = O_RDWR; break;
    default: return SetError(kInvalidAccessCode);
  }
  std::string host;
  if (const std::uint16_t rc = Resolve(path, host)) return SetError(rc);
  struct stat st {};
  if (stat(host.c_str(), &st) != 0) return SetError(ErrnoToDos(errno));
  // Tested before the open, because opening a named pipe could block until someone opens its other
  // end. Directories and devices are refused the same way.
  if (!S_ISREG(st.st_mode)) return SetError(kAccessDenied);
  if (flags != O_RDONLY && ReadOnly(host, st)) return SetError(kAccessDenied);
  const int fd = open(host.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return SetError(ErrnoToDos(errno));
  handle = fd;
  return SetError(kOk);
}

std::uint16_t Create(std::string_view path, std::uint16_t attributes, Handle& handle) {
  handle = kNoHandle;
  if (ChangesStopped()) return SetError(kGeneralFailure);
  std::string host;
  const std::uint16_t rc = Resolve(path, host);
  // A missing file is the normal case here and goes on with the host path for the new name; a
  // missing directory cannot be helped.
  if (rc == kPathNotFound) return SetError(rc);
  if (rc == kOk) {
    struct stat st {};
    if (stat(host.c_str(), &st) == 0 && (!S_ISREG(st.st_mode) || ReadOnly(host, st)))
      return SetError(kAccessDenied);
  }
  // The permissions apply only when the file is made now, and the umask narrows them. A new file
  // with mode 0444 can still be written through this handle, since the host checks the mode at
  // later opens.
  const mode_t perms = (attributes & kAttrReadOnly) ? 0444 : 0666;
  const int fd = open(host.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, perms);
  if (fd < 0) return SetError(ErrnoToDos(errno));
  handle = fd;
  return SetError(kOk);
}

namespace {

// The host's exclusive create of a new file, never through a link, for
// reading and writing: in `dir` (AT_FDCWD for a path); -1 with errno.
int CreateExclusiveAt(int dir, const std::string& name, NewFileModes modes) {
  const mode_t perms = modes == NewFileModes::kOwnerOnly ? 0600 : 0666;
  return openat(dir, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, perms);
}

// The host's rename that never replaces: renameat2 with RENAME_NOREPLACE
// keeps the refusal atomic; where the host lacks it, the caller's
// existence test stands and a plain rename is made. kOk, kAccessDenied
// when the new name exists, or the host's code.
std::uint16_t RenameWithoutReplacing(int fromDir, const std::string& from, int toDir, const std::string& to) {
  if (renameat2(fromDir, from.c_str(), toDir, to.c_str(), RENAME_NOREPLACE) == 0) return kOk;
  if (errno != EINVAL && errno != ENOSYS) return errno == EEXIST ? std::uint16_t{kAccessDenied} : ErrnoToDos(errno);
  return renameat(fromDir, from.c_str(), toDir, to.c_str()) == 0 ? std::uint16_t{kOk} : ErrnoToDos(errno);
}

}  // namespace

std::uint16_t CreateNew(std::string_view path, Handle& handle, NewFileModes modes) {
  handle = kNoHandle;
  if (ChangesStopped()) return SetError(kGeneralFailure);
  std::string host;
  const std::uint16_t rc = Resolve(path, host);
  if (rc == kOk) return SetError(kFileExists);
  if (rc != kFileNotFound) return SetError(rc);
  const int fd = CreateExclusiveAt(AT_FDCWD, host, modes);
  if (fd < 0) return SetError(ErrnoToDos(errno));
  handle = fd;
  return SetError(kOk);
}

// A handle that is open, but not for this direction, is refused as DOS
// refuses it (access denied); a handle that is not open at all is invalid.
std::uint16_t HandleError(Handle handle, bool writing) {
  // EBADF stands for both cases, and fcntl tells them apart. If it fails too, it sets EBADF again,
  // so errno still fits the line below.
  if (errno == EBADF && fcntl(handle, F_GETFD) != -1) return kAccessDenied;
  return ErrnoToDos(errno, writing);
}

std::uint16_t Read(Handle handle, void* buffer, std::uint32_t count, std::uint32_t& got) {
  got = 0;
  if (FaultState& f = Faults(); f.active && f.plan.readError != 0 && ++f.reads == f.plan.readAt)
    return SetError(ErrnoToDos(f.plan.readError));
  auto* p = static_cast<std::uint8_t*>(buffer);
  // A pipe or an interrupted call can deliver less than asked, so reading goes on until count or
  // the end of the file. The end is no error: kOk with got below count. After a failure got still
  // tells how many bytes arrived.
  while (got < count) {
    const ssize_t n = read(handle, p + got, count - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return SetError(HandleError(handle, false));
    }
    if (n == 0) break;
    got += static_cast<std::uint32_t>(n);
  }
  return SetError(kOk);
}

std::uint16_t Write(Handle handle, const void* buffer, std::uint32_t count, std::uint32_t& written) {
  written = 0;
  if (std::uint16_t code = kOk; FaultEndsCall("write", [handle] { return HandleText(handle); }, true, code))
    return SetError(code);
  const auto* p = static_cast<const std::uint8_t*>(buffer);
  while (written < count) {
    const ssize_t n = write(handle, p + written, count - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return SetError(HandleError(handle, true));
    }
    // Taken as a full disk; going round again without progress could loop forever. Bytes written
    // before a failure stay in the file, and written holds their number.
    if (n == 0) return SetError(kDiskWriteError);
    written += static_cast<std::uint32_t>(n);
  }
  return SetError(kOk);
}

std::uint16_t Seek64(Handle handle, std::int64_t offset, SeekOrigin origin, std::int64_t& position) {
  const int whence = origin == kSeekStart ? SEEK_SET : origin == kSeekCurrent ? SEEK_CUR : SEEK_END;
  const off_t r = lseek(handle, static_cast<off_t>(offset), whence);
  if (r < 0) return SetError(ErrnoToDos(errno));
  position = static_cast<std::int64_t>(r);
  return SetError(kOk);
}

std::uint16_t Seek(Handle handle, std::int32_t offset, SeekOrigin origin, std::int32_t& position) {
  std::int64_t at = 0;
  const std::uint16_t rc = Seek64(handle, offset, origin, at);
  // Only the reported number is capped. Beyond 2147483647 the handle still stands at the real
  // offset, so use Seek64 where the position is needed for arithmetic.
  if (rc == kOk) position = CapSize(static_cast<off_t>(at));
  return rc;
}

std::uint16_t FileSize64(Handle handle, std::int64_t& size) {
  struct stat st {};
  if (fstat(handle, &st) != 0) return SetError(ErrnoToDos(errno));
  size = static_cast<std::int64_t>(st.st_size);
  return SetError(kOk);
}

std::uint16_t FileSize(Handle handle, std::int32_t& size) {
  std::int64_t whole = 0;
  const std::uint16_t rc = FileSize64(handle, whole);
  // A result of 2147483647 means at least that many bytes. On failure size keeps its old value.
  if (rc == kOk) size = CapSize(static_cast<off_t>(whole));
  return rc;
}

std::uint16_t TruncateHere(Handle handle) {
  if (std::uint16_t code = kOk; FaultEndsCall("truncate", [handle] { return HandleText(handle); }, true, code))
    return SetError(code);
  // Cuts the file at the handle's position; when that lies past the end, the file grows to it with
  // zero bytes.
  const off_t pos = lseek(handle, 0, SEEK_CUR);
  if (pos < 0 || ftruncate(handle, pos) != 0) return SetError(ErrnoToDos(errno, true));
  return SetError(kOk);
}

std::uint16_t Commit(Handle handle) {
  if (std::uint16_t code = kOk; FaultEndsCall("commit", [handle] { return HandleText(handle); }, true, code))
    return SetError(code);
  if (fsync(handle) != 0) return SetError(ErrnoToDos(errno, true));
  return SetError(kOk);
}

std::uint16_t Close(Handle handle) {
  if (handle < 0) return SetError(kInvalidHandle);
  // Linux has given up the descriptor even when close reports EINTR. Closing again could hit a
  // file that got the same number meanwhile.
  if (close(handle) != 0 && errno != EINTR) return SetError(ErrnoToDos(errno));
  return SetError(kOk);
}

std::uint16_t Erase(std::string_view path) {
  if (std::uint16_t code = kOk; FaultEndsCall("erase", [path] { return std::string(path); }, false, code))
    return SetError(code);
  std::string host;
  if (const std::uint16_t rc = Resolve(path, host)) return SetError(rc);
  struct stat st {};
  if (stat(host.c_str(), &st) != 0) return SetError(ErrnoToDos(errno));
  // unlink asks only for write permission on the directory, not on the file, so the DOS refusal to
  // erase a read-only file has to be made here.
  if (!S_ISREG(st.st_mode) || ReadOnly(host, st)) return SetError(kAccessDenied);
  // No directory flush: an erase that a crash undoes leaves only a file
  // that the next run removes again.
  if (unlink(host.c_str()) != 0) return SetError(ErrnoToDos(errno));
  return SetError(kOk);
}

std::uint16_t Rename(std::string_view from, std::string_view to, DirectoryFlush flush) {
  const auto names = [from, to] { return std::string(from) + " -> " + std::string(to); };
  if (std::uint16_t code = kOk; FaultEndsCall("rename", names, false, code)) return SetError(code);
  std::string hostFrom, hostTo;
  DosPath pf, pt;
  if (const std::uint16_t rc = Resolve(from, hostFrom, &pf)) return SetError(rc);
  const std::uint16_t rcTo = Resolve(to, hostTo, &pt);
  if (rcTo == kPathNotFound) return SetError(rcTo);
  if (pf.drive != pt.drive) return SetError(kNotSameDevice);
  if (rcTo == kOk) {
    // The new name exists. Under another case only (a host directory where
    // "a.mrv" stands for "A.MRV") it is the same entry when it is the file
    // itself; otherwise DOS refuses.
    if (hostTo != hostFrom) return SetError(kAccessDenied);
    return SetError(kOk);
  }
  if (const std::uint16_t rc = RenameWithoutReplacing(AT_FDCWD, hostFrom, AT_FDCWD, hostTo)) return SetError(rc);
  AfterRename(hostFrom, hostTo, flush);
  return SetError(kOk);
}

std::uint16_t Replace(std::string_view from, std::string_view to, DirectoryFlush flush) {
  const auto names = [from, to] { return std::string(from) + " => " + std::string(to); };
  // Shares the point name "rename" with Rename; in the log "=>" marks a replacement and "->" a
  // plain rename.
  if (std::uint16_t code = kOk; FaultEndsCall("rename", names, false, code)) return SetError(code);
  std::string hostFrom, hostTo;
  DosPath pf, pt;
  if (const std::uint16_t rc = Resolve(from, hostFrom, &pf)) return SetError(rc);
  const std::uint16_t rcTo = Resolve(to, hostTo, &pt);
  if (rcTo != kOk && rcTo != kFileNotFound) return SetError(rcTo);
  if (pf.drive != pt.drive) return SetError(kNotSameDevice);
  // An existing name under another case only ("a.mrv" for "A.MRV") is the
  // file replaced: hostTo already names it.
  struct stat target {};
  // The host's rename would let a directory take the place of an empty one, so a directory as
  // target is refused first.
  if (rcTo == kOk && stat(hostTo.c_str(), &target) == 0 && S_ISDIR(target.st_mode)) return SetError(kAccessDenied);
  // The swap is one step on the host: whoever opens the target name gets the old file or the new
  // one, whole, and a failed call leaves the old one in place.
  if (rename(hostFrom.c_str(), hostTo.c_str()) != 0) return SetError(ErrnoToDos(errno));
  AfterRename(hostFrom, hostTo, flush);
  return SetError(kOk);
}

// Passes the same fault point as Commit, under the same log text, without flushing anything. code
// is set only when the result is true.
bool CommitFaultEndsCall(Handle handle, std::uint16_t& code) {
  return FaultEndsCall("commit", [handle] { return HandleText(handle); }, true, code);
}

bool SameFile(std::string_view a, std::string_view b) {
  std::string ha, hb;
  struct stat sa {}, sb {};
  // Inode numbers are unique only within one device, so both must agree. Different spellings,
  // drives or links to one file count as the same; a path that cannot be resolved makes the answer
  // false.
  return Resolve(a, ha) == kOk && Resolve(b, hb) == kOk && stat(ha.c_str(), &sa) == 0 && stat(hb.c_str(), &sb) == 0 &&
         sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool SameFile(Handle a, Handle b) {
  struct stat sa {}, sb {};
  return a >= 0 && b >= 0 && fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

std::uint16_t FlushDirectory(std::string_view path) {
  std::string host;
  if (const std::uint16_t rc = Resolve(path, host)) return SetError(rc);
  return FlushOpenedDirectory(open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

std::uint16_t GetAttributes(std::string_view path, std::uint16_t& attributes) {
  attributes = 0;
  std::string host;
  DosPath p;
  if (const std::uint16_t rc = Resolve(path, host, &p)) return SetError(rc);
  struct stat st {};
  if (stat(host.c_str(), &st) != 0) return SetError(ErrnoToDos(errno));
  // The root of a drive has no parts and so no name; an empty name keeps it from being taken as
  // hidden.
  attributes = AttributesOf(host, p.parts.empty() ? std::string_view() : std::string_view(p.parts.back()), st);
  return SetError(kOk);
}

std::uint16_t MakeExecutable(std::string_view path) {
  if (ChangesStopped()) return SetError(kGeneralFailure);
  std::string host;
  if (const std::uint16_t rc = Resolve(path, host)) return SetError(rc);
  struct stat st {};
  if (stat(host.c_str(), &st) != 0) return SetError(ErrnoToDos(errno));
  if (!S_ISREG(st.st_mode)) return SetError(kAccessDenied);
  // Whoever may read may then execute: each read bit moved right by two is the execute bit of the
  // same class. 0644 gives 0444 >> 2 = 0111 and ends as 0755; 0640 ends as 0750.
  const mode_t readers = st.st_mode & (S_IRUSR | S_IRGRP | S_IROTH);
  if (chmod(host.c_str(), (st.st_mode & 07777) | (readers >> 2)) != 0) return SetError(ErrnoToDos(errno));
  return SetError(kOk);
}

std::uint16_t MakeDirectory(std::string_view path) {
  if (ChangesStopped()) return SetError(kGeneralFailure);
  std::string host;
  const std::uint16_t rc = Resolve(path, host);
  // Any existing name, file or directory, gives access denied here, where CreateNew answers
  // kFileExists.
  if (rc == kOk) return SetError(kAccessDenied);
  if (rc != kFileNotFound) return SetError(rc);
  if (mkdir(host.c_str(), 0777) != 0) return SetError(ErrnoToDos(errno));
  ForgetResolvedDirectories();
  return SetError(kOk);
}

std::uint16_t GetFileTime(Handle handle, std::uint16_t& time, std::uint16_t& date) {
  struct stat st {};
  if (fstat(handle, &st) != 0) return SetError(ErrnoToDos(errno));
  return SetError(TimeToDos(st.st_mtime, time, date));
}

std::uint16_t SetFileTime(Handle handle, std::uint16_t time, std::uint16_t date) {
  if (ChangesStopped()) return SetError(kGeneralFailure);
  std::tm tm{};
  // Undoes the packing of TimeToDos. Seconds come back even: a stored 15 is 30 seconds, so an odd
  // second does not survive the round trip.
  tm.tm_year = ((date >> 9) & 0x7F) + 80;
  tm.tm_mon = ((date >> 5) & 0x0F) - 1;
  tm.tm_mday = date & 0x1F;
  tm.tm_hour = (time >> 11) & 0x1F;
  tm.tm_min = (time >> 5) & 0x3F;
  tm.tm_sec = (time & 0x1F) * 2;
  // Lets mktime find out whether summer time applied on that date; a fixed value could shift the
  // time by an hour.
  tm.tm_isdst = -1;
  const time_t t = mktime(&tm);
  // Access and modification time both get the value.
  const timespec times[2] = {{t, 0}, {t, 0}};
  if (t == static_cast<time_t>(-1) || futimens(handle, times) != 0) return SetError(ErrnoToDos(errno));
  return SetError(kOk);
}

OpenDirectory::~OpenDirectory() {
  if (fd_ >= 0) close(fd_);
}

std::uint16_t OpenDirectory::Open(std::string_view path) {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  dos_.assign(path);
  if (!dos_.empty() && dos_.back() != '\\' && dos_.back() != '/' && dos_.back() != ':') dos_ += '\\';
  // A directory that is not there is a path not found, as for ChangeDirectory.
  const auto missingAsPath = [](std::uint16_t rc) { return rc == kFileNotFound ? std::uint16_t{kPathNotFound} : rc; };
  if (const std::uint16_t rc = Resolve(path, host_)) return SetError(missingAsPath(rc));
  // A descriptor for lookups only: the directory need not be readable to
  // take new files, as for a path.
  const int fd = open(host_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return SetError(missingAsPath(ErrnoToDos(errno)));
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    const int err = errno;
    close(fd);
    return SetError(ErrnoToDos(err));
  }
  fd_ = fd;
  device_ = static_cast<std::uint64_t>(st.st_dev);
  inode_ = static_cast<std::uint64_t>(st.st_ino);
  return SetError(kOk);
}

std::string OpenDirectory::DosName(std::string_view name) const { return dos_ + std::string(name); }

bool OpenDirectory::SurelyAbsent(std::string_view name) {
  if (fd_ < 0) return false;
  // The listing counts only while it is of the directory held open.
  struct stat held {};
  held.st_mode = S_IFDIR;
  held.st_dev = static_cast<dev_t>(device_);
  held.st_ino = static_cast<ino_t>(inode_);
  const DirectoryListings::Names* names = State().listings.Find(host_, &held);
  return names != nullptr && names->find(UpperAscii(name)) == names->end();
}

HostKind OpenDirectory::KindOf(std::string_view name) {
  if (SurelyAbsent(name)) return HostKind::kMissing;
  // Some entry has the name in some letter case (or no listing tells):
  // looked up as the path would be.
  const std::string dos = DosName(name);
  std::string host;
  const std::uint16_t rc = DosToHost(dos, host);
  return KindOfHostPath(rc == kOk || rc == kFileNotFound ? host : dos);
}

std::uint16_t OpenDirectory::Erase(std::string_view name) {
  if (std::uint16_t code = kOk; FaultEndsCall("erase", [&] { return DosName(name); }, false, code))
    return SetError(code);
  if (fd_ < 0) return SetError(kPathNotFound);
  const std::string n(name);
  struct stat st {};
  if (fstatat(fd_, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return SetError(ErrnoToDos(errno));
  if (S_ISDIR(st.st_mode)) return SetError(kAccessDenied);
  // A link is removed itself, never what it points to.
  if (unlinkat(fd_, n.c_str(), 0) != 0) return SetError(ErrnoToDos(errno));
  return SetError(kOk);
}

std::uint16_t OpenDirectory::CreateAnew(std::string_view name, Handle& handle, NewFileModes modes) {
  handle = kNoHandle;
  if (ChangesStopped()) return SetError(kGeneralFailure);
  if (fd_ < 0) return SetError(kPathNotFound);
  const std::string n(name);
  int fd = CreateExclusiveAt(fd_, n, modes);
  if (fd < 0 && errno == EEXIST) {
    // Made exclusively once more after the removal: what is put there
    // meanwhile is refused, not written through.
    if (const std::uint16_t rc = Erase(name); rc != kOk && rc != kFileNotFound) return rc;
    fd = CreateExclusiveAt(fd_, n, modes);
  }
  if (fd < 0) return SetError(ErrnoToDos(errno));
  handle = fd;
  return SetError(kOk);
}

std::uint16_t OpenDirectory::Rename(std::string_view from, std::string_view to, bool replace) {
  const auto names = [&] { return DosName(from) + (replace ? " => " : " -> ") + DosName(to); };
  if (std::uint16_t code = kOk; FaultEndsCall("rename", names, false, code)) return SetError(code);
  if (fd_ < 0) return SetError(kPathNotFound);
  std::string target(to);
  if (!SurelyAbsent(to)) {
    // A name in another letter case stands for the same entry, as in
    // Rename and Replace: refused, or the one replaced.
    std::string host;
    const std::uint16_t rc = DosToHost(DosName(to), host);
    if (rc == kOk) {
      struct stat st {};
      if (!replace || (stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) return SetError(kAccessDenied);
      target = host.substr(host.rfind('/') + 1);
    } else if (rc != kFileNotFound && (replace || rc == kPathNotFound)) {
      return SetError(rc);
    }
  }
  const std::string source(from);
  // Only files are renamed here, so no remembered directory moves.
  if (replace) {
    if (renameat(fd_, source.c_str(), fd_, target.c_str()) != 0) return SetError(ErrnoToDos(errno));
    return SetError(kOk);
  }
  return SetError(RenameWithoutReplacing(fd_, source, fd_, target));
}

std::uint16_t OpenDirectory::Flush() {
  if (fd_ < 0) return SetError(kPathNotFound);
  return FlushOpenedDirectory(openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// A directory as one read of it found it: its host path, what it is, and
// its names by their upper-case form.
struct SearchSession::Directory {
  std::string host;
  struct stat st {};
  bool root = false;
  DirectoryListings::Names names;
};

SearchSession::SearchSession() = default;
SearchSession::~SearchSession() = default;

// Reads each directory once in the life of the session, so later patterns work on the names of
// that first read, while the data of the files is looked up anew each time. Failures come back
// without SetError; FindFirst adds it.
std::uint16_t SearchSession::Find(std::string_view pattern, std::uint16_t attrMask, std::vector<SearchRec>& found) {
  found.clear();
  DosPath p;
  if (!ParseDosPath(pattern, p)) return kPathNotFound;
  // A pattern that ends with "\" (or a bare drive) has no name part and
  // matches nothing, as under DOS.
  const bool trailingDelimiter = !pattern.empty() && (pattern.back() == '\\' || pattern.back() == '/' || pattern.back() == ':');
  if (p.parts.empty() || trailingDelimiter) return kOk;
  const std::string namePattern = p.parts.back();
  p.parts.pop_back();
  // Looking up the key makes an empty entry; the failure paths below take it out again, so the
  // directory is tried afresh next time.
  std::shared_ptr<Directory>& slot = directories_[FormatDosPath(p)];
  if (!slot) {
    auto d = std::make_shared<Directory>();
    if (ResolveHost(p, d->host) != kOk) {
      directories_.erase(FormatDosPath(p));
      return kPathNotFound;
    }
    host::DirectoryStream stream(d->host);
    if (!stream.IsOpen()) {
      directories_.erase(FormatDosPath(p));
      const std::uint16_t code = ErrnoToDos(stream.OpenError());
      // What is missing here is the directory, not the file searched for, hence the other code.
      return code == kFileNotFound ? std::uint16_t{kPathNotFound} : code;
    }
    // Asked through the open descriptor, so it describes the directory whose names are read even
    // if the path changes meanwhile.
    fstat(stream.Descriptor(), &d->st);
    d->root = p.parts.empty();
    while (const dirent* e = stream.Next()) DirectoryListings::Add(d->names, e->d_name);
    slot = std::move(d);
  }
  const Directory& dir = *slot;
  const bool wantDirs = (attrMask & kAttrDirectory) != 0;
  const bool wantHidden = (attrMask & kAttrHidden) != 0;
  auto consider = [&](const std::string& name) {
    const bool dotEntry = name == "." || name == "..";
    // As under DOS, a root directory shows no "." and "..", even though the host lists them.
    if (dotEntry && (dir.root || !wantDirs)) return;
    // A backslash divides parts in a DOS path, so a host name containing one could not be opened
    // under the name shown.
    if (name.size() > kMaxDosName || name.find('\\') != std::string::npos) return;
    if (!WildcardMatch(namePattern, name)) return;
    const std::string host = JoinHost(dir.host, name);
    struct stat lst {}, st {};
    // "." and ".." carry the times of the directory itself, as the entries
    // made with a DOS directory do.
    if (dotEntry) lst = dir.st;
    else if (lstat(host.c_str(), &lst) != 0) return;
    // A link is shown with the type, size and time of its target; lst is kept to tell later that
    // it was a link.
    if (S_ISLNK(lst.st_mode)) {
      if (stat(host.c_str(), &st) != 0) return;  // dangling
    } else {
      st = lst;
    }
    if (!Visible(st)) return;
    SearchRec r;
    r.attr = AttributesOf(host, name, st);
    if ((r.attr & kAttrDirectory) && !wantDirs) return;
    if ((r.attr & kAttrHidden) && !wantHidden) return;
    TimeToDos(st.st_mtime, r.time, r.date);
    r.size = S_ISDIR(st.st_mode) ? 0 : CapSize(st.st_size);
    r.name = UpperAscii(name);
    // Marks directories reached through a link or lying on another file system, where a walk down
    // the tree could run in a circle or leave the disk it started on.
    r.walkBarrier = S_ISDIR(st.st_mode) && !dotEntry && (S_ISLNK(lst.st_mode) || lst.st_dev != dir.st.st_dev);
    found.push_back(std::move(r));
  };
  if (namePattern.find_first_of("?*") == std::string::npos) {
    // Without wildcards only names equal to the pattern (letter case
    // ignored) can match; one ending with a dot also finds the name
    // without it.
    std::vector<std::string> keys{UpperAscii(namePattern)};
    // "README." looks under "README." and "README". The length test keeps a lone dot from becoming
    // an empty key.
    if (namePattern.size() > 1 && namePattern.back() == '.') keys.push_back(keys[0].substr(0, keys[0].size() - 1));
    for (const std::string& key : keys)
      for (auto [it, end] = dir.names.equal_range(key); it != end; ++it) consider(it->second);
  } else {
    for (const auto& [upper, name] : dir.names) consider(name);
  }
  std::sort(found.begin(), found.end(), [](const SearchRec& a, const SearchRec& b) {
    // The dot entries need a rule of their own: by plain byte order a name such as "#A" (23h)
    // would come before "." (2Eh).
    const bool ad = a.name == "." || a.name == "..", bd = b.name == "." || b.name == "..";
    if (ad != bd) return ad;
    return a.name < b.name;
  });
  return kOk;
}

std::uint16_t FindFirst(std::string_view pattern, std::uint16_t attrMask, SearchRec& rec) {
  rec.pending.reset();
  rec.next = 0;
  SearchSession session;
  // The whole result is built now and outlives the session, so files made or erased during the
  // FindNext calls do not change which records come. When nothing matched, FindNext reports
  // kNoMoreFiles at once.
  auto found = std::make_shared<std::vector<SearchRec>>();
  if (const std::uint16_t rc = session.Find(pattern, attrMask, *found)) return SetError(rc);
  rec.pending = std::move(found);
  return FindNext(rec);
}

std::uint16_t FindNext(SearchRec& rec) {
  if (!rec.pending || rec.next >= rec.pending->size()) {
    rec.pending.reset();
    return SetError(kNoMoreFiles);
  }
  const SearchRec& r = (*rec.pending)[rec.next++];
  // Copied field by field: assigning the whole record would overwrite pending and next, and with
  // them the list being walked.
  rec.attr = r.attr;
  rec.time = r.time;
  rec.date = r.date;
  rec.size = r.size;
  rec.name = r.name;
  rec.walkBarrier = r.walkBarrier;
  return SetError(kOk);
}

int GetCurrentDrive() { return State().currentDrive; }

int SetCurrentDrive(int drive) {
  // An unmapped or impossible drive is ignored without an error. The return value is 26 either
  // way, so a caller has to ask GetCurrentDrive whether the change took place.
  if (drive >= 0 && drive < 26 && State().drives[drive].mapped) State().currentDrive = drive;
  return 26;
}

bool DriveMapped(int drive) { return drive >= 0 && drive < 26 && State().drives[drive].mapped; }

std::uint16_t ChangeDirectory(std::string_view path) {
  DosPath p;
  if (!ParseDosPath(path, p)) return SetError(kPathNotFound);
  std::string host;
  if (ResolveHost(p, host) != kOk) return SetError(kPathNotFound);
  struct stat st {};
  if (stat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return SetError(kPathNotFound);
  // Keep the host's own names so that later resolution is exact.
  const std::string& root = State().drives[p.drive].hostRoot;
  // Cuts the drive's host root off the front: with root "/srv/c" the path "/srv/c/Games" leaves
  // "/Games". The root "/" is itself the leading slash, so nothing is cut.
  State().drives[p.drive].currentDir = SplitHostPath(std::string_view(host).substr(root == "/" ? 0 : root.size()));
  return SetError(kOk);
}

std::uint16_t GetCurrentDirectory(int drive, PathStr& directory) {
  // Here 0 means the current drive and 1 is A:, while SetCurrentDrive and DriveMapped count A: as
  // 0.
  const int d = drive == 0 ? State().currentDrive : drive - 1;
  if (!DriveMapped(d)) return SetError(kInvalidDrive);
  DosPath p;
  p.drive = d;
  p.parts = State().drives[d].currentDir;
  directory = FormatDosPath(p);
  return SetError(kOk);
}

std::int64_t FreeSpace(int drive) {
  const int d = drive == 0 ? State().currentDrive : drive - 1;
  if (!DriveMapped(d)) return -1;
  if (Faults().active && Faults().plan.freeBytes >= 0) return Faults().plan.freeBytes;
  struct statvfs vs {};
  if (statvfs(State().drives[d].hostRoot.c_str(), &vs) != 0) return -1;
  // Widened before multiplying so that large disks do not overflow. f_bavail leaves out blocks
  // reserved for root: 1000 blocks of 4096 bytes give 4096000. The result is capped at 2147483647,
  // and -1 means unknown.
  const unsigned long long bytes = static_cast<unsigned long long>(vs.f_bavail) * vs.f_frsize;
  return bytes > 0x7FFFFFFFull ? 0x7FFFFFFF : static_cast<std::int64_t>(bytes);
}

std::int64_t FreeSpaceAt(std::string_view directory) {
  if (Faults().active && Faults().plan.freeBytes >= 0) return Faults().plan.freeBytes;
  std::string host;
  // Asks at the directory itself, since another file system may be mounted below the drive's root;
  // the directory must exist already.
  if (Resolve(directory, host) != kOk) return -1;
  struct statvfs vs {};
  if (statvfs(host.c_str(), &vs) != 0) return -1;
  const unsigned long long bytes = static_cast<unsigned long long>(vs.f_bavail) * vs.f_frsize;
  return bytes > 0x7FFFFFFFull ? 0x7FFFFFFF : static_cast<std::int64_t>(bytes);
}

ExtendedErrorInfo ExtendedError() { return State().lastError; }

Version DosVersion() { return Version{}; }

}  // namespace morv::dos
