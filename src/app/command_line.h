// What zconctab answers before it takes the terminal: its command line (--help, --version) and
// the check that the installation paths of the environment can be used whole. Both work with
// or without a terminal, so an operator (or a script) always gets a readable answer on the
// standard streams. Nothing here opens a file or touches the console.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/environment.h"

namespace app {

enum class CommandLineAction { kRun, kHelp, kVersion };

// --help or --version anywhere on the line answers that; anything else runs the program, which
// takes no arguments and ignores those given (launchers of the suite may pass their own).
CommandLineAction ReadCommandLine(const std::vector<std::string>& args);

// The text of --help: usage, the environment the program reads, and the manual page.
std::string_view HelpText();
// "zconctab <version>", the version the build sets for all three programs.
std::string VersionText();

// The record file's suite path under the installation root (".dat" is added when opened).
inline constexpr std::string_view kConceptFileName = "DADES\\TVRebut";

// Why KAVROOT or KAVTMP cannot be used, in one line for standard error; empty when both can.
// The record manager takes a file's path of at most 255 bytes, so the root must leave room for
// DADES/TVRebut.dat; the terminal directory must leave room for its longest file name within
// the system's path limit, with no name in it longer than a directory entry can be.
std::string InstallationPathProblem(const platform::Environment& environment);

}  // namespace app
