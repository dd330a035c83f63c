/*
 * Keeps the controls' state and passes changes on to a view in batches. A setter that changes
 * something calls touch(), which queues the control in dirty_; publish() turns the queue into
 * ControlChange records, resets the bookkeeping and calls the sink. List lines are sent as
 * increments, tracked by published_lines_ and lines_reset_, which must be kept in step with every
 * removal of lines. message_box() publishes first and then asks the handler for an answer.
 */
#include "form/form_model.h"

#include <algorithm>

#include <cstdio>
#include <cstdlib>

namespace qrm {

namespace {

// Only the most recent boxes are kept for inspection; a remote client that
// triggers errors in a loop must not grow the process without bound.
constexpr std::size_t kMessageLogLimit = 256;

ControlState default_state(ControlKind kind, std::string name) {
  ControlState s;
  s.kind = kind;
  s.name = std::move(name);
  switch (kind) {
    case ControlKind::TextBox:
    case ControlKind::ListBox:
      s.back = colors::kWindow;
      break;
    default:
      s.back = colors::kControl;
      break;
  }
  return s;
}

}  // namespace

const char* control_kind_name(ControlKind kind) {
  switch (kind) {
    case ControlKind::Label:
      return "label";
    case ControlKind::TextBox:
      return "text box";
    case ControlKind::ComboBox:
      return "choice list";
    case ControlKind::CheckBox:
      return "check box";
    case ControlKind::Button:
      return "button";
    case ControlKind::ProgressBar:
      return "progress bar";
    case ControlKind::ListBox:
      return "list box";
    case ControlKind::Panel:
      return "panel";
    case ControlKind::Group:
      return "group";
    case ControlKind::PageSet:
      return "page set";
    case ControlKind::Window:
      return "window";
  }
  // Reached only by a value outside the enumerators, since each of them returns above.
  return "?";
}

// Construction does not queue the control; FormModel::control does so once the control is in its
// map.
Control::Control(FormModel& form, ControlKind kind, std::string name)
    : form_(form), state_(default_state(kind, std::move(name))) {}

std::string Control::selected_text() const {
  // Covers -1 for no selection as well as an index beyond the list.
  if (state_.selected < 0 || state_.selected >= static_cast<int>(state_.items.size())) return {};
  return state_.items[static_cast<std::size_t>(state_.selected)];
}

void Control::touch() { form_.mark_dirty(*this); }

void Control::set_text(std::string_view text) {
  // An unchanged text returns before touch(), so writing the same value again causes no
  // publication. The other property setters follow the same pattern.
  if (state_.text == text) return;
  state_.text.assign(text);
  touch();
}

void Control::set_tag(std::string_view tag) {
  // The tag is never drawn, but the view may show it as a tool tip; publishing
  // it keeps the view honest.
  if (state_.tag == tag) return;
  state_.tag.assign(tag);
  touch();
}

void Control::set_back(Color color) {
  if (state_.back == color) return;
  state_.back = color;
  touch();
}

void Control::set_visible(bool visible) {
  if (state_.visible == visible) return;
  state_.visible = visible;
  touch();
}

void Control::set_enabled(bool enabled) {
  if (state_.enabled == enabled) return;
  state_.enabled = enabled;
  touch();
}

void Control::set_checked(bool checked) {
  if (state_.checked == checked) return;
  state_.checked = checked;
  touch();
}

void Control::set_items(std::vector<std::string> items) {
  if (state_.items == items) return;
  state_.items = std::move(items);
  // The selection is kept by index, not by entry. With index 2 selected, a new list of two entries
  // resets it to -1; a new list of three keeps 2, which may now name a different text.
  if (state_.selected >= static_cast<int>(state_.items.size())) state_.selected = -1;
  touch();
}

void Control::set_selected(int index) {
  // An index outside the current list means no selection, so the items have to be set before the
  // selection: index 0 on an empty list becomes -1.
  if (index < -1 || index >= static_cast<int>(state_.items.size())) index = -1;
  if (state_.selected == index) return;
  state_.selected = index;
  touch();
}

void Control::set_maximum(int maximum) {
  if (state_.maximum == maximum) return;
  state_.maximum = maximum;
  touch();
}

void Control::set_value(int value) {
  // The value is not checked against maximum; callers keep the two consistent.
  if (state_.value == value) return;
  state_.value = value;
  touch();
}

void Control::set_tooltip(std::string_view tooltip) {
  if (state_.tooltip == tooltip) return;
  state_.tooltip.assign(tooltip);
  touch();
}

void Control::append_line(std::string_view line) {
  // published_lines_ stays as it is, so the next publish() sends just the lines after that mark.
  state_.lines.emplace_back(line);
  touch();
}

void Control::clear_lines() {
  if (state_.lines.empty()) return;
  state_.lines.clear();
  // The mark and the reset flag change together: the view has to clear its old lines before it
  // takes lines counted from zero again.
  published_lines_ = 0;
  lines_reset_ = true;
  touch();
}

void Control::drop_oldest_lines(std::size_t count) {
  if (count == 0) return;
  count = std::min(count, state_.lines.size());
  state_.lines.erase(state_.lines.begin(), state_.lines.begin() + static_cast<std::ptrdiff_t>(count));
  // published_lines_ counts from the front, so it no longer fits once lines are removed there.
  // After dropping 10 of 100 published lines, the remaining 90 are sent again with the reset flag.
  published_lines_ = 0;
  lines_reset_ = true;
  touch();
}

FormModel::FormModel() = default;

Control& FormModel::control(std::string_view name, ControlKind kind) {
  auto it = controls_.find(std::string(name));
  if (it != controls_.end()) {
    // Going on with the wrong kind would let two callers use one control's fields in different
    // senses, so the mismatch stops the program.
    if (it->second->kind() != kind) {
      std::fprintf(stderr, "form model: control %.*s is a %s, not a %s\n", static_cast<int>(name.size()),
                   name.data(), control_kind_name(it->second->kind()), control_kind_name(kind));
      std::abort();
    }
    return *it->second;
  }
  auto owned = std::make_unique<Control>(*this, kind, std::string(name));
  // Taken before the pointer is moved into the map. The reference stays valid when the map
  // rehashes, because only the unique_ptr moves, not the Control.
  Control& ref = *owned;
  controls_.emplace(std::string(name), std::move(owned));
  order_.push_back(&ref);
  // A new control is news to a view that is already bound.
  mark_dirty(ref);
  return ref;
}

Control* FormModel::find(std::string_view name) {
  auto it = controls_.find(std::string(name));
  return it == controls_.end() ? nullptr : it->second.get();
}

const Control* FormModel::find(std::string_view name) const {
  auto it = controls_.find(std::string(name));
  return it == controls_.end() ? nullptr : it->second.get();
}

std::vector<const Control*> FormModel::all() const { return {order_.begin(), order_.end()}; }

void FormModel::set_change_sink(ChangeSink sink) { sink_ = std::move(sink); }

void FormModel::mark_dirty(Control& control) {
  // The flag keeps a control from being queued twice, and its place in the queue is that of its
  // first change.
  if (control.dirty_) return;
  control.dirty_ = true;
  dirty_.push_back(&control);
}

namespace {

ControlChange make_change(Control& c, bool only_new_lines, std::size_t published, bool reset) {
  ControlChange change;
  change.lines_reset = reset || !only_new_lines;
  const ControlState& s = c.state();
  // The fields are copied singly so that a long list of lines is not copied along with them. A
  // field added to ControlState must be added here too, or the view will not receive it.
  change.state.kind = s.kind;
  change.state.name = s.name;
  change.state.text = s.text;
  change.state.tag = s.tag;
  change.state.back = s.back;
  change.state.visible = s.visible;
  change.state.enabled = s.enabled;
  change.state.checked = s.checked;
  change.state.items = s.items;
  change.state.selected = s.selected;
  change.state.maximum = s.maximum;
  change.state.value = s.value;
  change.state.tooltip = s.tooltip;
  // With five lines and three published, lines four and five are sent; a full copy starts at 0.
  std::size_t from = only_new_lines ? published : 0;
  if (from > s.lines.size()) from = 0;
  change.state.lines.assign(s.lines.begin() + static_cast<std::ptrdiff_t>(from), s.lines.end());
  return change;
}

}  // namespace

void FormModel::publish() {
  if (dirty_.empty()) return;
  std::vector<ControlChange> changes;
  changes.reserve(dirty_.size());
  for (Control* c : dirty_) {
    changes.push_back(make_change(*c, true, c->published_lines_, c->lines_reset_));
    c->dirty_ = false;
    c->lines_reset_ = false;
    // Advanced even when no sink is set, so a view bound later gets earlier lines from snapshot(),
    // not from here.
    c->published_lines_ = c->state_.lines.size();
  }
  // Emptied before the sink runs, so a control changed from within the sink is queued for the next
  // publication.
  dirty_.clear();
  if (sink_) sink_(std::move(changes));
}

std::vector<ControlChange> FormModel::snapshot() {
  std::vector<ControlChange> all_changes;
  all_changes.reserve(order_.size());
  // Full copies that leave the dirty flags and line marks alone, so a pending publish() still
  // takes place.
  for (Control* c : order_) all_changes.push_back(make_change(*c, false, 0, true));
  return all_changes;
}

void FormModel::set_message_handler(MessageHandler handler) { message_handler_ = std::move(handler); }

MessageAnswer FormModel::message_box(std::string title, std::string text, MessageIcon icon,
                                     MessageButtons buttons) {
  MessageBoxRequest request{std::move(title), std::move(text), icon, buttons};
  // Removing the oldest entry first keeps the log at no more than 256 boxes.
  if (message_log_.size() >= kMessageLogLimit) message_log_.erase(message_log_.begin());
  message_log_.push_back(request);
  // What the core changed before the box must be visible behind it.
  publish();
  // The handler gets the local request, not the log's copy, so a further box opened from within it
  // cannot invalidate the reference.
  if (message_handler_) return message_handler_(request);
  return default_answer(buttons);
}

MessageAnswer default_answer(MessageButtons buttons) {
  switch (buttons) {
    case MessageButtons::YesNo:
      return MessageAnswer::No;
    case MessageButtons::OkCancel:
      return MessageAnswer::Cancel;
    case MessageButtons::Ok:
      break;
  }
  return MessageAnswer::Ok;
}

}  // namespace qrm
