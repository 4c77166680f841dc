#include "platform/directory_listings.h"

#include <linux/magic.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>


namespace morv::dos {
namespace {

constexpr std::size_t kListingLimit = 64;
constexpr std::size_t kLongestEvent = sizeof(inotify_event) + NAME_MAX + 1;
constexpr std::uint32_t kWatchedChanges =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// File systems whose every change, from any process, raises its event here.
// Network and user-space file systems change behind the kernel's back.
bool ReportsEveryChange(const std::string& dir) {
  struct statfs fs {};
  if (statfs(dir.c_str(), &fs) != 0) return false;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case EXT4_SUPER_MAGIC:  // ext2, ext3 and ext4
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case F2FS_SUPER_MAGIC:
      return true;
    default:
      return false;
  }
}

// Compares the exact host name, since "readme" and "README" share the key "README" and only the
// one that went may leave.
void Remove(DirectoryListings::Names& names, std::string_view name) {
  auto [it, end] = names.equal_range(UpperAscii(name));
  while (it != end) {
    if (it->second == name) it = names.erase(it);
    else ++it;
  }
}

}  // namespace

std::string UpperAscii(std::string_view s) {
  std::string r(s);
  // Bytes above 7Fh stay as they are, so UTF-8 sequences in host names are not damaged.
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return r;
}

DirectoryListings::~DirectoryListings() { Clear(); }

void DirectoryListings::Add(Names& names, std::string_view name) {
  std::string key = UpperAscii(name);
  // A name created while the directory is being read can come twice, from the read and from its
  // event; it is kept once.
  for (auto [it, end] = names.equal_range(key); it != end; ++it)
    if (it->second == name) return;
  names.emplace(std::move(key), std::string(name));
}

void DirectoryListings::Clear() {
  if (notify_ >= 0) close(notify_);  // every watch goes with it
  notify_ = -1;
  byDirectory_.clear();
  directoryOfWatch_.clear();
}

void DirectoryListings::Drop(const std::string& dir) {
  const auto it = byDirectory_.find(dir);
  if (it == byDirectory_.end()) return;
  // The watch's last events, and the one its removal raises, then find no
  // listing; watch numbers are not given out again soon.
  inotify_rm_watch(notify_, it->second.watch);
  directoryOfWatch_.erase(it->second.watch);
  byDirectory_.erase(it);
}

void DirectoryListings::Drain() {
  if (notify_ < 0) return;
  alignas(inotify_event) char buffer[16384];
  for (;;) {
    const ssize_t n = read(notify_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return;
    if (n <= 0) {  // the events cannot be read: nothing can be trusted
      Clear();
      return;
    }
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if (event->mask & IN_Q_OVERFLOW) {  // events were lost
        Clear();
        return;
      }
      const auto watched = directoryOfWatch_.find(event->wd);
      if (watched == directoryOfWatch_.end()) continue;
      const std::string dir = watched->second;
      if (event->mask & IN_IGNORED) {  // the watch is gone already
        byDirectory_.erase(dir);
        directoryOfWatch_.erase(watched);
        continue;
      }
      if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
        Drop(dir);
        continue;
      }
      if (event->len == 0) continue;
      Names& names = byDirectory_[dir].names;
      const std::string_view name(event->name);
      if (event->mask & (IN_CREATE | IN_MOVED_TO)) Add(names, name);
      else if (event->mask & (IN_DELETE | IN_MOVED_FROM)) Remove(names, name);
    }
    // A read stops only before an event that would not fit: with room left
    // for the longest one, every waiting event was taken.
    if (static_cast<std::size_t>(n) + kLongestEvent <= sizeof buffer) return;
  }
}

const DirectoryListings::Names* DirectoryListings::Find(const std::string& dir, const struct stat* dirSt) {
  if (notify_ < 0) return nullptr;
  Drain();
  const auto it = byDirectory_.find(dir);
  if (it == byDirectory_.end() || !it->second.sealed) return nullptr;
  struct stat st {};
  // A failed stat leaves a zero mode, which is no directory, so the listing is dropped below.
  if (dirSt != nullptr) st = *dirSt;
  else if (stat(dir.c_str(), &st) != 0) st = {};
  if (!S_ISDIR(st.st_mode) || st.st_dev != it->second.device || st.st_ino != it->second.inode) {
    Drop(dir);  // the path names another directory now, or none
    return nullptr;
  }
  return &it->second.names;
}

DirectoryListings::Names* DirectoryListings::Begin(const std::string& dir) {
  if (unavailable_) return nullptr;
  Drain();
  Drop(dir);
  // At 64 listings all of them go, with the descriptor; a new one is opened further down.
  if (byDirectory_.size() >= kListingLimit) Clear();
  if (!ReportsEveryChange(dir)) return nullptr;
  if (notify_ < 0) {
    notify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (notify_ < 0) {
      unavailable_ = true;
      return nullptr;
    }
  }
  // The watch comes before the caller's read, so a change made during the read is waiting as an
  // event and gets applied by a later Drain.
  const int watch = inotify_add_watch(notify_, dir.c_str(), kWatchedChanges);
  // Watched already under another path (a link to it): that one serves.
  if (watch < 0 || directoryOfWatch_.count(watch) != 0) return nullptr;
  struct stat st {};
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    inotify_rm_watch(notify_, watch);
    return nullptr;
  }
  Listing& listing = byDirectory_[dir];
  listing.watch = watch;
  listing.device = st.st_dev;
  listing.inode = st.st_ino;
  directoryOfWatch_[watch] = dir;
  return &listing.names;
}

void DirectoryListings::Seal(const std::string& dir, int descriptor, bool readFailed) {
  const auto it = byDirectory_.find(dir);
  if (it == byDirectory_.end()) return;
  struct stat st {};
  // The path could have been pointed at another directory between the watch and the open; device
  // and inode show that the names read belong to the directory watched.
  if (readFailed || descriptor < 0 || fstat(descriptor, &st) != 0 || st.st_dev != it->second.device ||
      st.st_ino != it->second.inode) {
    Drop(dir);
    return;
  }
  it->second.sealed = true;
}

}  // namespace morv::dos
