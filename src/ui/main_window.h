#pragma once
// The main window: the page control with every page, the bottom strip, the
// help window and the file dialogs. It is a passive view: it shows what the
// core publishes through the binding and reports what the user does.

#include <QTabWidget>
#include <QWidget>
#include <map>
#include <string>
#include <vector>

#include "ui/control_binding.h"
#include "ui/window_layout.h"
#include "ui/window_memory.h"

class QFileDialog;

namespace qrm::ui {

class HelpWindow;
class LiveChartView;
class FastChartView;
class PageTabRows;

inline constexpr int kWindowWidth = 922;
inline constexpr int kWindowHeight = 716;
inline constexpr const char* kWindowName = "Form1";

class MainWindow : public QWidget {
  Q_OBJECT
 public:
  explicit MainWindow(QWidget* parent = nullptr);
  ~MainWindow() override;

  ControlBinding& binding() { return binding_; }
  QTabWidget* pages() const { return tab_control_; }
  HelpWindow* help_window() const { return help_; }
  LiveChartView* live_chart() const { return live_chart_; }
  FastChartView* fast_chart() const { return fast_chart_; }
  QFileDialog* file_dialog(const std::string& name) const;
  QWidget* page(const std::string& name) const;

  // The tab texts of the main page control, left to right.
  std::vector<std::string> tab_texts() const;
  // Shows exactly these pages of the main page control, in this order.
  void show_pages(const std::vector<std::string>& page_names);
  bool chart_shown() const;

  void centre_on_screen();
  // The size the window opens at on a screen with this free area: the
  // design size, grown so the Monitor page shows whole, then cut to what the
  // screen holds with room for the window frame (pages scroll within).
  QSize opening_size(const QRect& available) const;
  PageTabRows* tab_rows() const { return tab_rows_; }

  // Where the window is, its size, and the page it shows.
  WindowPlacement placement() const;
  // Puts the window where it was, inside the free area of the screen it was
  // on (or the main screen), instead of the opening size; shows the page
  // again if it is among the pages shown now. Call before show().
  void restore_placement(const WindowPlacement& placement);
  // The control name of the page in front; empty when none.
  std::string current_page() const;

 signals:
  void chart_shown_changed(bool shown);
  void closing();

 protected:
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  QWidget* build_page(const PageInfo& info);
  QWidget* build_sub_pages(const char* control_name, std::string_view parent_page);
  QWidget* build_bottom_strip();

  ControlBinding binding_;
  QTabWidget* tab_control_ = nullptr;
  PageTabRows* tab_rows_ = nullptr;
  bool fitted_ = false;
  HelpWindow* help_ = nullptr;
  LiveChartView* live_chart_ = nullptr;
  FastChartView* fast_chart_ = nullptr;
  struct PageEntry {
    QWidget* widget;
    QString text;
  };
  std::map<std::string, PageEntry> main_pages_;
  std::map<std::string, QWidget*> all_pages_;
  std::map<std::string, QFileDialog*> dialogs_;
};

}  // namespace qrm::ui
