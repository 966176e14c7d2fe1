// Runs a built program through the system's command interpreter and
// collects its standard output, standard error and exit status.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace tarnwick::testing {

// The path of a built program named by an environment variable (set for
// every test by the build), or "" when it is not set.
inline std::string BinaryUnderTest(const char* variable) {
  const char* path = std::getenv(variable);
  return path != nullptr ? path : "";
}

struct RunResult {
  std::string out;
  std::string err;
  int status = -1;  // the exit status, its low eight bits on POSIX
};

// Where standard input comes from: nothing (the null device), a file
// redirected to it, a pipe fed from a file, or a pipe fed by a command of
// the system's command interpreter.
struct Stdin {
  enum Kind { kNone, kFile, kPipe, kCommand } kind = kNone;
  std::string path;  // the file, or the command
};

inline std::string ShellQuote(const std::string& arg) {
  return "\"" + arg + "\"";
}

inline RunResult RunBinary(const std::string& binary,
                           const std::vector<std::string>& args,
                           const Stdin& in = {}) {
  static TempDir scratch;
  static int serial = 0;
  std::string tag = std::to_string(serial++);
  std::string outPath = scratch / ("out" + tag);
  std::string errPath = scratch / ("err" + tag);

  std::string command = ShellQuote(binary);
  for (const std::string& arg : args) command += " " + ShellQuote(arg);
#ifdef _WIN32
  const char* nullDevice = "NUL";
#else
  const char* nullDevice = "/dev/null";
#endif
  switch (in.kind) {
    case Stdin::kNone:
      command += std::string(" <") + nullDevice;
      break;
    case Stdin::kFile:
      command += " <" + ShellQuote(in.path);
      break;
    case Stdin::kPipe:
#ifndef _WIN32
      command = "cat " + ShellQuote(in.path) + " | " + command;
#endif
      break;
    case Stdin::kCommand:
      command = "(" + in.path + ") | " + command;
      break;
  }
  command += " >" + ShellQuote(outPath) + " 2>" + ShellQuote(errPath);
#ifdef _WIN32
  // cmd.exe strips the outer quotes of a command line that starts with one.
  command = "\"" + command + "\"";
  int status;
  if (in.kind == Stdin::kPipe) {
    // cmd's "type" copies no binary file faithfully (under wine it stops at
    // the first zero byte), so the file goes into the pipe from here.
    std::FILE* pipe = _popen(command.c_str(), "wb");
    std::string bytes = ReadFile(in.path);
    std::fwrite(bytes.data(), 1, bytes.size(), pipe);
    status = _pclose(pipe);
  } else {
    status = std::system(command.c_str());
  }
#else
  int status = std::system(command.c_str());
#endif
  RunResult result;
#ifdef _WIN32
  result.status = status;
#else
  result.status = (status >> 8) & 0xFF;
#endif
  result.out = ReadFile(outPath);
  result.err = ReadFile(errPath);
  return result;
}

}  // namespace tarnwick::testing
