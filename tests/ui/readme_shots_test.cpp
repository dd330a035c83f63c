// The pictures of the README's tour: the window over a core connected to the
// simulator with the demo profile, at the size a 1366 x 768 screen gives it,
// once values have moved and the chart has drawn. Each page goes to the
// build tree's ui-shots; with QRM_UPDATE_DOC_IMAGES=1 also to docs/images,
// where the committed copies live.

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "support/sim_process.h"
#include "support/test_env.h"
#include "ui/live_chart_view.h"
#include "window_fixture.h"

namespace qrm {
namespace {

// The README keeps its pictures small.
constexpr qint64 kMostBytesPerPicture = 150 * 1024;
constexpr int kPictureWidth = 1000;
// Chart samples (two a second) before the pictures are taken.
constexpr std::size_t kSamples = 30;

TEST(ReadmeShots, MainPagesOfTheLiveDemo) {
  test::qt_app();
  const std::string host = test::unique_loopback();
  test::SimProcess sim({"--listen", host + ":50000", "--profile", "demo"});
  ASSERT_TRUE(sim.ok());
  ServiceCore core;
  ui::MainWindow window;
  ui::CoreBridge bridge(window, {core.loop(), core.form(), core.input(), &core.live_chart(), {}});
  bridge.set_message_presenter([](const MessageBoxRequest&, bool) { return MessageAnswer::Ok; });
  core.start({"qrm-service", "/IP", host, "--locale", "en_US"});
  bridge.attach();
  std::thread core_thread([&core] { core.loop().run(); });
  window.resize(1100, 700);
  window.show();
  // A one-minute chart, so the first seconds of the demo fill it visibly.
  core.loop().post([&core] {
    core.input().set_text("textBox_Chart_Temp_NrOfPoints", "1");
    core.input().click("button_Chart_Temp_Set");
  });

  auto* status = qobject_cast<QLabel*>(window.binding().widget("label_status"));
  QElapsedTimer clock;
  clock.start();
  // Connected, and the chart has some seconds of samples to draw.
  while (clock.elapsed() < 30000 &&
         !(status->text() == "Connected" && window.live_chart()->point_count() >= kSamples)) {
    QTest::qWait(50);
  }
  const bool live = status->text() == "Connected" && window.live_chart()->point_count() >= kSamples;

  const bool update_docs = std::getenv("QRM_UPDATE_DOC_IMAGES") != nullptr;
  const std::string docs = std::string(QRM_SOURCE_DIR) + "/docs/images";
  if (update_docs) std::filesystem::create_directories(docs);
  const struct {
    const char* page;
    const char* file;
  } shots[] = {
      {"tabPage_Monitor", "monitor.png"},
      {"tabPage_Chart", "chart.png"},
      {"tabPage_Settings", "operation.png"},
      {"tabPage_Maintenance", "maintenance.png"},
  };
  for (const auto& s : shots) {
    test::bring_to_front(window, s.page);
    if (std::string(s.page) == "tabPage_Chart") window.live_chart()->replot();
    QTest::qWait(100);
    const QImage picture = window.grab()
                               .toImage()
                               .scaledToWidth(kPictureWidth, Qt::SmoothTransformation)
                               .convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
    const std::string shot = test::shots_dir() + "/readme_" + s.file;
    EXPECT_TRUE(picture.save(QString::fromStdString(shot), "PNG", 0)) << shot;
    EXPECT_LE(std::filesystem::file_size(shot), static_cast<std::uintmax_t>(kMostBytesPerPicture)) << shot;
    if (update_docs && live) {
      EXPECT_TRUE(picture.save(QString::fromStdString(docs + "/" + s.file), "PNG", 0));
    }
  }

  bridge.release();
  core.loop().quit();
  core_thread.join();
  core.shutdown();
  bridge.detach();
  EXPECT_TRUE(live) << status->text().toStdString();
}

}  // namespace
}  // namespace qrm
