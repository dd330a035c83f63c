#pragma once
// The page "Fast Chart": on request ("Load Data") a snapshot of the newest
// 100 to 10000 complete sets of the recorder cache, six series in two plot
// areas, with the curve check boxes and the three "Auto Scale" rules. This
// class holds the snapshot and every rule about it; the window only draws
// what it publishes.

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "form/form_model.h"
#include "form/request_flags.h"
#include "link/transactions.h"
#include "recorder/dso_cache.h"

namespace qrm {

class UserInput;

inline constexpr int kFastChartSeriesCount = 6;
inline constexpr std::string_view kFastChartException = "Exception in Fast Chart";
inline constexpr std::string_view kFastChartPointsBox = "comboBox_FastChartNrOfPoints";
inline constexpr std::string_view kFastChartPointChoices[] = {"100", "500", "1000", "2000", "4000", "10000"};

enum class FastChartArea : std::uint8_t { Upper, Lower };
enum class FastChartSide : std::uint8_t { Left, Right };

struct FastChartSeriesInfo {
  std::string_view name;
  int channel;  // recorder channel 1 to 6
  FastChartArea area;
  FastChartSide side;
  Color color;
  int line_width;
  std::string_view check_box;
  std::string_view caption;
  bool checked;  // drawn at start-up
};

inline constexpr std::array<FastChartSeriesInfo, kFastChartSeriesCount> kFastChartSeries{{
    {"Series1",
     1,
     FastChartArea::Upper,
     FastChartSide::Left,
     {0, 0, 255},
     2,
     "checkBox_FastChart_ObjTemp1",
     "Object Temp 1",
     true},
    {"Series2",
     4,
     FastChartArea::Upper,
     FastChartSide::Left,
     {255, 0, 0},
     2,
     "checkBox_FastChart_ObjTemp2",
     "Object Temp 2",
     false},
    {"Series3",
     2,
     FastChartArea::Lower,
     FastChartSide::Left,
     {0, 0, 255},
     1,
     "checkBox_FastChart_Current1",
     "Output Current 1",
     true},
    {"Series4",
     5,
     FastChartArea::Lower,
     FastChartSide::Left,
     {255, 0, 0},
     1,
     "checkBox_FastChart_Current2",
     "Output Current 2",
     false},
    {"Series5",
     3,
     FastChartArea::Lower,
     FastChartSide::Right,
     {255, 128, 0},
     1,
     "checkBox_FastChart_CtrlV1",
     "Control Variable 1",
     false},
    {"Series6",
     6,
     FastChartArea::Lower,
     FastChartSide::Right,
     {0, 128, 0},
     1,
     "checkBox_FastChart_CtrlV2",
     "Control Variable 2",
     false},
}};

// The three value axes: upper left, lower left, lower right.
inline constexpr int kFastChartAxisCount = 3;
struct FastChartAxisInfo {
  std::string_view auto_scale;
  std::string_view min_box;
  std::string_view max_box;
  std::string_view min_design;
  std::string_view max_design;
};
inline constexpr std::array<FastChartAxisInfo, kFastChartAxisCount> kFastChartAxes{{
    {"checkBox_FastChart_ObjT_AutoScale", "textBox_FastChart_ObjT_Min", "textBox_FastChart_ObjT_Max", "0",
     "200"},
    {"checkBox_FastChart_Current_AutoScale", "textBox_FastChart_Current_Min", "textBox_FastChart_Current_Max",
     "0", "10"},
    {"checkBox_FastChart_CtrlV_AutoScale", "textBox_FastChart_CtrlV_Min", "textBox_FastChart_CtrlV_Max",
     "-100", "100"},
}};

struct FastChartRange {
  bool automatic = true;
  double min = 0.0;
  double max = 0.0;
  friend bool operator==(const FastChartRange&, const FastChartRange&) = default;
};

// What the view draws. With `data` set the series are replaced by the
// snapshot (and the zoom is reset); otherwise only axes and visibility change.
struct FastChartUpdate {
  bool data = false;
  std::vector<std::int64_t> times_ms;  // local time of each set, ms since the epoch
  std::array<std::vector<float>, kFastChartSeriesCount> values;
  std::array<FastChartRange, kFastChartAxisCount> axes{};
  std::array<bool, kFastChartSeriesCount> visible{};
};

class FastChart {
 public:
  FastChart(FormModel& form, RequestFlags& flags, Transactions& tx, const DsoCache& cache);

  void bind(UserInput& input);

  // The chart load, once per tick while the service link is up.
  void FastGraph_Run();
  void FastChart_TemperatureScale() { scale(0); }
  void FastChart_CurrentScale() { scale(1); }
  void FastChart_CtrlVScale() { scale(2); }
  void curve_changed(int series);

  const FastChartRange& axis(int index) const { return axes_[static_cast<std::size_t>(index)]; }
  bool series_visible(int index) const { return visible_[static_cast<std::size_t>(index)]; }
  std::size_t size() const { return times_.size(); }
  const std::vector<std::int64_t>& times() const { return times_; }
  const std::vector<float>& series(int index) const { return values_[static_cast<std::size_t>(index)]; }

  // A new sink first receives what the chart holds; then every change.
  using Sink = std::function<void(FastChartUpdate)>;
  void set_sink(Sink sink);

 private:
  bool load();
  void scale(int axis);
  void publish(bool data);

  FormModel& form_;
  RequestFlags& flags_;
  Transactions& tx_;
  const DsoCache& cache_;
  std::vector<const sDSO_CachePoint*> points_;
  std::vector<std::int64_t> times_;
  std::array<std::vector<float>, kFastChartSeriesCount> values_;
  std::array<FastChartRange, kFastChartAxisCount> axes_{};
  std::array<bool, kFastChartSeriesCount> visible_{};
  Sink sink_;

  Control& points_box_;
  std::array<Control*, kFastChartSeriesCount> curve_boxes_{};
};

}  // namespace qrm
