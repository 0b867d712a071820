// The station program (station.cpp) started as a separate process by exec, talking over its
// standard input and output one line at a time. The command may be prefixed, to run the
// station as another user or under a shell's limits.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace recman::testing {

inline std::string StationProgram() { return RECMAN_STATION_PROGRAM; }

class Station {
 public:
  // `argv` is the whole command; StationCommand builds the usual one.
  explicit Station(const std::vector<std::string>& argv) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    toStation_ = in[1];
    fromStation_ = out[0];
  }
  Station(const Station&) = delete;
  Station& operator=(const Station&) = delete;
  ~Station() {
    if (toStation_ >= 0) ::close(toStation_);
    if (pid_ > 0) {
      // End of input ends it; one that does not end within a while is stopped.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      int status = 0;
      while (::waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
          ::kill(pid_, SIGKILL);
          ::waitpid(pid_, &status, 0);
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }
    if (fromStation_ >= 0) ::close(fromStation_);
  }

  void Send(const std::string& line) {
    const std::string l = line + "\n";
    if (toStation_ < 0 ||
        ::write(toStation_, l.data(), l.size()) != static_cast<ssize_t>(l.size())) {
      broken_ = true;
    }
  }
  // The next line, or "(no answer)" when none comes within `seconds` or the station has gone.
  std::string Receive(int seconds = 120) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
      const size_t end = buffer_.find('\n');
      if (end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd p{fromStation_, POLLIN, 0};
      if (broken_ || left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) != 1) {
        return "(no answer)";
      }
      char chunk[512];
      const ssize_t n = ::read(fromStation_, chunk, sizeof chunk);
      if (n <= 0) return "(no answer)";
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }
  std::string Ask(const std::string& line) {
    Send(line);
    return Receive();
  }

 private:
  pid_t pid_ = -1;
  int toStation_ = -1;
  int fromStation_ = -1;
  bool broken_ = false;
  std::string buffer_;
};

inline std::vector<std::string> StationCommand(const std::string& role, const std::string& dataFile,
                                               const std::string& name,
                                               std::vector<std::string> prefix = {}) {
  prefix.insert(prefix.end(), {StationProgram(), role, dataFile, name});
  return prefix;
}

}  // namespace recman::testing
