// The window stays responsive while the core waits for a slow device: the
// real core on its own thread, connected over loopback to the real simulator
// that answers every request five seconds late. The window's event loop keeps
// running (timer ticks and repaints) during the wait; the longest pause it saw
// is printed, the benchmark holds the budget.

#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QTimer>
#include <atomic>
#include <thread>

#include "support/sim_process.h"
#include "support/test_env.h"
#include "window_fixture.h"

namespace qrm {
namespace {

TEST(Responsiveness, WindowRepaintsWhileTheCoreWaitsForASlowReply) {
  test::qt_app();
  const std::string ip = test::unique_loopback();
  test::SimProcess sim({"--listen", ip + ":50000", "--delay", "5000"});
  ASSERT_TRUE(sim.ok());

  ServiceCore core;
  ui::MainWindow window;
  ui::CoreBridge bridge(window, {core.loop(), core.form(), core.input(), &core.live_chart(), {}});
  bridge.set_message_presenter([](const MessageBoxRequest&, bool) { return MessageAnswer::Ok; });
  core.start({"qrm-service", "/IP", ip});
  bridge.attach();
  std::thread core_thread([&core] { core.loop().run(); });
  window.show();

  // A probe posted to the core runs only when the core is between ticks; if
  // it is late, the core was blocked in a transaction.
  QElapsedTimer clock;
  clock.start();
  std::atomic<qint64> probe_posted{-1}, probe_ran{-1};
  std::vector<std::string> statuses;
  QObject::connect(&bridge, &ui::CoreBridge::changes_applied, [&] {
    const std::string s =
        qobject_cast<QLabel*>(window.binding().widget("label_status"))->text().toStdString();
    if (statuses.empty() || statuses.back() != s) statuses.push_back(s);
  });

  int ticks = 0, ticks_while_blocked = 0, paints = 0;
  qint64 last = 0, longest_pause = 0;
  QTimer ticker;
  ticker.setInterval(10);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    const qint64 now = clock.elapsed();
    // The first second includes the window's first layout and paint.
    if (now > 1000) longest_pause = std::max(longest_pause, now - last);
    last = now;
    ++ticks;
    if (probe_posted >= 0 && probe_ran < 0) ++ticks_while_blocked;
    window.repaint();
    ++paints;
    if (probe_posted < 0 && now > 1500) {
      probe_posted = now;
      core.loop().post([&] { probe_ran = clock.elapsed(); });
    }
  });
  ticker.start();
  last = clock.elapsed();
  QEventLoop wait;
  QTimer::singleShot(6000, &wait, &QEventLoop::quit);
  wait.exec();
  ticker.stop();

  bridge.release();
  core.loop().quit();
  core_thread.join();
  core.shutdown();
  bridge.detach();

  const qint64 blocked_ms = (probe_ran >= 0 ? probe_ran.load() : clock.elapsed()) - probe_posted;
  std::printf("core blocked for %lld ms; window: %d ticks, %d during the block, longest pause %lld ms\n",
              static_cast<long long>(blocked_ms), ticks, ticks_while_blocked,
              static_cast<long long>(longest_pause));
  std::string seen;
  for (const std::string& s : statuses) seen += "[" + s + "] ";
  std::printf("status texts seen: %s\n", seen.c_str());
  // The core really was held up by the slow device for more than a second ...
  EXPECT_GT(blocked_ms, 1000);
  // ... and the window kept running its own 10 ms timer and repainting through
  // it. A view that waited for the core would see at most one tick in that
  // time; a live one sees about a hundred a second, so ten is a safe floor on
  // a busy machine.
  EXPECT_GE(ticks_while_blocked, 10);
  EXPECT_GE(paints, ticks_while_blocked);
  EXPECT_FALSE(statuses.empty());
}

}  // namespace
}  // namespace qrm

namespace qrm {
namespace {

// The demo's path end to end: the window over a core connected to the real
// simulator fills the Monitor page, in an English and a German number
// format; its PNG shows live values, and no value is cut off.
class DemoWindow : public ::testing::TestWithParam<const char*> {};

TEST_P(DemoWindow, ConnectsToTheSimulatorAndShowsLiveValues) {
  test::qt_app();
  const std::string locale = GetParam();
  const std::string address = test::unique_loopback();
  test::SimProcess sim({"--listen", address + ":50000"});
  ASSERT_TRUE(sim.ok());
  ServiceCore core;
  ui::MainWindow window;
  ui::CoreBridge bridge(window, {core.loop(), core.form(), core.input(), &core.live_chart(), {}});
  std::vector<MessageBoxRequest> boxes;
  bridge.set_message_presenter([&](const MessageBoxRequest& r, bool) {
    boxes.push_back(r);
    return MessageAnswer::Ok;
  });
  core.start({"qrm-service", "/IP", address, "--locale", locale});
  bridge.attach();
  std::thread core_thread([&core] { core.loop().run(); });
  window.show();

  auto* status = qobject_cast<QLabel*>(window.binding().widget("label_status"));
  auto* temperature = qobject_cast<QLabel*>(window.binding().widget("label_PAR_OBJ1_TEMPERATURE"));
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < 15000 && !(status->text() == "Connected" && temperature->text() != "NA")) {
    QTest::qWait(50);
  }
  QTest::qWait(1200);  // a couple of refreshes and chart samples
  const QString shown_status = status->text();
  const QString shown_temperature = temperature->text();
  window.grab().save(QString::fromStdString(test::shots_dir() + "/demo_connected_" + locale + ".png"));
  const std::vector<std::string> clipped = test::clipped_texts(&window);

  bridge.release();
  core.loop().quit();
  core_thread.join();
  core.shutdown();
  bridge.detach();

  EXPECT_EQ(shown_status, "Connected");
  EXPECT_NE(shown_temperature, "NA");
  EXPECT_EQ(shown_temperature.contains(','), locale == "de_DE") << shown_temperature.toStdString();
  EXPECT_TRUE(clipped.empty()) << (clipped.empty() ? "" : clipped.front());
  EXPECT_EQ(window.binding().widget("panel_connect")->palette().color(QPalette::Window), QColor(0, 255, 0));
  EXPECT_TRUE(window.binding().widget("button_ReadConfig")->isEnabled());
  EXPECT_TRUE(window.binding().widget("button_ExportConfig")->isEnabled());
  for (const MessageBoxRequest& b : boxes)
    ADD_FAILURE() << "unexpected message box: " << b.title << ": " << b.text;
}

INSTANTIATE_TEST_SUITE_P(NumberFormats, DemoWindow, ::testing::Values("en_US", "de_DE"));

}  // namespace
}  // namespace qrm
