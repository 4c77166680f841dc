// A temporary directory mapped as a drive letter for the time of one test.
//
// The constructor creates a fresh directory under the system's temporary
// folder, maps it as drive `letter` (alone, or with the extra map entries
// given) and makes its root the current directory. The destructor removes the
// directory and everything in it. Tests work only inside it.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <cstdlib>
#include <unistd.h>

#include "platform/dos_files.h"

namespace morv::testing {

class TempDrive {
 public:
  explicit TempDrive(char letter = 'C', std::string extraMap = "") : letter_(letter) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "morvtest.XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) std::abort();
    root_ = tmpl;
    std::string map = std::string(1, letter) + "=" + root_.string();
    if (!extraMap.empty()) map += ";" + extraMap;
    setenv("MORV_DRIVES", map.c_str(), 1);
    dos::ConfigureDrives(map, root_.string());
  }
  ~TempDrive() {
    std::error_code ec;
    // Make everything writable again so that removal cannot fail on a
    // read-only test fixture.
    for (auto it = std::filesystem::recursive_directory_iterator(root_, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
    }
    std::filesystem::remove_all(root_, ec);
  }
  TempDrive(const TempDrive&) = delete;
  TempDrive& operator=(const TempDrive&) = delete;

  const std::filesystem::path& host() const { return root_; }
  std::filesystem::path host(std::string_view rel) const { return root_ / rel; }
  // "C:\" followed by rel with "/" turned into "\".
  std::string dos(std::string_view rel = "") const {
    std::string s = std::string(1, letter_) + ":\\";
    for (char c : rel) s += (c == '/') ? '\\' : c;
    return s;
  }
  // Writes a host file below the root, creating its directories.
  void write(std::string_view rel, std::string_view content) const {
    auto p = host(rel);
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
  }
  void mkdir(std::string_view rel) const { std::filesystem::create_directories(host(rel)); }
  std::string read(std::string_view rel) const {
    std::ifstream in(host(rel), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool exists(std::string_view rel) const { return std::filesystem::exists(host(rel)); }

 private:
  char letter_;
  std::filesystem::path root_;
};

}  // namespace morv::testing
