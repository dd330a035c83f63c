/*
 * Keeps a table from control names to widgets and moves state across it in both directions.
 * Builders mark widgets with a name and a kind, add_marked collects them, and design_states reads
 * back what they were built with. After that, apply writes published changes into the widgets,
 * while the signals connected in connect_input turn user input into actions for the sink. A
 * per-name count of unconfirmed edits links the two directions, so that a late echo does not
 * overwrite what is being typed. Widgets are touched directly, so all of this belongs on the GUI
 * thread.
 */
#include "ui/control_binding.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <chrono>

#include "form/debug_log.h"
#include "ui/value_label.h"

namespace qrm::ui {

namespace {

// mark stores the kind under this dynamic property and add_marked looks for it; a widget without
// it is not picked up as a control.
constexpr const char* kKindProperty = "qrm_control_kind";
// Set on a widget once the core has given it a hint; until then the widget
// keeps the hint its page gave it.
constexpr const char* kCoreTooltipProperty = "qrm_core_tooltip";

QColor to_qcolor(Color c) { return QColor(c.r, c.g, c.b); }

QString qs(const std::string& s) { return QString::fromStdString(s); }

std::vector<std::string> items_of(const QComboBox* box) {
  std::vector<std::string> items;
  items.reserve(static_cast<std::size_t>(box->count()));
  for (int i = 0; i < box->count(); ++i) items.push_back(box->itemText(i).toStdString());
  return items;
}

// Asks whether the widget itself was hidden by a call. isVisible() would not do: it is also false
// for a widget on a page not in front or in a window not yet shown.
bool explicitly_hidden(const QWidget* w) {
  return w->testAttribute(Qt::WA_WState_ExplicitShowHide) && w->testAttribute(Qt::WA_WState_Hidden);
}

// Labels draw on the page's own colour unless the core gives them another
// one (status colours); filling every label would only cost paint time.
void set_label_back(QWidget* w, Color back) {
  // Only the fill is switched off here. The palette may keep an earlier status colour, which no
  // longer shows.
  if (back == colors::kControl) {
    w->setAutoFillBackground(false);
    return;
  }
  QPalette p = w->palette();
  p.setColor(QPalette::Window, to_qcolor(back));
  w->setPalette(p);
  w->setAutoFillBackground(true);
}

}  // namespace

QColor editor_colour(Color model, const QPalette& desktop) {
  // The model keeps the colours the behaviour names (the remote interface
  // compares them); the view draws them in the desktop's own terms, so a
  // dark theme keeps light text on a dark editor.
  const QColor base = desktop.color(QPalette::Base);
  // The model's window colour means no special state, so the desktop's own editor colour is used
  // whatever the theme.
  if (model == colors::kWindow) return base;
  if (model == colors::kInvalid && base.lightness() < kDarkBelowLightness) {
    constexpr double kRedShare = 0.35;
    const QColor red(200, 40, 40);
    // Mixes 35 % red into the desktop colour. A base of (30, 30, 30) gives 30 * 0.65 + 200 * 0.35
    // = 89 for red and 30 * 0.65 + 40 * 0.35 = 33 for green and blue, fractions cut off.
    return QColor(static_cast<int>(base.red() * (1 - kRedShare) + red.red() * kRedShare),
                  static_cast<int>(base.green() * (1 - kRedShare) + red.green() * kRedShare),
                  static_cast<int>(base.blue() * (1 - kRedShare) + red.blue() * kRedShare));
  }
  return to_qcolor(model);
}

namespace {

void set_editor_back(QWidget* w, Color back) {
  QPalette p = w->palette();
  // Starts from the application's palette, not the widget's: the widget's own base may already be
  // tinted, and mixing again would darken or redden it further and leave no way back to the plain
  // colour.
  const QColor c = editor_colour(back, QApplication::palette(w));
  // Setting a palette causes a repaint, so an unchanged colour ends here.
  if (p.color(QPalette::Base) == c) return;
  p.setColor(QPalette::Base, c);
  w->setPalette(p);
}

void append_lines(QPlainTextEdit* edit, const ControlChange& change) {
  if (change.lines_reset) edit->clear();
  // Debug lines are shown with the time they arrived.
  const bool stamped = change.state.name == "textBox_debug";
  // Taken once per change, so lines that arrive together carry the same time.
  const std::string stamp = stamped ? debug_time_stamp(std::chrono::system_clock::now()) + " " : "";
  for (const std::string& line : change.state.lines) edit->appendPlainText(qs(stamp + line));
  // Follows the newest line, but only when something was added; a bare reset leaves the scroll bar
  // alone.
  if (!change.state.lines.empty()) edit->verticalScrollBar()->setValue(edit->verticalScrollBar()->maximum());
}

}  // namespace

void ControlBinding::mark(QWidget* widget, const char* name, ControlKind kind) {
  widget->setObjectName(QString::fromUtf8(name));
  widget->setProperty(kKindProperty, static_cast<int>(kind));
}

// The name is read once, here, and also copied into the signal handlers, so objectName must be set
// before this call and not changed later.
bool ControlBinding::add(QWidget* widget, ControlKind kind) {
  const std::string name = widget->objectName().toStdString();
  if (name.empty() || widgets_.count(name)) {
    qWarning("control binding: %s bound twice or unnamed", name.c_str());
    return false;
  }
  widgets_.emplace(name, Entry{widget, kind});
  // The map has no order of its own; this list keeps the order of binding for names() and
  // design_states().
  order_.push_back(name);
  connect_input(widget, kind);
  return true;
}

void ControlBinding::add_marked(QWidget* root) {
  // findChildren leaves out root itself, so it is put in by hand; a marked window would otherwise
  // be missed.
  std::vector<QWidget*> all{root};
  for (QWidget* w : root->findChildren<QWidget*>()) all.push_back(w);
  for (QWidget* w : all) {
    const QVariant kind = w->property(kKindProperty);
    // Names already bound are passed over, so this can be called again after more pages were added
    // without the warning from add.
    if (kind.isValid() && !widgets_.count(w->objectName().toStdString())) {
      add(w, static_cast<ControlKind>(kind.toInt()));
    }
  }
}

QWidget* ControlBinding::widget(const std::string& name) const {
  auto it = widgets_.find(name);
  // Null means either an unknown name or a widget that has since been destroyed: the QPointer
  // clears itself, but the entry stays.
  return it == widgets_.end() ? nullptr : it->second.widget.data();
}

ControlKind ControlBinding::kind(const std::string& name) const {
  auto it = widgets_.find(name);
  // An unknown name also reads as Label, so use widget() to find out whether a name is bound.
  return it == widgets_.end() ? ControlKind::Label : it->second.kind;
}

std::vector<std::string> ControlBinding::names() const { return order_; }

void ControlBinding::connect_input(QWidget* widget, ControlKind kind) {
  const std::string name = widget->objectName().toStdString();
  // Only signals that user input raises: a change applied from the core must
  // not travel back as an edit.
  if (auto* b = qobject_cast<QPushButton*>(widget)) {
    connect(b, &QPushButton::clicked, this, [this, name] {
      send({UserAction::Kind::Click, name, {}, false, -1});
    });
  } else if (auto* c = qobject_cast<QCheckBox*>(widget)) {
    connect(c, &QCheckBox::clicked, this, [this, name](bool checked) {
      send({UserAction::Kind::Checked, name, {}, checked, -1});
    });
  } else if (auto* e = qobject_cast<QLineEdit*>(widget)) {
    connect(e, &QLineEdit::textEdited, this, [this, name](const QString& text) {
      // Counted before sending, so the edit is already pending when anything comes back for it.
      ++pending_edits_[name];
      send({UserAction::Kind::Text, name, text.toStdString(), false, -1});
    });
  } else if (auto* box = qobject_cast<QComboBox*>(widget)) {
    connect(box, qOverload<int>(&QComboBox::activated), this, [this, name](int index) {
      send({UserAction::Kind::Selected, name, {}, false, index});
    });
  }
  (void)kind;
}

void ControlBinding::send(UserAction action) {
  if (sink_) sink_(action);
}

void ControlBinding::edit_confirmed(const std::string& name) {
  auto it = pending_edits_.find(name);
  // Typing "12" makes two edits: the first confirmation lowers the count from 2 to 1, the second
  // removes the entry. A confirmation without an entry is ignored, so the count cannot go
  // negative.
  if (it != pending_edits_.end() && --it->second <= 0) pending_edits_.erase(it);
}

std::vector<ControlState> ControlBinding::design_states() const {
  std::vector<ControlState> states;
  states.reserve(order_.size());
  for (const std::string& name : order_) {
    const Entry& e = widgets_.at(name);
    QWidget* w = e.widget.data();
    if (!w) continue;
    ControlState s;
    s.kind = e.kind;
    s.name = name;
    // Reads the widget's own disabled flag. isEnabled() would also be false under a disabled
    // parent, and that state would then be taken for the control's own.
    s.enabled = !w->testAttribute(Qt::WA_ForceDisabled);
    s.visible = !explicitly_hidden(w);
    if (auto* l = qobject_cast<QLabel*>(w)) {
      s.text = l->text().toStdString();
    } else if (auto* b = qobject_cast<QPushButton*>(w)) {
      s.text = b->text().toStdString();
    } else if (auto* c = qobject_cast<QCheckBox*>(w)) {
      s.text = c->text().toStdString();
      s.checked = c->isChecked();
    } else if (auto* ed = qobject_cast<QLineEdit*>(w)) {
      s.text = ed->text().toStdString();
      s.back = colors::kWindow;
    } else if (auto* list = qobject_cast<QListWidget*>(w)) {
      s.back = colors::kWindow;
      for (int i = 0; i < list->count(); ++i) s.lines.push_back(list->item(i)->text().toStdString());
    } else if (qobject_cast<QPlainTextEdit*>(w)) {
      s.back = colors::kWindow;
    } else if (auto* box = qobject_cast<QComboBox*>(w)) {
      s.items = items_of(box);
      s.selected = box->currentIndex();
    } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
      s.text = g->title().toStdString();
    } else if (auto* p = qobject_cast<QProgressBar*>(w)) {
      s.maximum = p->maximum();
      s.value = p->value();
    } else if (e.kind == ControlKind::Window) {
      s.text = w->windowTitle().toStdString();
    }
    states.push_back(std::move(s));
  }
  return states;
}

void ControlBinding::apply(const std::vector<ControlChange>& changes) {
  for (const ControlChange& c : changes) apply(c);
}

void ControlBinding::apply(const ControlChange& change) {
  const ControlState& s = change.state;
  auto it = widgets_.find(s.name);
  if (it == widgets_.end()) return;  // a core-only control (or one of a later page)
  QWidget* w = it->second.widget.data();
  if (!w) return;

  if (s.kind == ControlKind::Window) {
    w->setWindowTitle(qs(s.text));
    return;
  }
  if (s.kind == ControlKind::PageSet) return;  // the window arranges its pages itself
  // The flag means disabled, so equal values mean a difference: flag true and enabled true is a
  // widget that must be switched on.
  if (w->testAttribute(Qt::WA_ForceDisabled) == s.enabled) w->setEnabled(s.enabled);
  if (explicitly_hidden(w) == s.visible) w->setVisible(s.visible);
  // An empty hint is ignored until the core has set one; from then on it clears the hint.
  if (const QString tip = qs(s.tooltip);
      w->toolTip() != tip && (!tip.isEmpty() || w->property(kCoreTooltipProperty).toBool())) {
    w->setToolTip(tip);
    w->setProperty(kCoreTooltipProperty, true);
  }

  if (auto* l = qobject_cast<QLabel*>(w)) {
    const QString text = qs(s.text);
    if (auto* value = qobject_cast<ValueLabel*>(l)) {
      value->show_text(text);
    } else if (l->text() != text) {
      l->setText(text);
    }
    set_label_back(l, s.back);
  } else if (auto* ed = qobject_cast<QLineEdit*>(w)) {
    const QString text = qs(s.text);
    // The user is typing: neither reset an equal text (the cursor would jump)
    // nor an older one that the core has not caught up with yet.
    const bool typing = ed->hasFocus() && (pending_edits_.count(s.name) > 0 || ed->text() == text);
    // With "12" typed and the core's "1" coming back, one edit is still pending and the editor
    // keeps "12". Once none is pending, a differing text from the core is written even into a
    // focused editor.
    if (!typing && ed->text() != text) ed->setText(text);
    set_editor_back(ed, s.back);
  } else if (auto* pe = qobject_cast<QPlainTextEdit*>(w)) {
    append_lines(pe, change);
  } else if (auto* lw = qobject_cast<QListWidget*>(w)) {
    if (change.lines_reset) lw->clear();
    for (const std::string& line : s.lines) lw->addItem(qs(line));
  } else if (auto* box = qobject_cast<QComboBox*>(w)) {
    // The list is rebuilt only when it differs, since clear() also drops the selection. The index
    // is set afterwards because it refers to the new items.
    if (items_of(box) != s.items) {
      box->clear();
      for (const std::string& item : s.items) box->addItem(qs(item));
    }
    if (box->currentIndex() != s.selected) box->setCurrentIndex(s.selected);
  } else if (auto* c = qobject_cast<QCheckBox*>(w)) {
    // An empty text means the core has no caption for this control, so the built one stays; the
    // same holds for buttons and groups.
    if (!s.text.empty() && c->text() != qs(s.text)) c->setText(qs(s.text));
    if (c->isChecked() != s.checked) c->setChecked(s.checked);
  } else if (auto* b = qobject_cast<QPushButton*>(w)) {
    if (!s.text.empty() && b->text() != qs(s.text)) b->setText(qs(s.text));
  } else if (auto* p = qobject_cast<QProgressBar*>(w)) {
    // The maximum goes first: a progress bar ignores a value outside its range, so going from 100
    // to 500 with value 300 would lose the value in the other order.
    if (p->maximum() != s.maximum) p->setMaximum(s.maximum);
    if (p->value() != s.value) p->setValue(s.value);
  } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
    if (!s.text.empty() && g->title() != qs(s.text)) g->setTitle(qs(s.text));
  } else if (s.kind == ControlKind::Panel) {
    set_label_back(w, s.back);
  }
}

}  // namespace qrm::ui
