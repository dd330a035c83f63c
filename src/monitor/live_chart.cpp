/*
 * Each tick turns the Tags of eight labels into one row of samples, and publish() hands the view
 * whatever changed since its last call. The rows live in times_ and values_, which append() and
 * trim() change together so that one position means the same moment in every series. Handlers
 * registered by bind() alter only the view, axis and visibility state, never the samples. Nothing
 * reaches the sink until publish() compares that state with the copy it sent last.
 */
#include "monitor/live_chart.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <limits>

#include "platform/wall_clock.h"
#include "form/user_input.h"

namespace qrm {

namespace {

constexpr float kPlotTempMax = 1000.0f;
constexpr float kPlotTempMin = -273.0f;
// A window of zero or fewer minutes would leave nothing to show; one point is
// the smallest view the chart keeps.
constexpr double kSmallestViewSize = 1.0;

}  // namespace

// Both comparisons are false for NaN, so the marker for a missing sample gets through. 1200
// becomes 1000 and -300 becomes -273.
float LimitTempRange(float in) {
  if (in > kPlotTempMax) return kPlotTempMax;
  if (in < kPlotTempMin) return kPlotTempMin;
  return in;
}

// The controls are looked up once and kept as references and pointers, so the form and the link
// state must outlive the chart. An empty local_now falls back to local_now_ms.
LiveChart::LiveChart(FormModel& form, const LinkState& link, NumberParser parse, LocalClock local_now)
    : form_(form),
      link_(link),
      parse_(std::move(parse)),
      local_now_(local_now ? std::move(local_now) : LocalClock(local_now_ms)),
      window_box_(form.text_box(kChartWindowBox)),
      auto_scroll_box_(form.check_box(kChartAutoScrollBox)) {
  visible_.fill(true);
  for (int i = 0; i < kChartSeriesCount; ++i) {
    sources_[static_cast<std::size_t>(i)] =
        &form.label(kChartSeries[static_cast<std::size_t>(i)].source_label);
  }
  // Until the chart has been seen, every curve is drawn and the boxes are
  // locked, so a user who opens the page late still finds the whole history.
  for (std::size_t i = 0; i < kChartCurveBoxes.size(); ++i) {
    Control& box = form.check_box(kChartCurveBoxes[i].name);
    box.set_text(kChartCurveBoxes[i].caption);
    box.set_checked(true);
    box.set_enabled(false);
    curve_boxes_[i] = &box;
  }
  // Same window as kChartDefaultMinutes: 10 minutes at 120 points give the 1200 that view_size_
  // starts with.
  window_box_.set_text("10");
  auto_scroll_box_.set_text("Auto Scroll");
  auto_scroll_box_.set_checked(true);
  form.button(kChartSetButton).set_text("Set");
  for (const ChartAxisInfo& a : kChartAxes) {
    Control& box = form.check_box(a.auto_scale);
    box.set_text("Auto Scale");
    box.set_checked(true);
    form.text_box(a.min_box).set_text(a.min_design);
    form.text_box(a.max_box).set_text(a.max_design);
  }
}

void LiveChart::bind(UserInput& input) {
  input.on_click(kChartSetButton, [this] { reset_view(); });
  for (const ChartCurveBox& box : kChartCurveBoxes) {
    // The handler keeps this copy of the view; it points at a string literal, so it stays valid
    // after the loop.
    const std::string_view name = box.name;
    input.on_change(name, [this, name] { curve_changed(name); });
  }
  for (int i = 0; i < kChartAxisCount; ++i) {
    const auto axis = static_cast<ChartAxis>(i);
    const ChartAxisInfo& a = kChartAxes[static_cast<std::size_t>(i)];
    // The range depends on the box and both texts together, so a change to one of them
    // re-evaluates the whole axis.
    for (std::string_view name : {a.auto_scale, a.min_box, a.max_box}) {
      input.on_change(name, [this, axis] { axis_changed(axis); });
    }
  }
}

// Text that does not parse counts as 10 minutes. Typing 0.5 gives 60 points.
void LiveChart::Chart_Temp_Set() {
  const std::optional<double> minutes = parse_ ? parse_(window_box_.text()) : std::nullopt;
  // The window is a 32-bit float, as typed.
  const float m = minutes ? static_cast<float>(*minutes) : kChartDefaultMinutes;
  double size = static_cast<double>(m) * kChartPointsPerMinute;
  // Written as a negated comparison so that NaN also ends up at the smallest size.
  if (!(size >= kSmallestViewSize)) size = kSmallestViewSize;
  view_size_ = size;
  auto_scroll();
}

void LiveChart::zoom(double start, double size) {
  if (!(size >= kSmallestViewSize)) size = kSmallestViewSize;
  view_start_ = start < 0.0 ? 0.0 : start;
  view_size_ = size;
  zoomed_ = true;
}

// The flag has to be cleared first, because auto_scroll() returns early while a zoom is active.
void LiveChart::reset_view() {
  zoomed_ = false;
  Chart_Temp_Set();
}

float LiveChart::sample(int series) const {
  const auto i = static_cast<std::size_t>(series);
  const std::optional<double> v = parse_ ? parse_(sources_[i]->tag()) : std::nullopt;
  if (!v) return std::numeric_limits<float>::quiet_NaN();
  const auto f = static_cast<float>(*v);
  return kChartSeries[i].temperature ? LimitTempRange(f) : f;
}

// A row is added on every tick, even with the link down, when it holds only NaN. Positions
// therefore keep standing for time, which the points-per-minute conversion relies on. Trimming
// comes before scrolling because the scroll position is computed from the number of points held.
void LiveChart::GraphFunctions_Run() {
  const std::int64_t now = local_now_();
  std::array<float, kChartSeriesCount> values;
  values.fill(std::numeric_limits<float>::quiet_NaN());
  if (link_.gbServiceComOK) {
    for (int i = 0; i < kChartSeriesCount; ++i) values[static_cast<std::size_t>(i)] = sample(i);
  }
  append(now, values);

  // Runs once, on the first tick with the page shown; CntStartDisable_ then stays set, so later
  // choices of the user are not overwritten.
  if (chart_shown_ && !CntStartDisable_) {
    CntStartDisable_ = true;
    for (std::size_t i = 0; i < kChartCurveBoxes.size(); ++i) {
      curve_boxes_[i]->set_enabled(true);
      if (kChartCurveBoxes[i].cleared_on_first_view) {
        curve_boxes_[i]->set_checked(false);
        // Brings visible_ in line with the cleared box at once, without depending on a change
        // handler.
        curve_changed(kChartCurveBoxes[i].name);
      }
    }
  }

  if (times_.size() > kChartPointLimit) trim();
  auto_scroll();
}

void LiveChart::append(std::int64_t time_ms, const std::array<float, kChartSeriesCount>& values) {
  times_.push_back(time_ms);
  for (std::size_t i = 0; i < values_.size(); ++i) values_[i].push_back(values[i]);
}

// Must be called only with more than kChartPointsAfterTrim points, or the unsigned subtraction
// wraps. At 50401 points it drops 7201.
void LiveChart::trim() {
  // In bulk: one trim makes room for just over an hour of samples.
  const std::size_t drop = times_.size() - kChartPointsAfterTrim;
  times_.erase(times_.begin(), times_.begin() + static_cast<std::ptrdiff_t>(drop));
  for (auto& v : values_) v.erase(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(drop));
  // first_index_ plus a position is a point's number in the whole run, and this keeps that sum
  // unchanged for the points that remain.
  first_index_ += static_cast<std::int64_t>(drop);
  // A zoomed view keeps showing the same points, now nearer the front.
  if (zoomed_) view_start_ = std::max(0.0, view_start_ - static_cast<double>(drop));
  // The view is told to drop only points it has received. With 50400 published and 7201 dropped,
  // it drops 7201 and appends at 43199. With just 100 published, it drops those 100 and takes
  // everything left as new from position 0.
  if (drop <= unpublished_from_) {
    unpublished_from_ -= drop;
    unpublished_trim_ += drop;
  } else {
    unpublished_trim_ += unpublished_from_;
    unpublished_from_ = 0;
  }
  unpublished_rescale_ = true;
}

// With 1500 points and a window of 1200, the view starts at 300.
void LiveChart::auto_scroll() {
  // A view the user chose is not scrolled away under the mouse.
  if (zoomed_ || !auto_scroll_box_.checked()) return;
  const auto n = static_cast<double>(times_.size());
  if (n >= view_size_) view_start_ = n - view_size_;
}

void LiveChart::curve_changed(std::string_view check_box) {
  const Control* box = form_.find(check_box);
  if (!box) return;
  // The loop runs to the end because one box can drive several series: checkBox_Chart_ObjTemp1
  // shows both Series1 and Series7.
  for (std::size_t i = 0; i < kChartSeries.size(); ++i) {
    if (kChartSeries[i].check_box == check_box) visible_[i] = box->checked();
  }
}

// GCC 12 at -Os takes the engaged std::optional<double> values read below
// for maybe uninitialised (GCC bug 80635); both are checked before use.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
void LiveChart::axis_changed(ChartAxis axis) {
  const ChartAxisInfo& info = kChartAxes[static_cast<std::size_t>(axis)];
  AxisRange& range = axes_[static_cast<std::size_t>(axis)];
  Control& auto_box = form_.check_box(info.auto_scale);
  if (auto_box.checked()) {
    // Resetting min and max as well makes all automatic ranges compare equal, so publish() sees no
    // false change.
    range = AxisRange{};
    return;
  }
  const std::optional<double> max = parse_ ? parse_(form_.text_box(info.max_box).text()) : std::nullopt;
  const std::optional<double> min = parse_ ? parse_(form_.text_box(info.min_box).text()) : std::nullopt;
  if (!max || !min || *min >= *max) {
    // Re-checking the box would run this handler once more with the same
    // result, so the automatic range is simply kept.
    range = AxisRange{};
    auto_box.set_checked(true);
    return;
  }
  range = AxisRange{false, *min, *max};
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

void LiveChart::publish() {
  if (!sink_) return;
  // The rescale flag needs no test of its own: after a trim there are dropped or unsent points,
  // and set_sink() raises the reset flag too.
  const bool changed = unpublished_reset_ || unpublished_trim_ > 0 || unpublished_from_ < times_.size() ||
                       view_start_ != published_view_start_ || view_size_ != published_view_size_ ||
                       axes_ != published_axes_ || visible_ != published_visible_;
  if (!changed) return;
  published_view_start_ = view_start_;
  published_view_size_ = view_size_;
  published_axes_ = axes_;
  published_visible_ = visible_;
  ChartUpdate u;
  u.first_index = first_index_;
  u.trimmed = unpublished_trim_;
  // Valid after the view has dropped the trimmed points; it then equals the number of points the
  // view still holds.
  u.append_position = unpublished_from_;
  u.times_ms.assign(times_.begin() + static_cast<std::ptrdiff_t>(unpublished_from_), times_.end());
  u.values.reserve(u.times_ms.size());
  for (std::size_t p = unpublished_from_; p < times_.size(); ++p) {
    std::array<float, kChartSeriesCount> row;
    for (std::size_t i = 0; i < row.size(); ++i) row[i] = values_[i][p];
    u.values.push_back(row);
  }
  u.view_start = view_start_;
  u.view_size = view_size_;
  u.axes = axes_;
  u.visible = visible_;
  u.rescale = unpublished_rescale_;
  u.reset = unpublished_reset_;
  // The bookkeeping is settled before the sink runs, so a publish() called from inside the sink
  // finds nothing new.
  unpublished_reset_ = false;
  unpublished_from_ = times_.size();
  unpublished_trim_ = 0;
  unpublished_rescale_ = false;
  sink_(std::move(u));
}

// Sends nothing itself. The next publish() delivers all held points from position 0, with no trim
// count since a reset view has nothing to drop.
void LiveChart::set_sink(Sink sink) {
  sink_ = std::move(sink);
  unpublished_from_ = 0;
  unpublished_trim_ = 0;
  unpublished_rescale_ = true;
  unpublished_reset_ = true;
}

}  // namespace qrm
