#pragma once
// Builds a page of groups in the three-column grid from the window layout:
// parameter groups from the catalogue rows of that page and title (settings
// groups with "Actual"/"New" headings, value groups without), hand-built
// groups from their page's builder, the page's footnote at the bottom.

#include <QWidget>
#include <span>
#include <vector>

#include "params/catalogue.h"
#include "ui/group_builder.h"
#include "ui/window_layout.h"

namespace qrm::ui {

QWidget* build_groups_page(const PageInfo& page);

// The catalogue rows of one group on one page, in walk order. A title that
// appears twice on a page is told apart by its occurrence (0 = first).
std::vector<const CatalogueRow*> catalogue_rows(std::string_view page, std::string_view title,
                                                int occurrence = 0);

// One catalogue row as a line: caption | actual label | editor.
void add_catalogue_row(GroupBuilder& group, const CatalogueRow& row, bool settings_group);
// The editor widget of a row (text box or choice list), or nullptr.
QWidget* make_row_editor(const CatalogueRow& row);
QLabel* make_row_label(const CatalogueRow& row);

// Puts a page's content into a scroll area, so that nothing clips when the
// font or the scaling is larger than the window.
QWidget* scrollable(QWidget* content);

}  // namespace qrm::ui
