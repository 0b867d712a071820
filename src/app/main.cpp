// zconctab: the maintenance program for the table of receipt concepts. It takes no arguments.
#include <cstdio>
#include <string>

#include "app/program.h"
#include "platform/environment.h"
#include "platform/terminal_console.h"
#include "platform/timer.h"
#include "recman/btrcall.h"

int main() {
  std::string error;
  auto console = platform::TerminalConsole::Open(error);
  if (!console) {
    std::fprintf(stderr, "zconctab: %s\n", error.c_str());
    return 1;
  }
  // A signal that ends the run also cuts short a record manager call that is still waiting,
  // so the program leaves through its usual way out within moments.
  recman::SetStopFlag(platform::TerminalConsole::EndRequestFlag());
  platform::ProcessEnvironment environment;
  platform::SystemTimer timer;
  app::Program program(*console, environment, timer);
  program.restoreConsole = [&console] { console->Restore(); };
  const int code = program.Run();
  console->Restore();
  return code;
}
