/*
 * Takes DOS path text apart, joins it and asks DOS about single files. The text functions never
 * touch the disk, so their results say nothing about whether a file is there. The probes copy the
 * name into a PathStr and turn every DOS result other than kOk into false or 0.
 */
#include "text/file_names.h"

#include "platform/dos_files.h"
#include "platform/file_handle.h"

namespace morv {

bool HasExtension(std::string_view name, std::size_t& dotPos) {
  const std::size_t dot = name.rfind('.');
  // Set even when the result is false: C:\A.B\FILE gives 5, but the '\' after that dot makes it
  // part of a directory name.
  dotPos = dot == std::string_view::npos ? 0 : dot + 1;
  return dotPos != 0 && name.find('\\', dot) == std::string_view::npos;
}

PathStr DefaultExtension(std::string_view name, std::string_view ext) {
  std::size_t dot = 0;
  if (HasExtension(name, dot)) return PathStr(name);
  PathStr r(name);
  r += '.';
  r += ext;
  return r;
}

PathStr JustFileName(std::string_view path) {
  const std::size_t d = path.find_last_of(":\\/");
  return PathStr(ShortString<64>(d == std::string_view::npos ? path : path.substr(d + 1)));
}

bool IsReservedNameChar(char c) {
  // Where char is signed, characters from 80h up would be negative and pass as control characters
  // without this cast.
  const auto b = static_cast<std::uint8_t>(c);
  return b < 0x20 || b == 0x7F || std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos;
}

bool IsSafeFileName(std::string_view name) {
  if (name.empty() || name == "." || name == ".." || name.back() == ' ') return false;
  for (const char c : name)
    if (IsReservedNameChar(c)) return false;
  return true;
}

PathStr JustPathName(std::string_view path) {
  const std::size_t d = path.find_last_of(":\\");
  if (d == std::string_view::npos) return {};
  if (d == 0) return PathStr(path.substr(0, 1));
  // A root keeps its '\', because C: alone means the current directory of that drive.
  if (path[d] == ':' || path[d - 1] == ':') return PathStr(path.substr(0, d + 1));
  return PathStr(path.substr(0, d));
}

PathStr AddBackslash(std::string_view path) {
  PathStr r(path);
  // An empty path stays empty; a lone '\' would turn the current directory into the root.
  if (!r.empty() && !r.ends_with(':') && !r.ends_with('\\')) r += '\\';
  return r;
}

bool FileExists(std::string_view name) {
  if (name.empty()) return false;
  const PathStr n(name);
  std::uint16_t attr = 0;
  return dos::GetAttributes(n.view(), attr) == dos::kOk &&
         (attr & (dos::kAttrDirectory | dos::kAttrVolumeLabel)) == 0;
}

bool DeleteFile(std::string_view name) {
  const PathStr n(name);
  if (n.empty()) return false;
  // Only a file that can be opened is erased (a directory or a device is not).
  if (dos::File probe; probe.Open(n.view(), dos::kReadOnly) != dos::kOk) return false;
  // The probe's scope ended with the if statement, so it is destroyed before the erase.
  return dos::Erase(n.view()) == dos::kOk;
}

std::int32_t FileSizeOf(std::string_view name) {
  const PathStr n(name);
  if (n.empty()) return 0;
  dos::SearchRec rec;
  if (dos::FindFirst(n.view(), dos::kAttrAny, rec) != dos::kOk) return 0;
  return rec.size;
}

}  // namespace morv
