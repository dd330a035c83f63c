#pragma once
// Building blocks of the window: named control widgets and a group box laid
// out as lines of caption, actual value and editor. Every control widget gets
// its control name as objectName and is marked for the binding; captions,
// headings and group boxes get numbered names that mean nothing.

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QString>
#include <span>
#include <string_view>

#include "ui/value_label.h"

namespace qrm::ui {

QString qstr(std::string_view text);

// Named controls, marked for the binding.
QLabel* make_value_label(const char* name, std::string_view text,
                         ValueLabel::Room room = ValueLabel::Room::Fixed);
QLabel* make_plain_label(const char* name, std::string_view text);
QLineEdit* make_text_box(const char* name, std::string_view text = {});
QPlainTextEdit* make_multiline_text_box(const char* name);
QComboBox* make_combo_box(const char* name, std::span<const std::string_view> items, bool empty_first);
QCheckBox* make_check_box(const char* name, std::string_view text, bool checked);
QPushButton* make_button(const char* name, std::string_view text);
QProgressBar* make_progress_bar(const char* name, int maximum = 100);
QListWidget* make_list_box(const char* name);

// Unnamed decoration.
QLabel* make_caption(std::string_view text);
QLabel* make_note(std::string_view text, bool red = false);
// A caption at the left of a group's line; it wraps when the column is narrow.
QLabel* make_line_caption(std::string_view text);
QGroupBox* make_group(std::string_view title, const char* name = nullptr);

// A group box whose grid has the columns caption | actual | new | extra.
class GroupBuilder {
 public:
  explicit GroupBuilder(std::string_view title, const char* name = nullptr);
  GroupBuilder(QGroupBox* existing);

  QGroupBox* box() const { return box_; }
  QGridLayout* grid() const { return grid_; }
  int row() const { return row_; }

  // "Actual" over the labels and "New" over the editors.
  void headings();
  // caption | value label (spans the editor column when there is none)
  QLabel* value_line(std::string_view caption, const char* label_name, std::string_view initial,
                     bool settings_group = false);
  // caption | actual label | editor
  void setting_line(std::string_view caption, QLabel* actual, QWidget* editor);
  // caption | widget spanning the rest
  void line(std::string_view caption, QWidget* widget);
  // caption | widget | widget
  void line(std::string_view caption, QWidget* first, QWidget* second);
  // a widget over the whole width
  void wide(QWidget* widget);
  void wide(QLayout* layout);
  // a row of widgets side by side over the whole width
  void row_of(std::initializer_list<QWidget*> widgets);
  void stretch();

 private:
  QGroupBox* box_;
  QGridLayout* grid_;
  int row_ = 0;
};

// The minimum width of a value label or editor, in characters of the
// window's font, so that the columns line up and scale with the font.
inline constexpr int kFieldChars = 8;
void set_field_width(QWidget* w, int chars = kFieldChars);

}  // namespace qrm::ui
