// What the whole-program harnesses share (process_bench, far_bench): a demo installation in a
// temporary folder, a program started in an 80 x 25 pseudo-terminal, and the median of their
// figures. They are plain programs that time a process from outside; nothing here is timed.
#pragma once

#include <pty.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace bench_support {

using Clock = std::chrono::steady_clock;

inline double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

inline double Median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// A fresh demo installation under a new temporary folder named after `name`: the default root
// from `data`, a session folder with the settings files and the terminal folder they name.
inline std::string MakeInstallation(const std::string& data, const std::string& name) {
  namespace fs = std::filesystem;
  std::string pattern = (fs::temp_directory_path() / (name + "-XXXXXX")).string();
  const std::string dir = ::mkdtemp(pattern.data());
  fs::copy(data + "/root", dir + "/root", fs::copy_options::recursive);
  fs::create_directories(dir + "/root/DADES");
  fs::create_directories(dir + "/tmp");
  fs::create_directories(dir + "/term");
  fs::copy_file(data + "/root/SESSIO/NerlTerm.ini", dir + "/tmp/NerlTerm.ini");
  std::ifstream in(data + "/root/SESSIO/Sessio.ini", std::ios::binary);
  std::string line, sessio;
  while (std::getline(in, line)) {
    if (line.rfind("Dir=", 0) == 0) line = "Dir=" + dir + "/term\r";
    sessio += line + "\n";
  }
  std::ofstream(dir + "/tmp/Sessio.ini", std::ios::binary) << sessio;
  return dir;
}

// Starts `argv` with `env` added in a new 80 x 25 pseudo-terminal; its pid, with the master
// side in `*master`, or -1.
inline pid_t StartInTerminal(const std::vector<std::string>& argv,
                             const std::vector<std::pair<std::string, std::string>>& env,
                             int* master) {
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  const pid_t child = ::forkpty(master, nullptr, nullptr, &size);
  if (child == 0) {
    for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    _exit(127);
  }
  return child;
}

}  // namespace bench_support
