#pragma once
// What every end-to-end test needs to stay out of the others' way: a fresh
// temporary folder of its own with its own XDG config and data folders, so
// no remembered setting leaks in from the user or from another test, and a
// loopback address nobody else is using, so tests can run side by side.

#include <string>
#include <vector>

namespace qrm::test {

class TestHome {
 public:
  TestHome();
  ~TestHome();
  TestHome(const TestHome&) = delete;
  TestHome& operator=(const TestHome&) = delete;

  const std::string& path() const { return path_; }
  std::string config_home() const { return path_ + "/config"; }
  std::string data_home() const { return path_ + "/data"; }
  // A path inside the folder.
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  // "XDG_CONFIG_HOME=...", "XDG_DATA_HOME=..." for a child's environment.
  std::vector<std::string> env() const;

 private:
  std::string path_;
};

// An address in 127.0.0.0/8, away from 127.0.0.x, where nothing listens on
// `port` right now. Random per call, so parallel runs do not meet.
std::string unique_loopback(int port = 50000);

}  // namespace qrm::test
