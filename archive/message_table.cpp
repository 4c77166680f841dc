/*
 * Turns numeric result codes into English text by a linear search of a constant table. The
 * volume-error text is built on top of that lookup: it settles a few codes with fixed wording and
 * hands the rest on, adding a prefix. Nothing here keeps state between calls, so the functions can
 * be called in any order.
 */
#include "archive/message_table.h"

#include <string_view>

#include "text/string_ops.h"

namespace morv {
namespace {

struct Message {
  std::uint16_t code;
  std::string_view text;
};

// The search takes the first match, so order is free, but a second entry for a code would never be
// reached. Codes must stay below 10,000, since the lookup key is a remainder of 0 to 9999.
constexpr Message kMessages[] = {
    {0, "Ok"},
    {2, "File not found"},
    {3, "Path not found"},
    {4, "Too many open files"},
    {5, "File access denied"},
    {6, "Invalid file handle"},
    {8, "Insufficient memory"},
    {15, "Invalid drive"},
    {18, "No more files"},
    {29, "Write fault"},
    {30, "Read fault"},
    {31, "General failure"},
    {32, "File is in use by another program"},
    {33, "Directory cannot be locked"},
    {100, "Attempt to read beyond end of file"},
    {101, "Disk is full"},
    {102, "File not Assigned"},
    {103, "File not open"},
    {104, "File not open for input"},
    {105, "File not open for output"},
    {106, "Invalid format for packed window"},
    {150, "Disk is write-protected"},
    {151, "Unknown disk unit"},
    {152, "Drive is not ready"},
    {153, "Unknown command"},
    {154, "Data error"},
    {155, "Bad request structure length"},
    {156, "Seek error"},
    {157, "Unknown media type"},
    {158, "Disk sector not found"},
    {159, "Printer is out of paper"},
    {160, "Device write error"},
    {161, "Device read error"},
    {162, "General failure"},
    {9902, "Cancel requested"},
    {9905, "Directory not found"},
    {9906, "No files in MORV file"},
    {9908, "End of file found"},
    {9910, "File was renamed"},
    {9911, "file already exists"},
    {9912, "MORV Header has bad file size"},
    {9913, "MORV Header has bad date/time"},
    {9915, "Incorrect CRC or checksum detected"},
    {9916, "No search mask specified"},
    {9917, "No filename specified"},
    {9921, "Too many entries for one MORV file"},
    {9960, "Unknown compression method"},
    {9961, "Cannot extract, file is encrypted"},
    {9962, "Bad CRC, file is probably corrupted"},
    {9963, "Unable to create output file"},
    {9964, "Bad archive file format"},
    {9965, "Not an LZH file"},
    {9966, "Not a ZIP file"},
};

}  // namespace

Str255 MessageText(MessageCode code) {
  const std::uint16_t key = code % 10000;
  for (const Message& m : kMessages)
    if (m.code == key) return m.text;
  Str255 text("Unknown error code ");
  // Uses the full code, not the key: 12345 is shown as 12345, not as 2345.
  text += IntToStr(code, 4, true);
  return text;
}

Str255 VolumeErrorText(MessageCode code) {
  // For example, 19962 reduces to 9962, has no case of its own and gives "ERROR : MORV file. Bad
  // CRC, file is probably corrupted".
  switch (code % 10000) {
    case 0: return {};
    case 8: return "ERROR : out of memory";
    case 9964:
    case 9965: return "ERROR : BAD MORV file format";
    default: {
      Str255 text("ERROR : MORV file. ");
      // Passes the unreduced code, so that an unknown one is still reported in full.
      text += MessageText(code);
      return text;
    }
  }
}

}  // namespace morv
