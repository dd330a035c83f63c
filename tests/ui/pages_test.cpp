// Every page drawn to a PNG under the build tree for people to look at, the
// chart with data among them; and no caption, button or value cut off at
// 100 % and 200 % text size.

#include <QAbstractButton>
#include <QLabel>
#include <QGridLayout>
#include <QGroupBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <algorithm>
#include <cmath>

#include "ui/live_chart_view.h"
#include "ui/window_layout.h"
#include "window_fixture.h"

namespace qrm {
namespace {

using test::bring_to_front;
using test::clipped_texts;
using test::WindowTest;

TEST_F(WindowTest, EveryPageAsPngWithNothingClipped) {
  on_core([&] {
    core->form().text_box("textBox_login").set_text("zazor");
    core->access_level().button_login_Click();
  });
  const std::string dir = test::shots_dir();
  for (const ui::PageInfo& page : ui::window_pages()) {
    if (page.content == ui::PageContent::SubPages) continue;  // shown through their sub-pages
    const std::string name(page.name);
    bring_to_front(*window, name);
    const QString path = QString::fromStdString(dir + "/" + name + ".png");
    EXPECT_TRUE(window->grab().save(path)) << path.toStdString();
    const std::vector<std::string> clipped = clipped_texts(window->page(name));
    std::string list;
    for (const std::string& c : clipped) list += c + "; ";
    EXPECT_TRUE(clipped.empty()) << name << ": " << list;
  }
}

TEST_F(WindowTest, TextFitsAtDoubleTextSize) {
  // The same window built with twice the font, as at 200 % scaling.
  QFont big = QApplication::font();
  QFont normal = big;
  big.setPointSizeF(big.pointSizeF() * 2);
  QApplication::setFont(big);
  ui::MainWindow large;
  large.show();
  QCoreApplication::processEvents();
  for (const char* name : {"tabPage_Monitor", "tabPage_Settings", "tabPage_Maintenance", "tabPage_Chart",
                           "tabPage_TempMeas", "tabPage_Display", "tabPage_GPIOGeneral"}) {
    bring_to_front(large, name);
    const std::vector<std::string> clipped = clipped_texts(large.page(name));
    EXPECT_TRUE(clipped.empty()) << name << ": " << (clipped.empty() ? "" : clipped.front());
    if (std::string(name) == "tabPage_Monitor")
      large.grab().save(QString::fromStdString(test::shots_dir() + "/tabPage_Monitor_200.png"));
  }
  QApplication::setFont(normal);
}

// The pages of the three-column grid fit the window at its size: no
// horizontal scrolling, the three columns equally wide, and at user level the
// tab row shows every page without scroll arrows.
TEST_F(WindowTest, ThreeColumnPagesFitTheWindowInEqualColumns) {
  struct Case {
    const char* page;
  };
  constexpr Case kCases[] = {
      {"tabPage_Monitor"},
      {"tabPage_Settings"},
      {"tabPage_Temp_PID"},
      {"tabPage_TemperatureObject"},
      {"tabPage_TemperatureSink"},
      {"tabPage_Maintenance"},
      {"tabPage_TempMeas"},
      {"tabPage_TempConversion"},
      {"tabPage_AdsSelfCheck"},
      {"tabPage_LUT"},
      {"tabPage_GPIODetail"},
      {"tabPage_FAN"},
      {"tabPage_Misc"},
  };
  auto* tabs = window->findChild<QTabWidget*>("tabControl1");
  ASSERT_NE(tabs, nullptr);
  EXPECT_LE(tabs->tabBar()->sizeHint().width(), tabs->width()) << "the ten tabs need scroll arrows";

  for (const Case& c : kCases) {
    bring_to_front(*window, c.page);
    auto* area = qobject_cast<QScrollArea*>(window->page(c.page));
    ASSERT_NE(area, nullptr) << c.page;
    EXPECT_EQ(area->horizontalScrollBar()->maximum(), 0) << c.page << " scrolls sideways";
    // The left edges of the groups in the grid tell the columns' widths.
    auto* grid = qobject_cast<QGridLayout*>(area->widget()->layout()->itemAt(0)->layout());
    ASSERT_NE(grid, nullptr) << c.page;
    int widths[3] = {};
    for (int col = 0; col < 3; ++col) widths[col] = grid->cellRect(0, col).width();
    EXPECT_LE(std::max({widths[0], widths[1], widths[2]}) - std::min({widths[0], widths[1], widths[2]}), 3)
        << c.page << ": " << widths[0] << " " << widths[1] << " " << widths[2];
  }
}

// Where a group sits relative to another on its page, by the titles.
TEST_F(WindowTest, GroupsStackInTheirColumnsInPageOrder) {
  struct Case {
    const char* page;
    const char* upper;
    const char* lower;
  };
  constexpr Case kCases[] = {
      {"tabPage_Settings", "UART Interface 1", "UART Interface 2"},
      {"tabPage_Settings", "UART Interface 2", "CH1 Output Stage Limits"},
      {"tabPage_Settings", "UART Interface 2", "UART Interface 3"},
      {"tabPage_Settings", "UART Interface 3", "Communication Watchdog"},
  };
  auto group_rect = [&](const char* page, const char* title) {
    for (QGroupBox* g : window->page(page)->findChildren<QGroupBox*>())
      if (g->title() == QString::fromUtf8(title))
        return QRect(g->mapTo(window.get(), QPoint(0, 0)), g->size());
    ADD_FAILURE() << page << ": no group " << title;
    return QRect();
  };
  for (const Case& c : kCases) {
    bring_to_front(*window, c.page);
    const QRect upper = group_rect(c.page, c.upper);
    const QRect lower = group_rect(c.page, c.lower);
    EXPECT_LT(upper.bottom(), lower.top()) << c.upper << " / " << c.lower;
  }
  // UART Interface 2 is right under UART Interface 1, in the same column.
  bring_to_front(*window, "tabPage_Settings");
  EXPECT_EQ(group_rect("tabPage_Settings", "UART Interface 1").left(),
            group_rect("tabPage_Settings", "UART Interface 2").left());
}

TEST_F(WindowTest, MaintenanceNotesAndCaptions) {
  struct Case {
    const char* group;
    const char* text;
  };
  constexpr Case kCases[] = {
      {"Create *.vupar File (for Settings Dump)",
       "This Function is only available when a Device was connected to this software."},
      {"Create *.vupar File (for Settings Dump)",
       "Only the 'New' Fields are exported to this file. Use 'Export Config' and 'Import Config' to move the "
       "values "
       "from 'Actual' to 'New'. Consider the Temperature Measurement Calibration Values!"},
      {"Send *.vupar String (Single Setting Download)", "Add only one Line:"},
  };
  bring_to_front(*window, "tabPage_Maintenance");
  for (const Case& c : kCases) {
    bool found = false;
    for (QGroupBox* g : window->page("tabPage_Maintenance")->findChildren<QGroupBox*>()) {
      if (g->title() != QString::fromUtf8(c.group)) continue;
      for (QLabel* l : g->findChildren<QLabel*>())
        if (l->text() == QString::fromUtf8(c.text)) found = l->isVisible();
    }
    EXPECT_TRUE(found) << c.group << ": " << c.text;
  }
  // The caption comes before the text box it explains.
  QWidget* record = window->binding().widget("textBox_Send_vupar_FileString");
  ASSERT_NE(record, nullptr);
  for (QLabel* l : record->parentWidget()->findChildren<QLabel*>()) {
    if (l->text() == "Add only one Line:") {
      EXPECT_LT(l->geometry().bottom(), record->geometry().top());
    }
  }
}

TEST_F(WindowTest, StatusTextHasItsWidthBesideTheButtons) {
  QWidget* status = window->binding().widget("label_status");
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->width(), 734);
  for (const char* b : {"button_ImportConfig", "button_ReadConfig"}) {
    QWidget* w = window->binding().widget(b);
    EXPECT_GE(w->width(), w->minimumSizeHint().width()) << b;
    EXPECT_LE(w->mapTo(window.get(), QPoint(w->width(), 0)).x(), window->width()) << b;
  }
}

// Samples come every half second on every page; the chart is drawn only
// while it is shown, and once with all it missed when it shows again.
TEST_F(WindowTest, AChartThatIsNotShownIsDrawnWhenItShows) {
  ui::LiveChartView* view = window->live_chart();
  ASSERT_NE(view, nullptr);
  int replots = 0;
  QObject::connect(view, &QCustomPlot::afterReplot, [&replots] { ++replots; });
  bring_to_front(*window, "tabPage_Monitor");
  pump();
  const int before = replots;
  for (int sample = 0; sample < 5; ++sample) {
    on_core([&] {
      core->link().gbServiceComOK = true;
      core->form().label("label_PAR_OBJ1_TEMPERATURE").set_tag("25.5");
      core->live_chart().GraphFunctions_Run();
      core->live_chart().publish();
    });
  }
  EXPECT_EQ(view->point_count(), 5u) << "the samples still reach the view";
  EXPECT_EQ(replots, before) << "a chart that is not shown was drawn";
  bring_to_front(*window, "tabPage_Chart");
  pump();
  EXPECT_GT(replots, before);
  EXPECT_DOUBLE_EQ(view->series(0)->data()->at(4)->value, 25.5);
}

TEST_F(WindowTest, LiveChartSamplesReachTheViewAndTheFirstViewReleasesTheBoxes) {
  bring_to_front(*window, "tabPage_Chart");
  pump();  // the core learns that the chart is shown
  on_core([&] {
    core->link().gbServiceComOK = true;
    FormModel& f = core->form();
    f.label("label_PAR_OBJ1_TEMPERATURE").set_tag("25.5");
    f.label("label_PAR_TEC1_Act_I").set_tag("1.25");
    for (int i = 0; i < 10; ++i) core->live_chart().GraphFunctions_Run();
    core->live_chart().publish();
  });
  ui::LiveChartView* view = window->live_chart();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->point_count(), 10u);
  EXPECT_EQ(view->series(0)->data()->size(), 10);
  EXPECT_DOUBLE_EQ(view->series(0)->data()->at(9)->value, 25.5);
  EXPECT_TRUE(std::isnan(view->series(1)->data()->at(0)->value));  // no tag: a gap
  EXPECT_TRUE(view->series(0)->visible());
  EXPECT_FALSE(view->series(1)->visible());  // released: only CH1 stays drawn
  EXPECT_TRUE(widget<QCheckBox>("checkBox_Chart_ObjTemp2")->isEnabled());
  EXPECT_FALSE(widget<QCheckBox>("checkBox_Chart_ObjTemp2")->isChecked());

  // The user shows CH2 again and fixes the temperature axis.
  widget<QCheckBox>("checkBox_Chart_ObjTemp2")->click();
  pump();
  EXPECT_TRUE(view->series(1)->visible());
  EXPECT_TRUE(view->series(7)->visible());
  widget<QCheckBox>("checkBox_Chart_Temp_Left_AutoScale")->click();
  pump();
  const QCPRange r = view->areas().upper->axis(QCPAxis::atLeft)->range();
  EXPECT_DOUBLE_EQ(r.lower, 0.0);
  EXPECT_DOUBLE_EQ(r.upper, 200.0);
  // Selecting a range of the time axis zooms to it; the core keeps the view.
  QCPAxis* time = view->areas().upper->axis(QCPAxis::atBottom);
  const int x1 = static_cast<int>(time->coordToPixel(200.0));
  const int x2 = static_cast<int>(time->coordToPixel(700.0));
  emit view->selectionRect()->accepted(QRect(x1, 10, x2 - x1, 20), nullptr);
  pump();
  double start = -1, size = -1;
  on_core([&] {
    start = core->live_chart().view_start();
    size = core->live_chart().view_size();
  });
  // One pixel is a few points wide at this window size.
  EXPECT_NEAR(start, 200.0, 6.0);
  EXPECT_NEAR(size, 500.0, 6.0);
  EXPECT_NEAR(view->areas().lower->axis(QCPAxis::atBottom)->range().lower, start,
              1e-9);  // the lower area follows

  // Max equal to Min: back to automatic, the box checked again.
  auto* max = widget<QLineEdit>("textBox_Chart_Temp_Left_Max");
  max->selectAll();
  max->setFocus();
  QTest::keyClicks(max, QStringLiteral("0"));
  pump();
  EXPECT_TRUE(widget<QCheckBox>("checkBox_Chart_Temp_Left_AutoScale")->isChecked());
}

TEST_F(WindowTest, ChartWithDataAsPng) {
  // Twenty minutes of two channels settling, drawn through a chart of its own
  // with a clock that advances, so the time axis reads as it would.
  LinkState link;
  link.gbServiceComOK = true;
  FormModel form;
  std::int64_t now = (10LL * 3600 + 15 * 60) * 1000;
  LiveChart chart(
      form, link,
      [](std::string_view t) -> std::optional<double> {
        if (t.empty()) return std::nullopt;
        return std::stod(std::string(t));
      },
      [&now] { return now += 500; });
  chart.ChartInit();
  chart.set_chart_shown(true);
  const char* labels[] = {"label_PAR_OBJ1_TEMPERATURE",   "label_PAR_OBJ2_TEMPERATURE",
                          "label_PAR_TEC1_Act_I",         "label_PAR_TEC2_Act_I",
                          "label_PAR_TEMP1_CTRL_VAR",     "label_PAR_TEMP2_CTRL_VAR",
                          "label_PAR_TEMP1_NOM_RAMP_NOM", "label_PAR_TEMP2_NOM_RAMP_NOM"};
  for (int i = 0; i < 2400; ++i) {
    const double t = i / 120.0;
    const double values[] = {25 + 10 * (1 - std::exp(-t / 2)) + 0.2 * std::sin(i / 7.0),
                             20 + 15 * (1 - std::exp(-t / 3)),
                             2.0 * std::exp(-t / 2) + 0.3,
                             1.5 * std::exp(-t / 3) + 0.2,
                             60 * std::exp(-t / 2) + 10,
                             40 * std::exp(-t / 3) + 5,
                             35,
                             35};
    for (int s = 0; s < kChartSeriesCount; ++s) {
      // A lost link for half a minute leaves a gap in every curve.
      const bool lost = i >= 1500 && i < 1560;
      form.label(labels[s]).set_tag(lost ? "" : std::to_string(values[s]));
    }
    chart.GraphFunctions_Run();
  }
  chart.curve_changed("checkBox_Chart_ObjTemp2");
  form.check_box("checkBox_Chart_ObjTemp2").set_checked(true);
  chart.curve_changed("checkBox_Chart_ObjTemp2");
  form.check_box("checkBox_Chart_Current2").set_checked(true);
  chart.curve_changed("checkBox_Chart_Current2");
  form.check_box("checkBox_Chart_CtrVar1").set_checked(true);
  chart.curve_changed("checkBox_Chart_CtrVar1");
  chart.set_sink([&](ChartUpdate u) { window->live_chart()->apply(u); });
  chart.publish();
  bring_to_front(*window, "tabPage_Chart");
  window->live_chart()->replot();
  EXPECT_EQ(window->live_chart()->point_count(), 2400u);
  EXPECT_TRUE(window->grab().save(QString::fromStdString(test::shots_dir() + "/chart_with_data.png")));
}

}  // namespace
}  // namespace qrm
