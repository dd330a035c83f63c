// The maker pages' hand-built parts: the direct command page ("Control") and
// the debug log, unique id, measured time base and debug output ("Debug").

#include <QHBoxLayout>

#include "ui/hand_built_groups.h"

#include "ui/control_binding.h"
#include "ui/elided_label.h"

namespace qrm::ui {

// Puts three groups side by side: the result list with the baud rates, the parameter commands and
// the RS485 switch.
void build_get_and_set_commands(GroupBuilder& g) {
  GroupBuilder result("Query Result");
  QListWidget* list = make_list_box("listBox_QueryResult");
  // Room for about twelve lines in the current font, so the minimum follows the font size.
  list->setMinimumHeight(list->fontMetrics().lineSpacing() * 12);
  result.wide(list);
  result.line("Initial Baud Rate [Baud]", make_text_box("textBox_InitialComSpeed", "57600"));
  result.line("High Baud Rate [Baud]", make_text_box("textBox_HiComSpeed", "1000000"));
  result.stretch();

  GroupBuilder parameter("Parameter");
  parameter.line("Parameter ID", make_text_box("textBox_PramID", "1000"));
  parameter.line("Parameter Instance", make_text_box("textBox_ParInst", "1"));
  parameter.line("Parameter Value", make_text_box("textBox_ParValue", "0"));
  parameter.wide(make_button("button_ParRead", "Read Parameter"));
  parameter.wide(make_button("button_SetAsFloat32Param", "Set as FLOAT32 Parameter"));
  parameter.wide(make_button("button_SetAsint32Param", "Set as  INT32 Parameter"));
  parameter.wide(make_button("button_VuParCom_ReadLimit", "Read Limit"));
  parameter.wide(make_button("button_ResetDevice", "RS Reset Device"));
  parameter.stretch();

  GroupBuilder rs485("RS485 test tool");
  rs485.wide(make_check_box("checkBox_DisableSericeCom", "Disable Service Communication", false));
  rs485.stretch();

  auto* columns = new QHBoxLayout;
  // The weights 2, 1 and 1 give the results about half the width, for example 400 of 800 pixels.
  // Top alignment keeps the other two groups at their own height while the results may fill the
  // column.
  columns->addWidget(result.box(), 2);
  columns->addWidget(parameter.box(), 1, Qt::AlignTop);
  columns->addWidget(rs485.box(), 1, Qt::AlignTop);
  g.wide(columns);
}

void build_log_system(GroupBuilder& g) {
  g.row_of({make_button("button_StartLogFile", "Start Logging"),
            make_button("button_StopLogFile", "Stop Logging")});
  // A long path shows its ends; it never widens the group under the mouse.
  auto* file = new ElidedLabel(QStringLiteral("N/A"));
  // This label is created directly, so it has to be marked here; without the mark add_marked would
  // not bind it and the path would not be updated.
  ControlBinding::mark(file, "label_log_file", ControlKind::Label);
  file->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  g.wide(make_caption("Log File:"));
  g.wide(file);
}

void build_system_debug_values(GroupBuilder& g) { g.value_line("UniqueId", "label_UniqueId", "NA"); }

void build_time_base(GroupBuilder& g) { g.value_line("DSO measured by PC [Hz]", "label_TimeBase_DSO", "NA"); }

// The binding compares the name textBox_debug to decide which lines get a time stamp, so renaming
// the box would lose the stamps. Output starts enabled, and the box is at least about thirty lines
// high.
void build_debug_output(GroupBuilder& g) {
  g.wide(make_check_box("checkBox_EnableDebugOutput", "Enable Debug Output", true));
  QPlainTextEdit* debug = make_multiline_text_box("textBox_debug");
  debug->setMinimumHeight(debug->fontMetrics().lineSpacing() * 30);
  g.wide(debug);
}

}  // namespace qrm::ui
