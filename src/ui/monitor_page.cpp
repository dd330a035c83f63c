// The parts of the value pages that are not catalogue rows: the computed
// output power, the error description, the sensor type displays and the
// picture of the Monitor page.

#include "ui/app_icon.h"
#include "ui/hand_built_groups.h"

namespace qrm::ui {

void build_monitor_output_stage_ch1(GroupBuilder& g) {
  g.value_line("Actual Output Power [W]", "label_MonitorCH1ActualOutputPower", "NA");
}

void build_monitor_output_stage_ch2(GroupBuilder& g) {
  g.value_line("Actual Output Power [W]", "label_MonitorCH2ActualOutputPower", "NA");
}

void build_monitor_error_status(GroupBuilder& g) {
  GroupBuilder inner("Error Description");
  QLabel* text = make_plain_label("label_ErrorDescription", "");
  text->setWordWrap(true);
  // Room for two lines; a longer text wraps and the group grows with it.
  text->setMinimumHeight(text->fontMetrics().lineSpacing() * 2);
  text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  inner.wide(text);
  g.wide(inner.box());
}

void build_monitor_picture(GroupBuilder& g) {
  constexpr int kPictureSize = 48;
  auto* picture = new QLabel;
  picture->setObjectName(QStringLiteral("pictureBox1"));
  picture->setPixmap(app_icon().pixmap(kPictureSize, kPictureSize));
  picture->setAlignment(Qt::AlignRight | Qt::AlignBottom);
  g.wide(picture);
}

void build_object_limits_ch1(GroupBuilder& g) {
  g.value_line("Sensor Type:", "label_ObjectSensorType1", "N/A", true);
}
void build_object_limits_ch2(GroupBuilder& g) {
  g.value_line("Sensor Type:", "label_ObjectSensorType2", "N/A", true);
}
void build_sink_limits_ch1(GroupBuilder& g) {
  g.value_line("Sensor Type:", "label_SinkSensorType1", "N/A", true);
}
void build_sink_limits_ch2(GroupBuilder& g) {
  g.value_line("Sensor Type:", "label_SinkSensorType2", "N/A", true);
}

}  // namespace qrm::ui
