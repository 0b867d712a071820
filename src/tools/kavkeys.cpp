// kavkeys: shows what the terminal console delivers, one line per input event, so that a person
// (and the terminal tests) can check a terminal's keys and mouse. Two Esc in a row end it.
// With KAVKEYS_LOG naming a file, every line shown is also appended there, so that a test
// driving a terminal it cannot read back still sees what arrived.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/terminal_console.h"

namespace {

std::string Hex(unsigned value, int width) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%0*x", width, value);
  return buffer;
}

}  // namespace

int main(int argc, char** argv) {
  // Answered without a terminal, as every command of the suite does.
  if (argc == 2 && std::string(argv[1]) == "--version") {
    std::printf("kavkeys %s\n", ZC_VERSION);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (argc == 2 && std::string(argv[1]) == "--help") {
    std::printf(
        "Usage: kavkeys [--help | --version]\n"
        "Shows what the terminal delivers for each key and mouse event, one line each, as\n"
        "zconctab sees them. Two Esc in a row end it. With KAVKEYS_LOG naming a file, every\n"
        "line is also appended there.\n");
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  std::string error;
  auto console = platform::TerminalConsole::Open(error);
  if (!console) {
    std::fprintf(stderr, "kavkeys: %s\n", error.c_str());
    return 1;
  }
  std::FILE* log = nullptr;
  if (const char* path = std::getenv("KAVKEYS_LOG"); path != nullptr && *path != '\0') {
    log = std::fopen(path, "a");
  }
  auto show = [&](const std::string& line) {
    console->Write(line);
    console->NewLine();
    if (log != nullptr) {
      std::fprintf(log, "%s\n", line.c_str());
      std::fflush(log);
    }
  };
  console->SetEndHandler([&console] {
    console->Restore();
    std::exit(0);
  });
  console->SetColor(7, 0);
  console->Clear();
  show("kavkeys: Esc Esc");
  bool lastWasEsc = false;
  for (;;) {
    console->SetMouseReporting(true);
    const platform::InputEvent e = console->WaitEvent();
    std::string line;
    if (e.kind == platform::InputEvent::Kind::kKey) {
      line = "key " + Hex(e.code, 4) + " state " + Hex(e.controlState, 2);
    } else {
      line = "mouse kind " + std::to_string(e.mouseKind) + " button " + std::to_string(e.buttons) +
             " row " + std::to_string(e.row) + " column " + std::to_string(e.column) + " state " +
             Hex(e.controlState, 2);
    }
    show(line);
    const bool esc = e.kind == platform::InputEvent::Kind::kKey && e.code == 27;
    if (esc && lastWasEsc) break;
    if (e.kind == platform::InputEvent::Kind::kKey && e.code != 0) lastWasEsc = esc;
  }
  console->Restore();
  return 0;
}
