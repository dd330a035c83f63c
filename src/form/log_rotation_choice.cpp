/*
 * Turns a rotation rule into a list selection and back by parsing entry texts, so the rule is
 * stored nowhere else and an entry matches by value, not spelling.
 */
#include "form/log_rotation_choice.h"

#include <string>
#include <vector>

namespace qrm {

void show_log_rotation(Control& choice, const LogRotation& rule) {
  std::vector<std::string> items = choice.items();
  if (items.empty()) {
    for (std::string_view entry : log_rotation_choices()) items.emplace_back(entry);
  }
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (parse_log_rotation(items[i]) == rule) {
      choice.set_items(std::move(items));
      choice.set_selected(static_cast<int>(i));
      return;
    }
  }
  // Appended last: with five entries it becomes the sixth, index 5.
  items.push_back(log_rotation_text(rule));
  const int last = static_cast<int>(items.size()) - 1;
  choice.set_items(std::move(items));
  choice.set_selected(last);
}

LogRotation picked_log_rotation(const Control& choice) {
  return parse_log_rotation(choice.selected_text()).value_or(LogRotation{});
}

}  // namespace qrm
