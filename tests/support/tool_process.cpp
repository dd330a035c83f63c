#include "tool_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

extern char** environ;

namespace qrm::test {

ToolProcess::~ToolProcess() { stop(); }

bool ToolProcess::start(const std::vector<std::string>& args, const std::vector<std::string>& env,
                        const std::string& binary) {
  if (pid_ > 0) return false;
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return false;

  std::vector<std::string> argv_s{binary};
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  std::vector<std::string> env_s;
  for (char** e = environ; *e; ++e) env_s.emplace_back(*e);
  for (const std::string& extra : env) {
    const std::string name = extra.substr(0, extra.find('=') + 1);
    env_s.erase(std::remove_if(env_s.begin(), env_s.end(),
                               [&](const std::string& s) { return s.rfind(name, 0) == 0; }),
                env_s.end());
    env_s.push_back(extra);
  }
  std::vector<char*> argv, envp;
  for (auto& s : argv_s) argv.push_back(s.data());
  argv.push_back(nullptr);
  for (auto& s : env_s) envp.push_back(s.data());
  envp.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    return false;
  }
  if (pid == 0) {
    ::dup2(pipe_fds[1], STDERR_FILENO);
    const int devnull = ::open("/dev/null", O_RDWR);
    if (devnull >= 0) {
      ::dup2(devnull, STDIN_FILENO);
      ::dup2(devnull, STDOUT_FILENO);
    }
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(pipe_fds[1]);
  pid_ = pid;
  {
    std::lock_guard lock(mutex_);
    lines_.clear();
    ended_ = false;
  }
  reader_ = std::thread([this, fd = pipe_fds[0]] { read_lines(fd); });
  return true;
}

void ToolProcess::read_lines(int fd) {
  std::string partial;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    partial.append(buf, static_cast<std::size_t>(n));
    std::size_t nl;
    while ((nl = partial.find('\n')) != std::string::npos) {
      std::lock_guard lock(mutex_);
      lines_.push_back(partial.substr(0, nl));
      partial.erase(0, nl + 1);
      changed_.notify_all();
    }
  }
  ::close(fd);
  std::lock_guard lock(mutex_);
  if (!partial.empty()) lines_.push_back(partial);
  ended_ = true;
  changed_.notify_all();
}

std::optional<std::string> ToolProcess::wait_for_line(const LinePredicate& match,
                                                      std::chrono::milliseconds timeout,
                                                      std::size_t* from) {
  std::unique_lock lock(mutex_);
  std::size_t next = from ? *from : 0;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    for (; next < lines_.size(); ++next) {
      if (match(lines_[next])) {
        if (from) *from = next + 1;
        return lines_[next];
      }
    }
    if (ended_) return std::nullopt;
    if (changed_.wait_until(lock, deadline) == std::cv_status::timeout) {
      for (; next < lines_.size(); ++next)
        if (match(lines_[next])) {
          if (from) *from = next + 1;
          return lines_[next];
        }
      return std::nullopt;
    }
  }
}

std::optional<std::string> ToolProcess::wait_for_text(const std::string& text,
                                                      std::chrono::milliseconds timeout,
                                                      std::size_t* from) {
  return wait_for_line([&](const std::string& l) { return l.find(text) != std::string::npos; },
                       timeout, from);
}

std::vector<std::string> ToolProcess::lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

std::size_t ToolProcess::count(const LinePredicate& match) const {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(std::count_if(lines_.begin(), lines_.end(), match));
}

std::size_t ToolProcess::count_text(const std::string& text) const {
  return count([&](const std::string& l) { return l.find(text) != std::string::npos; });
}

int ToolProcess::stop(std::chrono::milliseconds grace) {
  int result = -1;
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + grace;
    int status = 0;
    bool reaped = false;
    while (std::chrono::steady_clock::now() < deadline) {
      const pid_t r = ::waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        reaped = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!reaped) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
    } else if (WIFEXITED(status)) {
      result = WEXITSTATUS(status);
    }
    pid_ = -1;
  }
  if (reader_.joinable()) reader_.join();
  return result;
}

}  // namespace qrm::test
