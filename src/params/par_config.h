#pragma once
// The walk over the parameter catalogue. One procedure and one table serve
// every job on the settings: read all, write the edited values, refresh the
// monitor values, check typed input, read the limits, import and export a
// configuration file, record monitor history and build a settings dump.
//
// Rows only queue their reads; BulkParMultipleValues fetches the queue with
// bulk reads of up to 50 values. The steps supplied by other subsystems (file
// access, dump records, history, serial-number guard, closing steps, error
// texts) are hooks: the walk runs with any of them empty.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "form/form_model.h"
#include "link/link_state.h"
#include "params/catalogue.h"
#include "params/parameter_commands.h"
#include "platform/number_format.h"

namespace qrm {

// What a walk over the catalogue does. The numbers are the device tool's own
// mode numbers (3 is not assigned); they show in debug traces and tests.
enum class WalkMode : int {
  ReadAll = 0,
  Write = 1,
  Close = 2,  // no row action; only the closing steps run
  Refresh = 4,
  Import = 5,
  Export = 6,
  Record = 7,
  Check = 8,
  ReadLimits = 9,
  Dump = 10,
};

// Sections of the configuration file.
inline constexpr std::string_view kIniSectionPar = "SRV_PAR";
inline constexpr std::string_view kIniSectionText = "BIG_PAR";

// Texts shown for values.
inline constexpr std::string_view kTextNotAvailable = "NA";
inline constexpr std::string_view kTextTypeError = "Typ Err";
inline constexpr std::string_view kTextChoiceError = "ERROR!";
inline constexpr std::string_view kStatusReading = "Reading Parameter";
inline constexpr std::string_view kStatusWriting = "Writing Parameter";
// The hint on an editor once its device limits are known ("Limits: 0.000 … 5.000").
inline constexpr std::string_view kLimitsTooltipPrefix = "Limits: ";
inline constexpr std::string_view kLimitsTooltipSeparator = " \xE2\x80\xA6 ";

// One pending bulk read entry.
struct sBulkParRecords {
  std::int32_t instance = 0;
  std::uint32_t parameter_id = 0;
  double scale = 1.0;
  std::int32_t decimals = 0;
  std::int32_t entry_kind = 0;  // 1 = value or number row, 2 = choice row
  std::int32_t offset = 0;
};

inline constexpr std::int32_t kBulkEntryValue = 1;
inline constexpr std::int32_t kBulkEntryChoice = 2;
inline constexpr std::size_t kBulkParCapacity = 1000;

// Rounds to the nearest integer, halves to the even neighbour (2.5 -> 2,
// 3.5 -> 4), whatever the floating-point environment's rounding mode is.
double round_half_even(double q);

class ParConfig {
 public:
  // Binds every row to its controls once and gives them their first texts.
  // Tests pass a small table of their own.
  ParConfig(FormModel& form, LinkState& link, ParameterCommands& par,
            std::span<const CatalogueRow> rows = catalogue());

  void PAR_Config(WalkMode iMode);

  // --- row rules; each returns true to end the walk ---------------------------
  bool PAR_TextB(WalkMode iMode, std::uint32_t Inst, std::uint32_t ParID, Control& labelValue,
                 Control* textBoxVal, double Factor, int NbDeci);
  bool PAR_Combo(WalkMode iMode, std::uint32_t Inst, std::uint32_t ParID, Control& labelValue,
                 Control& comboBoxValue, int offset);
  bool PAR_String(WalkMode iMode, std::uint32_t Inst, std::uint32_t ParNR, Control& labelValue,
                  Control& textBoxVal);

  // Sends the pending list in requests of at most 50 and fills the labels.
  void BulkParMultipleValues();

  // --- hooks -------------------------------------------------------------------
  // One row's configuration-file access (mode 5 or 6). editor is null on
  // value rows.
  std::function<void(WalkMode mode, std::string_view group, std::string_view key, std::string_view def,
                     Control& label, Control* editor)>
      IniFile;
  // Whether the file's serial number equals the connected device's.
  std::function<bool()> IsSerialNumberEqual;
  // One settings dump record (mode 10).
  std::function<void(std::uint32_t ParID, std::uint8_t Inst, std::uint32_t Value)> CreateFile_vupar_AddPar;
  // One monitor history column (mode 7): column name and the label's tag.
  std::function<void(std::string_view column, std::string_view value)> MonitorHistory_Add;
  std::function<std::string_view(std::int32_t)> GetErrorText;
  // The closing steps of every walk that is not ended early, in this order.
  std::function<void()> ServiceCom_UpdatePbcResxPins;
  std::function<void()> ChekAdsSelfTestTriggerButtons;
  std::function<void()> ChekSinkFilterResetButton;

  // An editor whose imported value had to be cut to fit: it is marked like
  // a bad entry and not written until its text is changed.
  void mark_cut_on_import(Control& editor);
  // True while the mark holds (the text is still the cut one); a changed
  // text drops the mark.
  bool cut_on_import(const Control& editor);

  // --- inspection --------------------------------------------------------------
  std::span<const sBulkParRecords> pending() const { return {BulkParRecords_.data(), BulkParIndex_}; }
  // Number of rows visited by the last walk (tests).
  int rows_visited() const { return rows_visited_; }
  // Entries the last Write walk could not send (no number, not a whole
  // number that fits, cut on import, no acceptable display text, unknown
  // type); they stay in their editors.
  std::size_t skipped_entries() const { return skipped_entries_; }
  // Values the last Write walk sent limited to the device's range, because
  // the editor held one beyond it.
  std::size_t limited_entries() const { return limited_entries_; }

 private:
  struct BoundRow {
    const CatalogueRow* row;
    Control* label;
    Control* editor;  // text box or choice list; null on value rows
    std::string history_column;
    sParLimits limits;  // looked up once per filling of the store
    bool limits_known = false;
    // What the last bulk read showed on a value row, and from which word.
    struct Shown {
      bool valid = false;
      std::uint32_t raw = 0;
      std::uint64_t format_generation = 0;
      std::string text;
      std::string tag;
    } shown;
  };

  bool text_row(WalkMode iMode, std::uint32_t Inst, std::uint32_t ParID, Control& labelValue,
                Control* textBoxVal, double Factor, int NbDeci, BoundRow* bound);
  sParLimits row_limits(BoundRow* bound, std::uint32_t ParID, std::uint32_t Inst);
  void queue(const sBulkParRecords& entry, const sParLimits& limits, Control& label, Control* combo,
             BoundRow* bound);
  bool visit(WalkMode iMode, BoundRow& r);
  void show_bulk_value(const sBulkParRecords& entry, const sParLimits& limits, Control& label, Control* combo,
                       BoundRow* bound, std::uint32_t raw);
  void show_value(const sBulkParRecords& entry, const sParLimits& limits, Control& label, std::uint32_t raw);
  void show_limits(Control& editor, const sParLimits& limits, double Factor, int NbDeci);
  void update_error_description();
  void closing_steps();

  // Editor name -> the cut text it was given on import.
  std::map<std::string, std::string, std::less<>> cut_on_import_;
  FormModel& form_;
  LinkState& link_;
  ParameterCommands& par_;
  Control& label_status_;
  Control& label_CurrentErrorNumber_;
  Control& label_ErrorDescription_;
  Control& checkBox_ImportExpertSettings_;
  // The user's number format, taken at the start of every walk.
  NumberFormat fmt_;
  std::uint64_t format_generation_ = 0;
  // A shown value's texts are formatted here first; kept between walks, so
  // formatting a value does not allocate.
  std::string text_;
  std::string tag_;
  std::vector<BoundRow> rows_;       // rows 1 to 365
  std::vector<BoundRow> text_rows_;  // rows 366 to 377

  std::array<sBulkParRecords, kBulkParCapacity> BulkParRecords_{};
  std::array<Control*, kBulkParCapacity> BulkParRecord_LabelValues_{};
  std::array<Control*, kBulkParCapacity> BulkParRecord_ComboValues_{};
  std::array<sParLimits, kBulkParCapacity> BulkParRecord_Limits_{};
  std::array<BoundRow*, kBulkParCapacity> BulkParRecord_Rows_{};
  std::size_t BulkParIndex_ = 0;
  int rows_visited_ = 0;
  std::size_t skipped_entries_ = 0;
  std::size_t limited_entries_ = 0;
  std::int32_t limits_cache_count_ = -1;
};

}  // namespace qrm
