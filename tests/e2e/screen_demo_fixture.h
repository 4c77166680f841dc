// morvscreen started in a tmux session of its own, past its gauge and ready
// for keys; the test skips itself when tmux is not installed.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "e2e/tmux_session.h"

namespace morv::testing {

class ScreenDemoSession : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
    session_ = std::make_unique<TmuxSession>(std::string("env MORV_SOUND=off TERM=screen ") + MORV_BIN_DIR +
                                             "/morvscreen");
    ASSERT_TRUE(session_->Started());
    ASSERT_TRUE(session_->WaitFor("Ready.", 22)) << Dump();
  }

  std::string Dump() { return session_->Text(); }

  std::unique_ptr<TmuxSession> session_;
};

}  // namespace morv::testing
