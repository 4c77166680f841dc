#include "platform/private_directory.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#include "platform/drive_configuration.h"
#include "platform/drive_map.h"

namespace morv::dos {
namespace {

// The directory made, as a host path: the only one RemovePrivateDirectory
// removes.
std::string& Made() {
  // Never destroyed: RemovePrivateDirectory may run from an exit handler
  // after the static objects are gone.
  static std::string& made = *new std::string;
  return made;
}
// The drive letter mapped to it when no drive held it (0: none).
char gLetter = 0;

}  // namespace

std::uint16_t MakePrivateDirectory(std::string_view prefix, PathStr& dosPath) {
  RemovePrivateDirectory();
  const char* tmp = std::getenv("TMPDIR");
  std::string base = tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp";
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  std::string pattern = base + "/" + std::string(prefix) + ".XXXXXX";
  // mkdtemp makes the directory new, mode 0700.
  if (mkdtemp(pattern.data()) == nullptr) return SetError(ErrnoToDos(errno, true));
  Made() = pattern;
  if (HostToDos(pattern, dosPath)) return SetError(kOk);
  char letter = 0;
  if (MapSpareDrive(pattern, letter)) {
    gLetter = letter;
    dosPath = PathStr(std::string(1, letter) + ":\\");
    return SetError(kOk);
  }
  RemovePrivateDirectory();
  return SetError(kPathNotFound);
}

void RemovePrivateDirectory() {
  std::string& made = Made();
  if (made.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(made, ec);
  made.clear();
  if (gLetter != 0) UnmapDrive(std::exchange(gLetter, '\0'));
}

}  // namespace morv::dos
