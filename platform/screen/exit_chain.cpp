#include "platform/screen/exit_chain.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/screen/screen_kit.h"

namespace morv {
namespace {

struct ExitChainState {
  std::vector<ExitStep> steps;  // the back runs first
  ProgramTerminator terminator = nullptr;
};

ExitChainState& Chain() {
  static ExitChainState state;
  return state;
}

}  // namespace

void InstallExitStep(ExitStep step) {
  RemoveExitStep(step);
  Chain().steps.push_back(step);
}

void RemoveExitStep(ExitStep step) {
  auto& steps = Chain().steps;
  steps.erase(std::remove(steps.begin(), steps.end(), step), steps.end());
}

void RunExitChain() {
  auto& steps = Chain().steps;
  while (!steps.empty()) {
    const ExitStep step = steps.back();
    steps.pop_back();
    step();
  }
}

void EndProgram(int code) {
  RunExitChain();
  StopScreenKit();
  if (Chain().terminator != nullptr) Chain().terminator(code);
  std::exit(code);
}

void SetProgramTerminator(ProgramTerminator terminator) { Chain().terminator = terminator; }

}  // namespace morv
