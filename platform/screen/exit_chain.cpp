/*
 * Subsystems register steps in one shared list, which EndProgram drains before it stops the screen
 * kit, prints the closing text and ends the process.
 */
#include "platform/screen/exit_chain.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/screen/screen_kit.h"

namespace morv {
namespace {

struct ExitChainState {
  std::vector<ExitStep> steps;  // the back runs first
  ProgramTerminator terminator = nullptr;
  std::string closingLine;
};

ExitChainState& Chain() {
  static ExitChainState state;
  return state;
}

}  // namespace

void InstallExitStep(ExitStep step) {
  // Removing first keeps a step from being listed twice: A, B, A leaves B, A.
  RemoveExitStep(step);
  Chain().steps.push_back(step);
}

void RemoveExitStep(ExitStep step) {
  auto& steps = Chain().steps;
  steps.erase(std::remove(steps.begin(), steps.end(), step), steps.end());
}

void RunExitChain() {
  auto& steps = Chain().steps;
  // Tested afresh each round, since a running step may install others or call EndProgram, which
  // drains the rest.
  while (!steps.empty()) {
    const ExitStep step = steps.back();
    steps.pop_back();
    step();
  }
}

void EndProgram(int code) {
  RunExitChain();
  StopScreenKit();
  if (!Chain().closingLine.empty()) {
    std::fputs(Chain().closingLine.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    // Cleared before the terminator, which may throw, so a later EndProgram does not print it
    // again.
    Chain().closingLine.clear();
  }
  if (Chain().terminator != nullptr) Chain().terminator(code);
  std::exit(code);
}

void SetProgramTerminator(ProgramTerminator terminator) { Chain().terminator = terminator; }

void SetClosingLine(std::string_view line) { Chain().closingLine = line; }

void AddClosingLine(std::string_view line) {
  std::string& closing = Chain().closingLine;
  if (!closing.empty()) closing += '\n';
  closing += line;
}

}  // namespace morv
