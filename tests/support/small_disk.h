#pragma once
// A real small file system that fills up: a tmpfs of a given size mounted on
// a folder of the test's own, in a child process with a mount namespace of
// its own, so nothing outside the test sees it.

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace qrm::test {

// The child's status where the system gives no mount namespace (no right to
// make one): the caller skips the test.
inline constexpr int kNoSmallDisk = 77;

// Runs `body` in a child with a tmpfs of `size` ("64k") on `folder` and
// returns what body returned (the child's exit status), or kNoSmallDisk.
inline int run_on_small_disk(const std::string& folder, const char* size, const std::function<int()>& body) {
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    const std::string options = std::string("size=") + size;
    if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0) {
      ::_exit(kNoSmallDisk);
    }
    ::_exit(body());
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace qrm::test
