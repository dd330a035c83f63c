#pragma once
// The process's time zone for one test (TZ), set back afterwards. A test
// program runs one test per process under CTest, so the zone reaches no
// other test.

#include <cstdlib>
#include <ctime>
#include <string>

namespace qrm::test {

class ScopedZone {
 public:
  explicit ScopedZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) {
      had_old_ = true;
      old_ = old;
    }
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ScopedZone() {
    if (had_old_)
      setenv("TZ", old_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  ScopedZone(const ScopedZone&) = delete;
  ScopedZone& operator=(const ScopedZone&) = delete;

 private:
  bool had_old_ = false;
  std::string old_;
};

// UTC ms since the epoch of a UTC date and time.
inline std::int64_t utc_ms(int year, int month, int day, int hour, int minute, int second, int ms) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return static_cast<std::int64_t>(timegm(&t)) * 1000 + ms;
}

}  // namespace qrm::test
