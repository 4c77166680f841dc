// A host directory read entry by entry, closed when the stream ends its
// life. Only platform/ reads host directories; callers above it search with
// dos::FindFirst / FindNext.
#pragma once

#include <dirent.h>

#include <string>

namespace morv::host {

class DirectoryStream {
 public:
  // Opens the host directory; `IsOpen` tells whether it could, `OpenError`
  // gives the errno of a failed open.
  explicit DirectoryStream(const std::string& hostPath);
  ~DirectoryStream();
  DirectoryStream(const DirectoryStream&) = delete;
  DirectoryStream& operator=(const DirectoryStream&) = delete;

  bool IsOpen() const { return dir_ != nullptr; }
  int OpenError() const { return openError_; }
  // The next entry ("." and ".." included), or nullptr at the end. The entry
  // is valid until the next call.
  const dirent* Next();
  // The directory's descriptor, for fstatat on its entries; -1 when not open.
  int Descriptor() const;

 private:
  DIR* dir_ = nullptr;
  int openError_ = 0;
};

}  // namespace morv::host
