#pragma once
// What the user does in the window, as the core receives it: clicks, edited
// texts, ticked boxes and picked entries, each addressed by control name. The
// view posts these to the core's loop; they run between ticks. Applying an
// edit updates the form model first, then runs the control's handler, so a
// handler always sees the new state.

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "form/form_model.h"

namespace qrm {

class UserInput {
 public:
  explicit UserInput(FormModel& form) : form_(form) {}

  using Handler = std::function<void()>;
  // One handler per control and event; a later registration replaces it.
  void on_click(std::string_view control, Handler handler);
  void on_change(std::string_view control, Handler handler);

  // Returns false when the control does not exist or is disabled (a disabled
  // control takes no input, as in the window).
  bool click(std::string_view control);
  bool set_text(std::string_view control, std::string_view text);
  bool set_checked(std::string_view control, bool checked);
  bool select(std::string_view control, int index);

  // Every control that has a handler, for checking that each one exists.
  std::vector<std::string> handled_controls() const;

 private:
  void run(const std::unordered_map<std::string, Handler>& handlers, std::string_view control);

  FormModel& form_;
  std::unordered_map<std::string, Handler> click_handlers_;
  std::unordered_map<std::string, Handler> change_handlers_;
};

}  // namespace qrm
