// The hand-built parts of the "Advanced" sub-pages: hardware default
// settings and the import option of "Temperature Measurement", the lookup
// table controls, the display configuration grid with its copy buttons and
// the help link, and the GPIO configuration grid.

#include <QGridLayout>
#include <string>

#include "params/catalogue.h"
#include "params/catalogue_layout.h"
#include "ui/hand_built_groups.h"
#include "ui/page_builder.h"

namespace qrm::ui {

namespace {

// Builds the same controls for either channel; only the number in the object names differs. It
// follows "LUT" in most names, as in "textBox_LUT1_TableToExe", but ends the hint's name, as in
// "label_LUT_Hint1". The names are temporary strings, so each c_str() pointer is valid only until
// the end of its statement.
void lut_control(GroupBuilder& g, int channel) {
  const std::string n = std::to_string(channel);
  g.line("Table ID to execute", make_text_box(("textBox_LUT" + n + "_TableToExe").c_str(), "0"));
  g.line("Nr of Executions of the Repetition Field",
         make_text_box(("textBox_LUT" + n + "_NrOfRep").c_str(), "1"));
  GroupBuilder status("Status");
  status.row_of({make_button(("button_LUT" + n + "_Start").c_str(), "Start"),
                 make_button(("button_LUT" + n + "_Cancel").c_str(), "Cancel")});
  status.wide(make_value_label(("label_LUT" + n + "_Status").c_str(), "N/A", ValueLabel::Room::Stretch));
  QLabel* hint = make_plain_label(("label_LUT_Hint" + n).c_str(), "");
  hint->setWordWrap(true);
  // The palette is changed as a copy and set back, which limits the red to this label. The hint is
  // empty at first, so nothing red shows until it gets a text.
  QPalette p = hint->palette();
  p.setColor(QPalette::WindowText, Qt::red);
  hint->setPalette(p);
  status.wide(hint);
  g.wide(status.box());
}

// A catalogue row placed in a grid cell pair: actual label, then editor.
void place_row(QGridLayout* grid, int walk, int row, int column) {
  // A walk number the catalogue does not have leaves both cells empty, and the rest of the grid
  // keeps its place.
  const CatalogueRow* r = find_row_by_walk(walk);
  if (!r) return;
  grid->addWidget(make_row_label(*r), row, column);
  // A row may have no editor; then only the actual value is placed.
  if (QWidget* editor = make_row_editor(*r)) grid->addWidget(editor, row, column + 1);
}

}  // namespace

void build_hardware_default_settings(GroupBuilder& g) {
  g.line("Settings", make_combo_box("comboBox_ExpertTempLoadDefault", {}, false),
         make_button("button_ExpertTempLoadDefault", "Load Settings"));
  g.wide(make_note("This option is only available when a device is connected."));
  // Disabling the box also disables the widgets in it, so the list, the button and the note are
  // greyed until the box is enabled again. The list is created without entries.
  g.box()->setEnabled(false);
}

void build_import_expert_settings(GroupBuilder& g) {
  QCheckBox* box = make_check_box("checkBox_ImportExpertSettings",
                                  "Import the Temperature Measurement settings only when the serial number "
                                  "of the connected device is equal "
                                  "to the serial number stored in the ini file",
                                  true);
  g.wide(box);
}

void build_lut_control_ch1(GroupBuilder& g) { lut_control(g, 1); }
void build_lut_control_ch2(GroupBuilder& g) { lut_control(g, 2); }

void build_lut_download(GroupBuilder& g) {
  QPushButton* download = make_button("button_LUT_Download", "Download");
  // Disabled from the start, while the button for loading a file can be used at once.
  download->setEnabled(false);
  g.row_of({make_button("button_LUT_LoadCSVFile", "Load CSV File"), download});
  g.wide(make_progress_bar("progressBar_LUT_Download"));
  QLabel* info = make_plain_label("label_LUT_Download_Info", "");
  // Wrapping lets a long message grow downwards instead of widening the group.
  info->setWordWrap(true);
  g.wide(info);
}

// Lays out the display type row and then one block per display line, all in a single grid so that
// the actual and new columns line up across blocks. The variable row always names the next free
// grid row; a part that is not in the catalogue does not advance it, so no gap is left.
void build_display_configuration(GroupBuilder& g) {
  auto* grid = new QGridLayout;
  int row = 0;
  grid->addWidget(make_caption("Actual"), row, 1, Qt::AlignHCenter);
  grid->addWidget(make_caption("New"), row, 3, Qt::AlignHCenter);
  ++row;
  if (const CatalogueRow* type = find_row_by_walk(kDisplayTypeWalk)) {
    // The catalogue's own caption wins; the fixed text stands in only when that is empty.
    grid->addWidget(make_caption(type->caption.empty() ? "Display Type" : type->caption), row, 0);
    grid->addWidget(make_row_label(*type), row, 1);
    // Column 2 stays empty in this row, as there is no copy button for the type; the editor still
    // goes to column 3 to sit under "New".
    if (QWidget* editor = make_row_editor(*type)) grid->addWidget(editor, row, 3);
    ++row;
  }
  // Columns: caption | actual | copy | new
  auto text_line = [&](std::string_view caption, int walk, std::string_view button) {
    const CatalogueRow* r = find_row_by_walk(walk);
    if (!r) return;
    grid->addWidget(make_caption(caption), row, 0);
    QLabel* actual = make_row_label(*r);
    // The width of 24 zeros in the label's own font is a lower limit, so the column does not
    // shrink and grow with short texts.
    actual->setMinimumWidth(actual->fontMetrics().horizontalAdvance(QString(24, QLatin1Char('0'))));
    grid->addWidget(actual, row, 1);
    // A string_view need not end in a null character, so it is copied before c_str() is taken.
    const std::string name(button);
    QPushButton* copy = make_button(name.c_str(), kCopyTextButtonText);
    copy->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    grid->addWidget(copy, row, 2);
    grid->addWidget(make_row_editor(*r), row, 3);
    ++row;
  };
  for (const DisplayLineBlock& block : display_layout()) {
    QLabel* heading = make_caption(block.heading);
    QFont f = heading->font();
    f.setBold(true);
    heading->setFont(f);
    // The heading spans all four columns, and row moves on to the first line below it.
    grid->addWidget(heading, row++, 0, 1, 4);
    text_line("Default Text", block.default_text_walk, block.copy_default_text_button);
    // The mode is a choice and not a text to copy, so it is placed here without a button instead
    // of through text_line().
    if (const CatalogueRow* mode = find_row_by_walk(block.alternative_mode_walk)) {
      grid->addWidget(make_caption("Alternative Mode"), row, 0);
      grid->addWidget(make_row_label(*mode), row, 1);
      grid->addWidget(make_row_editor(*mode), row, 3);
      ++row;
    }
    text_line("Alternative Text", block.alternative_text_walk, block.copy_alternative_text_button);
    text_line("Startup Text", block.startup_text_walk, block.copy_startup_text_button);
  }
  // The two value columns share the spare width equally; the captions and copy buttons get no
  // stretch.
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(3, 1);
  g.wide(grid);
}

void build_display_instructions_link(GroupBuilder& g) {
  QLabel* link = make_plain_label("linkLabel_DisplayShowInstructions",
                                  "<a href=\"#\">Show Display Format String Instructions</a>");
  // Set explicitly so that the anchor is shown as a link and not as markup.
  link->setTextFormat(Qt::RichText);
  // Both flags are needed for the link to be reached by mouse and by keyboard.
  link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  g.wide(link);
}

// Builds one grid row per GPIO line under a row of headings, then a last row for the combined
// input state. Each of the four settings takes two columns, the actual value and its editor, and
// the input state label takes column 9.
void build_gpio_configuration(GroupBuilder& g) {
  auto* grid = new QGridLayout;
  // caption | (actual, new) x 4 | IN
  for (std::size_t i = 0; i < kGpioGridHeadings.size(); ++i) {
    // Headings 0, 1, 2 and 3 start at columns 1, 3, 5 and 7 and span two columns each, to match
    // the place_row() calls below. The last heading goes over the single column 9.
    const int column = i + 1 < kGpioGridHeadings.size() ? 1 + static_cast<int>(i) * 2 : 9;
    grid->addWidget(make_caption(kGpioGridHeadings[i]), 0, column, 1,
                    i + 1 < kGpioGridHeadings.size() ? 2 : 1, Qt::AlignHCenter);
  }
  int row = 1;
  for (const GpioGridLine& line : gpio_layout()) {
    grid->addWidget(make_caption(line.caption), row, 0);
    place_row(grid, line.function_walk, row, 1);
    place_row(grid, line.channel_walk, row, 3);
    place_row(grid, line.level_assignment_walk, row, 5);
    place_row(grid, line.hardware_configuration_walk, row, 7);
    const std::string in(line.input_state_label);
    QLabel* state = make_value_label(in.c_str(), kGpioInputStateInitialText);
    state->setAlignment(Qt::AlignCenter);
    grid->addWidget(state, row, 9);
    ++row;
  }
  grid->addWidget(make_caption(kGpioInputStateCaption), row, 0);
  if (const CatalogueRow* r = find_row_by_walk(kGpioInputStateWalk))
    grid->addWidget(make_row_label(*r), row, 1);
  // The note spans columns 2 to 5, beside the actual value in column 1.
  grid->addWidget(make_caption(kGpioInputStateNote), row, 2, 1, 4);
  g.wide(grid);
}

}  // namespace qrm::ui
