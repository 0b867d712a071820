/*
 * Answers the command line's --help and --version and, before the terminal is taken, checks that
 * the paths KAVROOT and KAVTMP give can be used. ReadCommandLine picks the action, and HelpText
 * and VersionText supply the answers. InstallationPathProblem builds two paths: the record file's
 * under the root, and the longest terminal file's under the terminal directory. It passes each
 * through platform::HostPathLiteral and measures what comes back against the record manager's
 * limit, the host path limit and the directory entry limit. The first limit exceeded gives a
 * one-line message; an empty string means both paths fit.
 */
#include "app/command_line.h"

#include <algorithm>

#include "platform/host_path.h"

namespace app {
namespace {

#ifndef ZC_VERSION
#error "the build sets ZC_VERSION from the project's version"
#endif

constexpr std::string_view kHelp =
    "Usage: zconctab [--help | --version]\n"
    "Maintains the table of receipt concepts in a full-screen grid on a text terminal.\n"
    "It takes no other arguments; standard input and output must be the terminal.\n"
    "\n"
    "Environment:\n"
    "  KAVROOT   the installation root, ending in '/': forms, language file, help, and the\n"
    "            record files in DADES; the current directory when unset\n"
    "  KAVTMP    the operator's own terminal directory: Sessio.ini, NerlTerm.ini and the\n"
    "            work files (keep it private to the operator)\n"
    "  KAVDB     a libpq connection string: keep the record files in that PostgreSQL\n"
    "            database instead of files under the root\n"
    "  TERM      the terminal type\n"
    "  ESCDELAY  milliseconds to wait after Esc for the rest of a key's sequence (25)\n"
    "\n"
    "Exit status: 0 after a run, 1 when the program cannot start (no terminal, an\n"
    "installation path too long to use).\n"
    "\n"
    "See the manual page: man zconctab\n";

// The record manager's limit on a file's path, the longest path the system opens, and the
// longest name of one directory entry.
constexpr std::size_t kMaxRecordPath = 255;
constexpr std::size_t kMaxHostPath = 4095;
constexpr std::size_t kMaxName = 255;

// The terminal directory's files, of which the longest decides.
constexpr std::string_view kLongestTerminalFile = "NerlTerm.ini";

// Returns the length of the longest piece between '/' separators. The loop runs while start <=
// size so the piece after the last slash counts too; repeated or trailing slashes give empty
// pieces. Example: "a/bcd/" gives pieces of 1, 3 and 0 bytes, so 3; "" gives 0.
std::size_t LongestName(std::string_view hostPath) {
  std::size_t longest = 0;
  std::size_t start = 0;
  while (start <= hostPath.size()) {
    std::size_t end = hostPath.find('/', start);
    if (end == std::string_view::npos) end = hostPath.size();
    longest = std::max(longest, end - start);
    start = end + 1;
  }
  return longest;
}

}  // namespace

// The first of the two options met wins, so {"x", "--version", "--help"} gives kVersion; an empty
// list runs the program.
CommandLineAction ReadCommandLine(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    if (arg == "--help") return CommandLineAction::kHelp;
    if (arg == "--version") return CommandLineAction::kVersion;
  }
  return CommandLineAction::kRun;
}

std::string_view HelpText() { return kHelp; }

std::string VersionText() { return std::string("zconctab ") + ZC_VERSION + "\n"; }

std::string InstallationPathProblem(const platform::Environment& environment) {
  const std::string root = environment.Get("KAVROOT");
  const std::string recordPath =
      platform::HostPathLiteral(root + std::string(kConceptFileName) + ".dat");
  // The limit is checked on the host form of the whole path, not on KAVROOT alone; with an empty
  // root only the relative record path is measured.
  if (recordPath.size() > kMaxRecordPath) {
    return "KAVROOT is too long (" + std::to_string(platform::HostPathLiteral(root).size()) +
           " bytes): the record file's path under it would be " +
           std::to_string(recordPath.size()) + " bytes, and a record file's path has at most " +
           std::to_string(kMaxRecordPath) + ".";
  }
  std::string temp = environment.Get("KAVTMP");
  // An empty KAVTMP skips both of its checks.
  if (!temp.empty()) {
    // The suite's backslash joins the parts before the host form is taken, and the longest
    // terminal file name stands for all of them, so a pass here covers every terminal file.
    const std::string file =
        platform::HostPathLiteral(temp + "\\" + std::string(kLongestTerminalFile));
    if (file.size() > kMaxHostPath) {
      return "KAVTMP is too long (" + std::to_string(platform::HostPathLiteral(temp).size()) +
             " bytes): a path under it has at most " + std::to_string(kMaxHostPath) +
             " bytes in all.";
    }
    // Measured on the full file path, so every directory name in KAVTMP and the file name itself
    // are held to the entry limit.
    if (LongestName(file) > kMaxName) {
      return "KAVTMP holds a folder name of " + std::to_string(LongestName(file)) +
             " bytes; a name has at most " + std::to_string(kMaxName) + ".";
    }
  }
  return {};
}

}  // namespace app
