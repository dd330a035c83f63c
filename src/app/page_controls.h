#pragma once
// The start-up state of the controls of the hand-built pages (maintenance,
// charts, auto tuning, lookup tables, control, debug) that no subsystem of the
// core sets up itself: captions, first texts, which start disabled, hidden or
// ticked. They live in the core, not in the window, so headless mode and the
// remote server see the same controls as the window does.

#include <cstdint>
#include <string_view>

#include "form/form_model.h"

namespace qrm {

struct PageControl {
  enum Flags : std::uint8_t { kDisabled = 1, kHidden = 2, kChecked = 4 };

  std::string_view name;
  ControlKind kind;
  std::string_view text = {};
  std::uint8_t flags = 0;
  std::string_view lines = {};  // list box lines, separated by "\n"
};

// Creates every listed control that does not exist yet with its start-up
// state; a control some subsystem made already keeps the state its owner gave
// it, and only gets the caption it lacks.
void build_page_controls(FormModel& form);

}  // namespace qrm
