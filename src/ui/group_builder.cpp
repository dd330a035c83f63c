/*
 * Creates the window's widgets and lays them out in group boxes. The make_ functions for controls
 * give each widget its name and kind through ControlBinding::mark, while captions and unnamed
 * groups only get a numbered object name. GroupBuilder keeps a current row in a three-column grid:
 * each line method fills that row and moves on, so the order of calls is the order on screen.
 */
#include "ui/group_builder.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <algorithm>

#include "form/form_model.h"
#include "ui/control_binding.h"
#include "ui/group_box.h"
#include "ui/value_label.h"

namespace qrm::ui {

namespace {

// Both counters run for the whole process, so a second window continues the numbering. They are
// not synchronized; widgets belong to the window's thread anyway.
int g_caption_counter = 0;
int g_group_counter = 0;

constexpr int kCaptionColumn = 0;
constexpr int kActualColumn = 1;
constexpr int kNewColumn = 2;
constexpr int kColumns = 3;
constexpr int kChoiceChars = 6;

}  // namespace

// The length is passed along because a string_view need not end in a null character.
QString qstr(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<int>(text.size())); }

// Measured once with the font the widget has at this moment; a later font change does not adjust
// the width.
void set_field_width(QWidget* w, int chars) {
  w->setMinimumWidth(QFontMetrics(w->font()).horizontalAdvance(QString(chars, QLatin1Char('0'))));
}

QLabel* make_value_label(const char* name, std::string_view text, ValueLabel::Room room) {
  auto* l = new ValueLabel(qstr(text), room);
  ControlBinding::mark(l, name, ControlKind::Label);
  return l;
}

QLabel* make_plain_label(const char* name, std::string_view text) {
  auto* l = new QLabel(qstr(text));
  ControlBinding::mark(l, name, ControlKind::Label);
  return l;
}

QLineEdit* make_text_box(const char* name, std::string_view text) {
  auto* e = new QLineEdit(qstr(text));
  ControlBinding::mark(e, name, ControlKind::TextBox);
  // Has to come before the maximum, which is derived from this minimum: 64 pixels allow up to 80.
  set_field_width(e);
  // A line edit asks for room for 17 characters; values need far fewer, and
  // the three columns must share the page, leaving the captions room.
  e->setMaximumWidth(e->minimumWidth() * 5 / 4);
  return e;
}

QPlainTextEdit* make_multiline_text_box(const char* name) {
  auto* e = new QPlainTextEdit;
  ControlBinding::mark(e, name, ControlKind::TextBox);
  e->setReadOnly(true);
  e->setLineWrapMode(QPlainTextEdit::NoWrap);
  return e;
}

QComboBox* make_combo_box(const char* name, std::span<const std::string_view> items, bool empty_first) {
  auto* c = new QComboBox;
  ControlBinding::mark(c, name, ControlKind::ComboBox);
  // Only picking an entry is allowed, never typing one.
  c->setEditable(false);
  // The empty entry takes index 0 and moves every item up by one, so items[0] is found at index 1.
  if (empty_first) c->addItem(QString());
  for (std::string_view item : items) c->addItem(qstr(item));
  // Adding the first entry to an empty combo box selects it. Index -1 undoes that, so nothing is
  // picked at the start, not even the empty entry.
  c->setCurrentIndex(-1);
  c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  // Narrow like the text boxes; the open list shows the entries in full.
  c->setMinimumContentsLength(kChoiceChars);
  return c;
}

QCheckBox* make_check_box(const char* name, std::string_view text, bool checked) {
  auto* c = new QCheckBox(qstr(text));
  ControlBinding::mark(c, name, ControlKind::CheckBox);
  c->setChecked(checked);
  return c;
}

QPushButton* make_button(const char* name, std::string_view text) {
  auto* b = new QPushButton(qstr(text));
  ControlBinding::mark(b, name, ControlKind::Button);
  // Keeps Enter from pressing the button when it sits in a dialog.
  b->setAutoDefault(false);
  return b;
}

QProgressBar* make_progress_bar(const char* name, int maximum) {
  auto* p = new QProgressBar;
  ControlBinding::mark(p, name, ControlKind::ProgressBar);
  p->setRange(0, maximum);
  p->setValue(0);
  p->setTextVisible(false);
  return p;
}

QListWidget* make_list_box(const char* name) {
  auto* l = new QListWidget;
  ControlBinding::mark(l, name, ControlKind::ListBox);
  return l;
}

QLabel* make_caption(std::string_view text) {
  auto* l = new QLabel(qstr(text));
  l->setObjectName(QStringLiteral("label%1").arg(++g_caption_counter));
  return l;
}

QLabel* make_note(std::string_view text, bool red) {
  QLabel* l = make_caption(text);
  l->setWordWrap(true);
  if (red) {
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, Qt::red);
    l->setPalette(p);
  }
  return l;
}

QLabel* make_line_caption(std::string_view text) {
  // A column is a third of the page; a long caption takes a second line
  // rather than widening its column.
  QLabel* l = make_caption(text);
  l->setWordWrap(true);
  return l;
}

// Without a name the group is not marked for the binding and only gets a numbered object name.
QGroupBox* make_group(std::string_view title, const char* name) {
  auto* g = new GroupBox(qstr(title));
  if (name) {
    ControlBinding::mark(g, name, ControlKind::Group);
  } else {
    g->setObjectName(QStringLiteral("groupBox%1").arg(++g_group_counter));
  }
  return g;
}

GroupBuilder::GroupBuilder(std::string_view title, const char* name)
    : GroupBuilder(make_group(title, name)) {}

// The grid installs itself as the box's layout, so an existing box must not have one yet. Only the
// caption column stretches and takes the spare width.
GroupBuilder::GroupBuilder(QGroupBox* existing) : box_(existing), grid_(new QGridLayout(existing)) {
  grid_->setColumnStretch(kCaptionColumn, 1);
  grid_->setContentsMargins(6, 3, 6, 3);
  grid_->setHorizontalSpacing(6);
  grid_->setVerticalSpacing(2);
}

void GroupBuilder::headings() {
  grid_->addWidget(make_caption("Actual"), row_, kActualColumn, Qt::AlignHCenter);
  grid_->addWidget(make_caption("New"), row_, kNewColumn, Qt::AlignHCenter);
  ++row_;
}

// Without a caption the value starts in the caption column. With a caption it spans 2 columns, or
// 1 in a settings group, where the editor column stays free; without one it spans 3 or 2.
QLabel* GroupBuilder::value_line(std::string_view caption, const char* label_name, std::string_view initial,
                                 bool settings_group) {
  QLabel* value = make_value_label(label_name, initial);
  if (!caption.empty()) grid_->addWidget(make_line_caption(caption), row_, kCaptionColumn);
  const int first = caption.empty() ? kCaptionColumn : kActualColumn;
  const int span = settings_group ? kActualColumn - first + 1 : kColumns - first;
  grid_->addWidget(value, row_, first, 1, span);
  ++row_;
  return value;
}

// An empty caption or a null editor leaves its cell blank, and the other widgets keep their
// columns. The actual label is required.
void GroupBuilder::setting_line(std::string_view caption, QLabel* actual, QWidget* editor) {
  if (!caption.empty()) grid_->addWidget(make_line_caption(caption), row_, kCaptionColumn);
  grid_->addWidget(actual, row_, kActualColumn);
  if (editor) grid_->addWidget(editor, row_, kNewColumn);
  ++row_;
}

void GroupBuilder::line(std::string_view caption, QWidget* widget) {
  grid_->addWidget(make_line_caption(caption), row_, kCaptionColumn);
  grid_->addWidget(widget, row_, kActualColumn, 1, kColumns - kActualColumn);
  ++row_;
}

void GroupBuilder::line(std::string_view caption, QWidget* first, QWidget* second) {
  grid_->addWidget(make_line_caption(caption), row_, kCaptionColumn);
  grid_->addWidget(first, row_, kActualColumn);
  grid_->addWidget(second, row_, kNewColumn);
  ++row_;
}

void GroupBuilder::wide(QWidget* widget) {
  grid_->addWidget(widget, row_, 0, 1, kColumns);
  ++row_;
}

void GroupBuilder::wide(QLayout* layout) {
  grid_->addLayout(layout, row_, 0, 1, kColumns);
  ++row_;
}

// The widgets share one grid row through a nested layout, so their widths are independent of the
// three columns.
void GroupBuilder::row_of(std::initializer_list<QWidget*> widgets) {
  auto* h = new QHBoxLayout;
  for (QWidget* w : widgets) h->addWidget(w);
  wide(h);
}

// Call this after the last line: it gives the spare height to the next free row and does not move
// on. The lines above stay packed at the top, whereas a line added later would land in the
// stretched row.
void GroupBuilder::stretch() { grid_->setRowStretch(row_, 1); }

}  // namespace qrm::ui
