#pragma once
// The two access levels. Every run starts at the user level, with the pages
// VU, Control and Debug and the debug groups hidden; the access code typed
// into the login field raises the tool to the maker level for the rest of the
// run. There is no way back other than a restart.
//
// The access code is a setting. Only a salted hash of it is stored, in the
// user's settings file; without one the default code applies.

#include <functional>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>

#include "form/form_model.h"

namespace qrm {

class SettingsStore;
class UserInput;

inline constexpr std::string_view kAccessSection = "Access";
inline constexpr std::string_view kAccessCodeKey = "AccessCodeHash";
inline constexpr std::string_view kDefaultAccessCode = "zazor";

// The pages a login appends, in this order, after "Advanced".
inline constexpr const char* kMakerPages[] = {"tabPage_VU", "tabPage_Control", "tabPage_Debug"};
// The groups of the page "Debug" that only the maker level shows.
inline constexpr const char* kMakerGroups[] = {"groupBox_TEC1_DriverDebugVal", "groupBox_TEC2_DriverDebugVal",
                                               "groupBox_SystemDebugValues"};

class AccessLevel {
 public:
  // stored_hash: the stored form of the access code, empty for the default.
  AccessLevel(FormModel& form, std::string stored_hash);
  // Reads the stored hash from the settings.
  AccessLevel(FormModel& form, const SettingsStore& settings);

  void bind(UserInput& input);

  void button_login_Click();
  bool maker_level() const { return maker_level_; }

  // Called after a successful login with a stored hash of an earlier, weaker
  // form: the same code in the current form, to be stored in its place.
  std::function<void(const std::string& new_hash)> store_upgraded_hash;
  const std::string& stored_hash() const { return stored_hash_; }

 private:
  bool matches(std::string_view text) const;

  FormModel& form_;
  std::string stored_hash_;
  bool maker_level_ = false;
  Control& textBox_login_;
  Control& button_login_;
};

// Stores the salted hash of a new access code. An empty code is refused.
// Returns false with the reason in `error`.
bool set_access_code(SettingsStore& settings, std::string_view code, std::string& error);

// --set-access-code: reads the new code from `in` (without echo when it is a
// terminal), stores it and reports on `out`. Returns the exit code.
int run_set_access_code(std::istream& in, std::ostream& out, SettingsStore& settings);

}  // namespace qrm
