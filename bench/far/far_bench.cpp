// Stations far from their server: zconctab in an 80 x 25 pseudo-terminal that answers the
// device-attributes query, its connection passed through delay_proxy at 0, 10 and 25 ms each
// way, side by side with the embedded files in the same run. For each it prints medians of
// the times and the turns from client to server (round trips) for: the first full screen, the
// exit after Esc with nothing changed, a save of one changed name, and a save after changing a
// name on every page of a full table (109 concepts, loaded before the runs).
//
// usage: far_bench ZCONCTAB KAVREC DELAY_PROXY DATA-DIR SERVER-SOCKET-DIR [RUNS]
//   SERVER-SOCKET-DIR is where a running server (trust authentication, user postgres) keeps
//   its Unix socket; far_bench.sh starts a throw-away one. psql must be on PATH.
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
#include <thread>
#include <vector>

#include "support/whole_program.h"

namespace {

namespace fs = std::filesystem;
using Clock = bench_support::Clock;
constexpr auto kQuiet = std::chrono::milliseconds(150);
constexpr auto kGiveUp = std::chrono::seconds(60);

using bench_support::Median;
using bench_support::Ms;

// The proxy's running count of turns; 0 without a proxy.
std::string gCountFile;
long Turns() {
  if (gCountFile.empty()) return 0;
  std::ifstream in(gCountFile);
  long n = 0;
  in >> n;
  return n;
}

struct Step {
  double ms = -1;
  long turns = -1;
};

// One run: start, wait for the first full screen, type `keys` (each group followed by a wait
// for the screen to settle), then send `last` and wait for the end.
struct Run {
  Step firstScreen, last;
};

class Terminal {
 public:
  Terminal(const std::vector<std::string>& argv,
           const std::vector<std::pair<std::string, std::string>>& env) {
    start_ = Clock::now();
    child_ = bench_support::StartInTerminal(argv, env, &master_);
  }
  ~Terminal() {
    if (!ended_) ::kill(child_, SIGKILL);
    int status = 0;
    if (!ended_) ::waitpid(child_, &status, 0);
    ::close(master_);
  }

  // Reads until `marker` has been seen and the output then stayed quiet; the moment of the
  // last byte, or a negative time.
  double Settle(const std::string& marker) {
    bool seen = marker.empty();
    Clock::time_point lastByte = Clock::now();
    const Clock::time_point from = lastByte;
    for (;;) {
      if (ReadSome(10)) {
        lastByte = Clock::now();
        if (!seen) seen = screen_.find(marker) != std::string::npos;
        continue;
      }
      if (ended_) return -1;
      const Clock::time_point now = Clock::now();
      if (seen && now - lastByte >= kQuiet) return Ms(lastByte - start_);
      if (now - from > kGiveUp) return -1;
    }
  }
  void Send(const std::string& bytes) { (void)!::write(master_, bytes.data(), bytes.size()); }
  // Waits for the end of the process; the time from `since`.
  double WaitEnd(Clock::time_point since) {
    while (!ended_ && Clock::now() - since < kGiveUp) ReadSome(10);
    return ended_ ? Ms(endedAt_ - since) : -1;
  }

 private:
  bool ReadSome(int timeoutMs) {
    pollfd p{master_, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) return false;
    char buffer[65536];
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n <= 0) {
      int status = 0;
      ::waitpid(child_, &status, 0);
      endedAt_ = Clock::now();
      ended_ = true;
      return false;
    }
    screen_.append(buffer, static_cast<std::size_t>(n));
    pending_.append(buffer, static_cast<std::size_t>(n));
    // Only the primary device attributes get an answer, as from a VT220-class terminal.
    for (std::size_t at; (at = pending_.find("\x1b[c")) != std::string::npos;) {
      Send("\x1b[?62;22c");
      pending_.erase(0, at + 3);
    }
    if (pending_.size() > 8) pending_.erase(0, pending_.size() - 8);
    return true;
  }

  int master_ = -1;
  pid_t child_ = -1;
  Clock::time_point start_, endedAt_;
  bool ended_ = false;
  std::string screen_, pending_;
};

constexpr const char* kEnter = "\r";
constexpr const char* kPageDown = "\x1b[6~";
constexpr const char* kEsc = "\x1b";

// Starts the program, waits for its first screen, types each of `groups` and waits for the
// screen to settle after each, then sends `last` and times it to the end of the process.
Run RunOnce(const std::vector<std::string>& argv,
            const std::vector<std::pair<std::string, std::string>>& env,
            const std::vector<std::string>& groups, const std::string& last) {
  Run run;
  const long before = Turns();
  Terminal t(argv, env);
  run.firstScreen.ms = t.Settle("CONCEPTES FIXOS");
  run.firstScreen.turns = Turns() - before;
  if (run.firstScreen.ms < 0) return run;
  for (const std::string& g : groups) {
    t.Send(g);
    if (t.Settle("") < 0) return run;
  }
  const long atLast = Turns();
  const Clock::time_point sent = Clock::now();
  t.Send(last);
  run.last.ms = t.WaitEnd(sent);
  // The goodbye may still be on its way through the proxy when the process has ended.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  run.last.turns = Turns() - atLast;
  return run;
}

// The rest of the table in the portable save format: the fixed concepts 2 to 10 (the runs before
// named the first) and the 99 definable ones (code 128 + number), each named.
std::string FullTable() {
  std::string out;
  auto add = [&](int code, int n) {
    std::string r(26, ' ');
    r[0] = static_cast<char>(code);
    const std::string name = "Concepte " + std::to_string(n);
    r.replace(1, name.size(), name);
    r[21] = r[22] = r[23] = 'S';
    r[24] = '0';
    r[25] = '1';
    out += "26," + r + "\r\n";
  };
  for (int n = 2; n <= 10; ++n) add(n, n);
  for (int n = 1; n <= 99; ++n) add(128 + n, n);
  return out + "\x1a";
}

struct Figures {
  std::vector<double> first, firstTurns, exit, exitTurns, one, oneTurns, every, everyTurns,
      fullFirst, fullFirstTurns;
};

Figures Measure(const std::string& zconctab, const std::string& kavrec, const std::string& data,
                const std::string& kavdb, int runs) {
  Figures f;
  const std::string dir = bench_support::MakeInstallation(data, "zc-far");
  std::vector<std::pair<std::string, std::string>> env = {
      {"TERM", "xterm-256color"}, {"ESCDELAY", "25"},  {"KAVROOT", dir + "/root/"},
      {"KAVTMP", dir + "/tmp"},   {"LANG", "C.UTF-8"}, {"KAVDB", kavdb}};
  const std::vector<std::string> program = {zconctab};
  (void)RunOnce(program, env, {}, kEsc);  // creates the concept file; not counted

  std::string toLastCell;
  for (int i = 0; i < 11; ++i) toLastCell += kPageDown;
  for (int i = 0; i < runs; ++i) {
    const Run esc = RunOnce(program, env, {}, kEsc);
    if (esc.last.ms >= 0) {
      f.first.push_back(esc.firstScreen.ms);
      f.firstTurns.push_back(static_cast<double>(esc.firstScreen.turns));
      f.exit.push_back(esc.firstScreen.ms + esc.last.ms);
      f.exitTurns.push_back(static_cast<double>(esc.last.turns));
    }
    const Run one =
        RunOnce(program, env, {"Nom " + std::to_string(i) + kEnter, toLastCell}, kEnter);
    if (one.last.ms >= 0) {
      f.one.push_back(one.last.ms);
      f.oneTurns.push_back(static_cast<double>(one.last.turns));
    }
  }
  // A full table, then a name changed on every page.
  std::ofstream(dir + "/full.txt", std::ios::binary) << FullTable();
  const std::string fill = "cd " + dir + "/root && KAVROOT=" + dir + "/root/ KAVDB='" + kavdb +
                           "' " + kavrec + " load DADES/TVRebut " + dir + "/full.txt > /dev/null";
  if (std::system(fill.c_str()) != 0) std::fprintf(stderr, "could not load the full table\n");
  for (int i = 0; i < runs; ++i) {
    std::vector<std::string> groups;
    for (int page = 1; page <= 6; ++page) {
      groups.push_back("Canvi " + std::to_string(i) + "." + std::to_string(page) + kEnter);
      groups.push_back(page < 6 ? std::string(kPageDown) + kPageDown : std::string(kPageDown));
    }
    const Run every = RunOnce(program, env, groups, kEnter);
    if (every.last.ms >= 0) {
      f.fullFirst.push_back(every.firstScreen.ms);
      f.fullFirstTurns.push_back(static_cast<double>(every.firstScreen.turns));
      f.every.push_back(every.last.ms);
      f.everyTurns.push_back(static_cast<double>(every.last.turns));
    }
  }
  fs::remove_all(dir);
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr,
                 "usage: %s ZCONCTAB KAVREC DELAY_PROXY DATA-DIR SERVER-SOCKET-DIR [RUNS]\n",
                 argv[0]);
    return 2;
  }
  const std::string zconctab = fs::absolute(argv[1]).string();
  const std::string kavrec = fs::absolute(argv[2]).string();
  const std::string proxy = fs::absolute(argv[3]).string();
  const std::string data = fs::absolute(argv[4]).string();
  const std::string server = fs::absolute(argv[5]).string();
  const int runs = argc > 6 ? std::max(1, std::atoi(argv[6])) : 9;

  struct Column {
    std::string name;
    Figures f;
  };
  std::vector<Column> columns;
  columns.push_back({"embedded", Measure(zconctab, kavrec, data, "", runs)});
  int database = 0;
  for (const int delay : {0, 10, 25}) {
    // A database of its own for each delay, reached through a proxy of its own.
    const std::string name = "far_" + std::to_string(getpid()) + "_" + std::to_string(++database);
    const std::string create = "psql -q 'host=" + server +
                               " user=postgres dbname=postgres' -c 'CREATE DATABASE " + name +
                               "' >/dev/null";
    if (std::system(create.c_str()) != 0) {
      std::fprintf(stderr, "could not create database %s\n", name.c_str());
      return 1;
    }
    std::string pattern = (fs::temp_directory_path() / "zc-proxy-XXXXXX").string();
    const std::string proxyDir = ::mkdtemp(pattern.data());
    gCountFile = proxyDir + "/turns";
    const pid_t p = ::fork();
    if (p == 0) {
      const std::string listen = proxyDir + "/.s.PGSQL.5432";
      const std::string target = server + "/.s.PGSQL.5432";
      const std::string ms = std::to_string(delay);
      ::execl(proxy.c_str(), proxy.c_str(), listen.c_str(), target.c_str(), ms.c_str(),
              gCountFile.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    for (int i = 0; i < 100 && !fs::exists(proxyDir + "/.s.PGSQL.5432"); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const std::string kavdb = "host=" + proxyDir + " port=5432 user=postgres dbname=" + name;
    columns.push_back(
        {"server " + std::to_string(delay) + " ms", Measure(zconctab, kavrec, data, kavdb, runs)});
    ::kill(p, SIGTERM);
    ::waitpid(p, nullptr, 0);
    fs::remove_all(proxyDir);
    gCountFile.clear();
  }

  std::printf("medians of %d runs; delays are each way; round trips are turns client to server\n",
              runs);
  std::printf("%-34s", "");
  for (const Column& c : columns) std::printf(" %14s", c.name.c_str());
  std::printf("\n");
  const auto row = [&](const char* what, std::vector<double> Figures::*field, bool ms) {
    std::printf("%-34s", what);
    for (const Column& c : columns) {
      const double v = Median(c.f.*field);
      if (ms) {
        std::printf(" %11.1f ms", v);
      } else {
        std::printf(" %14.0f", v);
      }
    }
    std::printf("\n");
  };
  row("first full screen (0-1 concepts)", &Figures::first, true);
  row("  round trips", &Figures::firstTurns, false);
  row("exit after Esc (from start)", &Figures::exit, true);
  row("  round trips after the screen", &Figures::exitTurns, false);
  row("save of one name (+ exit)", &Figures::one, true);
  row("  round trips", &Figures::oneTurns, false);
  row("first full screen (109 concepts)", &Figures::fullFirst, true);
  row("  round trips", &Figures::fullFirstTurns, false);
  row("save after every page (+ exit)", &Figures::every, true);
  row("  round trips", &Figures::everyTurns, false);
  return 0;
}
