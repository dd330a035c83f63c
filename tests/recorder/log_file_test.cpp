// The permission bits a recorder log gets: a new file the usual ones under the
// process's umask, a replaced file its own, and the umask left as it was.

#include "recorder/log_file.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support/test_env.h"

namespace qrm {
namespace {

mode_t mode_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(old_); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t old_;
};

TEST(LogFilePermissions, NewLogFollowsTheUmaskAndAReplacedOneKeepsItsBits) {
  const struct {
    const char* name;
    bool older_file;
    mode_t older_mode;
    mode_t mask;
    mode_t expected;
  } cases[] = {
      {"new file, umask 022", false, 0, 022, 0644},
      {"new file, umask 027", false, 0, 027, 0640},
      {"older file 0600 under umask 022", true, 0600, 022, 0600},
      {"older file 0664 under umask 077", true, 0664, 077, 0664},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TestHome home;
    const std::string path = home.file("run.csv");
    if (c.older_file) {
      std::ofstream(path) << "older\r\n";
      ASSERT_EQ(::chmod(path.c_str(), c.older_mode), 0);
    }
    const ScopedUmask umask(c.mask);
    LogFile log;
    ASSERT_TRUE(log.open(path));
    // Opening must not leave the process's umask changed.
    EXPECT_EQ(::umask(c.mask), c.mask);
    log.append("line\r\n");
    ASSERT_TRUE(log.close());
    EXPECT_EQ(mode_of(path), c.expected);
  }
}

}  // namespace
}  // namespace qrm
