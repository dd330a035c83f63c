#include "ui/run_window.h"

#include <pthread.h>
#include <signal.h>

#include <QApplication>
#include <QLocale>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/access_level.h"
#include "app/demo_simulator.h"
#include "app/service_core.h"
#include "app/startup_options.h"
#include "platform/number_format.h"
#include "platform/paths.h"
#include "platform/settings_store.h"
#include "ui/core_bridge.h"
#include "ui/main_window.h"

namespace qrm {

namespace {

constexpr const char* kNoWindowHint =
    "Run it without a window with:  qrm-service --headless [options]\n"
    "(the demo without a window: qrm-service --headless --demo, or ./scripts/run.sh --headless)\n";
constexpr const char* kNoDisplay =
    "qrm-service: no display is available for the window (neither DISPLAY nor WAYLAND_DISPLAY is set).\n";

bool has_env(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

// The desktop's separators decide how numbers are shown and read.
void take_number_format_from_desktop() {
  const QLocale locale = QLocale::system();
  set_current_number_format(NumberFormat(QString(locale.decimalPoint()).toStdString(),
                                         QString(locale.groupSeparator()).toStdString()));
}

}  // namespace

bool display_available() {
  return has_env("DISPLAY") || has_env("WAYLAND_DISPLAY") || has_env("QT_QPA_PLATFORM");
}

int run_window(int argc, char** argv, std::vector<std::string> args) {
  // main() has refused a bad instance name already.
  std::string instance_error;
  const std::string instance = instance_from_args(args, instance_error);
  SettingsStore settings(settings_file_path(instance));
  if (!display_available()) {
    std::fputs(kNoDisplay, stderr);
    std::fputs(kNoWindowHint, stderr);
    return 2;
  }
  // A peer that closes a socket must not end the program.
  signal(SIGPIPE, SIG_IGN);
  // SIGINT, SIGTERM and SIGHUP close the window like its close button, so the core
  // shuts down and the demo's simulator is stopped. They are taken by one
  // thread with sigwait; no work happens in a signal handler.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGHUP);  // the terminal closed
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  // A display that is named but cannot be reached ends the toolkit with a
  // fatal message of its own; add the way out before it does.
  qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    if (type == QtFatalMsg) std::fputs(kNoWindowHint, stderr);
  });
  QApplication app(argc, argv);
  app.setApplicationName(QStringLiteral("qrm-service"));
  take_number_format_from_desktop();

  // The demo's simulator runs before the core starts, so its address reaches
  // the core like any "/IP" option.
  DemoSimulator demo;
  if (!start_demo_if_asked(args, demo)) return 1;

  ServiceCore core;
  core.use_settings(settings);

  ui::MainWindow window;
  if (const auto placement = ui::load_window_placement(settings)) window.restore_placement(*placement);
  // A file picked in one of the window's dialogs goes to the procedure of the
  // button that asked for it.
  auto file_chosen = [&core](const std::string& button, const std::string&, const std::string& path) {
    core.file_chosen(button, path);
  };
  ui::CoreBridge bridge(
      window, {core.loop(), core.form(), core.input(), &core.live_chart(), file_chosen, &core.fast_chart()});
  bridge.set_instance(instance);
  core.start(args);
  bridge.attach();

  std::thread core_thread([&core] { core.loop().run(); });
  std::atomic<bool> exiting{false};
  std::thread signal_waiter([&window, &exiting, stop_signals] {
    int sig = 0;
    sigwait(&stop_signals, &sig);
    if (!exiting)
      QMetaObject::invokeMethod(
          &window, [&window] { window.close(); }, Qt::QueuedConnection);
  });
  // Open message boxes or the help window do not keep the program running.
  QObject::connect(&window, &ui::MainWindow::closing, &app, &QCoreApplication::quit);
  // Taken as the window closes, written once the core no longer uses the
  // settings file.
  std::optional<ui::WindowPlacement> closed_at;
  QObject::connect(&window, &ui::MainWindow::closing, &window,
                   [&window, &closed_at] { closed_at = window.placement(); });
  window.show();
  const int rc = app.exec();
  exiting = true;
  // The waiter may still sit in sigwait when the window was closed by hand.
  pthread_kill(signal_waiter.native_handle(), SIGTERM);
  signal_waiter.join();

  // Stop the core before anything it talks to goes away; a question the core
  // waits on is answered with the answer that changes nothing.
  bridge.release();
  core.loop().quit();
  core_thread.join();
  core.shutdown();
  bridge.detach();
  if (closed_at && !ui::save_window_placement(settings, *closed_at)) {
    std::fprintf(stderr, "qrm-service: the window's place could not be kept in %s\n",
                 settings.path().c_str());
  }
  demo.stop();
  return rc;
}

}  // namespace qrm
