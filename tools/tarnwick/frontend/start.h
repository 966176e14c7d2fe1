// Start: how both programs begin: the system's set-up, the command line
// with the program's name taken off, and the answer to a command line that
// asks for anything but a run (the usage text, the version, an error).
#pragma once

#include <string>
#include <vector>

#include "tarnwick/frontend/cli.h"

namespace tarnwick {

struct CommandLine {
  // The name the program was started by, escaped as its messages print
  // it; `fallback` when the system gives none.
  std::string program;
  std::vector<std::string> args;  // the arguments after it
};

// Sets the platform up (platform::Start) and reads the command line.
CommandLine StartProgram(int argc, char** argv, const char* fallback);

// Answers `request` and ends the process, unless it asks for a run:
// kHelp writes `usage` on standard error, status 0; kVersion writes
// `version` on standard output, status 0 (2, with a message, when it
// cannot be written); kError writes the error, a line
// end and `usage` on standard error, status 2. Returns for kRun.
void AnswerRequest(const CommandRequest& request, const std::string& usage,
                   const std::string& version = "");

}  // namespace tarnwick
