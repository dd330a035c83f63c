/*
 * Connects the window with a core that runs on its own loop. User actions and chart requests are
 * posted to that loop; form changes, chart updates and message boxes come back as queued calls on
 * the bridge's thread. attach hands over the window's design state and installs the callbacks, and
 * detach removes them. A question with a choice blocks the core thread until the box is answered
 * or release supplies a default. The mutex guards the list of waiting questions and the released
 * flag, which decide together whether a question may still wait.
 */
#include "ui/core_bridge.h"

#include <QFileDialog>
#include <QMessageBox>

#include "ui/file_dialogs.h"
#include "ui/group_builder.h"
#include "ui/fast_chart_view.h"
#include "ui/live_chart_view.h"
#include "ui/main_window.h"

namespace qrm::ui {

namespace {

// Seeds one control with what the window was built with. A control the core
// already made keeps the core's state, except texts and lists the core never
// filled in (a button the cycle only enables, a caption of a check box).
void seed(FormModel& form, const ControlState& design) {
  Control* c = form.find(design.name);
  // A name used with two different kinds is reported and left alone; seeding it would write state
  // that does not fit the core's control.
  if (c && c->kind() != design.kind) {
    std::fprintf(stderr, "window: control %s is a %s in the core but a %s in the window\n",
                 design.name.c_str(), control_kind_name(c->kind()), control_kind_name(design.kind));
    return;
  }
  // Must be noted before the control is created, as c is no longer null afterwards. It decides
  // whether the flags and values below may be taken from the window.
  const bool fresh = c == nullptr;
  if (fresh) c = &form.control(design.name, design.kind);
  if (c->text().empty() && !design.text.empty()) c->set_text(design.text);
  if (c->items().empty() && !design.items.empty()) c->set_items(design.items);
  if (c->lines().empty()) {
    for (const std::string& line : design.lines) c->append_line(line);
  }
  if (!fresh) return;
  c->set_enabled(design.enabled);
  c->set_visible(design.visible);
  c->set_checked(design.checked);
  // -1 stands for no selection and is not passed on. The items were set above, so the index
  // already has its list.
  if (design.selected >= 0) c->set_selected(design.selected);
  if (design.kind == ControlKind::ProgressBar) {
    c->set_maximum(design.maximum);
    c->set_value(design.value);
  }
}

QMessageBox::Icon to_icon(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::Information:
      return QMessageBox::Information;
    case MessageIcon::Warning:
      return QMessageBox::Warning;
    case MessageIcon::Error:
      return QMessageBox::Critical;
    case MessageIcon::Question:
      return QMessageBox::Question;
    case MessageIcon::None:
      break;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

// A Yes/No question the core thread waits on; answered once, by the user or
// by the window closing.
struct CoreBridge::PendingAnswer {
  // Setting a promise twice throws. The user and release() can both answer, so the atomic exchange
  // lets only the first one through.
  std::promise<MessageAnswer> promise;
  std::atomic<bool> answered{false};
  MessageButtons buttons = MessageButtons::YesNo;
  void answer(MessageAnswer a) {
    if (!answered.exchange(true)) promise.set_value(a);
  }
};

// Without a needed answer the box opens and the function returns Ok at once; with one it runs the
// box's own event loop until it closes.
MessageAnswer show_message_box(QWidget* parent, const MessageBoxRequest& request, bool needs_answer) {
  QMessageBox::StandardButtons buttons = QMessageBox::Ok;
  if (request.buttons == MessageButtons::YesNo) buttons = QMessageBox::Yes | QMessageBox::No;
  if (request.buttons == MessageButtons::OkCancel) buttons = QMessageBox::Ok | QMessageBox::Cancel;
  auto* box =
      new QMessageBox(to_icon(request.icon), qstr(request.title), qstr(request.text), buttons, parent);
  box->setAttribute(Qt::WA_DeleteOnClose);
  if (!needs_answer) {
    // The core does not wait; the box stays until the user closes it.
    box->setWindowModality(Qt::WindowModal);
    box->open();
    return MessageAnswer::Ok;
  }
  switch (box->exec()) {
    case QMessageBox::Yes:
      return MessageAnswer::Yes;
    case QMessageBox::No:
      return MessageAnswer::No;
    case QMessageBox::Cancel:
      return MessageAnswer::Cancel;
    default:
      break;
  }
  // A plain Ok has no case above and ends here, as does a box closed without a listed button. For
  // a Yes/No question that counts as No.
  return request.buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Ok;
}

CoreBridge::CoreBridge(MainWindow& window, CoreParts core, QObject* parent)
    : QObject(parent), window_(window), core_(std::move(core)) {
  presenter_ = [this](const MessageBoxRequest& r, bool needs_answer) {
    return show_message_box(&window_, r, needs_answer);
  };
  chooser_ = [](QFileDialog& dialog, const std::string& proposed) -> std::optional<std::string> {
    if (!proposed.empty()) dialog.selectFile(qstr(proposed));
    // No value means the user cancelled or nothing was selected; of several files only the first
    // is taken.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().front().toStdString();
  };
  window_.binding().set_action_sink([this](const UserAction& a) { on_user_action(a); });
  connect(&window_, &MainWindow::chart_shown_changed, this, [this](bool shown) {
    if (LiveChart* chart = core_.chart) post([chart, shown] { chart->set_chart_shown(shown); });
  });
  if (LiveChartView* view = window_.live_chart()) {
    connect(view, &LiveChartView::zoom_requested, this, [this](double start, double size) {
      if (LiveChart* chart = core_.chart)
        post([chart, start, size] {
          chart->zoom(start, size);
          chart->publish();
        });
    });
    connect(view, &LiveChartView::reset_requested, this, [this] {
      if (LiveChart* chart = core_.chart)
        post([chart] {
          chart->reset_view();
          chart->publish();
        });
    });
  }
}

CoreBridge::~CoreBridge() { release(); }

// Drops the action once the bridge is released. The lock covers only the flag and is given up
// before the loop is called.
void CoreBridge::post(std::function<void()> action) {
  {
    std::lock_guard<std::mutex> lock(waiting_mutex_);
    if (released_) return;
  }
  core_.loop.post(std::move(action));
}

void CoreBridge::attach() {
  // The widgets are read here, before posting, because they may only be touched on the GUI thread;
  // the core gets copies.
  std::vector<ControlState> design = window_.binding().design_states();
  const bool shown = window_.chart_shown();
  core_.loop.post([this, design = std::move(design), shown] {
    FormModel& form = core_.form;
    // Seeding comes before the snapshot, so the first state sent to the window already holds its
    // own texts and lists where the core had none.
    for (const ControlState& s : design) seed(form, s);
    // Published changes reach the window in the order they were made.
    form.set_change_sink([this](std::vector<ControlChange> changes) {
      QMetaObject::invokeMethod(
          this, [this, changes = std::move(changes)] { apply_changes(changes); }, Qt::QueuedConnection);
    });
    form.set_message_handler([this](const MessageBoxRequest& r) { return request_message(r); });
    // Queued within the same core action that installs the sink, so changes from later actions
    // arrive behind it and are not overwritten by older state.
    std::vector<ControlChange> snapshot = form.snapshot();
    QMetaObject::invokeMethod(
        this, [this, snapshot = std::move(snapshot)] { apply_changes(snapshot); }, Qt::QueuedConnection);
    if (LiveChart* chart = core_.chart) {
      chart->set_chart_shown(shown);
      chart->set_sink([this](ChartUpdate u) {
        QMetaObject::invokeMethod(
            this,
            [this, u = std::move(u)] {
              if (LiveChartView* view = window_.live_chart()) view->apply(u);
            },
            Qt::QueuedConnection);
      });
      chart->publish();
    }
    if (FastChart* fast = core_.fast_chart) {
      fast->set_sink([this](FastChartUpdate u) {
        QMetaObject::invokeMethod(
            this,
            [this, u = std::move(u)] {
              if (FastChartView* view = window_.fast_chart()) view->apply(u);
            },
            Qt::QueuedConnection);
      });
    }
  });
}

void CoreBridge::release() {
  std::vector<std::shared_ptr<PendingAnswer>> waiting;
  {
    // Flag and list are handled under one lock: a question is either in the copied list and gets
    // its default, or it sees the flag and does not wait. The answers are given outside the lock,
    // which request_message takes again when it wakes.
    std::lock_guard<std::mutex> lock(waiting_mutex_);
    released_ = true;
    waiting = waiting_boxes_;
  }
  for (auto& w : waiting) w->answer(default_answer(w->buttons));
}

// Releases first, so a core thread waiting on a question can go on, then takes back the callbacks,
// which capture this bridge.
void CoreBridge::detach() {
  release();
  core_.form.set_change_sink({});
  core_.form.set_message_handler({});
  if (core_.chart) core_.chart->set_sink({});
  if (core_.fast_chart) core_.fast_chart->set_sink({});
}

void CoreBridge::apply_changes(const std::vector<ControlChange>& changes) {
  for (const ControlChange& c : changes) {
    // The main page list goes to the window, which arranges its pages itself; the binding would
    // ignore it.
    if (c.state.kind == ControlKind::PageSet && c.state.name == kMainPageControl) {
      window_.show_pages(c.state.items);
      continue;
    }
    window_.binding().apply(c);
  }
  // Counted and signalled once per batch, after its last change, so a listener sees the batch
  // completely applied.
  ++applied_batches_;
  emit changes_applied();
}

// Must not be called on the bridge's own thread when an answer is needed: the box is queued to
// that thread, which would be blocked waiting for it.
MessageAnswer CoreBridge::request_message(const MessageBoxRequest& request) {
  const bool needs_answer = request.buttons != MessageButtons::Ok;
  if (!needs_answer) {
    QMetaObject::invokeMethod(
        this, [this, request] { presenter_(request, false); }, Qt::QueuedConnection);
    return MessageAnswer::Ok;
  }
  // Shared between this call, the waiting list and the queued box. If release() answers first and
  // this call returns, a later click still finds a live object and is ignored.
  auto waiting = std::make_shared<PendingAnswer>();
  waiting->buttons = request.buttons;
  std::future<MessageAnswer> answer = waiting->promise.get_future();
  {
    std::lock_guard<std::mutex> lock(waiting_mutex_);
    if (released_) return default_answer(request.buttons);
    waiting_boxes_.push_back(waiting);
  }
  QMetaObject::invokeMethod(
      this, [this, request, waiting] { waiting->answer(presenter_(request, true)); }, Qt::QueuedConnection);
  const MessageAnswer a = answer.get();
  std::lock_guard<std::mutex> lock(waiting_mutex_);
  std::erase(waiting_boxes_, waiting);
  return a;
}

void CoreBridge::on_user_action(const UserAction& action) {
  UserInput& input = core_.input;
  LiveChart* chart = core_.chart;
  switch (action.kind) {
    case UserAction::Kind::Click:
      // Buttons that open a file dialog are not sent as clicks; the core hears of them only once a
      // file was chosen.
      if (dialog_button(action.control)) {
        ask_for_file(action);
        return;
      }
      // The name is copied because the action is only borrowed for this call, while the posted
      // work runs later. The chart is published afterwards, since an input may have changed what
      // it shows.
      post([&input, chart, name = action.control] {
        input.click(name);
        if (chart) chart->publish();
      });
      return;
    case UserAction::Kind::Text:
      post([this, &input, chart, name = action.control, text = action.text] {
        input.set_text(name, text);
        if (chart) chart->publish();
        // Confirmed before the change itself comes back, so the editor knows
        // the core has caught up with this keystroke.
        QMetaObject::invokeMethod(
            this, [this, name] { window_.binding().edit_confirmed(name); }, Qt::QueuedConnection);
      });
      return;
    case UserAction::Kind::Checked:
      post([&input, chart, name = action.control, checked = action.checked] {
        input.set_checked(name, checked);
        if (chart) chart->publish();
      });
      return;
    case UserAction::Kind::Selected:
      post([&input, name = action.control, index = action.index] { input.select(name, index); });
      return;
  }
}

// Expects a control for which dialog_button has found an entry, as on_user_action checks; the
// result is used without a test.
void CoreBridge::ask_for_file(const UserAction& action) {
  const FileDialogButton* b = dialog_button(action.control);
  QFileDialog* dialog = window_.file_dialog(std::string(b->dialog));
  if (!dialog) return;
  const FileDialogInfo* info = find_file_dialog(b->dialog);
  // The button's own name wins over the dialog's default. With the name "log" and the instance "2"
  // the proposal is "log 2"; without a name it stays empty and the instance is not proposed alone.
  std::string proposed(!b->proposed_name.empty() ? b->proposed_name
                                                 : (info ? info->default_name : std::string_view{}));
  if (!proposed.empty() && !instance_.empty()) proposed += " " + instance_;
  const std::optional<std::string> chosen = chooser_(*dialog, proposed);
  if (!chosen || !core_.file_chosen) return;
  const std::string path = *chosen;
  // The path is handed over on the core loop, with the button and dialog names copied because this
  // call has returned by then.
  post([this, button = action.control, name = std::string(b->dialog), path] {
    core_.file_chosen(button, name, path);
  });
}

}  // namespace qrm::ui
