// The whole process as an operator meets it, side by side with the classic text form program
// (`dialog --form` with 20 fields) in the same run: exec to the first full screen, and exec to
// the end of the process after one Esc. Each program runs in an 80 x 25 pseudo-terminal that
// answers the device-attributes query as terminals do and stays silent on anything else (the
// kitty keyboard query included), with ESCDELAY=25 for both; then again in one that answers
// nothing at all, as a serial line or a scripted terminal may.
//
// The first screen is complete when the program has drawn it and waits for a key: the moment
// of the last byte before the output stays quiet for `kQuiet`, once the program's own marker
// text has appeared. Esc is sent then; the exit figure is that first-screen time plus the time
// from Esc to the end of the process, so the quiet wait is never counted.
//
// usage: process_bench ZCONCTAB DATA-DIR [RUNS]   (dialog must be on PATH: apt-get install dialog)
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/whole_program.h"

namespace {

using Clock = bench_support::Clock;
constexpr auto kQuiet = std::chrono::milliseconds(150);
constexpr auto kGiveUp = std::chrono::seconds(10);

using bench_support::Median;
using bench_support::Ms;

struct Run {
  double firstScreenMs = -1;
  double exitMs = -1;
};

// What a terminal says to the queries a program may send at start-up. Only the primary device
// attributes get an answer (a VT220-class terminal), as xterm and most others give.
void AnswerQueries(int fd, std::string& pending) {
  for (;;) {
    std::size_t at = pending.find("\x1b[c");
    std::size_t length = 3;
    const std::size_t zero = pending.find("\x1b[0c");
    if (zero != std::string::npos && (at == std::string::npos || zero < at)) {
      at = zero;
      length = 4;
    }
    if (at == std::string::npos) break;
    static const char kAnswer[] = "\x1b[?62;22c";
    (void)!::write(fd, kAnswer, sizeof kAnswer - 1);
    pending.erase(0, at + length);
  }
  // Keep a tail that could be the start of a query split across reads.
  if (pending.size() > 8) pending.erase(0, pending.size() - 8);
}

Run RunOnce(const std::vector<std::string>& argv, const std::string& marker,
            const std::vector<std::pair<std::string, std::string>>& env, bool answers) {
  Run run;
  int master = -1;
  const Clock::time_point start = Clock::now();
  const pid_t child = bench_support::StartInTerminal(argv, env, &master);
  if (child < 0) return run;
  std::string seen, pending;
  Clock::time_point lastByte = start, escSent{};
  bool markerSeen = false, escDone = false;
  char buffer[65536];
  for (;;) {
    pollfd p{master, POLLIN, 0};
    const int ready = ::poll(&p, 1, 10);
    const Clock::time_point now = Clock::now();
    if (ready > 0) {
      const ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n <= 0) break;  // the slave side closed: the process is ending
      lastByte = now;
      pending.append(buffer, static_cast<std::size_t>(n));
      if (!markerSeen) {
        seen.append(buffer, static_cast<std::size_t>(n));
        markerSeen = seen.find(marker) != std::string::npos;
      }
      if (answers) AnswerQueries(master, pending);
      continue;
    }
    if (!escDone && markerSeen && now - lastByte >= kQuiet) {
      run.firstScreenMs = Ms(lastByte - start);
      (void)!::write(master, "\x1b", 1);
      escSent = Clock::now();
      escDone = true;
    }
    if (now - start > kGiveUp) {
      ::kill(child, SIGKILL);
      escDone = false;
      break;
    }
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  const Clock::time_point ended = Clock::now();
  ::close(master);
  if (escDone) {
    run.exitMs = run.firstScreenMs + Ms(ended - escSent);
  } else {
    std::fprintf(stderr, "%s: no screen with \"%s\" (%zu bytes seen)\n", argv[0].c_str(),
                 marker.c_str(), seen.size());
  }
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s ZCONCTAB DATA-DIR [RUNS]\n", argv[0]);
    return 2;
  }
  const std::string zconctab = std::filesystem::absolute(argv[1]).string();
  const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 15;
  const std::string dir =
      bench_support::MakeInstallation(std::filesystem::absolute(argv[2]).string(), "zc-process");

  const std::vector<std::pair<std::string, std::string>> env = {{"TERM", "xterm-256color"},
                                                                {"ESCDELAY", "25"},
                                                                {"KAVROOT", dir + "/root/"},
                                                                {"KAVTMP", dir + "/tmp"},
                                                                {"LANG", "C.UTF-8"}};
  const std::vector<std::string> ours = {zconctab};
  std::vector<std::string> theirs = {"dialog", "--form", "Conceptes", "25", "80", "20"};
  for (int i = 1; i <= 20; ++i) {
    const std::string n = std::to_string(i);
    for (const std::string& item : {"Camp " + n, n, std::string("1"), "valor " + n, n,
                                    std::string("12"), std::string("20"), std::string("20")}) {
      theirs.push_back(item);
    }
  }
  (void)RunOnce(ours, "CONCEPTES FIXOS", env, true);  // creates the concept file; not counted

  // [0] a terminal that answers the device attributes, [1] a silent one.
  std::vector<double> oursFirst[2], oursExit[2], theirsFirst[2], theirsExit[2];
  for (int i = 0; i < runs; ++i) {
    for (int silent = 0; silent < 2; ++silent) {
      const Run a = RunOnce(ours, "CONCEPTES FIXOS", env, silent == 0);
      const Run b = RunOnce(theirs, "ancel", env, silent == 0);
      if (a.exitMs < 0 || b.exitMs < 0) {
        std::fprintf(stderr, "run %d: a program did not show its screen or did not end\n", i + 1);
        continue;
      }
      oursFirst[silent].push_back(a.firstScreenMs);
      oursExit[silent].push_back(a.exitMs);
      theirsFirst[silent].push_back(b.firstScreenMs);
      theirsExit[silent].push_back(b.exitMs);
    }
  }
  std::filesystem::remove_all(dir);
  const auto row = [](const char* what, const std::vector<double>& a,
                      const std::vector<double>& b) {
    std::printf("%-28s %9.2f ms %9.2f ms %7.2f\n", what, Median(a), Median(b),
                Median(a) / Median(b));
  };
  std::printf("medians of %zu runs            zconctab      dialog   ratio\n", oursFirst[0].size());
  row("exec to first full screen", oursFirst[0], theirsFirst[0]);
  row("exec to exit after one Esc", oursExit[0], theirsExit[0]);
  std::printf("terminal that never answers\n");
  row("exec to first full screen", oursFirst[1], theirsFirst[1]);
  row("exec to exit after one Esc", oursExit[1], theirsExit[1]);
  return oursFirst[0].empty() ? 1 : 0;
}
