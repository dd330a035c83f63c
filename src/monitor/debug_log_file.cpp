/*
 * Appends timestamped readings, taken from the text of two form labels, to a log file that button
 * clicks open and close. The descriptor LogFp_ is the shared state: opening sets it, stopping
 * resets it to -1, and the per-tick writer returns at once while it is negative. Both the header
 * and the data lines go through write_all, which reports failures to the debug sink. The form's
 * labels and the clock are held by reference, so they must outlive the log object.
 */
#include "monitor/debug_log_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "form/user_input.h"
#include "platform/paths.h"

namespace qrm {

namespace {

constexpr mode_t kNewFileMode = 0666;  // less the umask
constexpr std::uint32_t kMsPerSecond = 1000;

// Keeps the last two decimal digits, with a leading zero: 7 gives "07".
void append_two(std::string& out, int v) {
  out.push_back(static_cast<char>('0' + v / 10 % 10));
  out.push_back(static_cast<char>('0' + v % 10));
}

// At most `max_chars` characters; a UTF-8 sequence is never cut in two.
std::string_view first_chars(std::string_view text, std::size_t max_chars) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted, so the cut below
    // falls on the first byte of the character after the limit.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (chars == max_chars) return text.substr(0, i);
    ++chars;
  }
  return text;
}

std::string file_name_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string debug_log_file_name(std::string_view program_name, const CivilTime& utc) {
  std::string name(program_name);
  name.push_back('_');
  const std::string year = std::to_string(utc.year);
  // The size test comes first because 4 - year.size() is unsigned and would wrap for a longer
  // year; 987 becomes "0987".
  name.append(year.size() < 4 ? 4 - year.size() : 0, '0').append(year);
  for (int field : {utc.month, utc.day, utc.hour, utc.minute, utc.second}) append_two(name, field);
  name += ".txt";
  return name;
}

DebugLogFile::Place DebugLogFile::default_place() {
  std::string program = file_name_of(program_path());
  if (program.empty()) program = "qrm-service";
  return {program, [] {
            const std::string folder = output_dir();
            // The folder is created just when it is the data folder.
            if (folder == data_dir()) create_directories(folder, kPrivateFolderMode);
            return folder;
          }};
}

DebugLogFile::DebugLogFile(FormModel& form, const WallClock& clock, DebugSink debug, Place place)
    : clock_(clock),
      debug_(std::move(debug)),
      place_(std::move(place)),
      label_log_file_(form.label("label_log_file")),
      label_MoniTempObj1_ADC_(form.label("label_MoniTempObj1_ADC")),
      label_MoniTempObj2_ADC_(form.label("label_MoniTempObj2_ADC")) {
  label_log_file_.set_text("N/A");
  form.button("button_StartLogFile").set_text("Start Logging");
  form.button("button_StopLogFile").set_text("Stop Logging");
}

DebugLogFile::~DebugLogFile() { Stop_Log_file(); }

// Takes effect at the next opening. Each call appends to the name, so a second call adds a second
// suffix.
void DebugLogFile::set_instance(std::string_view name) {
  if (name.empty()) return;
  place_.program_name += '-';
  place_.program_name += name;
}

void DebugLogFile::bind(UserInput& input) {
  input.on_click("button_StartLogFile", [this] { open_new_file(); });
  input.on_click("button_StopLogFile", [this] { Stop_Log_file(); });
}

void DebugLogFile::open_new_file() {
  std::string folder = place_.folder ? place_.folder() : std::string(".");
  // assign(1, '.'), not = ".": GCC 12 at -O3 warns falsely of an overlapping
  // copy when a short literal replaces a string (GCC bug 105329).
  if (folder.empty()) folder.assign(1, '.');
  if (folder.back() != '/') folder.push_back('/');
  log_File_Name_ = folder + debug_log_file_name(place_.program_name, clock_.utc_now());
  label_log_file_.set_text(log_File_Name_);
  // The old file is closed before the new one is opened, so a failed open leaves no descriptor
  // behind and later ticks write nothing.
  Stop_Log_file();
  const int fd = ::open(log_File_Name_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, kNewFileMode);
  if (fd < 0) {
    // Logging stays off; the user sees the attempted path in the label.
    if (debug_) debug_("Log file " + log_File_Name_ + " cannot be opened: " + std::strerror(errno));
    return;
  }
  LogFp_ = fd;
  // A new file starts with reporting armed, even if writes to the previous one were failing.
  write_failing_ = false;
  (void)write_all(kDebugLogHeader);
}

void DebugLogFile::Stop_Log_file() {
  if (LogFp_ < 0) return;
  ::close(LogFp_);
  LogFp_ = -1;
}

void DebugLogFile::Debug_WriteMonitorDataToFile() {
  if (LogFp_ < 0) return;
  const CivilTime utc = clock_.utc_now();
  // For 09:25:03.512 this is (565 * 60 + 3) * 1000 + 512 = 33903512. A whole day stays below 2^32.
  const auto ms = static_cast<std::uint32_t>(((utc.hour * 60 + utc.minute) * 60 + utc.second) * kMsPerSecond +
                                             static_cast<std::uint32_t>(utc.millisecond));
  // A 32-bit value has at most ten digits, so the conversion cannot run out of room.
  char digits[16];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, ms);
  (void)ec;
  line_.assign(digits, end);
  line_.push_back(' ');
  line_.append(first_chars(label_MoniTempObj1_ADC_.text(), kDebugLogValueMaxChars));
  line_.push_back(' ');
  line_.append(first_chars(label_MoniTempObj2_ADC_.text(), kDebugLogValueMaxChars));
  line_.append("\r\n");
  (void)write_all(line_);
}

// On failure the file stays open and the next tick tries again; bytes already written remain in
// it.
bool DebugLogFile::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(LogFp_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      // One message per run of failures, not one per tick; the next complete write re-arms it.
      if (!write_failing_ && debug_) {
        debug_("Log file " + log_File_Name_ + " cannot be written: " + std::strerror(errno));
      }
      write_failing_ = true;
      return false;
    }
    // write may take just part of the data, so the loop continues with the rest.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  write_failing_ = false;
  return true;
}

}  // namespace qrm
