// zconctab: the maintenance program for the table of receipt concepts. Apart from --help and
// --version it takes no arguments.
#include <cstdio>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/program.h"
#include "platform/environment.h"
#include "platform/terminal_console.h"
#include "platform/timer.h"
#include "recman/btrcall.h"

int main(int argc, char** argv) {
  // Answered before the terminal is taken, so they work in a pipe as well.
  switch (app::ReadCommandLine(std::vector<std::string>(argv + 1, argv + argc))) {
    case app::CommandLineAction::kHelp:
      std::fputs(std::string(app::HelpText()).c_str(), stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    case app::CommandLineAction::kVersion:
      std::fputs(app::VersionText().c_str(), stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    case app::CommandLineAction::kRun:
      break;
  }
  platform::ProcessEnvironment environment;
  // Said while standard error is still the operator's to read: once the screen is taken a
  // path the program cannot use whole would leave it blank.
  if (const std::string problem = app::InstallationPathProblem(environment); !problem.empty()) {
    std::fprintf(stderr, "zconctab: %s\n", problem.c_str());
    return 1;
  }
  std::string error;
  auto console = platform::TerminalConsole::Open(error);
  if (!console) {
    std::fprintf(stderr, "zconctab: %s\n", error.c_str());
    return 1;
  }
  // A signal that ends the run also cuts short a record manager call that is still waiting,
  // so the program leaves through its usual way out within moments.
  recman::SetStopFlag(platform::TerminalConsole::EndRequestFlag());
  platform::SystemTimer timer;
  app::Program program(*console, environment, timer);
  program.restoreConsole = [&console] { console->Restore(); };
  const int code = program.Run();
  console->Restore();
  return code;
}
