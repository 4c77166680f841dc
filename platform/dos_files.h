// DOS file services over the host file system.
//
// Drives are host directories named by MORV_DRIVES ("C=/;D=/mnt/usb"; unset:
// "C=/"). Paths are DOS paths: an optional drive letter and colon, then
// backslash-separated components, resolved component by component on the
// host (an exact name first, otherwise the first name equal to it without
// regard to ASCII letter case). Every call returns a DOS error code, 0 for
// success, and records it for `ExtendedError`. Handles are the host's file
// descriptors; a handle is closed only by `Close`.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_errors.h"
#include "platform/drive_configuration.h"
#include "platform/short_string.h"

namespace morv::dos {

using Handle = int;
constexpr Handle kNoHandle = -1;

// Access modes of `Open` (low bits); share bits (70h) are accepted and ignored.
enum OpenMode : std::uint8_t { kReadOnly = 0, kWriteOnly = 1, kReadWrite = 2 };

// File attributes.
enum Attribute : std::uint16_t {
  kAttrReadOnly = 0x01,
  kAttrHidden = 0x02,
  kAttrSystem = 0x04,
  kAttrVolumeLabel = 0x08,
  kAttrDirectory = 0x10,
  kAttrArchive = 0x20,
  kAttrAny = 0x3F,
};

enum SeekOrigin : std::uint8_t { kSeekStart = 0, kSeekCurrent = 1, kSeekEnd = 2 };

std::uint16_t Open(std::string_view path, std::uint8_t mode, Handle& handle);
// Creates the file or truncates an existing one; opened for reading and writing.
std::uint16_t Create(std::string_view path, std::uint16_t attributes, Handle& handle);
// Creates a new file, opened for reading and writing, that only this user
// may read and write (or, kAsUmaskAllows, that gets the modes an ordinary
// new file gets); refuses (kFileExists, 80) any name that exists, a link
// included, so nothing is ever written through a name put there first.
enum class NewFileModes : std::uint8_t { kOwnerOnly, kAsUmaskAllows };
std::uint16_t CreateNew(std::string_view path, Handle& handle, NewFileModes modes = NewFileModes::kOwnerOnly);
// Reads up to count bytes; got < count only at the end of the file.
std::uint16_t Read(Handle handle, void* buffer, std::uint32_t count, std::uint32_t& got);
// Writes count bytes; a full disk gives kDiskWriteError with `written` set to
// what reached the file.
std::uint16_t Write(Handle handle, const void* buffer, std::uint32_t count, std::uint32_t& written);
std::uint16_t Seek(Handle handle, std::int32_t offset, SeekOrigin origin, std::int32_t& position);
std::uint16_t FileSize(Handle handle, std::int32_t& size);
// Seek and FileSize with the host's 64-bit offsets, for files past 2 GB:
// DOS offsets stop there (the 32-bit forms give 2,147,483,647 beyond it).
std::uint16_t Seek64(Handle handle, std::int64_t offset, SeekOrigin origin, std::int64_t& position);
std::uint16_t FileSize64(Handle handle, std::int64_t& size);
// Cuts the file at the current position (a DOS write of zero bytes).
std::uint16_t TruncateHere(Handle handle);
// Flushes the file's data to the disk (DOS commit file).
std::uint16_t Commit(Handle handle);
std::uint16_t Close(Handle handle);

std::uint16_t Erase(std::string_view path);
// Renames or moves a file within one drive. Fails with kAccessDenied when the
// new name exists, as DOS does. With kFlushNow the directories of both names
// are flushed to disk before it returns, so a completed rename survives a
// crash; with kFlushLater the caller flushes them (FlushDirectory) once a
// run of changes is done.
enum class DirectoryFlush : std::uint8_t { kFlushNow, kFlushLater };
std::uint16_t Rename(std::string_view from, std::string_view to,
                     DirectoryFlush flush = DirectoryFlush::kFlushNow);
// Gives the file `from` the name `to` in one step, replacing a file of that
// name (the host's rename): every observer sees the old file or the new one
// under `to`, never neither. Within one directory of one drive; a directory
// under `to` is refused (kAccessDenied). Flushes as Rename does.
std::uint16_t Replace(std::string_view from, std::string_view to,
                      DirectoryFlush flush = DirectoryFlush::kFlushNow);
// Flushes a directory's entries (names created, renamed, erased) to disk.
std::uint16_t FlushDirectory(std::string_view path);
std::uint16_t GetAttributes(std::string_view path, std::uint16_t& attributes);
std::uint16_t MakeDirectory(std::string_view path);
// Lets the host run the file as a program (execute permission for everyone
// who may read it): for packed releases, which are programs on the host.
std::uint16_t MakeExecutable(std::string_view path);
// Both paths name one existing host file, however each reaches it.
bool SameFile(std::string_view a, std::string_view b);
// Both handles are open on one host file.
bool SameFile(Handle a, Handle b);

// DOS packed date and time of an open file's modification time (before 1980:
// 1 January 1980, 00:00:00).
std::uint16_t GetFileTime(Handle handle, std::uint16_t& time, std::uint16_t& date);
std::uint16_t SetFileTime(Handle handle, std::uint16_t time, std::uint16_t date);

// One directory entry found by FindFirst / FindNext.
struct SearchRec {
  std::uint8_t attr = 0;
  std::uint16_t time = 0;
  std::uint16_t date = 0;
  std::int32_t size = 0;
  PathStr name;  // host names are shown upper-cased; long names pass through
  // The walk's own state: the matching entries, taken when FindFirst runs.
  // A directory that a tree walk must not enter: a host link to a
  // directory, or the root of another file system.
  bool walkBarrier = false;
  std::shared_ptr<std::vector<SearchRec>> pending;
  std::size_t next = 0;
};
// Wildcards ? and * on name and extension, letter case ignored; normal files
// always match, hidden, system and directory entries only when the mask asks
// for them. kNoMoreFiles (18) when nothing (more) matches; kPathNotFound when
// the directory does not exist.
std::uint16_t FindFirst(std::string_view pattern, std::uint16_t attrMask, SearchRec& rec);
std::uint16_t FindNext(SearchRec& rec);

// A directory held open while new files are written into it one after
// another (an extraction of many entries): its path is resolved once, and
// each call names a file in it by its bare host name, so a file costs only
// its own host calls. Names are looked up as paths are (letter case
// ignored); a name that the directory's kept listing does not hold in any
// letter case is known to be absent without asking the host again.
class OpenDirectory {
 public:
  OpenDirectory() = default;
  ~OpenDirectory();
  OpenDirectory(const OpenDirectory&) = delete;
  OpenDirectory& operator=(const OpenDirectory&) = delete;

  // Opens the directory a DOS path names; every later call acts on that
  // directory. kPathNotFound (or the host's code) when it cannot be opened.
  std::uint16_t Open(std::string_view path);
  bool IsOpen() const { return fd_ >= 0; }
  // What stands under the name, letter case ignored, as KindOfHostPath of
  // the resolved directory\name tells it (a link counts as what it points
  // to).
  HostKind KindOf(std::string_view name);
  // Creates the file `name` anew, opened for reading and writing, as
  // CreateNew does (never through a link): for a name of this program's own,
  // so what stands under exactly that name (a killed run's file, a link put
  // there; not a directory) is removed first.
  std::uint16_t CreateAnew(std::string_view name, Handle& handle, NewFileModes modes);
  // Rename(dir\from, dir\to), or with `replace` Replace(dir\from, dir\to),
  // with the directory's flush left to Flush.
  std::uint16_t Rename(std::string_view from, std::string_view to, bool replace);
  // Erases the file of exactly that name (not a directory).
  std::uint16_t Erase(std::string_view name);
  // Flushes the directory's entries to disk (FlushDirectory).
  std::uint16_t Flush();

 private:
  // The DOS path of a name in the directory, for the fault log and for a
  // lookup by path.
  std::string DosName(std::string_view name) const;
  // Whether the kept listing shows that no entry has the name in any
  // letter case.
  bool SurelyAbsent(std::string_view name);

  int fd_ = -1;
  std::string dos_;   // the directory's DOS path, with a backslash behind it
  std::string host_;  // the host path it resolved to
  // What fd_ is: the device and inode its kept listing must be of.
  std::uint64_t device_ = 0;
  std::uint64_t inode_ = 0;
};

// Searches of many patterns with one read of each directory: a directory is
// read at its first search in the session and its names are kept for the
// session's life (what changes there meanwhile is not seen; the entries
// found are looked at when each search runs). A search finds what FindFirst
// and FindNext would find, in their order, and gives the same codes but
// for nothing found: 0 with `found` empty. A pattern without wildcards is
// looked up by its name, not matched against every name, so a session of N
// searches in one directory of N names takes time in proportion to N.
class SearchSession {
 public:
  SearchSession();
  ~SearchSession();
  SearchSession(const SearchSession&) = delete;
  SearchSession& operator=(const SearchSession&) = delete;
  std::uint16_t Find(std::string_view pattern, std::uint16_t attrMask, std::vector<SearchRec>& found);

 private:
  struct Directory;
  std::map<std::string, std::shared_ptr<Directory>> directories_;
};

// Drives are numbered 0 = A, 1 = B, ... 25 = Z in these calls.
int GetCurrentDrive();
// Makes the drive current when it is mapped; returns the number of drive
// letters (26), as DOS function 0Eh does.
int SetCurrentDrive(int drive);
// Changes the current directory of the drive the path names (or of the
// current drive); the current drive itself stays.
std::uint16_t ChangeDirectory(std::string_view path);
// The current directory of a drive (0 = the current drive, 1 = A, ...), in full
// form: "C:\" or "C:\DIR\SUB".
std::uint16_t GetCurrentDirectory(int drive, PathStr& directory);
// Available bytes on a drive (0 = current, 1 = A, ...), capped at 2,147,483,647;
// -1 for an invalid drive.
std::int64_t FreeSpace(int drive);
// Available bytes on the file system that holds the directory (a DOS path),
// capped the same way; -1 when it cannot be found.
std::int64_t FreeSpaceAt(std::string_view directory);
bool DriveMapped(int drive);  // 0 = A

// The last error with its class, suggested action and locus.
ExtendedErrorInfo ExtendedError();

struct Version {
  std::uint8_t major = 7;
  std::uint8_t minor = 0;
};
Version DosVersion();

}  // namespace morv::dos

namespace morv::dos {
// The DOS wildcard test of FindFirst: name and extension matched separately,
// letter case ignored; "*" and "*.*" match every name, a pattern without a
// dot only names without one.
bool WildcardMatch(std::string_view pattern, std::string_view name);
}  // namespace morv::dos
