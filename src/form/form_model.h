#pragma once
// The form model: the state of every control of the main window, owned by the
// core. The tool's behaviour is defined in terms of these controls (label texts
// and tags, editor texts and colours, choice lists, enabled states, the status
// line, the link panel), so the core keeps exactly that state here and the view
// only mirrors it.
//
// A control is found by its name once, at binding time; callers then keep the
// reference (controls never move: they are owned by unique_ptr). Every setter
// that changes something marks the control dirty; publish() hands the dirty
// controls to the view.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qrm {

struct Color {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Color&, const Color&) = default;
};

// Colours that are part of the behaviour (the remote interface compares the
// editor colours), not decoration.
namespace colors {
inline constexpr Color kWindow{255, 255, 255};   // standard window background (editors)
inline constexpr Color kControl{240, 240, 240};  // standard control background (labels)
inline constexpr Color kInvalid{255, 192, 192};  // editor with an unacceptable value
inline constexpr Color kRed{255, 0, 0};
inline constexpr Color kLime{0, 255, 0};
inline constexpr Color kGreen{0, 128, 0};
inline constexpr Color kOrange{255, 165, 0};
inline constexpr Color kBlack{0, 0, 0};
inline constexpr Color kYellow{255, 255, 0};
}  // namespace colors

enum class ControlKind {
  Label,
  TextBox,
  ComboBox,
  CheckBox,
  Button,
  ProgressBar,
  ListBox,
  Panel,
  Group,
  PageSet,
  Window,
};

const char* control_kind_name(ControlKind kind);

// What a control shows. One flat record serves every kind; each kind uses the
// fields that make sense for it (see the comments).
struct ControlState {
  ControlKind kind = ControlKind::Label;
  std::string name;
  std::string text;               // label, text box, button, check box caption, window title
  std::string tag;                // label: the unformatted value behind the text
  Color back = colors::kControl;  // label, text box, panel
  bool visible = true;
  bool enabled = true;
  bool checked = false;            // check box
  std::vector<std::string> items;  // choice list entries; page set: page names in order
  int selected = -1;               // choice list selection, -1 for none
  int maximum = 100;               // progress bar
  int value = 0;                   // progress bar
  std::vector<std::string> lines;  // list box and multi-line text box lines
  std::string tooltip;             // any kind: a hint the view shows on hover (empty: none)
};

// A change as published: the control's state, except that for list boxes and
// multi-line text boxes only the lines added since the last publication are
// carried (lines_reset says the view must clear first), so a growing log costs
// nothing per publication.
struct ControlChange {
  ControlState state;
  bool lines_reset = false;
};

class FormModel;

class Control {
 public:
  Control(FormModel& form, ControlKind kind, std::string name);

  ControlKind kind() const { return state_.kind; }
  const std::string& name() const { return state_.name; }
  const ControlState& state() const { return state_; }

  const std::string& text() const { return state_.text; }
  const std::string& tag() const { return state_.tag; }
  Color back() const { return state_.back; }
  bool visible() const { return state_.visible; }
  bool enabled() const { return state_.enabled; }
  bool checked() const { return state_.checked; }
  const std::vector<std::string>& items() const { return state_.items; }
  int selected() const { return state_.selected; }
  // Text of the selected choice entry, empty when nothing is selected.
  std::string selected_text() const;
  int maximum() const { return state_.maximum; }
  int value() const { return state_.value; }
  const std::vector<std::string>& lines() const { return state_.lines; }
  const std::string& tooltip() const { return state_.tooltip; }

  void set_text(std::string_view text);
  void set_tag(std::string_view tag);
  void set_back(Color color);
  void set_visible(bool visible);
  void set_enabled(bool enabled);
  void set_checked(bool checked);
  void set_items(std::vector<std::string> items);
  void set_selected(int index);
  void set_maximum(int maximum);
  void set_value(int value);
  void set_tooltip(std::string_view tooltip);
  void append_line(std::string_view line);
  void clear_lines();
  // Removes the first `count` lines (the view then gets the rest anew).
  void drop_oldest_lines(std::size_t count);

 private:
  friend class FormModel;
  void touch();

  FormModel& form_;
  ControlState state_;
  bool dirty_ = false;
  std::size_t published_lines_ = 0;
  bool lines_reset_ = false;
};

enum class MessageIcon { None, Information, Warning, Error, Question };
enum class MessageButtons { Ok, YesNo, OkCancel };
enum class MessageAnswer { Ok, Yes, No, Cancel };

struct MessageBoxRequest {
  std::string title;
  std::string text;
  MessageIcon icon = MessageIcon::None;
  MessageButtons buttons = MessageButtons::Ok;
};

class FormModel {
 public:
  FormModel();
  FormModel(const FormModel&) = delete;
  FormModel& operator=(const FormModel&) = delete;

  // Finds the control, creating it with its kind's defaults on first use. A
  // name used with two different kinds is a programming error (aborts).
  Control& control(std::string_view name, ControlKind kind);
  Control& label(std::string_view name) { return control(name, ControlKind::Label); }
  Control& text_box(std::string_view name) { return control(name, ControlKind::TextBox); }
  Control& combo_box(std::string_view name) { return control(name, ControlKind::ComboBox); }
  Control& check_box(std::string_view name) { return control(name, ControlKind::CheckBox); }
  Control& button(std::string_view name) { return control(name, ControlKind::Button); }
  Control& progress_bar(std::string_view name) { return control(name, ControlKind::ProgressBar); }
  Control& list_box(std::string_view name) { return control(name, ControlKind::ListBox); }
  Control& panel(std::string_view name) { return control(name, ControlKind::Panel); }
  Control& group(std::string_view name) { return control(name, ControlKind::Group); }
  Control& page_set(std::string_view name) { return control(name, ControlKind::PageSet); }
  // The main window itself: its text is the title.
  Control& window() { return control("Form1", ControlKind::Window); }

  // Null when no control of that name exists (never creates one).
  Control* find(std::string_view name);
  const Control* find(std::string_view name) const;
  std::vector<const Control*> all() const;

  // --- publication to the view ---------------------------------------------
  using ChangeSink = std::function<void(std::vector<ControlChange>)>;
  void set_change_sink(ChangeSink sink);
  // Hands every dirty control to the sink (in first-dirtied order) and marks
  // them clean. Without a sink the changes are just dropped.
  void publish();
  // Snapshot of every control, for a view that binds after the core started.
  std::vector<ControlChange> snapshot();

  // --- message boxes ------------------------------------------------------
  // The core asks; the view (or headless mode) answers. Where a box needs an
  // answer, the caller waits for it, as for a modal box.
  using MessageHandler = std::function<MessageAnswer(const MessageBoxRequest&)>;
  void set_message_handler(MessageHandler handler);
  // The handler in use, so a caller can put another in place for a while and
  // then restore it.
  const MessageHandler& message_handler() const { return message_handler_; }
  MessageAnswer message_box(std::string title, std::string text, MessageIcon icon = MessageIcon::None,
                            MessageButtons buttons = MessageButtons::Ok);
  // Every box shown so far; tests read it.
  const std::vector<MessageBoxRequest>& message_log() const { return message_log_; }

 private:
  friend class Control;
  void mark_dirty(Control& control);

  std::unordered_map<std::string, std::unique_ptr<Control>> controls_;
  std::vector<Control*> order_;  // creation order, for stable snapshots
  std::vector<Control*> dirty_;
  ChangeSink sink_;
  MessageHandler message_handler_;
  std::vector<MessageBoxRequest> message_log_;
};

// The answer that changes nothing for a box shown with no one to answer it.
MessageAnswer default_answer(MessageButtons buttons);

}  // namespace qrm
