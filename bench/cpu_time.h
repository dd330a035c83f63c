#pragma once
// CPU time as the benchmarks read it: another process's from /proc, this
// thread's from the kernel.

#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace bench {

// CPU seconds (user and system) used by a process so far; nothing when it is
// gone.
inline std::optional<double> cpu_seconds(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(f, line)) return std::nullopt;
  const std::size_t end_of_name = line.rfind(')');
  if (end_of_name == std::string::npos) return std::nullopt;
  // Fields after the name, counted from 3 (state): utime is 14, stime 15.
  std::istringstream in(line.substr(end_of_name + 2));
  std::string field;
  double utime = 0;
  for (int i = 3; in >> field; ++i) {
    if (i == 14) utime = std::stod(field);
    if (i == 15) return (utime + std::stod(field)) / static_cast<double>(::sysconf(_SC_CLK_TCK));
  }
  return std::nullopt;
}

inline double thread_cpu_seconds() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

}  // namespace bench
