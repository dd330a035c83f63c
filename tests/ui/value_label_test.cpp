// Value labels: a new value repaints its label and lays nothing out; a text
// that needs more room widens its column once and nothing narrows again; the
// text can be copied from the label's menu.

#include <QAction>
#include <QClipboard>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <map>
#include <string>
#include <vector>

#include "ui/value_label.h"
#include "window_fixture.h"

namespace qrm {
namespace {

using test::WindowTest;

// Counts the layout requests that the window or any widget in it receives.
class LayoutRequests : public QObject {
 public:
  explicit LayoutRequests(QWidget* window) : window_(window) { QCoreApplication::instance()->installEventFilter(this); }
  ~LayoutRequests() override { QCoreApplication::instance()->removeEventFilter(this); }
  std::vector<std::string> receivers;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::LayoutRequest && watched->isWidgetType()) {
      auto* w = static_cast<QWidget*>(watched);
      if (w == window_ || window_->isAncestorOf(w)) receivers.push_back(w->objectName().toStdString());
    }
    return false;
  }

 private:
  QWidget* window_;
};

std::string joined(const std::vector<std::string>& names) {
  std::string all;
  for (const std::string& n : names) all += (n.empty() ? "(unnamed)" : n) + " ";
  return all;
}

TEST_F(WindowTest, ValueChangesOnTheMonitorPageRepaintWithoutLayout) {
  struct Case {
    const char* label;
    const char* first;   // shown once, as the first values of a connection are
    const char* second;  // then the value goes back and forth
  };
  constexpr Case kCases[] = {
      {"label_PAR_OBJ1_TEMPERATURE", "25.000", "25.123"},
      {"label_PAR_OBJ2_TEMPERATURE", "-12.500", "3.000"},
      {"label_PAR_TEC1_Act_I", "0.00", "-1.25"},
      {"label_PAR_PID_LIM_N1", "-100.0", "-99.9"},
      {"label_MoniTempObj1_ADC", "1654052", "1654608"},
      {"label_PAR_TOBJ_R1", "10000.000", "9578.666"},
      {"label_PAR_FAN_ACT_SPEED1", "5000", "NA"},
      {"label_MonitorCH1ActualOutputPower", "0.0", "12.5"},
      // the readouts of the bottom strip
      {"label_Bar_ObjectTemp1", "25.000 \u00B0C", "-3.125 \u00B0C"},
      {"label_Bar_ActCurrent2", "0.00 A", "-1.25 A"},
  };
  // Lets what a widening sets going (group, page, scroll area) run to its end.
  auto settle = [&] {
    for (int i = 0; i < 5; ++i) pump();
  };
  auto show = [&](bool first) {
    on_core([&] {
      for (const Case& c : kCases) core->form().label(c.label).set_text(first ? c.first : c.second);
    });
  };
  show(true);
  show(false);
  settle();
  std::map<std::string, QRect> placed;
  for (const Case& c : kCases) placed[c.label] = widget<QLabel>(c.label)->geometry();

  LayoutRequests requests(window.get());
  for (int round = 0; round < 3; ++round) {
    show(true);
    show(false);
  }
  EXPECT_TRUE(requests.receivers.empty()) << joined(requests.receivers);
  for (const Case& c : kCases) {
    auto* label = widget<QLabel>(c.label);
    ASSERT_NE(label, nullptr) << c.label;
    EXPECT_EQ(label->text().toStdString(), c.second) << c.label;
    EXPECT_EQ(label->geometry(), placed[c.label]) << c.label << " moved";
    EXPECT_GE(label->width(), label->minimumSizeHint().width()) << c.label << " cuts its text off";
  }
}

TEST_F(WindowTest, ATextWiderThanItsLabelWidensItsColumnOnceAndNothingNarrows) {
  // The resistance in the group "CH1 Temperature Measurement" at the bottom
  // of the Monitor page, and the other values of that column.
  auto* resistance = widget<QLabel>("label_PAR_TOBJ_R1");
  auto* voltage = widget<QLabel>("label_PAR_TOBJ_U1");
  auto* adc = widget<QLabel>("label_MoniTempObj1_ADC");
  ASSERT_TRUE(resistance && voltage && adc);
  auto settle = [&] {
    for (int i = 0; i < 5; ++i) pump();
  };
  const int before = resistance->width();
  EXPECT_EQ(voltage->width(), before);

  on_core([&] { core->form().label("label_PAR_TOBJ_R1").set_text("1234567890.125"); });
  EXPECT_GT(resistance->width(), before);
  EXPECT_GE(resistance->width(), resistance->minimumSizeHint().width()) << "cut off";
  EXPECT_EQ(voltage->width(), resistance->width()) << "the column is no longer even";
  EXPECT_EQ(adc->width(), resistance->width()) << "the column is no longer even";
  settle();
  const QRect wide = resistance->geometry();

  // Back to a short value and out again: no jump, no layout.
  LayoutRequests requests(window.get());
  for (const char* text : {"1.000", "1234567890.125", "NA", "987654321.500"}) {
    on_core([&] { core->form().label("label_PAR_TOBJ_R1").set_text(text); });
    EXPECT_EQ(resistance->geometry(), wide) << text;
  }
  EXPECT_TRUE(requests.receivers.empty()) << joined(requests.receivers);
}

TEST_F(WindowTest, AValueIsCopiedFromItsLabelsMenu) {
  on_core([&] { core->form().label("label_PAR_OBJ1_TEMPERATURE").set_text("25.125"); });
  auto* label = widget<QLabel>("label_PAR_OBJ1_TEMPERATURE");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->contextMenuPolicy(), Qt::ActionsContextMenu);
  ASSERT_EQ(label->actions().size(), 1);
  QGuiApplication::clipboard()->clear();
  label->actions().front()->trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("25.125"));
}

}  // namespace
}  // namespace qrm
