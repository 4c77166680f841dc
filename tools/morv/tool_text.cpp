/*
 * Converts and words text between the host, which is meant to be UTF-8, and the volumes, which use
 * code page 437. Towards the volumes, ToCp437 decodes one character at a time, asks the code page
 * first, then the table of equivalents, and notes what is left as lacking. Towards the user, Shown
 * handles host text and ShownCp437 handles volume text, both writing control characters as \xNN;
 * the two are not interchangeable, since they read the same byte differently. The rest explains
 * names and codes in words, where an empty answer from the name and directory checks means that
 * nothing is wrong.
 */
#include "tool_text.h"

#include <algorithm>
#include <cstdio>

#include "archive/message_table.h"
#include "platform/cp437_unicode.h"
#include "platform/dos_files.h"
#include "text/file_names.h"

namespace morv::tool {
namespace {

// Four characters, so 1Bh gives \x1b. ToCp437 drops the first one for its messages and relies on
// it being the backslash.
std::string HexByte(std::uint8_t b) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "\\x%02x", b);
  return buf;
}

// The length of the UTF-8 sequence at text[i] and its code point; 0 when
// the bytes there are no well-formed sequence.
std::size_t DecodeUtf8(std::string_view text, std::size_t i, char32_t& cp) {
  // The caller must keep i below text.size(). On a result of 0, cp may hold a partial value and
  // must not be used.
  const auto b0 = static_cast<std::uint8_t>(text[i]);
  std::size_t len = 0;
  char32_t min = 0;
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  // C0 and C1 could only start overlong forms, and F5 and above would pass U+10FFFF, so they are
  // refused here. For C3 A9, the lead gives 3, and (3 << 6) | 29h is E9h, the letter é.
  if (b0 >= 0xC2 && b0 <= 0xDF) len = 2, cp = b0 & 0x1F, min = 0x80;
  else if (b0 >= 0xE0 && b0 <= 0xEF) len = 3, cp = b0 & 0x0F, min = 0x800;
  else if (b0 >= 0xF0 && b0 <= 0xF4) len = 4, cp = b0 & 0x07, min = 0x10000;
  else return 0;
  // A sequence cut off by the end of the text is malformed; this also keeps the loop below inside
  // the view.
  if (i + len > text.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<std::uint8_t>(text[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  // min catches overlong forms: E0 80 AF decodes to 2Fh, a slash, which is below 800h and so
  // refused. Surrogates are no characters of their own in UTF-8.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

std::string CodePointText(char32_t cp) {
  char buf[16];
  // Four digits are the minimum, not a limit: U+20AC, but U+1F600.
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(cp));
  return buf;
}

// Latin Extended-A (U+0100-U+017F): each letter's base letter(s).
constexpr const char* kLatinExtendedA[0x80] = {
    "A", "a", "A", "a", "A", "a", "C", "c", "C", "c", "C", "c", "C", "c", "D", "d",     // 0100
    "D", "d", "E", "e", "E", "e", "E", "e", "E", "e", "E", "e", "G", "g", "G", "g",     // 0110
    "G", "g", "G", "g", "H", "h", "H", "h", "I", "i", "I", "i", "I", "i", "I", "i",     // 0120
    "I", "i", "IJ", "ij", "J", "j", "K", "k", "k", "L", "l", "L", "l", "L", "l", "L",   // 0130
    "l", "L", "l", "N", "n", "N", "n", "N", "n", "n", "N", "n", "O", "o", "O", "o",     // 0140
    "O", "o", "OE", "oe", "R", "r", "R", "r", "R", "r", "S", "s", "S", "s", "S", "s",   // 0150
    "S", "s", "T", "t", "T", "t", "T", "t", "U", "u", "U", "u", "U", "u", "U", "u",     // 0160
    "U", "u", "U", "u", "W", "w", "Y", "y", "Y", "Z", "z", "Z", "z", "Z", "z", "s",     // 0170
};

// The clear equivalent of a character code page 437 lacks, or nullptr.
const char* Equivalent(char32_t cp) {
  // The table is indexed by the distance from U+0100: U+0141 takes element 41h, "L".
  if (cp >= 0x100 && cp <= 0x17F) return kLatinExtendedA[cp - 0x100];
  // An empty string means "drop it" and counts as an equivalent; nullptr means there is none. So e
  // followed by U+0301 becomes a plain e.
  if (cp >= 0x300 && cp <= 0x36F) return "";  // a combining accent: its letter stands alone
  // Accented letters that the code page has, such as É, are absent because ToCp437 asks the code
  // page before it comes here.
  switch (cp) {
    case 0xC0: case 0xC1: case 0xC2: case 0xC3: return "A";
    case 0xC8: case 0xCA: case 0xCB: return "E";
    case 0xCC: case 0xCD: case 0xCE: case 0xCF: return "I";
    case 0xD0: return "D";
    case 0xD2: case 0xD3: case 0xD4: case 0xD5: case 0xD8: return "O";
    case 0xD9: case 0xDA: case 0xDB: return "U";
    case 0xDD: return "Y";
    case 0xDE: return "TH";
    case 0xE3: return "a";
    case 0xF0: return "d";
    case 0xF5: case 0xF8: return "o";
    case 0xFD: return "y";
    case 0xFE: return "th";
    case 0xD7: return "x";
    case 0xA6: return "|";
    case 0xA9: return "(C)";
    case 0xAE: return "(R)";
    case 0xAD: return "";  // soft hyphen
    case 0xB9: return "1";
    case 0xB3: return "3";
    case 0xBE: return "3/4";
    case 0x2010: case 0x2011: case 0x2012: case 0x2013: case 0x2014: case 0x2015: case 0x2212: return "-";
    case 0x2018: case 0x2019: case 0x201A: case 0x201B: case 0x2032: return "'";
    case 0x201C: case 0x201D: case 0x201E: case 0x201F: case 0x2033: return "\"";
    case 0x2039: return "<";
    case 0x203A: return ">";
    case 0x2026: return "...";
    // The strings returned are code page 437 bytes, not UTF-8; this matters here, the one value
    // above 7Fh.
    case 0x2022: return "\xF9";  // bullet: the bullet operator of the code page
    case 0x2002: case 0x2003: case 0x2004: case 0x2005: case 0x2006: case 0x2007: case 0x2008:
    case 0x2009: case 0x200A: case 0x202F: return " ";
    case 0x200B: case 0x200C: case 0x200D: case 0x2060: case 0xFEFF: return "";
    case 0x2122: return "TM";
    case 0x20AC: return "EUR";
    default: return nullptr;
  }
}

}  // namespace

bool DosPathOf(std::string_view hostPath, PathStr& dosPath) { return dos::HostToDosWithRoom(hostPath, dosPath); }

std::string NotALibraryDirectory(std::string_view hostPath) {
  switch (dos::KindOfHostPath(hostPath)) {
    case dos::HostKind::kDirectory: return {};
    case dos::HostKind::kMissing: return "No such directory; the library is a directory of volumes";
    default: return "not a directory; the library is a directory of volumes";
  }
}

std::string Utf8FromCp437(std::string_view text) {
  std::string out;
  for (char c : text) {
    const auto b = static_cast<std::uint8_t>(c);
    // ASCII, control bytes included, passes unchanged. Higher bytes grow: 82h becomes the two
    // bytes of é.
    if (b < 0x80) out.push_back(c);
    else out += Cp437ToUtf8(b);
  }
  return out;
}

std::string EscapedCp437(std::string_view cp437) {
  std::string out;
  for (char c : cp437) {
    const auto b = static_cast<std::uint8_t>(c);
    // Bytes from 80h up are printable glyphs in this code page, so unlike in Shown they are not
    // escaped.
    if (b < 0x20 || b == 0x7F) out += HexByte(b);
    else out.push_back(c);
  }
  return out;
}

std::string ShownCp437(std::string_view cp437) { return Utf8FromCp437(EscapedCp437(cp437)); }

std::string Shown(std::string_view host) {
  std::string out;
  for (std::size_t i = 0; i < host.size();) {
    char32_t cp = 0;
    const std::size_t len = DecodeUtf8(host, i, cp);
    if (len == 0) {
      out += HexByte(static_cast<std::uint8_t>(host[i]));
      // Moves on by one byte only, so that a valid character right after a bad byte is still
      // recognised.
      ++i;
      continue;
    }
    if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0)) {
      // A C1 control takes two bytes in UTF-8, and each is written out: U+009B shows as \xc2\x9b.
      if (cp < 0x80) out += HexByte(static_cast<std::uint8_t>(cp));
      else for (std::size_t k = 0; k < len; ++k) out += HexByte(static_cast<std::uint8_t>(host[i + k]));
    } else {
      out.append(host.substr(i, len));
    }
    i += len;
  }
  return out;
}

Cp437Text ToCp437(std::string_view utf8) {
  Cp437Text r;
  auto lack = [&r](std::string what) {
    if (std::find(r.lacking.begin(), r.lacking.end(), what) == r.lacking.end()) r.lacking.push_back(std::move(what));
    r.text.push_back('?');
  };
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t cp = 0;
    const std::size_t len = DecodeUtf8(utf8, i, cp);
    if (len == 0) {
      lack("the byte " + HexByte(static_cast<std::uint8_t>(utf8[i])).substr(1) + " (not UTF-8)");
      ++i;
      continue;
    }
    // Advanced before the character is handled, which is why the message below finds its bytes at
    // i - len.
    i += len;
    std::uint8_t ch = 0;
    // The code page goes first, so a character it has is not replaced by a poorer equivalent.
    if (UnicodeToCp437(cp, ch)) {
      r.text.push_back(static_cast<char>(ch));
    } else if (const char* e = Equivalent(cp)) {
      // Can add no byte or several: œ becomes "oe". The text may therefore differ in length from
      // the input, and positions in the two do not correspond.
      r.text += e;
      r.transliterated = true;
    } else if (cp < 0x20 || cp == 0x7F) {
      lack("a control character (" + HexByte(static_cast<std::uint8_t>(cp)) + ")");
    } else {
      lack("'" + std::string(utf8.substr(i - len, len)) + "' (" + CodePointText(cp) + ")");
    }
  }
  return r;
}

std::string Cp437FromUtf8(std::string_view utf8) { return ToCp437(utf8).text; }

std::string FitWidth(std::string_view text, std::size_t width) {
  if (text.size() <= width) return std::string(text);
  // Without this, width - 1 would wrap round to the largest size and the whole text would come
  // back.
  if (width == 0) return {};
  // The mark takes the last column: README.TXT at width 6 gives READM~.
  return std::string(text.substr(0, width - 1)) + "~";
}

std::string Hex32(std::uint32_t v) {
  char buf[12];
  std::snprintf(buf, sizeof buf, "%08X", v);
  return buf;
}

std::string Hex16(std::uint16_t v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04X", v);
  return buf;
}

std::string DosNameFault(std::string_view name) {
  if (name.empty()) return "an empty name";
  for (char c : name) {
    const auto b = static_cast<std::uint8_t>(c);
    if (b < 0x20 || b == 0x7F) return "holds a control character, which DOS file names cannot hold";
    if (IsReservedNameChar(c) || c == ' ' || std::string_view("+,;=[]").find(c) != std::string_view::npos)
      return std::string("holds '") + c + "', which DOS file names cannot hold";
  }
  // Without a dot, find gives npos and substr takes the whole name as the base.
  const std::size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  if (dot != std::string_view::npos && name.find('.', dot + 1) != std::string_view::npos)
    return "holds more than one dot (DOS names have a name, a dot and an extension)";
  // Lengths are checked after the dots are known to be at most one. ARCHIVES1.TXT fails on its 9
  // characters, while README without a dot passes below with no extension to check.
  if (base.empty()) return "has nothing before its dot";
  if (base.size() > 8)
    return "its name part has " + std::to_string(base.size()) + " characters (DOS allows at most 8)";
  if (dot == std::string_view::npos) return {};
  const std::string_view ext = name.substr(dot + 1);
  if (ext.empty()) return "ends with a dot";
  if (ext.size() > 3)
    return "its extension has " + std::to_string(ext.size()) + " characters (DOS allows at most 3)";
  return {};
}

std::string Reason(MessageCode code) {
  // The last four digits choose the wording, so 19902 reads like 9902. Codes not listed go to the
  // message table whole.
  switch (code % 10000) {
    case 1: return "the host refused the operation (invalid argument)";
    case dos::kTooManyOpenFiles: return "Too many open files";
    case dos::kInvalidHandle: return "Invalid file handle";
    case 12: return "Invalid access code";
    case dos::kInvalidDrive: return "Invalid drive";
    case 16: return "It is a current directory";
    case dos::kNotSameDevice: return "Not on the same device";
    case dos::kNoMoreFiles: return "No more files";
    case dos::kWriteFault: return "Write fault: the device failed a write (I/O error)";
    case dos::kReadFault: return "Read fault: the device failed a read (I/O error)";
    case 31: return "General failure: the host gave an unexpected error";
    case dos::kSharingViolation: return "the library is in use by another program";
    case dos::kLockViolation: return "the library's directory cannot be locked (its file system gives no locks)";
    case dos::kFileExists: return "A file or directory of that name exists";
    case 100: return "Cut off: the file ends inside an entry";
    case 9902: return "stopped by a signal";
    case 9906: return "No entries";
    case 9963: return "Cannot be created: a file of that name exists";
    case 9964: return "Damaged: a header of an entry is broken";
    case 9965: return "Not a MORV volume (no entry header in its first 2048 bytes)";
    default: break;
  }
  const Str255 text = MessageText(code);
  // The table's own text for a code it does not know is recognised by this beginning, so the two
  // wordings must stay in step.
  if (text.view().rfind("Unknown error code ", 0) == 0) return "error code " + std::to_string(code);
  return text.str();
}

std::string InLibrary(const std::string& libraryDir, std::string_view dosFile) {
  std::string host;
  // The DOS name serves as a fallback when the path cannot be mapped back to the host.
  std::string base = Utf8FromCp437(JustFileName(dosFile));
  if (dos::DosToHost(dosFile, host) == dos::kOk) {
    const std::size_t slash = host.rfind('/');
    // With no slash the whole host path is the name; otherwise the part after the last one.
    base = host.substr(slash == std::string::npos ? 0 : slash + 1);
  }
  // No second slash is added: both "lib" and "lib/" give lib/NAME, and an empty directory gives
  // just NAME.
  return libraryDir + (libraryDir.empty() || libraryDir.back() == '/' ? "" : "/") + base;
}

}  // namespace morv::tool
