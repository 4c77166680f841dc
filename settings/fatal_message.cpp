/*
 * Turns a message code into its text, adds the file's name if there is one, and ends the program
 * showing it.
 */
#include "settings/fatal_message.h"

#include "text/file_names.h"

#include "platform/screen/exit_chain.h"
#include "archive/message_table.h"
#include "settings/settings.h"
#include "ui/buttons_and_prompts.h"
#include "ui/screen_services.h"
#include "ui/sounds.h"

namespace morv {

void FatalMessage(std::string_view text) {
  TwoToneBeep();
  std::uint8_t key = 0;
  // An 11-character text starts 5 columns left of HalfCols, as the division drops the remainder.
  KeyButtonPrompt(HalfRows(), HalfCols() - static_cast<int>(text.size()) / 2, ColourSlot(8), text, key);
  EndProgram(1);
}

void ReportVolumeError(MessageCode code) { ReportVolumeErrorAt(code, {}); }

void ReportVolumeErrorAt(MessageCode code, std::string_view file) {
  Str255 text = VolumeErrorText(code);
  if (text.empty()) return;  // no error
  const PathStr name = JustFileName(file);
  // Without a bare name the text stays as it is, with no empty brackets.
  if (!name.empty()) text += Str255(" (") + name.view() + ")";
  FatalMessage(text);
}

}  // namespace morv
