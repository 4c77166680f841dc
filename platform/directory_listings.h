// The names in host directories this program has read, kept current by the
// host's change notification (inotify), so that looking up a name that is
// not there does not read the whole directory again. Internal to platform/.
//
// A listing is started before its directory is read: every change made to
// the directory after that, by this program or any other, arrives as an
// event that sets the state of one name (created, moved in: there; erased,
// moved out: gone), so the read names with the events applied in order are
// the directory as it is. A listing is used only while the path still names
// the directory that was watched (device and inode), only on local file
// systems (where every change raises its event), and is dropped when its
// directory goes or the host loses events; without notification every look
// reads the directory, as before.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <map>
#include <string>
#include <string_view>
#include <unordered_map>

namespace morv::dos {

// Host names are shown and compared upper-cased (ASCII letters only).
std::string UpperAscii(std::string_view s);

class DirectoryListings {
 public:
  // Upper-cased name -> host names with that upper-case form.
  using Names = std::multimap<std::string, std::string>;

  DirectoryListings() = default;
  ~DirectoryListings();
  DirectoryListings(const DirectoryListings&) = delete;
  DirectoryListings& operator=(const DirectoryListings&) = delete;

  // The names of the host directory when a listing of it is current;
  // nullptr otherwise. Valid until the next call. dirSt, when given, is
  // what a stat of dir just gave.
  const Names* Find(const std::string& dir, const struct stat* dirSt = nullptr);
  // Starts the listing of a directory about to be read: nullptr when it
  // cannot be kept (no notification, a file system that may miss events,
  // too many listings). The caller adds every name it reads (Add), then
  // seals the listing with the descriptor it read through (Seal).
  Names* Begin(const std::string& dir);
  static void Add(Names& names, std::string_view name);
  // Keeps the listing when the descriptor is the directory that was watched;
  // drops it otherwise (also when readFailed).
  void Seal(const std::string& dir, int descriptor, bool readFailed);
  void Clear();

 private:
  struct Listing {
    int watch = -1;
    dev_t device = 0;
    ino_t inode = 0;
    bool sealed = false;
    Names names;
  };
  // Applies the events waiting on the notification descriptor.
  void Drain();
  void Drop(const std::string& dir);

  int notify_ = -1;
  bool unavailable_ = false;
  std::unordered_map<std::string, Listing> byDirectory_;
  std::unordered_map<int, std::string> directoryOfWatch_;
};

}  // namespace morv::dos
