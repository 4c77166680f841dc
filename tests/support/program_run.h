// Running the programs of the build from a test: a shell command line, its
// exit code and what it wrote on standard output and standard error.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace morv::testing {

struct ProgramResult {
  int code = -1;  // the exit code; -1 when the program did not exit (a signal)
  std::string out, err;
};

// The text in single quotes for the shell, its own single quotes escaped.
inline std::string ShellQuote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs the command line with standard input from /dev/null (unless the line
// says otherwise); its output is caught in `scratch` (a directory), which
// holds nothing of it afterwards.
inline ProgramResult RunShell(const std::string& command, const std::filesystem::path& scratch) {
  const std::filesystem::path out = scratch / ".out", err = scratch / ".err";
  const std::string cmd = command + " </dev/null >" + ShellQuote(out.string()) + " 2>" + ShellQuote(err.string());
  const int status = std::system(cmd.c_str());
  ProgramResult r;
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  auto slurp = [](const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  r.out = slurp(out);
  r.err = slurp(err);
  std::filesystem::remove(out);
  std::filesystem::remove(err);
  return r;
}

// Runs `program` with the arguments in the directory `dir`.
inline ProgramResult RunIn(const std::filesystem::path& dir, const std::string& program,
                           const std::vector<std::string>& args) {
  std::string cmd = "cd " + ShellQuote(dir.string()) + " && " + ShellQuote(program);
  for (const auto& a : args) cmd += " " + ShellQuote(a);
  return RunShell(cmd, dir);
}

}  // namespace morv::testing
