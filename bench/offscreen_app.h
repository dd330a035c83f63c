#pragma once
// The one QApplication of a window benchmark, on the offscreen platform
// unless the environment names another. The argument vector lives as long
// as the application.

#include <QApplication>
#include <cstdlib>

namespace qrm::bench {

inline QApplication& offscreen_app() {
  static int argc = 1;
  static char name[] = "qrm_bench";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return new QApplication(argc, argv);
  }();
  return *app;
}

}  // namespace qrm::bench
