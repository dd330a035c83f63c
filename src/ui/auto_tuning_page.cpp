// The page "Auto Tuning": presettings, status and results of a tuning run, the
// usage description and the raw values. The run itself lives in the core.

#include <QHBoxLayout>
#include <array>

#include "ui/hand_built_groups.h"

namespace qrm::ui {

namespace {

// Each entry becomes one row of the list, so the line breaks and the leading spaces are the layout
// the user sees. The size is fixed at 33: one entry more does not compile, while one fewer leaves
// an empty row at the end. Change the number together with the text.
constexpr std::array<std::string_view, 33> kUsage = {
    "General Description:",
    "    The Auto Tuning function may help to find the best Temperature Controller settings. ",
    "    If the Auto Tuning process succeeds, it recommends you some settings. ",
    "    You will need to test these settings by yourself. The Auto Tuning process is based upon a ",
    "    Closed-Loop system. Please have look at the QRM-Family User Manual for more information. ",
    "",
    "Precautions: ",
    "    The Auto Tuning process will only be successful if most of the TEC settings are set correctly. ",
    "    Please make sure you have set the right \u201cPeltier Characteristics\u201d. ",
    "    Take this information directly from the peltier datasheet. ",
    "    If you want to limit the output current, please use the settings on the \u201cOperation\u201d tab. ",
    "    Please make sure that the Temperature Controller is running with its default PID settings ",
    "    before you use Auto Tuning. Most thermal models will be controllable with the ",
    "    default PID settings. Set under 'Temperature Control' the 'CHx Temperature Controller PID Values' ",
    "    to its default values: Kp = 10; Ti = 300; Td = 0.",
    "    Set the desired target temperature. If it will be necessary to use different target temperatures, ",
    "    then it is recommended to use the highest possible target temperature. ",
    "    Usually this leads in more reliable PID values.",
    "",
    "1. Presettings ",
    "    Fast Model: Use this setting if you have only a small thermal load and the target temperature ",
    "    is usually reached within a few seconds (Do always start first with this setting). ",
    "    Slow Model: Use this setting if you have a huge thermal load and the target temperature ",
    "    is usually reached within some minutes.     ",
    "2. Status ",
    "    Set the System to 'Static ON' and wait till the Target Temperature is reached and ",
    "    the Temperature has equalized. ",
    "    Start the Auto Tuning process and observe the process on the Chart tab. If the process fails, ",
    "    try the fast or slow Model. ",
    "3. Tuning Results",
    "    Usually you only have to click on \u201cWrite Auto Tuning Results to TEC\u201d.",
    "    If you are unsatisfied with the resulting temperature control behavior, ",
    "    please have a look at the User Manual for further information and suggestions. ",
};

// Listed in the order they are handed to the combo box; reordering them changes what a selected
// position stands for.
constexpr std::string_view kChannels[] = {"CH 1", "CH 2"};
constexpr std::string_view kModelSpeeds[] = {"Fast Model", "Slow Model"};

}  // namespace

// Builds three numbered groups side by side and the usage text below them. The builders are local
// and serve only to fill their boxes; what remains is the boxes, once they are in the layout given
// to g. Everything has to be in a box before the column loop at the end, because that loop
// measures the boxes.
void build_auto_tuning(GroupBuilder& g) {
  GroupBuilder presettings("1. Presettings");
  presettings.line("Channel", make_combo_box("comboBox_AutoTune_TEC_Instance", kChannels, false));
  presettings.line("Thermal Model Speed",
                   make_combo_box("comboBox_AutoTune_ThermalModelSpeed", kModelSpeeds, false));
  presettings.stretch();

  GroupBuilder status("2. Status");
  status.row_of({make_button("button_AutoTune_Tuning_Start", "Start"),
                 make_button("button_AutoTune_Tuning_Stop", "Cancel")});
  // Starts as "N/A" and wraps, because the status text can become much longer than that.
  QLabel* state = make_value_label("label_AutoTune_Status", "N/A", ValueLabel::Room::Stretch);
  state->setWordWrap(true);
  status.line("Status", state);
  status.wide(make_progress_bar("progressBar_AutoTune"));
  QLabel* hint = make_plain_label("label_ATune_Hint", "");
  // The hint is empty at first and wraps as well, so a message that appears during a run adds
  // height and not width.
  hint->setWordWrap(true);
  // Only this label gets the changed copy of the palette, so the status above keeps its normal
  // colour.
  QPalette p = hint->palette();
  p.setColor(QPalette::WindowText, Qt::red);
  hint->setPalette(p);
  status.wide(hint);
  status.stretch();

  GroupBuilder results("3. Tuning Results");
  // The units are part of the captions, so the value labels hold only the number, or "N/A" as long
  // as there is none.
  results.value_line("Kp [%/°C]", "label_AutoTune_Kp", "N/A");
  results.value_line("Ti [s]", "label_AutoTune_Ti", "N/A");
  results.value_line("Td [s]", "label_AutoTune_Td", "N/A");
  results.value_line("Slow PI Kp [%/°C]", "label_AutoTune_SlowKp", "N/A");
  results.value_line("Slow PI Ti [s]", "label_AutoTune_SlowTi", "N/A");
  results.wide(make_check_box("checkBox_AutoTuning_UseSlowPI_Values", "Use Slow PI Values", false));
  // A group inside the results group: it is filled first and then placed as one full-width entry.
  // The damping group below is made the same way.
  GroupBuilder ramp("Nominal Temperature Ramping Recommendation");
  ramp.value_line("Coarse Temp Ramp [°C/s]", "label_AutoTune_RampMaxSpeed", "N/A");
  ramp.value_line("Proximity Width [°C]", "label_AutoTune_RampProxWidth", "N/A");
  ramp.wide(make_check_box("checkBox_AutoTune_UseRamp", "Use the Recommended Value", true));
  results.wide(ramp.box());
  GroupBuilder damping("PID D Part Damping PT1 Recommendation");
  damping.value_line("D Part Damping PT1 [s]", "label_AutoTuning_DPartDampingValue", "N/A");
  damping.wide(make_check_box("checkBox_AutoTuning_DPartDampingValue", "Use the Recommended Value", true));
  // Shown as on the device's other tools; it changes nothing.
  auto* unused = new QCheckBox(QStringLiteral("Use the Recommended Ramp Values"));
  // The name has no relation to the caption, so a search for the caption's words will not find
  // this box by its object name.
  unused->setObjectName(QStringLiteral("checkBox1"));
  damping.wide(unused);
  results.wide(damping.box());
  // Placed after both recommendation groups, so the user passes their check boxes before reaching
  // the button.
  results.wide(make_button("button_AutoTune_Copy", "Write Auto Tuning Results to TEC"));
  results.stretch();

  // The three columns share the width evenly whatever their texts say: the
  // room each needs is taken once, as built, so a long status text wraps
  // instead of moving the columns while the user watches.
  auto* columns = new QHBoxLayout;
  for (QWidget* box : {presettings.box(), status.box(), results.box()}) {
    // The minimum is read while the labels still hold their initial texts, and is then fixed.
    // Without it, the policy set next would let a column be squeezed below its content.
    box->setMinimumWidth(box->minimumSizeHint().width());
    // Ignored makes the layout disregard the width the box would like, so only the minimum and the
    // stretch factor count. The vertical policy is passed through unchanged.
    box->setSizePolicy(QSizePolicy::Ignored, box->sizePolicy().verticalPolicy());
    // Equal stretch factors give each box a third: 900 pixels become 300 each, less the spacing,
    // as long as no minimum is larger. Aligned to the top, a short box keeps its own height
    // instead of being drawn out to match the tallest.
    columns->addWidget(box, 1, Qt::AlignTop);
  }
  g.wide(columns);

  QListWidget* usage = make_list_box("listBox1");
  for (std::string_view line : kUsage) usage->addItem(qstr(line));
  // The description is read, not picked from.
  usage->setEnabled(false);
  // Room for about ten lines of text in the current font, as a lower limit; the 33 lines do not
  // all fit in that height.
  usage->setMinimumHeight(usage->fontMetrics().lineSpacing() * 10);
  g.wide(usage);
}

// Adds four labels that start as "N/A", with the units in the captions as in the results group.
// They are found by object name, so a renamed label has to be renamed wherever it is looked up.
void build_auto_tuning_raw_values(GroupBuilder& g) {
  g.value_line("2a [°C]", "label_AutoTune_2a", "N/A");
  g.value_line("2d [%]", "label_AutoTune_2d", "N/A");
  g.value_line("Ku [%/°C]", "label_AutoTune_Ku", "N/A");
  g.value_line("Tu [s]", "label_AutoTune_Tu", "N/A");
}

}  // namespace qrm::ui
