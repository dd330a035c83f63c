// "Load Hex File" and "Update Device" in the window, over the real core on
// its own thread and the real simulator: the button waits for a file, the
// progress bar fills, the window keeps running its events through the erase
// (which holds the core for seconds), and the update ends with "Firmware
// update done" and the device back in service. A PNG of the page shows the
// group during the update.

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <atomic>
#include <fstream>
#include <thread>

#include "protocol/frame_codec.h"
#include "support/sim_process.h"
#include "support/test_env.h"
#include "window_fixture.h"

namespace qrm {
namespace {

// 4 KiB of data in 16-byte records at the start of the device's flash.
std::string small_image() {
  auto record = [](std::uint8_t type, std::uint16_t address, const std::vector<std::uint8_t>& data) {
    std::string r = ":";
    std::uint8_t sum = 0;
    auto put = [&](std::uint8_t b) {
      append_uc_hex(r, b);
      sum = static_cast<std::uint8_t>(sum + b);
    };
    put(static_cast<std::uint8_t>(data.size()));
    put(static_cast<std::uint8_t>(address >> 8));
    put(static_cast<std::uint8_t>(address));
    put(type);
    for (std::uint8_t b : data) put(b);
    put(static_cast<std::uint8_t>(-sum));
    return r + "\r\n";
  };
  std::string text = record(4, 0, {0x08, 0x00});
  for (std::uint16_t a = 0; a < 4096; a += 16) {
    std::vector<std::uint8_t> data(16);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(a * 7 + i);
    text += record(0, a, data);
  }
  return text + record(1, 0, {});
}

template <typename W>
W* widget(ui::MainWindow& window, const char* name) {
  return qobject_cast<W*>(window.binding().widget(name));
}

TEST(FirmwareUpdateView, LoadUpdateAndStayResponsiveThroughTheErase) {
  test::qt_app();
  test::TestHome home;
  const std::string hex = home.file("firmware.hex");
  std::ofstream(hex, std::ios::binary) << small_image();
  const std::string address = test::unique_loopback();
  test::SimProcess sim(
      {"--listen", address + ":50000", "--erase-time", "3000", "--fw-after", "426", "--trace"});
  ASSERT_TRUE(sim.ok());

  ServiceCore core;
  ui::MainWindow window;
  auto file_chosen = [&core](const std::string& button, const std::string&, const std::string& path) {
    core.file_chosen(button, path);
  };
  ui::CoreBridge bridge(window, {core.loop(), core.form(), core.input(), &core.live_chart(), file_chosen});
  std::vector<std::string> boxes;
  bridge.set_message_presenter([&](const MessageBoxRequest& r, bool) {
    boxes.push_back(r.text);
    return MessageAnswer::Ok;
  });
  bridge.set_file_chooser([&](QFileDialog&, const std::string&) { return std::optional<std::string>(hex); });
  core.start({"qrm-service", "/IP", address});
  bridge.attach();
  std::thread core_thread([&core] { core.loop().run(); });
  window.show();
  test::bring_to_front(window, "tabPage_Maintenance");

  auto* load = widget<QAbstractButton>(window, "button_LoadHex");
  auto* update = widget<QAbstractButton>(window, "button_UpdateDevice");
  auto* bar = widget<QProgressBar>(window, "progressBar_Bootloader");
  auto* status = widget<QLabel>(window, "label_status");
  ASSERT_TRUE(load && update && bar && status);
  EXPECT_FALSE(update->isEnabled()) << "no file chosen yet";

  // What the window sees while the test waits; everything happens in its own
  // event loop.
  std::vector<std::string> statuses;
  int highest_progress = 0, ticks = 0, ticks_while_blocked = 0;
  bool shot_taken = false;
  std::atomic<bool> probe_posted{false}, probe_ran{false};
  QObject::connect(&bridge, &ui::CoreBridge::changes_applied, [&] {
    const std::string s = status->text().toStdString();
    if (statuses.empty() || statuses.back() != s) statuses.push_back(s);
    highest_progress = std::max(highest_progress, bar->value());
    if (!shot_taken && bar->value() > 0) {
      shot_taken = true;
      window.grab().save(QString::fromStdString(test::shots_dir() + "/firmware_update_running.png"));
    }
  });
  auto seen = [&](const std::string& text) {
    return std::find(statuses.begin(), statuses.end(), text) != statuses.end();
  };
  QTimer ticker;
  ticker.setInterval(10);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    ++ticks;
    if (probe_posted && !probe_ran) ++ticks_while_blocked;
    // Once the erase has been sent, a probe posted to the core waits for it.
    if (!probe_posted && !sim.lines().empty() &&
        sim.lines().back().find("?BC00000002") != std::string::npos) {
      probe_posted = true;
      core.loop().post([&] { probe_ran = true; });
    }
    window.repaint();
  });
  ticker.start();

  auto run_until = [&](const std::function<bool()>& done, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
  };
  ASSERT_TRUE(run_until([&] { return seen("Connected"); }, 20000));
  load->click();
  ASSERT_TRUE(run_until([&] { return update->isEnabled(); }, 5000)) << "a file was chosen";
  update->click();
  const std::size_t connected_before = std::count(statuses.begin(), statuses.end(), "Connected");
  EXPECT_TRUE(run_until(
      [&] {
        return seen("Firmware update done") &&
               static_cast<std::size_t>(std::count(statuses.begin(), statuses.end(), "Connected")) >
                   connected_before;
      },
      40000));
  ticker.stop();
  window.grab().save(QString::fromStdString(test::shots_dir() + "/firmware_update_done.png"));

  bridge.release();
  core.loop().quit();
  core_thread.join();
  core.shutdown();
  bridge.detach();

  EXPECT_TRUE(boxes.empty()) << boxes.front();
  EXPECT_EQ(highest_progress, bar->maximum()) << "every line counted";
  EXPECT_EQ(bar->value(), 0);
  EXPECT_TRUE(probe_posted);
  EXPECT_GT(ticks_while_blocked, 0) << "the core was held by the erase";
  EXPECT_FALSE(seen("Communication error with Device"));
  EXPECT_EQ(widget<QLabel>(window, "label_uc_Version")->text().toStdString(), "4.26");
}

}  // namespace
}  // namespace qrm
