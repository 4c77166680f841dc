// The search across the library: every entry whose title, author, keywords
// or decoded content holds a text, letter case ignored unless asked. The
// contents are decoded on worker threads, each with its own decoder, from
// the volumes read into memory; the caller's thread reads the volumes,
// reports progress and may stop the search.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/coder_pool.h"
#include "archive/message_code.h"
#include "archive/volume_format.h"
#include "library/snippet_library.h"

namespace morv {

// The fields a search looks in.
enum SearchField : std::uint8_t {
  kSearchTitle = 1,
  kSearchAuthor = 2,
  kSearchKeywords = 4,
  kSearchContent = 8,
  kSearchAllFields = 15,
};

// Finds a text in code page 437 texts: exactly, or with letter case
// ignored as the program's upper case (UpCaseIntl) has it, accented
// letters included. An empty text is found nowhere.
class TextMatcher {
 public:
  TextMatcher(std::string_view text, bool caseSensitive);
  // The offset of the first occurrence in `haystack`, or npos.
  std::size_t Find(std::string_view haystack) const;
  bool In(std::string_view haystack) const { return Find(haystack) != std::string_view::npos; }

 private:
  std::string folded_;  // the text, upper-cased when case is ignored
  bool caseSensitive_;
  std::array<char, 256> fold_{};
};

// The line of `content` that holds offset `at`: its number from 1 and its
// text without its line end. Lines end at LF, CR or CR LF (the pair once),
// as the viewer counts them; a Ctrl-Z that ends the content is not text.
struct ContentLine {
  std::int64_t number = 0;
  std::string text;
};
ContentLine LineAt(std::string_view content, std::size_t at);

struct SearchQuery {
  std::string text;  // code page 437
  bool caseSensitive = false;
  std::uint8_t fields = kSearchAllFields;
};

// One entry that holds the text.
struct SearchHit {
  std::size_t volume = 0;  // index into SnippetLibrary::volumes
  EntryNode entry;         // its header and where it stands (next and previous unused)
  std::uint8_t fields = 0;  // the fields that hold the text
  // When the content holds it: the first line that does, with its number.
  ContentLine line;
};

// A volume (entry empty) or an entry that could not be read whole.
struct SearchFault {
  std::size_t volume = 0;
  PathStr entry;
  MessageCode code = kMsgOk;
};

struct LibrarySearch {
  std::vector<SearchHit> hits;  // by volume, then in volume order
  std::vector<SearchFault> faults;  // by volume, then in volume order
  std::uint32_t entries = 0;   // the entries of every volume read
  std::uint32_t searched = 0;  // those searched before the end or a stop
  bool stopped = false;        // the progress hook asked to stop
};

// Told on the caller's thread, about every 50 ms while contents are
// decoded and once at the end, how many entries of how many are done;
// false stops the search (what was found so far stays).
using SearchProgress = std::function<bool(std::uint32_t done, std::uint32_t total)>;

// Searches every volume of the library, read afresh. A damaged volume is
// searched as far as it can be read; an entry whose content does not come
// out whole is a fault and its content is not searched (its fields are).
// workers 0: the search decodes on the caller's thread (by default one
// worker per core, as every pool of coders has).
void SearchLibrary(const SnippetLibrary& library, const SearchQuery& query, LibrarySearch& result,
                   const SearchProgress& progress = {}, unsigned workers = DefaultWorkerCount());

}  // namespace morv
