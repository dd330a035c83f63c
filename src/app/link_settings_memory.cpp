/*
 * Copies the link fields between the form and one section of the settings store. Saving, restoring
 * and forgetting all walk the same table of text fields, so a field added there takes part in all
 * three. The connection kind is handled apart because it is a selection in a list, not free text.
 */
#include "app/link_settings_memory.h"

#include "app/startup_options.h"
#include "platform/settings_store.h"

namespace qrm {

namespace {

struct RememberedField {
  const char* control;
  const char* key;
};

constexpr RememberedField kTextFields[] = {
    {kDeviceAddressField, "DeviceAddress"},
    {kEthernetIpField, "IPAddress"},
    {kInitialSpeedField, "InitialBaudRate"},
    {kHighSpeedField, "HighBaudRate"},
};
constexpr const char* kConnectionKey = "Connection";

}  // namespace

void save_link_settings(const FormModel& form, SettingsStore& settings) {
  for (const RememberedField& f : kTextFields) {
    // A control the form does not have is skipped, which leaves its stored value as it was.
    if (const Control* c = form.find(f.control)) settings.set(kLinkSettingsSection, f.key, c->text());
  }
  if (const Control* c = form.find(kConnectionChoice)) {
    settings.set(kLinkSettingsSection, kConnectionKey, c->selected_text());
  }
}

std::string restore_link_settings(FormModel& form, const SettingsStore& settings) {
  std::string restored;
  const auto name = [&restored](const char* key, const std::string& value) {
    if (!restored.empty()) restored += ", ";
    restored += std::string(key) + "=" + value;
  };
  if (auto kind = settings.get(kLinkSettingsSection, kConnectionKey)) {
    Control& choice = form.combo_box(kConnectionChoice);
    const auto& items = choice.items();
    for (std::size_t i = 0; i < items.size(); ++i) {
      // The kind is stored by its text, not its index, so reordering the list does no harm. A text
      // that matches no item leaves the selection alone and is not named in the result.
      if (items[i] == *kind) {
        choice.set_selected(static_cast<int>(i));
        name(kConnectionKey, *kind);
      }
    }
  }
  for (const RememberedField& f : kTextFields) {
    if (auto value = settings.get(kLinkSettingsSection, f.key)) {
      form.text_box(f.control).set_text(*value);
      name(f.key, *value);
    }
  }
  return restored;
}

bool forget_link_settings(SettingsStore& settings) {
  bool ok = true;
  for (const RememberedField& f : kTextFields) {
    // erase() stands before "&& ok" so that it still runs after an earlier failure; the other way
    // round, the first failure would keep the remaining keys.
    if (settings.get(kLinkSettingsSection, f.key)) ok = settings.erase(kLinkSettingsSection, f.key) && ok;
  }
  if (settings.get(kLinkSettingsSection, kConnectionKey)) {
    ok = settings.erase(kLinkSettingsSection, kConnectionKey) && ok;
  }
  return ok;
}

}  // namespace qrm
