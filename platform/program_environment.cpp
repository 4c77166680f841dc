/*
 * Describes the program's surroundings in DOS terms, translating host paths through the drive map
 * and asking the DOS file layer what exists. The functions keep no state between calls. Where a
 * path has no DOS form, ArgumentZero gives an empty string, while GetEnvVar and ExpandPath fall
 * back on the text they were given.
 */
#include "platform/program_environment.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/drive_map.h"
#include "platform/dos_files.h"

namespace morv {

PathStr ArgumentZero() {
  char buf[4096];
  // readlink adds no terminating zero, so the view below takes its length from n.
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  PathStr dos;
  if (!dos::HostToDos(std::string_view(buf, static_cast<std::size_t>(n)), dos)) return {};
  return PathStr(dos::UpperAscii(dos.view()));
}

Str255 GetEnvVar(std::string_view name) {
  const char* v = std::getenv(std::string(name).c_str());
  if (v == nullptr) return {};
  const std::string_view value(v);
  if (name == "PATH") {
    std::string out;
    std::size_t i = 0;
    // With "/a:bin:/b" the entries start at 0, 3 and 7, and "bin" is left out because it is not
    // absolute. After the last entry i becomes size + 1, which ends the loop.
    while (i <= value.size()) {
      std::size_t j = value.find(':', i);
      if (j == std::string_view::npos) j = value.size();
      PathStr dos;
      // The j > i test comes first: after a trailing ":" i equals value.size(), and value[i] would
      // lie past the end.
      if (j > i && value[i] == '/' && dos::HostToDos(value.substr(i, j - i), dos)) {
        if (!out.empty()) out += ';';
        out.append(dos.view());
      }
      i = j + 1;
    }
    return Str255(out);
  }
  PathStr dos;
  if (!value.empty() && value[0] == '/' && dos::HostToDos(value, dos)) return Str255(dos.view());
  return Str255(value);
}

PathStr ExpandPath(std::string_view path) {
  dos::DosPath p;
  if (path.empty()) path = ".";
  if (!dos::ParseDosPath(path, p)) {
    // An unmapped drive: the text alone, upper-cased, with "\" after a bare drive.
    std::string r = dos::UpperAscii(path);
    if (r.size() == 2 && r[1] == ':') r += '\\';
    return PathStr(r);
  }
  std::string r = dos::FormatDosPath(p);
  // A path that ends with a delimiter keeps it ("C:\DIR\" stays a directory).
  if (!p.parts.empty() && !path.empty() && (path.back() == '\\' || path.back() == '/')) r += '\\';
  return PathStr(r);
}

void SplitFileName(std::string_view path, PathStr& dir, PathStr& name, PathStr& ext) {
  const std::size_t delim = path.find_last_of("\\:");
  const std::size_t nameStart = delim == std::string_view::npos ? 0 : delim + 1;
  dir = ShortString<67>(path.substr(0, nameStart));
  const std::string_view rest = path.substr(nameStart);
  // The first "." counts, not the last: "C:\DIR\LONGFILENAME.TAR.GZ" gives "C:\DIR\", "LONGFILE"
  // and ".TAR".
  const std::size_t dot = rest.find('.');
  name = ShortString<8>(rest.substr(0, dot));
  ext = dot == std::string_view::npos ? PathStr() : PathStr(ShortString<4>(rest.substr(dot)));
}

PathStr SearchPathList(std::string_view name, std::string_view list) {
  if (name.empty() || name.find_first_of("*?") != std::string_view::npos) return {};
  auto isFile = [](std::string_view candidate) {
    std::uint16_t attr = 0;
    return dos::GetAttributes(candidate, attr) == dos::kOk &&
           (attr & (dos::kAttrDirectory | dos::kAttrVolumeLabel)) == 0;
  };
  if (isFile(name)) return PathStr(name);
  std::size_t i = 0;
  while (i < list.size()) {
    std::size_t j = list.find(';', i);
    if (j == std::string_view::npos) j = list.size();
    std::string candidate(list.substr(i, j - i));
    i = j + 1;
    if (candidate.empty()) continue;
    // For "X.EXE" the list "C:\BIN;;D:" gives "C:\BIN\X.EXE" and then "D:X.EXE"; the empty entry
    // is skipped.
    if (candidate.back() != '\\' && candidate.back() != ':') candidate += '\\';
    candidate.append(name);
    // A candidate too long for PathStr is passed over, since cutting it would return a path other
    // than the one tested.
    if (candidate.size() <= PathStr::capacity && isFile(candidate)) return PathStr(candidate);
  }
  return {};
}

}  // namespace morv
