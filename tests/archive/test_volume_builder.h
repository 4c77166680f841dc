// Builds volume bytes for tests: entries (compressed, stored or with a
// method character of choice), the end marker and a trailer.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "archive/crc.h"
#include "archive/mv1_codec.h"
#include "archive/volume_format.h"
#include "support/mv1_bytes.h"

namespace morv::testing {

// One entry as a test describes it. Only name and content must be given; the other fields have
// fixed defaults, so two runs build the same header fields.
struct TestEntry {
  TestEntry(std::string n, std::string c, char m = kMethodCompressed)
      : name(std::move(n)), content(std::move(c)), method(m) {}
  // Sets the descriptive fields in place and returns the entry itself, so it can be chained onto a
  // temporary. The result is a reference: copy it within the same expression, as putting it into a
  // vector does.
  TestEntry& Described(std::string t, std::string a, std::uint16_t date) {
    title = std::move(t);
    author = std::move(a);
    fileDate = date;
    return *this;
  }
  std::string name;
  std::string content;
  char method = kMethodCompressed;
  std::string title;
  std::string author;
  std::string keywords;
  std::string volumeName = "TEST.MRV";
  std::uint16_t fileDate = 0x1E5C;
  std::uint16_t fileTime = 0x6000;
};

// Compares two byte strings without printing them: the sizes and the first
// offset where they differ.
inline ::testing::AssertionResult SameBytes(const std::string& a, const std::string& b) {
  if (a == b) return ::testing::AssertionSuccess();
  std::size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  return ::testing::AssertionFailure() << "sizes " << a.size() << " and " << b.size() << ", first difference at "
                                       << i;
}

// Snippet-like text of n bytes: words "word0" to "word<words-1>" separated
// by spaces and line ends, differing per seed.
inline std::string WordText(std::size_t n, unsigned seed, unsigned words = 50) {
  std::string s;
  while (s.size() < n) {
    // Unsigned wrap-around is part of the generator. Bits 16 and up choose the word, bit 8 the
    // separator: seed 1 becomes 1103527590, which gives "word38" and a line end. A `words` of 0
    // would divide by zero.
    seed = seed * 1103515245u + 12345u;
    s += "word" + std::to_string((seed >> 16) % words) + ((seed & 0x100) ? " " : "\r\n");
  }
  // The loop stops at or past n, so this cuts the last word or separator to give exactly n bytes.
  s.resize(n);
  return s;
}

// The span only points into s, whose characters must outlive it.
inline std::span<const std::uint8_t> Bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Puts the entry's data into `data` and returns the matching header. Only the compressed method
// packs the content; with another method character the content goes in as it is under that label.
// Empty content is labelled stored whatever was asked for.
inline EntryHeader HeaderFor(const TestEntry& e, std::string& data) {
  EntryHeader h;
  if (e.method == kMethodCompressed && !e.content.empty()) {
    const auto packed = Mv1CompressBytes(Bytes(e.content));
    data.assign(packed.begin(), packed.end());
  } else {
    data = e.content;
  }
  h.SetMethod(e.content.empty() ? kMethodStored : e.method);
  h.packedSize = static_cast<std::int32_t>(data.size());
  h.originalSize = static_cast<std::int32_t>(e.content.size());
  h.fileDate = e.fileDate;
  h.fileTime = e.fileTime;
  // Both checksums run over the original content, not over the packed data.
  h.crc32 = UpdateCrc32(kCrc32Start, e.content.data(), e.content.size());
  h.crc16 = UpdateCrc16(kCrc16Start, e.content.data(), e.content.size());
  h.title = e.title;
  h.author = e.author;
  h.keywords = e.keywords;
  h.volumeName = e.volumeName;
  h.fileName = e.name;
  SealHeader(h);
  return h;
}

// One entry: its header's disk form followed by its data.
inline std::string EntryBytes(const TestEntry& e) {
  std::string data;
  const EntryHeader h = HeaderFor(e, data);
  std::uint8_t disk[kMaxHeaderBytes];
  const std::size_t n = EncodeHeader(h, disk);
  return std::string(reinterpret_cast<const char*>(disk), n) + data;
}

inline std::string TrailerBytes(std::string_view title, std::uint16_t count,
                                std::string_view banner = kArchiveBanner) {
  VolumeTrailer t;
  t.banner = banner;
  t.volumeTitle = title;
  t.entryCount = count;
  std::uint8_t bytes[kTrailerSize];
  EncodeTrailer(t, bytes);
  return std::string(reinterpret_cast<const char*>(bytes), kTrailerSize);
}

inline std::string BuildVolume(const std::vector<TestEntry>& entries, bool withTrailer = true,
                               std::string_view title = "TEST VOLUME") {
  std::string v;
  for (const auto& e : entries) v += EntryBytes(e);
  // A zero byte ends the entries, standing where the next header would begin with its size byte
  // (0xC3 for an 8-character name). It is written for an empty list too, and also when the trailer
  // is left out.
  v.push_back('\0');
  if (withTrailer) v += TrailerBytes(title, static_cast<std::uint16_t>(entries.size()));
  return v;
}

}  // namespace morv::testing
