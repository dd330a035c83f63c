#pragma once
// The binding between the form model's controls and the window's widgets:
// every bound widget carries its control name as objectName, the map from name
// to widget is built once, and a published change is applied to the widget of
// that name. User input goes the other way as a UserAction, which the bridge
// posts to the core.

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "form/form_model.h"

class QPalette;
class QColor;

namespace qrm::ui {

// Darker than this, the desktop's editors count as a dark theme.
inline constexpr int kDarkBelowLightness = 128;
// The colour a model editor colour is drawn in under the desktop's palette:
// the window colour is the desktop's own editor colour, the invalid-value red
// a dark red on a dark theme; other colours as they are.
QColor editor_colour(Color model, const QPalette& desktop);

struct UserAction {
  enum class Kind { Click, Text, Checked, Selected };
  Kind kind = Kind::Click;
  std::string control;
  std::string text;
  bool checked = false;
  int index = -1;
};

class ControlBinding : public QObject {
  Q_OBJECT
 public:
  using ActionSink = std::function<void(const UserAction&)>;

  explicit ControlBinding(QObject* parent = nullptr) : QObject(parent) {}

  // Binds a widget under its objectName. A second widget of the same name is
  // a programming error and is refused (returns false).
  bool add(QWidget* widget, ControlKind kind);
  // Binds every widget below root that the builders marked as a control.
  void add_marked(QWidget* root);

  QWidget* widget(const std::string& name) const;
  ControlKind kind(const std::string& name) const;
  std::vector<std::string> names() const;
  std::size_t size() const { return widgets_.size(); }

  // The state the window was built with, to seed the form model with the
  // design texts the core does not set itself.
  std::vector<ControlState> design_states() const;

  void apply(const ControlChange& change);
  void apply(const std::vector<ControlChange>& changes);

  void set_action_sink(ActionSink sink) { sink_ = std::move(sink); }
  // Edits sent to the core but not yet confirmed; while a focused editor has
  // some, an older text coming back from the core does not overwrite it.
  void edit_confirmed(const std::string& name);

  // Marks a widget as a control of the given kind; builders call this.
  static void mark(QWidget* widget, const char* name, ControlKind kind);

 private:
  struct Entry {
    QPointer<QWidget> widget;
    ControlKind kind;
  };
  void connect_input(QWidget* widget, ControlKind kind);
  void send(UserAction action);

  std::unordered_map<std::string, Entry> widgets_;
  std::vector<std::string> order_;
  std::unordered_map<std::string, int> pending_edits_;
  ActionSink sink_;
};

}  // namespace qrm::ui
