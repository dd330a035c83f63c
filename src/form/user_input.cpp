/*
 * Applies user actions to the form model and passes them on to handlers kept in two maps, one for
 * clicks and one for changes, keyed by control name. An edit goes through the enabled check, then
 * a comparison with the present value, then the update and its handler. Handlers run synchronously
 * inside the call.
 */
#include "form/user_input.h"

namespace qrm {

void UserInput::on_click(std::string_view control, Handler handler) {
  click_handlers_[std::string(control)] = std::move(handler);
}

void UserInput::on_change(std::string_view control, Handler handler) {
  change_handlers_[std::string(control)] = std::move(handler);
}

void UserInput::run(const std::unordered_map<std::string, Handler>& handlers, std::string_view control) {
  auto it = handlers.find(std::string(control));
  // An empty std::function would throw when called, so it counts as no handler.
  if (it != handlers.end() && it->second) it->second();
}

// A control with both a click and a change handler is listed twice.
std::vector<std::string> UserInput::handled_controls() const {
  std::vector<std::string> names;
  for (const auto& [name, handler] : click_handlers_) names.push_back(name);
  for (const auto& [name, handler] : change_handlers_) names.push_back(name);
  return names;
}

bool UserInput::click(std::string_view control) {
  Control* c = form_.find(control);
  if (!c || !c->enabled()) return false;
  run(click_handlers_, control);
  return true;
}

bool UserInput::set_text(std::string_view control, std::string_view text) {
  Control* c = form_.find(control);
  if (!c || !c->enabled()) return false;
  // An unchanged value is accepted but runs no handler.
  if (c->text() == text) return true;
  c->set_text(text);
  run(change_handlers_, control);
  return true;
}

bool UserInput::set_checked(std::string_view control, bool checked) {
  Control* c = form_.find(control);
  if (!c || !c->enabled()) return false;
  if (c->checked() == checked) return true;
  c->set_checked(checked);
  run(change_handlers_, control);
  return true;
}

bool UserInput::select(std::string_view control, int index) {
  Control* c = form_.find(control);
  if (!c || !c->enabled()) return false;
  if (c->selected() == index) return true;
  c->set_selected(index);
  run(change_handlers_, control);
  return true;
}

}  // namespace qrm
