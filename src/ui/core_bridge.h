#pragma once
// The hand-off between the core's thread and the window's thread.
//
// Core to window: the form model's published changes, the live chart's
// updates and message box requests arrive on the core thread and are queued
// to the window's thread, where the binding applies them. A Yes/No box makes
// the core thread wait for the answer, as a modal box would; every other box
// is shown without holding the core up.
//
// Window to core: clicks, edits, ticks and picks become actions posted to the
// core's loop; they run between ticks, so the window never waits for device
// I/O. A button that first asks for a file shows its dialog here and posts
// the chosen path.

#include <QObject>
#include <QPointer>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/event_loop.h"
#include "form/form_model.h"
#include "form/user_input.h"
#include "monitor/live_chart.h"
#include "recorder/fast_chart.h"
#include "ui/control_binding.h"

namespace qrm::ui {

class MainWindow;
}  // namespace qrm::ui
class QFileDialog;
namespace qrm::ui {

struct CoreParts {
  EventLoop& loop;
  FormModel& form;
  UserInput& input;
  LiveChart* chart = nullptr;
  // Runs on the core thread when the user picked a file for a button.
  std::function<void(const std::string& button, const std::string& dialog, const std::string& path)>
      file_chosen;
  FastChart* fast_chart = nullptr;
};

class CoreBridge : public QObject {
  Q_OBJECT
 public:
  CoreBridge(MainWindow& window, CoreParts core, QObject* parent = nullptr);
  ~CoreBridge() override;

  // Seeds the form model with the window's design state where the core has
  // none, installs the sinks and applies a full snapshot. Posted to the core;
  // the window fills in as soon as the core runs it.
  void attach();
  // Releases a core thread that waits for a Yes/No answer and stops taking
  // requests; call before the core stops.
  void release();
  // Removes the sinks from the core. Only when the core's thread has stopped.
  void detach();

  // Message boxes are shown by this function on the window's thread; tests
  // replace it to answer without a person.
  using MessagePresenter = std::function<MessageAnswer(const MessageBoxRequest&, bool needs_answer)>;
  void set_message_presenter(MessagePresenter presenter) { presenter_ = std::move(presenter); }

  // Runs a file dialog and gives the chosen path, or nothing when the user
  // cancelled; tests replace it to choose without a person.
  using FileChooser =
      std::function<std::optional<std::string>(QFileDialog& dialog, const std::string& proposed)>;
  void set_file_chooser(FileChooser chooser) { chooser_ = std::move(chooser); }
  // --instance NAME: the file names the dialogs propose carry it, so two
  // tools on one machine do not offer the same log file.
  void set_instance(std::string name) { instance_ = std::move(name); }

  // Changes applied so far (for tests and the latency probe).
  std::size_t applied_batches() const { return applied_batches_; }

 signals:
  void changes_applied();

 private:
  void on_user_action(const UserAction& action);
  void post(std::function<void()> action);
  void apply_changes(const std::vector<ControlChange>& changes);
  MessageAnswer request_message(const MessageBoxRequest& request);  // core thread
  void ask_for_file(const UserAction& action);

  MainWindow& window_;
  CoreParts core_;
  MessagePresenter presenter_;
  FileChooser chooser_;
  std::string instance_;
  std::size_t applied_batches_ = 0;

  // Answers the core thread is waiting for.
  struct PendingAnswer;
  std::mutex waiting_mutex_;
  std::vector<std::shared_ptr<PendingAnswer>> waiting_boxes_;
  bool released_ = false;
};

// The standard presenter: a QMessageBox with the title, text, icon and
// buttons asked for.
MessageAnswer show_message_box(QWidget* parent, const MessageBoxRequest& request, bool needs_answer);

}  // namespace qrm::ui
