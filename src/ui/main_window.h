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

class QFileDialog;

namespace qrm::ui {

class HelpWindow;
class LiveChartView;
class FastChartView;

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

 signals:
  void chart_shown_changed(bool shown);
  void closing();

 protected:
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  QWidget* build_page(const PageInfo& info);
  QWidget* build_sub_pages(const char* control_name, std::string_view parent_page);
  QWidget* build_bottom_strip();

  ControlBinding binding_;
  QTabWidget* tab_control_ = nullptr;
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
