#pragma once
// The names a remote client uses for the fields it may set and read, and the
// control (or request flag) behind each name. The names follow the window's
// page, group and caption texts, with "Expert" for the page "Advanced".

#include <span>
#include <string_view>

#include "form/request_flags.h"

namespace qrm {

enum class RemoteFieldKind {
  Text,     // a text box: the value becomes its text, then the entry check runs
  Choice,   // a choice list: the entry whose text equals the value is selected
  Trigger,  // a request flag: set; the value is not used
};

struct RemoteSetField {
  std::string_view name;
  RemoteFieldKind kind;
  std::string_view control;  // text box or choice list; empty for a trigger
  bool RequestFlags::*flag;  // the trigger's flag; null otherwise
};

struct RemoteGetField {
  std::string_view name;
  std::string_view label;
};

std::span<const RemoteSetField> remote_set_fields();
std::span<const RemoteGetField> remote_get_fields();

}  // namespace qrm
