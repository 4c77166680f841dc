// The completions of morv that the install puts in place, in the shells
// that load them, in tmux: a command's name, a volume where a command takes
// a volume, a directory where it takes a library or an output directory,
// the options of a command.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "e2e/tmux_session.h"

namespace morv {
namespace {

namespace fs = std::filesystem;
using testing::TmuxSession;

constexpr const char* kBashCompletion = "/usr/share/bash-completion/bash_completion";

bool Installed(const std::string& program) {
  return testing::RunCommand("command -v " + program + " >/dev/null 2>&1 && echo yes") == "yes\n";
}

class ShellCompletion : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::TmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
    std::string tmpl = (fs::temp_directory_path() / "morvcomp.XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    std::ofstream(dir_ / "ALL.MRV") << "x";
    std::ofstream(dir_ / "NOTES.TXT") << "x";
    fs::create_directory(dir_ / "world");
  }
  void TearDown() override {
    session_.reset();
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }
  // Starts the shell in the directory with nothing of the user's read (its
  // home is the directory), then runs `setup` in it.
  void Start(const std::string& shell, const std::string& setup) {
    session_ = std::make_unique<TmuxSession>("cd '" + dir_.string() + "' && env -i TERM=screen HOME='" + dir_.string() +
                                                 "' PATH='" MORV_BIN_DIR ":/usr/bin:/bin' " + shell,
                                             100, 20);
    ASSERT_TRUE(session_->Started());
    // The prompt is set in two pieces, so that the line typed does not show
    // the prompt that is waited for.
    session_->SendText(setup);
    session_->SendKey("Enter");
    ASSERT_TRUE(session_->WaitFor("ready>")) << session_->Text();
  }
  // Types `typed`, then Tab, and waits for `completed` on the screen.
  void Completes(const std::string& typed, const std::string& completed) {
    session_->SendKey("C-u");
    session_->SendText(typed);
    session_->SendKey("Tab");
    EXPECT_TRUE(session_->WaitFor(completed, 0, 5000)) << typed << "\n" << session_->Text();
  }
  void CompletesEverything() {
    Completes("morv sea", "ready> morv search ");
    Completes("morv extract AL", "ready> morv extract ALL.MRV ");
    Completes("morv list ALL.MRV N", "ready> morv list ALL.MRV NOTES.TXT");  // no second volume: any file
    Completes("morv extract ALL.MRV -d w", "ready> morv extract ALL.MRV -d world/");
    Completes("morv search w", "ready> morv search world/");
    Completes("morv browse w", "ready> morv browse world/");
    Completes("morv extract ALL.MRV --over", "ready> morv extract ALL.MRV --overwrite ");
  }

  fs::path dir_;
  std::unique_ptr<TmuxSession> session_;
};

TEST_F(ShellCompletion, ZshCompletesCommandsVolumesDirectoriesAndOptions) {
  if (!Installed("zsh")) GTEST_SKIP() << "zsh is not installed";
  Start("zsh -f", "fpath=(" MORV_SOURCE_DIR "/share/zsh $fpath); autoload -Uz compinit; compinit -u -d " +
                      (dir_ / ".zcompdump").string() + "; PS1='re''ady> '");
  CompletesEverything();
}

TEST_F(ShellCompletion, BashCompletesCommandsVolumesDirectoriesAndOptions) {
  if (!fs::exists(kBashCompletion)) GTEST_SKIP() << "bash-completion is not installed";
  Start("bash --norc --noprofile -i", std::string("source ") + kBashCompletion + "; source " MORV_SOURCE_DIR
                                          "/share/bash-completion/morv; PS1='re''ady> '");
  CompletesEverything();
}

}  // namespace
}  // namespace morv
