// The fatal message: two tones, the text in a box in slot 8 in the middle of
// the screen, a key, the exit steps (the settings' first), exit code 1.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/screen/exit_chain.h"
#include "platform/screen/key_input.h"
#include "settings/fatal_message.h"
#include "settings/settings.h"
#include "support/temp_drive.h"
#include "ui/headless_screen_fixture.h"
#include "ui/window_stack.h"

namespace morv {
namespace {

constexpr int kKeyAtMs = 5000;

struct Ended {
  int code;
};

class FatalMessageTest : public testing::HeadlessScreenTest {
 protected:
  void SetUp() override {
    HeadlessScreenTest::SetUp();
    ResetSettings();
    SetProgramTerminator([](int code) { throw Ended{code}; });
    kit_.screen->onShow = [this](const ScreenImage& image) {
      // The screen as it stands while the box waits for its key (the
      // scripted key comes later on the script's clock).
      if (kit_.keys->Now() < kKeyAtMs) shown_.assign(image.cells, image.cells + image.rows * 80);
    };
  }
  void TearDown() override {
    SetProgramTerminator(nullptr);
    RunExitChain();
    HeadlessScreenTest::TearDown();
  }
  std::string ShownText(int row, int col, int len) const {
    std::string s;
    for (int i = 0; i < len; ++i) s += static_cast<char>(shown_[(row - 1) * 80 + col - 1 + i].ch);
    return s;
  }
  std::vector<Cell> shown_;
};

TEST_F(FatalMessageTest, ShowsTheTextWaitsForAKeyAndEndsWithCodeOne) {
  testing::TempDrive drive;
  drive.mkdir("WORK");
  SettingsStartup("C:\\M");
  ASSERT_EQ(dos::ChangeDirectory("C:\\WORK"), dos::kOk);
  OpenWindow(3, 3, 10, 40, 0x1F, 0x1F, 1, wcNoShadow, wcPlain);
  kit_.keys->Push(kKeyWordEnter, kKeyAtMs);
  const std::string text = "ERROR : MORV file. No files in MORV file";
  int code = -1;
  try {
    FatalMessage(text);
  } catch (const Ended& e) {
    code = e.code;
  }
  EXPECT_EQ(code, 1);
  EXPECT_EQ(kit_.keys->Left(), 0u);
  EXPECT_EQ(kit_.screen->bells, 1);  // the two tones ring once on a terminal
  ASSERT_FALSE(shown_.empty());
  const int col = 40 - static_cast<int>(text.size()) / 2;
  // The box's top-left cell is there; the text stands inside it.
  EXPECT_EQ(ShownText(HalfRows() + 1, col + 2, static_cast<int>(text.size())), text);
  EXPECT_EQ(shown_[HalfRows() * 80 + col + 1].attr & 0x7F, ColourSlot(8));
  // The exit steps have run: windows closed, start directory back.
  EXPECT_EQ(WindowStack.count, 0);
  EXPECT_FALSE(Settings.started);
  PathStr dir;
  dos::GetCurrentDirectory(0, dir);
  EXPECT_EQ(dir, "C:\\");
  EXPECT_GE(kit_.screen->restores, 1);
}

TEST_F(FatalMessageTest, TheVolumeErrorReportIsSilentForCodeZero) {
  EXPECT_NO_THROW(ReportVolumeError(0));
  EXPECT_NO_THROW(ReportVolumeError(10000));
  kit_.keys->Push(kKeyWordEsc, kKeyAtMs);
  int code = -1;
  try {
    ReportVolumeError(19962);
  } catch (const Ended& e) {
    code = e.code;
  }
  EXPECT_EQ(code, 1);
  const std::string text = "ERROR : MORV file. Bad CRC, file is probably corrupted";
  EXPECT_EQ(ShownText(HalfRows() + 1, 42 - static_cast<int>(text.size()) / 2, static_cast<int>(text.size())), text);
}

}  // namespace
}  // namespace morv
