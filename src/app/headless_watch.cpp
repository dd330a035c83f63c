/*
 * Builds one text line from what the form's controls show at the moment of the call. The
 * constructor looks the controls up once and keeps references to them, so the form must outlive
 * this object. print() sends the result of line() to the log at info level.
 */
#include "app/headless_watch.h"

#include "app/log_line.h"

#include "app/headless.h"

namespace qrm {

namespace {

std::string value_or_na(const Control& label) { return label.text().empty() ? "NA" : label.text(); }

}  // namespace

HeadlessWatch::Channel HeadlessWatch::bind(FormModel& form, char digit) {
  auto name = [digit](std::string pattern) {
    // Replaces the first '#' only, and the pattern must contain one: with '2',
    // "label_PAR_TEC#_Act_I" becomes "label_PAR_TEC2_Act_I".
    pattern[pattern.find('#')] = digit;
    return pattern;
  };
  return Channel{form.label(name("label_PAR_OBJ#_TEMPERATURE")), form.label(name("label_PAR_TEC#_Act_I")),
                 form.label(name("label_PAR_TEC#_Act_U"))};
}

HeadlessWatch::HeadlessWatch(FormModel& form)
    : device_status_(form.label("label_DriverStatus")),
      panel_(form.panel("panel_connect")),
      channels_{bind(form, '1'), bind(form, '2')} {}

std::string HeadlessWatch::line() const {
  // The status display is empty while no device answers; the red panel says
  // the rest.
  std::string status = device_status_.text();
  // A text in the status display wins; the panel's colour counts only while that is empty.
  if (status.empty())
    status = panel_.back() == colors::kRed ? "no link" : "link " + panel_colour_name(panel_.back());
  std::string out = "watch: " + status;
  for (std::size_t i = 0; i < channels_.size(); ++i) {
    const Channel& c = channels_[i];
    out += " | CH" + std::to_string(i + 1) + " " + value_or_na(c.object_temperature) + " \u00B0C " +
           value_or_na(c.current) + " A " + value_or_na(c.voltage) + " V";
  }
  return out;
}

void HeadlessWatch::print(std::FILE* out) const {
  print_log_line(out, LogLevel::kInfo, line());
}

}  // namespace qrm
