#pragma once
// The live chart of the page "Chart": every 500 ms one sample of the Monitor
// page's object and nominal temperatures, output currents and control
// variables, eight series placed by index. This class holds the series and
// every rule about them (sampling, trimming, the time window, auto scroll,
// axis scaling, curve visibility, the first-view release); the window only
// draws what it publishes.
//
// The chart's controls are form-model controls, so the remote interface and
// the window see the same check boxes and Min/Max texts.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "form/form_model.h"
#include "link/link_state.h"

namespace qrm {

class UserInput;

inline constexpr int kChartSeriesCount = 8;
// Seven hours at two samples per second; a trim leaves six hours.
inline constexpr std::size_t kChartPointLimit = 50400;
inline constexpr std::size_t kChartPointsAfterTrim = 43200;
inline constexpr int kChartPointsPerMinute = 120;
inline constexpr float kChartDefaultMinutes = 10.0f;
inline constexpr int kChartSampleIntervalMs = 500;

enum class ChartArea : std::uint8_t { Upper, Lower };
enum class ChartAxisSide : std::uint8_t { Left, Right };

struct ChartSeriesInfo {
  std::string_view name;          // "Series1" ...
  std::string_view source_label;  // the label whose Tag is sampled
  ChartArea area;
  ChartAxisSide axis;
  Color color;
  int line_width;
  std::string_view check_box;  // the curve check box that shows it
  bool temperature;            // clamped by LimitTempRange
};

inline constexpr std::array<ChartSeriesInfo, kChartSeriesCount> kChartSeries{{
    {"Series1",
     "label_PAR_OBJ1_TEMPERATURE",
     ChartArea::Upper,
     ChartAxisSide::Left,
     {0, 0, 255},
     2,
     "checkBox_Chart_ObjTemp1",
     true},
    {"Series2",
     "label_PAR_OBJ2_TEMPERATURE",
     ChartArea::Upper,
     ChartAxisSide::Left,
     {255, 0, 0},
     2,
     "checkBox_Chart_ObjTemp2",
     true},
    {"Series3",
     "label_PAR_TEC1_Act_I",
     ChartArea::Lower,
     ChartAxisSide::Left,
     {0, 0, 255},
     1,
     "checkBox_Chart_Current1",
     false},
    {"Series4",
     "label_PAR_TEC2_Act_I",
     ChartArea::Lower,
     ChartAxisSide::Left,
     {255, 0, 0},
     1,
     "checkBox_Chart_Current2",
     false},
    {"Series5",
     "label_PAR_TEMP1_CTRL_VAR",
     ChartArea::Lower,
     ChartAxisSide::Right,
     {255, 128, 0},
     1,
     "checkBox_Chart_CtrVar1",
     false},
    {"Series6",
     "label_PAR_TEMP2_CTRL_VAR",
     ChartArea::Lower,
     ChartAxisSide::Right,
     {0, 128, 0},
     1,
     "checkBox_Chart_CtrVar2",
     false},
    {"Series7",
     "label_PAR_TEMP1_NOM_RAMP_NOM",
     ChartArea::Upper,
     ChartAxisSide::Left,
     {0, 0, 255},
     1,
     "checkBox_Chart_ObjTemp1",
     true},
    {"Series8",
     "label_PAR_TEMP2_NOM_RAMP_NOM",
     ChartArea::Upper,
     ChartAxisSide::Left,
     {255, 0, 0},
     1,
     "checkBox_Chart_ObjTemp2",
     true},
}};

// The six curve check boxes with their captions, in the page's order.
struct ChartCurveBox {
  std::string_view name;
  std::string_view caption;
  bool cleared_on_first_view;  // only the CH1 temperatures and current stay drawn
};
inline constexpr std::array<ChartCurveBox, 6> kChartCurveBoxes{{
    {"checkBox_Chart_ObjTemp1", "Object Temp 1", false},
    {"checkBox_Chart_ObjTemp2", "Object Temp 2", true},
    {"checkBox_Chart_Current1", "Output Current 1", false},
    {"checkBox_Chart_Current2", "Output Current 2", true},
    {"checkBox_Chart_CtrVar1", "Control Variable 1", true},
    {"checkBox_Chart_CtrVar2", "Control Variable 2", true},
}};

// The three value axes with their "Auto Scale" box and Min/Max texts.
enum class ChartAxis : std::uint8_t { TempLeft, AuxLeft, AuxRight };
inline constexpr int kChartAxisCount = 3;
struct ChartAxisInfo {
  std::string_view auto_scale;
  std::string_view min_box;
  std::string_view max_box;
  std::string_view min_design;
  std::string_view max_design;
};
inline constexpr std::array<ChartAxisInfo, kChartAxisCount> kChartAxes{{
    {"checkBox_Chart_Temp_Left_AutoScale", "textBox_Chart_Temp_Left_Min", "textBox_Chart_Temp_Left_Max", "0",
     "200"},
    {"checkBox_Chart_Aux_Left_AutoScale", "textBox_Chart_Aux_Left_Min", "textBox_Chart_Aux_Left_Max", "0",
     "10"},
    {"checkBox_Chart_Aux_Right_AutoScale", "textBox_Chart_Aux_Right_Min", "textBox_Chart_Aux_Right_Max",
     "-100", "100"},
}};

inline constexpr std::string_view kChartWindowBox = "textBox_Chart_Temp_NrOfPoints";
inline constexpr std::string_view kChartSetButton = "button_Chart_Temp_Set";
inline constexpr std::string_view kChartAutoScrollBox = "checkBox_Chart_Temp_AutoScroll";

struct AxisRange {
  bool automatic = true;
  double min = 0.0;
  double max = 0.0;
  friend bool operator==(const AxisRange&, const AxisRange&) = default;
};

// Clamps a temperature for plotting; NaN passes unchanged.
float LimitTempRange(float in);

// What the view needs to mirror the chart since the last publication. Points
// are numbered from the first sample of the run, so a trim only drops a prefix.
struct ChartUpdate {
  std::int64_t first_index = 0;        // number of the oldest point still held
  std::size_t trimmed = 0;             // points dropped from the front of every series
  std::size_t append_position = 0;     // held position of the first appended sample
  std::vector<std::int64_t> times_ms;  // appended samples: local time of day, ms since the epoch
  std::vector<std::array<float, kChartSeriesCount>> values;
  double view_start = 0.0;  // position within the held points
  double view_size = 0.0;
  std::array<AxisRange, kChartAxisCount> axes{};
  std::array<bool, kChartSeriesCount> visible{};
  bool rescale = false;  // automatic axes must be recomputed (after a trim)
  bool reset = false;    // the view must drop what it holds first
};

class LiveChart {
 public:
  // Parses a Tag or a Min/Max text in the user's number format.
  using NumberParser = std::function<std::optional<double>(std::string_view)>;
  // The local time of day as milliseconds since the epoch.
  using LocalClock = std::function<std::int64_t()>;

  LiveChart(FormModel& form, const LinkState& link, NumberParser parse, LocalClock local_now = {});

  // Registers the handlers of the chart's controls.
  void bind(UserInput& input);

  void ChartInit() { Chart_Temp_Set(); }
  void Chart_Temp_Set();
  // One tick of timer_ChartRun.
  void GraphFunctions_Run();
  // The view says whether the chart's page is the selected page.
  void set_chart_shown(bool shown) { chart_shown_ = shown; }
  // The user selected a range of the time axis to look at (a box, the wheel
  // or a pan). The view then stays on those points while samples arrive and
  // trims drop older ones, until reset_view().
  void zoom(double start, double size);
  // Back to the time window of "Chart Area [min]" and, with "Auto Scroll",
  // to the newest samples (a double click on the chart).
  void reset_view();
  bool zoomed() const { return zoomed_; }

  void curve_changed(std::string_view check_box);
  void axis_changed(ChartAxis axis);

  // --- state ---------------------------------------------------------------
  std::size_t size() const { return times_.size(); }
  const std::vector<std::int64_t>& times() const { return times_; }
  const std::vector<float>& series(int index) const { return values_[static_cast<std::size_t>(index)]; }
  std::int64_t first_index() const { return first_index_; }
  double view_start() const { return view_start_; }
  double view_size() const { return view_size_; }
  const AxisRange& axis(ChartAxis a) const { return axes_[static_cast<std::size_t>(a)]; }
  bool series_visible(int index) const { return visible_[static_cast<std::size_t>(index)]; }
  bool CntStartDisable() const { return CntStartDisable_; }

  // --- publication to the view -----------------------------------------------
  using Sink = std::function<void(ChartUpdate)>;
  // A new sink first receives everything held (reset set), then the changes.
  void set_sink(Sink sink);
  // Hands what changed since the last call to the sink; nothing when nothing
  // changed, so it can run after every step of the core.
  void publish();

 private:
  void append(std::int64_t time_ms, const std::array<float, kChartSeriesCount>& values);
  void trim();
  void auto_scroll();
  float sample(int series) const;

  FormModel& form_;
  const LinkState& link_;
  NumberParser parse_;
  LocalClock local_now_;

  std::vector<std::int64_t> times_;
  std::array<std::vector<float>, kChartSeriesCount> values_;
  std::int64_t first_index_ = 0;
  double view_start_ = 0.0;
  double view_size_ = kChartDefaultMinutes * kChartPointsPerMinute;
  std::array<AxisRange, kChartAxisCount> axes_{};
  std::array<bool, kChartSeriesCount> visible_{};
  bool CntStartDisable_ = false;
  bool chart_shown_ = false;
  bool zoomed_ = false;

  // Publication bookkeeping.
  std::size_t unpublished_from_ = 0;  // index into times_ of the first unpublished sample
  std::size_t unpublished_trim_ = 0;
  bool unpublished_rescale_ = false;
  bool unpublished_reset_ = false;
  double published_view_start_ = -1.0;
  double published_view_size_ = -1.0;
  std::array<AxisRange, kChartAxisCount> published_axes_{};
  std::array<bool, kChartSeriesCount> published_visible_{};
  Sink sink_;

  std::array<Control*, kChartSeriesCount> sources_{};
  std::array<Control*, kChartCurveBoxes.size()> curve_boxes_{};
  Control& window_box_;
  Control& auto_scroll_box_;
};

}  // namespace qrm
