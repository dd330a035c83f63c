#pragma once
// A real core with the real window over it, driven step by step: the core's
// loop runs on the test thread (run_ready), the window's events are processed
// in between, so every hand-off the threads make in the program is made here
// too, only in a fixed order.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QAbstractButton>
#include <QLabel>
#include <QTabWidget>
#include <QTest>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/service_core.h"
#include "support/test_env.h"
#include "ui/core_bridge.h"
#include "ui/main_window.h"

namespace qrm::test {

inline QApplication& qt_app() {
  static int argc = 1;
  static char name[] = "test_ui";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    // The user's settings file must not be read or written by tests.
    static TestHome home;
    setenv("XDG_CONFIG_HOME", home.config_home().c_str(), 1);
    setenv("XDG_DATA_HOME", home.data_home().c_str(), 1);
    return new QApplication(argc, argv);
  }();
  return *app;
}

inline std::string shots_dir() {
  const std::string dir = std::string(QRM_BUILD_DIR) + "/ui-shots";
  QDir().mkpath(QString::fromStdString(dir));
  return dir;
}

// Makes a page the current one of its page control and of every page control
// above it.
inline void bring_to_front(ui::MainWindow& window, const std::string& page_name) {
  QWidget* page = window.page(page_name);
  ASSERT_NE(page, nullptr) << page_name;
  for (QWidget* w = page->parentWidget(); w; w = w->parentWidget()) {
    auto* tabs = qobject_cast<QTabWidget*>(w);
    if (!tabs) continue;
    for (int i = 0; i < tabs->count(); ++i) {
      if (tabs->widget(i) == page || tabs->widget(i)->isAncestorOf(page)) tabs->setCurrentIndex(i);
    }
  }
  QCoreApplication::processEvents();
}

// Texts that do not fit the room their widget got.
inline std::vector<std::string> clipped_texts(QWidget* page) {
  std::vector<std::string> clipped;
  for (QWidget* w : page->findChildren<QWidget*>()) {
    if (!w->isVisible()) continue;
    auto* label = qobject_cast<QLabel*>(w);
    auto* button = qobject_cast<QAbstractButton*>(w);
    if (!(label && !label->wordWrap() && !label->text().isEmpty()) && !(button && !button->text().isEmpty()))
      continue;
    if (w->width() < w->minimumSizeHint().width()) {
      clipped.push_back(w->objectName().toStdString() + " '" +
                        (label ? label->text() : button->text()).left(30).toStdString() + "'");
    }
  }
  return clipped;
}

class WindowTest : public ::testing::Test {
 protected:
  WindowTest() {
    qt_app();
    core = std::make_unique<ServiceCore>();
    window = std::make_unique<ui::MainWindow>();
    bridge = std::make_unique<ui::CoreBridge>(
        *window,
        ui::CoreParts{core->loop(), core->form(), core->input(), &core->live_chart(),
                      [this](const std::string& button, const std::string& dialog, const std::string& path) {
                        chosen_files.push_back({button, dialog, path});
                      },
                      &core->fast_chart()});
    bridge->set_message_presenter([this](const MessageBoxRequest& r, bool) {
      shown_boxes.push_back(r);
      return answer;
    });
    core->start({"qrm-service"});
    // No link activity: the tests drive what the cycle would do.
    core->timer_com().stop();
    core->timer_ChartRun().stop();
    bridge->attach();
    window->show();
    pump();
  }
  ~WindowTest() override {
    bridge->detach();
    bridge.reset();
    window.reset();
  }

  // Runs what the core has queued and what the window has queued, until both
  // are idle.
  void pump() {
    for (int i = 0; i < 50; ++i) {
      const int steps = core->loop().run_ready();
      QCoreApplication::processEvents();
      if (steps == 0 && i > 2) break;
    }
  }

  template <typename W>
  W* widget(const std::string& name) {
    return qobject_cast<W*>(window->binding().widget(name));
  }

  // Runs an action on the core, as the core's thread would, then pumps.
  template <typename F>
  void on_core(F f) {
    core->loop().post(f);
    pump();
  }

  std::unique_ptr<ServiceCore> core;
  std::unique_ptr<ui::MainWindow> window;
  std::unique_ptr<ui::CoreBridge> bridge;
  std::vector<MessageBoxRequest> shown_boxes;
  struct ChosenFile {
    std::string button, dialog, path;
  };
  std::vector<ChosenFile> chosen_files;
  MessageAnswer answer = MessageAnswer::Ok;
};

}  // namespace qrm::test
