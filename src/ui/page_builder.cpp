/*
 * Turns the description of a page into widgets: each titled slot becomes a group box, and the
 * boxes are placed in a three-column grid inside a scroll area. build_groups_page drives this and
 * counts how often each title has come up, so that build_group can ask catalogue_rows for the rows
 * of that occurrence. add_catalogue_row then makes the lines, and a hand-written builder may add
 * to them or replace them. One flag is handed through all groups and records whether an asterisk
 * was seen, which decides about the footnote at the end. Rows travel as pointers into the
 * catalogue, whose storage must outlive them.
 */
#include "ui/page_builder.h"

#include <QGridLayout>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <map>
#include <string>

#include "params/catalogue_layout.h"
#include "ui/hand_built_groups.h"

namespace qrm::ui {

namespace {

bool has_editor(const CatalogueRow& row) { return row.kind != RowKind::Value; }

// Gives the button that belongs to the row with this walk number, or nullptr when the row has
// none. The pointer refers into the table itself, so the table must not be a temporary.
const RowActionButton* action_button(int walk) {
  for (const RowActionButton& b : row_action_buttons())
    if (b.walk == walk) return &b;
  return nullptr;
}

// The names must outlive the widgets' construction only; QObject copies them.
std::string name_of(std::string_view v) { return std::string(v); }

// Sets any_reset_mark when an asterisk is found but does not clear it, so the caller starts it at
// false and one mark anywhere on the page is enough.
QWidget* build_group(const PageInfo& page, const GroupSlot& slot, int occurrence, bool* any_reset_mark) {
  const HandBuiltGroup* hand = find_hand_built_group(page.name, slot.title);
  std::vector<const CatalogueRow*> rows;
  if (!hand || !hand->replaces_catalogue) rows = catalogue_rows(page.name, slot.title, occurrence);

  // Kept in a local string because its characters are handed on as a pointer; an empty name is
  // passed as nullptr.
  const std::string group_name = name_of(named_group(page.name, slot.title));
  GroupBuilder g(hand && hand->frameless ? std::string_view{} : slot.title,
                 group_name.empty() ? nullptr : group_name.c_str());
  if (hand && hand->frameless) g.box()->setFlat(true);

  // One row with an editor makes the whole group a settings group: five values and one number
  // still get headings. With no rows this is false, so a builder that replaces the catalogue must
  // ask for headings itself.
  const bool settings =
      std::any_of(rows.begin(), rows.end(), [](const CatalogueRow* r) { return has_editor(*r); });
  if (settings) g.headings();
  for (const CatalogueRow* r : rows) {
    add_catalogue_row(g, *r, settings);
    if (r->caption.find('*') != std::string_view::npos) *any_reset_mark = true;
  }
  if (slot.title.find('*') != std::string_view::npos) *any_reset_mark = true;
  // Replaced rows make no lines, yet their captions are still searched for the asterisk, as the
  // hand-built lines stand in for them.
  if (hand && hand->replaces_catalogue) {
    for (const CatalogueRow* r : catalogue_rows(page.name, slot.title, occurrence))
      if (r->caption.find('*') != std::string_view::npos) *any_reset_mark = true;
  }
  // Runs after the catalogue rows, so hand-built lines are added below them.
  if (hand) hand->build(g);
  g.stretch();
  return g.box();
}

}  // namespace

// Collects the distinct group orders of this page and title, sorts them and takes the one at the
// occurrence. With orders 7 and 3, occurrence 0 gives the rows of 3, occurrence 1 those of 7. The
// page layout must therefore list groups of one title in ascending order.
std::vector<const CatalogueRow*> catalogue_rows(std::string_view page, std::string_view title,
                                                int occurrence) {
  // Two groups of one title on one page differ in their position on the page.
  std::vector<int> orders;
  for (const CatalogueRow& r : catalogue())
    if (r.page == page && r.group == title &&
        std::find(orders.begin(), orders.end(), r.group_order) == orders.end())
      orders.push_back(r.group_order);
  std::sort(orders.begin(), orders.end());
  std::vector<const CatalogueRow*> rows;
  // An unknown title or too high an occurrence gives an empty list, not an error.
  if (occurrence < 0 || occurrence >= static_cast<int>(orders.size())) return rows;
  const int order = orders[static_cast<std::size_t>(occurrence)];
  for (const CatalogueRow& r : catalogue())
    if (r.page == page && r.group == title && r.group_order == order) rows.push_back(&r);
  return rows;
}

QLabel* make_row_label(const CatalogueRow& row) {
  const std::string name = name_of(row.label);
  return make_value_label(name.c_str(), row.initial_text);
}

QWidget* make_row_editor(const CatalogueRow& row) {
  // A row without an editor name gets no widget whatever its kind, so callers must expect nullptr.
  if (row.editor.empty()) return nullptr;
  const std::string name = name_of(row.editor);
  switch (row.kind) {
    case RowKind::Choice:
      return make_combo_box(name.c_str(), row.choices, true);
    case RowKind::Number:
      return make_text_box(name.c_str());
    case RowKind::Text: {
      // Display texts are long; their editors take the room there is.
      QLineEdit* e = make_text_box(name.c_str());
      e->setMaximumWidth(QWIDGETSIZE_MAX);
      return e;
    }
    case RowKind::Value:
      break;
  }
  return nullptr;
}

void add_catalogue_row(GroupBuilder& group, const CatalogueRow& row, bool settings_group) {
  if (row.kind == RowKind::Value) {
    const std::string name = name_of(row.label);
    // An action button takes the place of the editor, which a value row does not have.
    if (const RowActionButton* b = action_button(row.walk)) {
      const std::string button = name_of(b->name);
      group.setting_line(row.caption, make_value_label(name.c_str(), row.initial_text),
                         make_button(button.c_str(), b->text));
      return;
    }
    group.value_line(row.caption, name.c_str(), row.initial_text, settings_group);
    return;
  }
  group.setting_line(row.caption, make_row_label(row), make_row_editor(row));
}

QWidget* scrollable(QWidget* content) {
  auto* area = new QScrollArea;
  area->setWidget(content);
  // Lets the content grow with the area; otherwise it would stay at its own size in a larger
  // window.
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  return area;
}

QWidget* build_groups_page(const PageInfo& page) {
  auto* content = new QWidget;
  auto* outer = new QVBoxLayout(content);
  outer->setContentsMargins(4, 4, 4, 4);
  auto* grid = new QGridLayout;
  // Tight rows: the Monitor page fits a 1366 x 768 screen without scrolling.
  grid->setHorizontalSpacing(6);
  grid->setVerticalSpacing(3);
  outer->addLayout(grid);

  int last_row = 0;
  for (const GroupSlot& slot : page.groups)
    if (!slot.title.empty()) last_row = std::max(last_row, slot.row + slot.row_span - 1);
  // Groups that share a cell are stacked in it. A cell that spans rows down
  // to the last one also takes the page's spare room below them, so the
  // rows beside it stay as high as their own groups.
  std::map<std::pair<int, int>, QVBoxLayout*> cells;
  std::map<std::string_view, int> seen;
  bool reset_mark = false;
  for (const GroupSlot& slot : page.groups) {
    if (slot.title.empty()) continue;
    // Yields 0 for the first group of a title and 1 for the second, matching the occurrence that
    // catalogue_rows expects.
    const int occurrence = seen[slot.title]++;
    QWidget* group = build_group(page, slot, occurrence, &reset_mark);
    const auto key = std::make_pair(slot.row, slot.column);
    auto it = cells.find(key);
    // The first group of a cell fixes its span; later ones with the same row and column are
    // stacked below it, and their own row_span is not used for placing.
    if (it == cells.end()) {
      auto* cell = new QVBoxLayout;
      cell->setSpacing(3);
      if (slot.column == kWideColumn)
        grid->addLayout(cell, slot.row, 0, 1, 3);
      else if (slot.row_span > 1 && slot.row + slot.row_span - 1 == last_row)
        grid->addLayout(cell, slot.row, slot.column, slot.row_span + 1, 1);
      else
        grid->addLayout(cell, slot.row, slot.column, slot.row_span, 1);
      it = cells.emplace(key, cell).first;
    }
    it->second->addWidget(group);
  }
  // Every cell keeps its groups at the top; the columns share the width.
  for (auto& [key, cell] : cells) cell->addStretch(1);
  for (int c = 0; c < 3; ++c) grid->setColumnStretch(c, 1);
  // The extra row below the last group takes the spare height. With last_row 2, a cell at row 1
  // spanning two rows was given three and so reaches into this row 3.
  grid->setRowStretch(last_row + 1, 1);

  if (!page.footnote.empty() && reset_mark) outer->addWidget(make_caption(page.footnote));
  return scrollable(content);
}

}  // namespace qrm::ui
