/*
 * Wraps opendir, readdir and closedir; a stream that failed to open keeps the errno and then acts
 * as an empty directory without a descriptor.
 */
#include "platform/directory_stream.h"

#include <cerrno>

namespace morv::host {

DirectoryStream::DirectoryStream(const std::string& hostPath) : dir_(opendir(hostPath.c_str())) {
  if (dir_ == nullptr) openError_ = errno;
}

DirectoryStream::~DirectoryStream() {
  if (dir_ != nullptr) closedir(dir_);
}

const dirent* DirectoryStream::Next() { return dir_ != nullptr ? readdir(dir_) : nullptr; }

int DirectoryStream::Descriptor() const { return dir_ != nullptr ? dirfd(dir_) : -1; }

}  // namespace morv::host
