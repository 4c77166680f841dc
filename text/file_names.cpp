#include "text/file_names.h"

#include <cstring>
#include <new>

#include "platform/dos_files.h"
#include "platform/file_handle.h"
#include "text/string_ops.h"

namespace morv {

bool HasExtension(std::string_view name, std::size_t& dotPos) {
  const std::size_t dot = name.rfind('.');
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

PathStr ForceExtension(std::string_view name, std::string_view ext) {
  std::size_t dot = 0;
  PathStr r = HasExtension(name, dot) ? PathStr(name.substr(0, dot)) : PathStr(name) + '.';
  r += ext;
  return r;
}

PathStr JustFileName(std::string_view path) {
  const std::size_t d = path.find_last_of(":\\/");
  return PathStr(ShortString<64>(d == std::string_view::npos ? path : path.substr(d + 1)));
}

bool IsReservedNameChar(char c) {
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
  if (path[d] == ':' || path[d - 1] == ':') return PathStr(path.substr(0, d + 1));
  return PathStr(path.substr(0, d));
}

PathStr AddBackslash(std::string_view path) {
  PathStr r(path);
  if (!r.empty() && !r.ends_with(':') && !r.ends_with('\\')) r += '\\';
  return r;
}

Str255 StUpcase(std::string_view s) { return UpperCaseString(s); }

Str255 PadCh(std::string_view s, char ch, std::uint8_t len) {
  Str255 r(s);
  if (r.size() < len) r.resize(len, ch);
  return r;
}

HeapString StringToHeap(std::string_view s) {
  HeapString p(new (std::nothrow) Str255(s));
  return p;
}

void DisposeString(HeapString& p) { p.reset(); }

std::int32_t SearchBytes(const void* buffer, std::int32_t bufLen, const void* pattern, std::int32_t patLen) {
  if (patLen <= 0 || bufLen <= 0 || patLen - 1 >= bufLen) return -1;
  const auto* b = static_cast<const std::uint8_t*>(buffer);
  const auto* p = static_cast<const std::uint8_t*>(pattern);
  const std::int32_t last = bufLen - patLen;
  for (std::int32_t i = 0; i <= last; ++i) {
    const void* hit = std::memchr(b + i, p[0], static_cast<std::size_t>(last - i + 1));
    if (hit == nullptr) return -1;
    i = static_cast<std::int32_t>(static_cast<const std::uint8_t*>(hit) - b);
    if (std::memcmp(b + i, p, static_cast<std::size_t>(patLen)) == 0) return i;
  }
  return -1;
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
  return dos::Erase(n.view()) == dos::kOk;
}

std::int32_t FileSizeOf(std::string_view name) {
  const PathStr n(name);
  if (n.empty()) return 0;
  dos::SearchRec rec;
  if (dos::FindFirst(n.view(), dos::kAttrAny, rec) != dos::kOk) return 0;
  return rec.size;
}

void InitTextBuffer(TextBuffer& t, std::uint8_t left, std::uint8_t top, std::uint8_t right,
                    std::uint8_t bottom, std::uint8_t textAttr, std::uint8_t markAttr, bool insert,
                    bool indent, bool wordWrap, std::uint8_t tabSize, std::uint16_t flags,
                    std::uint8_t rightMargin, std::int32_t maxLen, std::uint16_t bufSize,
                    std::uint8_t* buffer) {
  t = TextBuffer{};
  t.left = left;
  t.top = top;
  t.right = right;
  t.bottom = bottom;
  t.textAttr = textAttr;
  t.markAttr = markAttr;
  t.insert = insert;
  t.indent = indent;
  t.wordWrap = wordWrap;
  t.tabSize = tabSize;
  t.flags = flags;
  if (rightMargin == 0) rightMargin = static_cast<std::uint8_t>(right - left + 1);
  t.rightMargin = rightMargin > 127 ? 127 : rightMargin;
  t.maxLen = maxLen <= 0 || maxLen > 0x7FFF ? 0x7FFF : static_cast<std::uint16_t>(maxLen);
  t.bufSize = bufSize;
  t.buffer = buffer;
  t.modified = false;
  const std::uint8_t endMark = 0x1A;
  const std::int32_t p = buffer == nullptr ? -1 : SearchBytes(buffer, bufSize, &endMark, 1);
  if (p <= 0) {
    t.length = 1;
    t.lineCount = 1;
    if (buffer != nullptr && bufSize > 0) buffer[0] = endMark;
    return;
  }
  t.length = static_cast<std::uint16_t>(p + 1);
  t.lineCount = 1;
  static constexpr std::uint8_t kCrLf[2] = {0x0D, 0x0A};
  std::int32_t from = 0;
  while (from < p) {
    const std::int32_t hit = SearchBytes(buffer + from, p - from, kCrLf, 2);
    if (hit < 0) break;
    ++t.lineCount;
    from += hit + 2;
  }
}

std::uint16_t SaveTextBuffer(TextBuffer& t, std::string_view fileName, bool makeBackup) {
  const PathStr name(fileName);
  if (makeBackup && FileExists(name)) {
    const PathStr backup = ForceExtension(name, "BAK");
    if (FileExists(backup)) DeleteFile(backup);
    dos::Rename(name.view(), backup.view());
  }
  dos::File file;
  if (file.Create(name.view(), 0) != dos::kOk) return 6;
  std::uint32_t written = 0;
  if (dos::Write(file.get(), t.buffer, t.length, written) != dos::kOk || written < t.length) return 7;
  if (file.Close() != dos::kOk) return 8;
  t.modified = false;
  return 0;
}

}  // namespace morv
