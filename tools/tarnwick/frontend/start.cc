/*
 * Splits the command line into program name and arguments, and settles a request that needs no run
 * by writing its answer and ending the process.
 */
#include "tarnwick/frontend/start.h"

#include "tarnwick/messages/reasons.h"
#include "tarnwick/platform/platform.h"
#include "tarnwick/text/terminal_text.h"

namespace tarnwick {

CommandLine StartProgram(int argc, char** argv, const char* fallback) {
  platform::Start();
  CommandLine line;
  line.args = platform::Arguments(argc, argv);
  // Done before the erase below, which drops the argument the name comes from.
  line.program = EscapeControls(line.args.empty() ? fallback : line.args.front());
  if (!line.args.empty()) line.args.erase(line.args.begin());
  return line;
}

void AnswerRequest(const CommandRequest& request, const std::string& usage,
                   const std::string& version) {
  switch (request.action) {
    case CommandRequest::kHelp:
      platform::WriteStderr(usage);
      // ExitProcess must not return: no break keeps control out of the next case.
      platform::ExitProcess(0);
    case CommandRequest::kVersion:
      if (platform::WriteStdout(version)) platform::ExitProcess(0);
      platform::WriteStderr(std::string(reasons::kStdoutNotWritten) + "\n");
      platform::ExitProcess(2);
    case CommandRequest::kError:
      // Only the error text is escaped; the line end is added afterwards.
      platform::WriteStderr(EscapeControls(request.error) + "\n");
      platform::WriteStderr(usage);
      platform::ExitProcess(2);
    case CommandRequest::kRun:
      break;
  }
}

}  // namespace tarnwick
