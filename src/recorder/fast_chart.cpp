/*
 * Copies the newest sets of the recorder cache into its own arrays on request and passes them to a
 * sink. FastGraph_Run() consumes the request flag, load() fills one time array and six value
 * arrays that share an index, and publish() sends them on. Changes to the check boxes and limits
 * go through curve_changed() and scale(), which publish ranges and visibility without touching the
 * samples.
 */
#include "recorder/fast_chart.h"

#include "form/user_input.h"
#include "platform/number_format.h"
#include "platform/wall_clock.h"

namespace qrm {

FastChart::FastChart(FormModel& form, RequestFlags& flags, Transactions& tx, const DsoCache& cache)
    : form_(form), flags_(flags), tx_(tx), cache_(cache), points_box_(form.combo_box(kFastChartPointsBox)) {
  points_box_.set_items({std::begin(kFastChartPointChoices), std::end(kFastChartPointChoices)});
  points_box_.set_selected(0);
  form.button("button_FastChartLoadData").set_text("Load Data");
  for (std::size_t i = 0; i < kFastChartSeries.size(); ++i) {
    const FastChartSeriesInfo& s = kFastChartSeries[i];
    Control& box = form.check_box(s.check_box);
    box.set_text(s.caption);
    box.set_checked(s.checked);
    curve_boxes_[i] = &box;
    visible_[i] = s.checked;
  }
  // Checked boxes match the automatic ranges axes_ starts with, so the limits written here have no
  // effect until Auto Scale is cleared.
  for (const FastChartAxisInfo& a : kFastChartAxes) {
    Control& box = form.check_box(a.auto_scale);
    box.set_text("Auto Scale");
    box.set_checked(true);
    form.text_box(a.min_box).set_text(a.min_design);
    form.text_box(a.max_box).set_text(a.max_design);
  }
}

void FastChart::bind(UserInput& input) {
  for (int i = 0; i < kFastChartSeriesCount; ++i)
    input.on_change(kFastChartSeries[static_cast<std::size_t>(i)].check_box, [this, i] { curve_changed(i); });
  for (int i = 0; i < kFastChartAxisCount; ++i) {
    const FastChartAxisInfo& a = kFastChartAxes[static_cast<std::size_t>(i)];
    for (std::string_view name : {a.auto_scale, a.min_box, a.max_box})
      input.on_change(name, [this, i] { scale(i); });
  }
}

void FastChart::FastGraph_Run() {
  if (!flags_.bgButton_FastChart_GetData) return;
  // Cleared before loading, so a failed load is reported once and not repeated on every tick.
  flags_.bgButton_FastChart_GetData = false;
  if (!load()) tx_.DebugMsg(kFastChartException);
}

bool FastChart::load() {
  // The choice list holds only numbers; anything else is a broken form.
  const std::optional<std::int32_t> wanted = current_number_format().parse_int32(points_box_.selected_text());
  if (!wanted || *wanted <= 0) return false;
  const std::int32_t n = cache_.DSO_GetNewestData(points_, *wanted);
  // An empty cache is no failure: the previous snapshot stays and nothing is published.
  if (n == 0) return true;
  times_.resize(static_cast<std::size_t>(n));
  for (auto& v : values_) v.resize(static_cast<std::size_t>(n));
  for (std::size_t k = 0; k < points_.size(); ++k) {
    const sDSO_CachePoint& p = *points_[k];
    // The axes read "mm:ss.fff" of the local clock.
    times_[k] = local_ms_at(p.time);
    // Channels count from 1 and the cache's values from 0: Series2 has channel 4 and reads
    // value[3].
    for (std::size_t s = 0; s < kFastChartSeries.size(); ++s)
      values_[s][k] = p.value[static_cast<std::size_t>(kFastChartSeries[s].channel - 1)];
  }
  publish(true);
  return true;
}

void FastChart::curve_changed(int series) {
  const auto i = static_cast<std::size_t>(series);
  visible_[i] = curve_boxes_[i]->checked();
  publish(false);
}

void FastChart::scale(int axis) {
  const FastChartAxisInfo& info = kFastChartAxes[static_cast<std::size_t>(axis)];
  FastChartRange& range = axes_[static_cast<std::size_t>(axis)];
  Control& auto_box = form_.check_box(info.auto_scale);
  if (auto_box.checked()) {
    range = FastChartRange{};
  } else {
    const NumberFormat format = current_number_format();
    const std::optional<double> max = format.parse_double(form_.text_box(info.max_box).text());
    const std::optional<double> min = format.parse_double(form_.text_box(info.min_box).text());
    // Written as a negated comparison so that NaN fails too. Limits of 10 and 10 also fail, which
    // returns the axis to automatic and ticks its box again.
    if (!max || !min || !(*min < *max)) {
      range = FastChartRange{};
      auto_box.set_checked(true);
    } else {
      range = FastChartRange{false, *min, *max};
    }
  }
  publish(false);
}

void FastChart::set_sink(Sink sink) {
  sink_ = std::move(sink);
  // Before the first load times_ is empty, so the sink gets ranges and visibility only.
  publish(!times_.empty());
}

void FastChart::publish(bool data) {
  if (!sink_) return;
  FastChartUpdate u;
  u.data = data;
  if (data) {
    // Copies, so the sink owns its samples and a later load cannot alter them.
    u.times_ms = times_;
    u.values = values_;
  }
  u.axes = axes_;
  u.visible = visible_;
  sink_(std::move(u));
}

}  // namespace qrm
