/*
 * Starts the program through ChildProcess and turns its standard error into events a test can wait
 * for or count. Waits and counts see each line after event_text has taken the level off, so a
 * test's text never has to include it. A caller's position, passed as from, lets successive waits
 * move forward through the output. Both ways of ending, stop and wait_for_exit, reduce the wait
 * status to an exit code in stop.
 */
#include "tool_process.h"

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <thread>

namespace qrm::test {

namespace {

bool contains(const std::string& line, const std::string& text) {
  return line.find(text) != std::string::npos;
}

}  // namespace

std::string event_text(const std::string& line) {
  std::string_view rest(line);
  // The journal's level is one digit from 0 to 7, so "<6>[info] status: Connected" first becomes
  // "[info] status: Connected".
  if (rest.size() >= 3 && rest[0] == '<' && rest[1] >= '0' && rest[1] <= '7' && rest[2] == '>')
    rest.remove_prefix(3);
  if (rest.starts_with('[')) {
    const std::size_t end = rest.find("] ");
    // At most eight characters may stand between the brackets; a longer bracketed start counts as
    // part of the message. For "[info] x" end is 5 and seven characters go.
    if (end != std::string_view::npos && end < 10) rest.remove_prefix(end + 2);
  }
  return std::string(rest);
}

std::vector<std::string> ToolProcess::lines() const {
  std::vector<std::string> out = process_.stderr_lines();
  for (std::string& line : out) line = event_text(line);
  return out;
}

bool ToolProcess::has_line(const std::string& text) const {
  const std::vector<std::string> out = lines();
  return std::any_of(out.begin(), out.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

bool ToolProcess::start(const std::vector<std::string>& args, const std::vector<std::string>& env,
                        const std::string& binary) {
  std::vector<std::string> argv{binary};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> full = env;
  // Only XDG_CONFIG_HOME decides. An env naming just XDG_DATA_HOME still gets both entries of
  // home_, placed ahead of its own.
  const bool own_xdg = std::any_of(env.begin(), env.end(),
                                   [](const std::string& e) { return e.rfind("XDG_CONFIG_HOME=", 0) == 0; });
  if (!own_xdg) {
    const std::vector<std::string> xdg = home_.env();
    full.insert(full.begin(), xdg.begin(), xdg.end());
  }
  return process_.start(argv, full);
}

std::optional<std::string> ToolProcess::wait_for_line(const LinePredicate& match,
                                                      std::chrono::milliseconds timeout, std::size_t* from) {
  const std::optional<std::string> line =
      process_.wait_for_stderr([&](const std::string& l) { return match(event_text(l)); }, timeout, from);
  if (!line) return std::nullopt;
  return event_text(*line);
}

std::optional<std::string> ToolProcess::wait_for_text(const std::string& text,
                                                      std::chrono::milliseconds timeout, std::size_t* from) {
  return wait_for_line([&](const std::string& l) { return contains(l, text); }, timeout, from);
}

bool ToolProcess::wait_for_text_count(const std::string& text, std::size_t count,
                                      std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // Carried from one wait to the next, so a line already matched is not counted twice. A line
  // holding the text two times counts once.
  std::size_t from = 0;
  for (std::size_t seen = 0; seen < count; ++seen) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // The time left can be negative once the deadline has passed, hence the floor of zero.
    if (!wait_for_text(text, std::max(left, std::chrono::milliseconds(0)), &from)) return false;
  }
  return true;
}

std::size_t ToolProcess::count(const LinePredicate& match) const {
  const std::vector<std::string> all = lines();
  return static_cast<std::size_t>(std::count_if(all.begin(), all.end(), match));
}

std::size_t ToolProcess::count_text(const std::string& text) const {
  return count([&](const std::string& l) { return contains(l, text); });
}

std::optional<int> ToolProcess::wait_for_exit(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (process_.running()) {
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The child has ended by now, so this collects its status and turns it into the exit code.
  return stop();
}

void ToolProcess::send_signal(int signal) const {
  // The check matters because kill with pid 0 signals the caller's whole process group, the test
  // included.
  if (process_.pid() > 0) ::kill(process_.pid(), signal);
}

int ToolProcess::stop(std::chrono::milliseconds grace) {
  const int status = process_.stop(grace);
  // The sign is tested first, since the wait macros mean something only for a real status. Exit
  // code 3 gives 3; death by SIGKILL gives -1.
  return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace qrm::test
