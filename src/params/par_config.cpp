#include "params/par_config.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "protocol/frame_codec.h"
#include "params/display_format.h"
#include "platform/private_profile.h"

namespace qrm {

namespace {

constexpr double kInt32Min = static_cast<double>(std::numeric_limits<std::int32_t>::min());
constexpr double kInt32Max = static_cast<double>(std::numeric_limits<std::int32_t>::max());

bool fits_int32(double v) { return v >= kInt32Min && v <= kInt32Max; }  // false for NaN

std::int32_t clamp_to_limits(std::int64_t v, const sParLimits& limits) {
  if (v > limits.max_int()) v = limits.max_int();
  if (v < limits.min_int()) v = limits.min_int();
  return static_cast<std::int32_t>(v);
}

float clamp_to_limits(float v, const sParLimits& limits) {
  if (v > limits.max_float()) v = limits.max_float();
  if (v < limits.min_float()) v = limits.min_float();
  return v;
}

// Display texts travel to the device one byte per character. Editors hold
// UTF-8; a character beyond Latin-1 (or broken UTF-8) has no byte and makes
// the text unacceptable.
std::optional<std::string> display_text_bytes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if ((c == 0xC2 || c == 0xC3) && i + 1 < text.size() &&
               (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) {
      const auto next = static_cast<unsigned char>(text[++i]);
      out.push_back(static_cast<char>(((c & 0x03) << 6) | (next & 0x3F)));
    } else {
      return std::nullopt;
    }
  }
  return out;
}

// A display text the device can take: Latin-1 only, room for the closing
// zero byte, and a placeholder syntax the device understands.
std::optional<std::string> acceptable_display_text(std::string_view editor_text) {
  auto bytes = display_text_bytes(editor_text);
  if (!bytes || bytes->size() > kDisplayTextMaxLength) return std::nullopt;
  if (check_DisplayString(*bytes, bytes->size())) return std::nullopt;
  return bytes;
}

}  // namespace

double round_half_even(double q) {
  const double floor_q = std::floor(q);
  const double diff = q - floor_q;
  if (diff < 0.5) return floor_q;
  if (diff > 0.5) return floor_q + 1.0;
  return std::fmod(floor_q, 2.0) == 0.0 ? floor_q : floor_q + 1.0;
}

void ParConfig::mark_cut_on_import(Control& editor) {
  cut_on_import_[editor.name()] = editor.text();
  editor.set_back(colors::kInvalid);
}

bool ParConfig::cut_on_import(const Control& editor) {
  const auto it = cut_on_import_.find(editor.name());
  if (it == cut_on_import_.end()) return false;
  if (it->second == editor.text()) return true;
  cut_on_import_.erase(it);
  return false;
}

ParConfig::ParConfig(FormModel& form, LinkState& link, ParameterCommands& par,
                     std::span<const CatalogueRow> rows)
    : form_(form),
      link_(link),
      par_(par),
      label_status_(form.label("label_status")),
      label_CurrentErrorNumber_(form.label("label_CurrentErrorNumber")),
      label_ErrorDescription_(form.label("label_ErrorDescription")),
      checkBox_ImportExpertSettings_(form.check_box("checkBox_ImportExpertSettings")),
      fmt_(current_number_format()) {
  // Ticked at start: an import keeps a device's own measurement calibration
  // unless the file was made from that very device.
  checkBox_ImportExpertSettings_.set_checked(true);
  rows_.reserve(rows.size());
  for (const CatalogueRow& row : rows) {
    BoundRow bound{&row, &form.label(row.label), nullptr, {}, {}, false, {}};
    bound.label->set_text(row.initial_text);
    switch (row.kind) {
      case RowKind::Value:
        bound.history_column = history_column_name(row);
        break;
      case RowKind::Number:
      case RowKind::Text:
        bound.editor = &form.text_box(row.editor);
        break;
      case RowKind::Choice: {
        bound.editor = &form.combo_box(row.editor);
        // Lists filled later by the hardware variants have no entries of
        // their own; all others start with the empty "no change" entry.
        if (!row.choices.empty()) {
          std::vector<std::string> items;
          items.reserve(row.choices.size() + 1);
          items.emplace_back();
          for (std::string_view c : row.choices) items.emplace_back(c);
          bound.editor->set_items(std::move(items));
        }
        break;
      }
    }
    if (row.walk >= kTextSectionFirst) {
      text_rows_.push_back(std::move(bound));
    } else {
      rows_.push_back(std::move(bound));
    }
  }
}

void ParConfig::PAR_Config(WalkMode iMode) {
  NumberFormat format = current_number_format();
  if (!(format == fmt_)) {
    fmt_ = std::move(format);
    ++format_generation_;
  }
  const std::string remembered_status = label_status_.text();
  std::string walk_status = remembered_status;
  if (iMode == WalkMode::ReadAll || iMode == WalkMode::Write) {
    walk_status = iMode == WalkMode::ReadAll ? kStatusReading : kStatusWriting;
    label_status_.set_text(walk_status);
    // The walk blocks while it talks to the device; show the text first.
    form_.publish();
  }

  BulkParIndex_ = 0;
  rows_visited_ = 0;
  if (iMode == WalkMode::Write) {
    skipped_entries_ = 0;
    limited_entries_ = 0;
  }
  // The store changes only when limits are read; the rows keep what they
  // looked up until then, so a tick does not search the store row by row.
  const std::int32_t stored = par_.limits().LimitStoreCtr();
  if (iMode == WalkMode::ReadLimits || stored != limits_cache_count_) {
    for (BoundRow& r : rows_) r.limits_known = r.shown.valid = false;
    limits_cache_count_ = iMode == WalkMode::ReadLimits ? -1 : stored;
  }

  bool skip_hardware_section = false;
  if (iMode == WalkMode::Import) {
    skip_hardware_section =
        checkBox_ImportExpertSettings_.checked() && !(IsSerialNumberEqual && IsSerialNumberEqual());
  }

  for (BoundRow& r : rows_) {
    const int walk = r.row->walk;
    if (iMode == WalkMode::Import) {
      if (skip_hardware_section && walk >= kHardwareSectionFirst && walk <= kHardwareSectionLast) {
        continue;
      }
      if (walk >= kVuSectionFirst && walk <= kVuSectionLast) continue;
    }
    ++rows_visited_;
    if (visit(iMode, r)) {
      // Ended early: a walk that found the link already gone has said
      // nothing of its own, and its "Writing Parameter" must not stay.
      if (label_status_.text() == walk_status && walk_status != remembered_status) {
        label_status_.set_text(remembered_status);
        form_.publish();
      }
      return;
    }
  }

  BulkParMultipleValues();
  BulkParIndex_ = 0;

  for (const BoundRow& r : text_rows_) {
    ++rows_visited_;
    (void)PAR_String(iMode, r.row->instance, r.row->id, *r.label, *r.editor);
  }

  if (iMode == WalkMode::Refresh) update_error_description();

  // The remembered text comes back only over the walk's own text: a link
  // lost during the walk has said so in the status line, and putting
  // "Connected" back over that would report a failure as success.
  if (label_status_.text() == walk_status && walk_status != remembered_status) {
    label_status_.set_text(remembered_status);
    form_.publish();
  }
  // The history records on a timer of its own, outside the service cycle:
  // its pass must not serve requests that talk to the device.
  if (iMode != WalkMode::Record) closing_steps();
}

bool ParConfig::visit(WalkMode iMode, BoundRow& r) {
  const CatalogueRow& row = *r.row;
  switch (row.kind) {
    case RowKind::Value:
    case RowKind::Number:
      if (iMode == WalkMode::Record && row.kind == RowKind::Value) {
        if (MonitorHistory_Add) MonitorHistory_Add(r.history_column, r.label->tag());
        return false;
      }
      return text_row(iMode, row.instance, row.id, *r.label, r.editor, row.scale, row.decimals, &r);
    case RowKind::Choice:
      return PAR_Combo(iMode, row.instance, row.id, *r.label, *r.editor, row.offset);
    case RowKind::Text:
      (void)PAR_String(iMode, row.instance, row.id, *r.label, *r.editor);
      return false;
  }
  return false;
}

void ParConfig::queue(const sBulkParRecords& entry, const sParLimits& limits, Control& label, Control* combo,
                      BoundRow* bound) {
  // The catalogue queues at most 365 entries; a longer list would be a
  // programming error, and the extra entries are dropped, not written past
  // the list.
  if (BulkParIndex_ >= kBulkParCapacity) return;
  BulkParRecords_[BulkParIndex_] = entry;
  BulkParRecord_LabelValues_[BulkParIndex_] = &label;
  BulkParRecord_ComboValues_[BulkParIndex_] = combo;
  BulkParRecord_Limits_[BulkParIndex_] = limits;
  BulkParRecord_Rows_[BulkParIndex_] = bound;
  ++BulkParIndex_;
}

bool ParConfig::PAR_TextB(WalkMode iMode, std::uint32_t Inst, std::uint32_t ParID, Control& labelValue,
                          Control* textBoxVal, double Factor, int NbDeci) {
  return text_row(iMode, Inst, ParID, labelValue, textBoxVal, Factor, NbDeci, nullptr);
}

sParLimits ParConfig::row_limits(BoundRow* bound, std::uint32_t ParID, std::uint32_t Inst) {
  if (bound == nullptr) return par_.PAR_LimitStoreGetLimit(ParID, Inst);
  if (!bound->limits_known) {
    bound->limits = par_.PAR_LimitStoreGetLimit(ParID, Inst);
    bound->limits_known = true;
  }
  return bound->limits;
}

bool ParConfig::text_row(WalkMode iMode, std::uint32_t Inst, std::uint32_t ParID, Control& labelValue,
                         Control* textBoxVal, double Factor, int NbDeci, BoundRow* bound) {
  const bool number_row = textBoxVal != nullptr;

  switch (iMode) {
    case WalkMode::ReadAll:
    case WalkMode::Refresh:
      if (iMode == WalkMode::Refresh && number_row) return false;
      queue({static_cast<std::int32_t>(Inst), ParID, Factor, NbDeci, kBulkEntryValue, 0},
            row_limits(bound, ParID, Inst), labelValue, nullptr, bound);
      return false;

    case WalkMode::Write:
    case WalkMode::Dump: {
      if (!number_row || textBoxVal->text().empty()) return false;
      // An entry that cannot be sent stays in its editor, counted for the
      // walk's report.
      const auto skip = [&] {
        if (iMode == WalkMode::Write) ++skipped_entries_;
        return false;
      };
      if (cut_on_import(*textBoxVal)) return skip();
      const std::string& text = textBoxVal->text();
      const sParLimits limits = row_limits(bound, ParID, Inst);
      std::uint32_t raw = 0;
      double shown = 0.0;
      if (limits.ucType == kLimitTypeInt) {
        const std::optional<double> parsed = fmt_.parse_double(text);
        if (!parsed) return skip();
        const double q = *parsed / Factor;
        // A write rounds to the nearest value the device can take; the dump
        // (like the check) cuts the fraction off.
        const double whole = iMode == WalkMode::Write ? round_half_even(q) : std::trunc(q);
        if (!fits_int32(whole)) return skip();
        const std::int32_t value = clamp_to_limits(static_cast<std::int64_t>(whole), limits);
        if (iMode == WalkMode::Write && static_cast<double>(value) != whole) ++limited_entries_;
        raw = static_cast<std::uint32_t>(value);
        if (iMode == WalkMode::Write && par_.PAR_Set(ParID, Inst, value)) return true;
        shown = static_cast<double>(value) * Factor;
        if (iMode == WalkMode::Write) {
          labelValue.set_text(fmt_.format_decimals(shown, NbDeci));
          labelValue.set_tag(fmt_.format_general(shown));
        }
      } else if (limits.ucType == kLimitTypeFloat) {
        const std::optional<float> parsed = fmt_.parse_float(text);
        // The format's "NaN" text parses, but no limit can hold it: the
        // device would get a setting that is no number.
        if (!parsed || std::isnan(*parsed)) return skip();
        // Floats go to the device unscaled.
        const float value = clamp_to_limits(*parsed, limits);
        if (iMode == WalkMode::Write && value != *parsed) ++limited_entries_;
        raw = float_bits(value);
        if (iMode == WalkMode::Write && par_.PAR_Set(ParID, Inst, value)) return true;
        if (iMode == WalkMode::Write) {
          labelValue.set_text(fmt_.format_decimals(value, NbDeci));
          labelValue.set_tag(fmt_.format_general(value));
        }
      } else {
        textBoxVal->set_text(kTextTypeError);
        return skip();
      }
      if (iMode == WalkMode::Write) {
        textBoxVal->set_text("");
      } else if (CreateFile_vupar_AddPar) {
        CreateFile_vupar_AddPar(ParID, static_cast<std::uint8_t>(Inst), raw);
      }
      return false;
    }

    case WalkMode::Import:
      if (number_row && IniFile)
        IniFile(iMode, kIniSectionPar, labelValue.name(), "", labelValue, textBoxVal);
      return false;

    case WalkMode::Export:
      if (IniFile) IniFile(iMode, kIniSectionPar, labelValue.name(), "", labelValue, textBoxVal);
      return false;

    case WalkMode::Check: {
      if (!number_row) return false;
      const std::string& text = textBoxVal->text();
      if (cut_on_import(*textBoxVal)) {
        textBoxVal->set_back(colors::kInvalid);
        return false;
      }
      if (text.empty()) {
        textBoxVal->set_back(colors::kWindow);
        return false;
      }
      bool in_range = false;
      const sParLimits limits = row_limits(bound, ParID, Inst);
      if (limits.ucType == kLimitTypeInt) {
        const std::optional<double> parsed = fmt_.parse_double(text);
        if (parsed) {
          const double whole = std::trunc(*parsed / Factor);
          in_range = whole >= static_cast<double>(limits.min_int()) &&
                     whole <= static_cast<double>(limits.max_int());
        }
      } else if (limits.ucType == kLimitTypeFloat) {
        const std::optional<float> parsed = fmt_.parse_float(text);
        in_range = parsed && *parsed >= limits.min_float() && *parsed <= limits.max_float();
      } else {
        // Without a known type the range cannot be judged; only a text that
        // is no number at all is marked, and a number clears the mark.
        textBoxVal->set_back(fmt_.parse_double(text) ? colors::kWindow : colors::kInvalid);
        return false;
      }
      textBoxVal->set_back(in_range ? colors::kWindow : colors::kInvalid);
      return false;
    }

    case WalkMode::ReadLimits:
      par_.PAR_ReadLimitAndStore(ParID, Inst);
      if (number_row) show_limits(*textBoxVal, par_.PAR_LimitStoreGetLimit(ParID, Inst), Factor, NbDeci);
      return !link_.gbServiceComOK;

    default:
      return false;
  }
}

void ParConfig::show_limits(Control& editor, const sParLimits& limits, double Factor, int NbDeci) {
  // The editor takes numbers as the label shows them: integers scaled by the
  // row's factor, floats as they are.
  std::string tip;
  if (limits.ucType == kLimitTypeInt) {
    tip = std::string(kLimitsTooltipPrefix) +
          fmt_.format_decimals(static_cast<double>(limits.min_int()) * Factor, NbDeci) +
          std::string(kLimitsTooltipSeparator) +
          fmt_.format_decimals(static_cast<double>(limits.max_int()) * Factor, NbDeci);
  } else if (limits.ucType == kLimitTypeFloat) {
    tip = std::string(kLimitsTooltipPrefix) + fmt_.format_decimals(limits.min_float(), NbDeci) +
          std::string(kLimitsTooltipSeparator) + fmt_.format_decimals(limits.max_float(), NbDeci);
  }
  // A row whose limits could not be read says nothing rather than keep the
  // limits of the device connected before.
  editor.set_tooltip(tip);
}

bool ParConfig::PAR_Combo(WalkMode iMode, std::uint32_t Inst, std::uint32_t ParID, Control& labelValue,
                          Control& comboBoxValue, int offset) {
  const int index = comboBoxValue.selected();
  switch (iMode) {
    case WalkMode::ReadAll:
      queue({static_cast<std::int32_t>(Inst), ParID, 1.0, 0, kBulkEntryChoice, offset}, sParLimits{},
            labelValue, &comboBoxValue, nullptr);
      return false;

    case WalkMode::Write:
      if (index < 1) return false;
      if (par_.PAR_Set(ParID, Inst, static_cast<std::int32_t>(offset + index - 1))) return true;
      labelValue.set_text(comboBoxValue.selected_text());
      comboBoxValue.set_selected(0);
      return false;

    case WalkMode::Import:
    case WalkMode::Export:
      if (IniFile) IniFile(iMode, kIniSectionPar, labelValue.name(), "", labelValue, &comboBoxValue);
      return false;

    case WalkMode::Dump:
      if (index >= 1 && CreateFile_vupar_AddPar) {
        CreateFile_vupar_AddPar(ParID, static_cast<std::uint8_t>(Inst),
                                static_cast<std::uint32_t>(offset + index - 1));
      }
      return false;

    default:
      return false;
  }
}

bool ParConfig::PAR_String(WalkMode iMode, std::uint32_t Inst, std::uint32_t ParNR, Control& labelValue,
                           Control& textBoxVal) {
  switch (iMode) {
    case WalkMode::ReadAll: {
      std::array<std::uint8_t, kDisplayTextBufferSize> buffer{};
      // A failed read leaves the buffer zero: the label then shows no text.
      (void)par_.BIG_PAR_Get(ParNR, Inst, buffer);
      std::size_t length = 0;
      while (length < buffer.size() && buffer[length] != 0) ++length;
      labelValue.set_text(latin1_to_utf8({reinterpret_cast<const char*>(buffer.data()), length}));
      return false;
    }

    case WalkMode::Write: {
      const std::string text = textBoxVal.text();
      if (text.empty()) return false;
      if (cut_on_import(textBoxVal)) {
        ++skipped_entries_;
        return false;
      }
      if (std::optional<std::string> bytes = acceptable_display_text(text)) {
        std::vector<std::uint8_t> payload(bytes->begin(), bytes->end());
        payload.push_back(0);  // the device stores the closing zero byte too
        (void)par_.Big_PAR_Set(ParNR, Inst, payload);
        labelValue.set_text(text);
      } else {
        ++skipped_entries_;
      }
      textBoxVal.set_text("");
      return false;
    }

    case WalkMode::Import:
    case WalkMode::Export:
      if (IniFile) IniFile(iMode, kIniSectionText, labelValue.name(), "", labelValue, &textBoxVal);
      return false;

    case WalkMode::Check: {
      const std::string& text = textBoxVal.text();
      const bool ok =
          !cut_on_import(textBoxVal) && (text.empty() || acceptable_display_text(text).has_value());
      textBoxVal.set_back(ok ? colors::kWindow : colors::kInvalid);
      return false;
    }

    default:
      return false;
  }
}

void ParConfig::BulkParMultipleValues() {
  std::array<BulkReadEntry, kBulkReadMaxEntries> request{};
  std::array<std::uint32_t, kBulkReadMaxEntries> values{};
  for (std::size_t first = 0; first < BulkParIndex_; first += kBulkReadMaxEntries) {
    const std::size_t count = std::min(kBulkReadMaxEntries, BulkParIndex_ - first);
    for (std::size_t i = 0; i < count; ++i) {
      const sBulkParRecords& e = BulkParRecords_[first + i];
      request[i] = {e.parameter_id, static_cast<std::uint32_t>(e.instance)};
    }
    // A failed request has dropped the link; the remaining groups keep
    // their texts.
    if (par_.PAR_GetMultiple({request.data(), count}, {values.data(), count})) return;
    for (std::size_t i = 0; i < count; ++i) {
      show_bulk_value(BulkParRecords_[first + i], BulkParRecord_Limits_[first + i],
                      *BulkParRecord_LabelValues_[first + i], BulkParRecord_ComboValues_[first + i],
                      BulkParRecord_Rows_[first + i], values[i]);
    }
  }
}

void ParConfig::show_bulk_value(const sBulkParRecords& entry, const sParLimits& limits, Control& label,
                                Control* combo, BoundRow* bound, std::uint32_t raw) {
  if (entry.entry_kind == kBulkEntryChoice) {
    const std::int64_t index = static_cast<std::int64_t>(static_cast<std::int32_t>(raw)) - entry.offset + 1;
    if (combo != nullptr && index >= 0 && index < static_cast<std::int64_t>(combo->items().size())) {
      label.set_text(combo->items()[static_cast<std::size_t>(index)]);
    } else {
      label.set_text(kTextChoiceError);
    }
    return;
  }

  // Most monitor values do not change from one tick to the next; formatting
  // the same word again would give the same texts.
  if (bound != nullptr && bound->shown.valid && bound->shown.raw == raw &&
      bound->shown.format_generation == format_generation_ && label.text() == bound->shown.text &&
      label.tag() == bound->shown.tag) {
    return;
  }
  show_value(entry, limits, label, raw);
  if (bound != nullptr) {
    // Assigned in place: the strings keep their room from tick to tick.
    BoundRow::Shown& shown = bound->shown;
    shown.valid = true;
    shown.raw = raw;
    shown.format_generation = format_generation_;
    shown.text.assign(label.text());
    shown.tag.assign(label.tag());
  }
}

void ParConfig::show_value(const sBulkParRecords& entry, const sParLimits& limits, Control& label,
                           std::uint32_t raw) {
  if (limits.ucType == kLimitTypeInt) {
    const double shown = entry.scale * static_cast<double>(static_cast<std::int32_t>(raw));
    fmt_.format_decimals_to(text_, shown, entry.decimals);
    label.set_tag(text_);
    label.set_text(text_);
  } else if (limits.ucType == kLimitTypeFloat) {
    const float value = float_from_bits(raw);
    if (std::isnan(value)) {
      label.set_text(kTextNotAvailable);
      label.set_tag("");
      return;
    }
    // A negative scale asks for the reciprocal: the time-base rows get a
    // cycle time in seconds and show its frequency.
    const double scaled = entry.scale < 0.0 ? std::fabs(entry.scale) / static_cast<double>(value)
                                            : static_cast<double>(value) * entry.scale;
    const auto shown = static_cast<float>(scaled);
    fmt_.format_label_to(text_, tag_, shown, entry.decimals);
    label.set_text(text_);
    label.set_tag(tag_);
  } else {
    label.set_text(kTextTypeError);
    label.set_tag(kTextTypeError);
  }
}

void ParConfig::update_error_description() {
  if (!GetErrorText) return;
  const std::optional<std::int32_t> number = fmt_.parse_int32(label_CurrentErrorNumber_.text());
  label_ErrorDescription_.set_text(GetErrorText(number.value_or(0)));
}

void ParConfig::closing_steps() {
  if (ServiceCom_UpdatePbcResxPins) ServiceCom_UpdatePbcResxPins();
  if (ChekAdsSelfTestTriggerButtons) ChekAdsSelfTestTriggerButtons();
  if (ChekSinkFilterResetButton) ChekSinkFilterResetButton();
}

}  // namespace qrm
