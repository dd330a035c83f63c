/*
 * Unlocks extra pages and groups of the form once a typed code matches, and stores a new code read
 * from an input stream. Construction hides the groups, bind() connects the login button, and a
 * matching click reveals everything and disables the login controls; nothing here reverses that.
 * Both halves share one settings entry, which holds a hash instead of the code. An AccessLevel
 * copies that hash when built, so a code changed later does not reach an existing instance.
 */
#include "app/access_level.h"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <vector>

#include "form/user_input.h"
#include "platform/secret_hash.h"
#include "platform/settings_store.h"

namespace qrm {

namespace {

std::string stored_code_hash(const SettingsStore& settings) {
  return settings.get(kAccessSection, kAccessCodeKey, "");
}

// Turns terminal echo off while the code is typed; restores it on scope exit.
class EchoOff {
 public:
  explicit EchoOff(int fd) : fd_(fd) {
    // A descriptor of -1 or one that is no terminal leaves active_ false, so the destructor
    // changes nothing.
    if (fd_ >= 0 && isatty(fd_) && tcgetattr(fd_, &saved_) == 0) {
      termios quiet = saved_;
      quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
      active_ = tcsetattr(fd_, TCSANOW, &quiet) == 0;
    }
  }
  ~EchoOff() {
    if (active_) tcsetattr(fd_, TCSANOW, &saved_);
  }
  bool active() const { return active_; }

 private:
  int fd_;
  termios saved_{};
  bool active_ = false;
};

}  // namespace

AccessLevel::AccessLevel(FormModel& form, std::string stored_hash)
    : form_(form),
      stored_hash_(std::move(stored_hash)),
      textBox_login_(form.text_box("textBox_login")),
      button_login_(form.button("button_login")) {
  button_login_.set_text("Login");
  for (const char* group : kMakerGroups) form.group(group).set_visible(false);
}

AccessLevel::AccessLevel(FormModel& form, const SettingsStore& settings)
    : AccessLevel(form, stored_code_hash(settings)) {}

void AccessLevel::bind(UserInput& input) {
  input.on_click("button_login", [this] { button_login_Click(); });
}

bool AccessLevel::matches(std::string_view text) const {
  if (stored_hash_.empty()) {
    const std::string_view code = kDefaultAccessCode;
    return constant_time_equal({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()},
                               {reinterpret_cast<const std::uint8_t*>(code.data()), code.size()});
  }
  return verify_secret(text, stored_hash_);
}

void AccessLevel::button_login_Click() {
  const std::string text = textBox_login_.text();
  // Once unlocked, a further click skips the hash check and only empties the field.
  if (!maker_level_ && matches(text)) {
    maker_level_ = true;
    // The typed text is needed to make a new hash, and it is at hand only here; if hashing fails,
    // the old hash stays and the login still succeeds.
    if (secret_hash_needs_upgrade(stored_hash_)) {
      if (std::optional<std::string> upgraded = make_secret_hash(text)) {
        stored_hash_ = std::move(*upgraded);
        if (store_upgraded_hash) store_upgraded_hash(stored_hash_);
      }
    }
    Control& pages = form_.page_set("tabControl1");
    // Pages already listed are not added twice: A, B plus maker pages B, C gives A, B, C.
    std::vector<std::string> shown = pages.items();
    for (const char* page : kMakerPages)
      if (std::find(shown.begin(), shown.end(), page) == shown.end()) shown.emplace_back(page);
    pages.set_items(shown);
    for (const char* group : kMakerGroups) form_.group(group).set_visible(true);
    button_login_.set_enabled(false);
    textBox_login_.set_enabled(false);
  }
  // A wrong code gives no message: the field is simply emptied.
  textBox_login_.set_text("");
}

bool set_access_code(SettingsStore& settings, std::string_view code, std::string& error) {
  if (code.empty()) {
    error = "the access code must not be empty";
    return false;
  }
  const std::optional<std::string> hash = make_secret_hash(code);
  if (!hash) {
    error = "no random source for the salt";
    return false;
  }
  if (!settings.set(kAccessSection, kAccessCodeKey, *hash)) {
    error = "cannot write " + settings.path();
    return false;
  }
  return true;
}

int run_set_access_code(std::istream& in, std::ostream& out, SettingsStore& settings) {
  std::string code;
  {
    // The code is read from standard input, never from the command line,
    // where other users could see it in the process list.
    EchoOff quiet(&in == &std::cin ? STDIN_FILENO : -1);
    if (quiet.active()) out << "New access code: " << std::flush;
    std::getline(in, code);
    // The typed Enter was not echoed either, so the line is ended here.
    if (quiet.active()) out << "\n";
  }
  // getline removes only the newline, so "abc\r\n" arrives as "abc\r" and the hash would otherwise
  // cover the CR.
  if (!code.empty() && code.back() == '\r') code.pop_back();
  std::string error;
  if (!set_access_code(settings, code, error)) {
    out << "access code not changed: " << error << "\n";
    return 1;
  }
  out << "access code changed (" << settings.path() << ")\n";
  return 0;
}

}  // namespace qrm
