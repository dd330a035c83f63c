#include "remote/remote_commands.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "params/parameter_commands.h"
#include "platform/number_format.h"
#include "platform/outside_file.h"
#include "protocol/frame_codec.h"
#include "remote/remote_access.h"

namespace qrm {

namespace {

constexpr char kCommandSeparator = '<';
constexpr char kFieldSeparator = '|';
// In a "Set Parameter" value this stands for ">", which would start a new request.
constexpr std::string_view kEscapedRequestStart = "$3E";
constexpr int kAnyAddress = 0;  // the transactions send to the device the link talks to

constexpr std::string_view kNotSupported = "Command not supported";
constexpr std::string_view kParameterNotSupported = "Error Parameter not supported";
constexpr std::string_view kField1NotSupported = "Error Field 1 Parameter not supported";
constexpr std::string_view kOutOfRange = "Error value out of Range";
constexpr std::string_view kNotAvailable = "Error value not available";
constexpr std::string_view kResetPending = "Reset is pending";
constexpr std::string_view kException = "ERROR Exception: ";
constexpr std::string_view kLoadDefaults = "Load Hardware depending Default Settings";
constexpr std::string_view kSetRecordMode = "SET RECORD MODE";
constexpr std::string_view kGetAllData = "GET ALL DATA";
constexpr std::string_view kWrongToken = "ERROR wrong token";
constexpr std::string_view kLoginWord = "Login";
// "!" in a path the client named is sent as this, so that the path cannot
// carry the placeholder into a reply.
constexpr std::string_view kEscapedBang = "$21";

// The controls behind "Temp ADC Calibration" and "Import Expert TMeas".
constexpr std::string_view kPresetChoice = "comboBox_ExpertTempLoadDefault";
constexpr std::string_view kPresetLoadButton = "button_ExpertTempLoadDefault";
constexpr std::string_view kImportExpertCheck = "checkBox_ImportExpertSettings";

struct CommandEntry {
  std::string_view word;
  void (RemoteCommands::*handler)(const RemoteCommands::Fields&, ReplyBuilder&);
  // Whether it changes editors, choices or check boxes; such a command that
  // answers with an error leaves all of them as they were before it.
  bool changes_fields;
};

constexpr CommandEntry kCommands[] = {
    {"Import Config", &RemoteCommands::TCPIF_ImportConfig, true},
    {"Export Config", &RemoteCommands::TCPIF_ExportConfig, false},
    {"Write Config", &RemoteCommands::TCPIF_WriteConfig, false},
    {"Read Config", &RemoteCommands::TCPIF_ReadConfig, false},
    {"Reset TEC", &RemoteCommands::TCPIF_ResetTEC, false},
    {"Is Connected", &RemoteCommands::TCPIF_IsConnected, false},
    {"Set Parameter", &RemoteCommands::TCPIF_SetParameter, true},
    {"Get Parameter", &RemoteCommands::TCPIF_GetParameter, false},
    {"Temp ADC Calibration", &RemoteCommands::TCPIF_TempADCClibration, true},
    {"Import Expert TMeas", &RemoteCommands::TCPIF_ExpertImportTMeas, true},
    {"IsFlashReady", &RemoteCommands::TCPIF_IsFlashReady, false},
    {"DSO", &RemoteCommands::TCPIF_DSO, false},
    {"Get Number Format", &RemoteCommands::TCPIF_GetNumberFormat, false},
    {kLoginWord, &RemoteCommands::TCPIF_Login, false},
};

bool is_error_reply(std::string_view text) { return text.starts_with("ERROR") || text.starts_with("Error"); }

void replace_all(std::string& text, std::string_view what, std::string_view with) {
  if (what.empty()) return;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
}

std::string bang_escaped(std::string text) {
  replace_all(text, "!", kEscapedBang);
  return text;
}

// What the editors, choices and check boxes hold, to be put back when a
// command that changed them answers with an error: a rejected value must not
// stay in its editor, where the next "Write Config" would send it.
class EditorSnapshot {
 public:
  explicit EditorSnapshot(const FormModel& form) {
    for (const Control* c : form.all()) {
      const ControlKind kind = c->kind();
      if (kind == ControlKind::TextBox || kind == ControlKind::ComboBox || kind == ControlKind::CheckBox)
        saved_.push_back({c->name(), c->text(), c->back(), c->selected(), c->checked()});
    }
  }
  void restore(FormModel& form) const {
    for (const Saved& s : saved_) {
      Control* c = form.find(s.name);
      if (c == nullptr) continue;
      if (c->text() != s.text) c->set_text(s.text);
      if (c->back() != s.back) c->set_back(s.back);
      if (c->selected() != s.selected) c->set_selected(s.selected);
      if (c->checked() != s.checked) c->set_checked(s.checked);
    }
  }

 private:
  struct Saved {
    std::string name;
    std::string text;
    Color back;
    int selected;
    bool checked;
  };
  std::vector<Saved> saved_;
};

std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = text.find(separator, from);
    parts.emplace_back(text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
    if (at == std::string_view::npos) return parts;
    from = at + 1;
  }
}

const std::string& field(const RemoteCommands::Fields& fields, std::size_t index) {
  if (index >= fields.size()) throw std::out_of_range("field " + std::to_string(index) + " is missing");
  return fields[index];
}

std::string unescape_value(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size();) {
    if (value.substr(i, kEscapedRequestStart.size()) == kEscapedRequestStart) {
      out += '>';
      i += kEscapedRequestStart.size();
    } else {
      out += value[i++];
    }
  }
  return out;
}

// Message boxes raised while one remote command runs: nobody at the PC is
// asked (the answer is the one that changes nothing), and their texts go
// into the command's reply. Boxes that only inform still reach the view.
class CapturedMessages {
 public:
  explicit CapturedMessages(FormModel& form) : form_(form), saved_(form.message_handler()) {
    form_.set_message_handler([this](const MessageBoxRequest& request) {
      boxes_.push_back(request);
      if (request.buttons == MessageButtons::Ok && saved_) saved_(request);
      return default_answer(request.buttons);
    });
  }
  ~CapturedMessages() { form_.set_message_handler(saved_); }
  CapturedMessages(const CapturedMessages&) = delete;
  CapturedMessages& operator=(const CapturedMessages&) = delete;

  bool empty() const { return boxes_.empty(); }
  bool any_error() const {
    return std::any_of(boxes_.begin(), boxes_.end(),
                       [](const MessageBoxRequest& r) { return r.icon == MessageIcon::Error; });
  }
  std::string text() const {
    std::string out;
    for (const MessageBoxRequest& r : boxes_) {
      if (!out.empty()) out += "; ";
      out += r.title + ": " + r.text;
    }
    return reply_safe(out);
  }

 private:
  FormModel& form_;
  FormModel::MessageHandler saved_;
  std::vector<MessageBoxRequest> boxes_;
};

}  // namespace

RemoteCommands::RemoteCommands(RemoteContext context)
    : ctx_(context),
      comboBox_ExpertTempLoadDefault_(context.form.combo_box(kPresetChoice)),
      checkBox_ImportExpertSettings_(context.form.check_box(kImportExpertCheck)),
      button_Reset_(context.form.button("button_Reset")) {
  ctx_.form.button(kPresetLoadButton);
  for (const RemoteSetField& f : remote_set_fields()) {
    Control* control = nullptr;
    if (f.kind == RemoteFieldKind::Text) control = &ctx_.form.text_box(f.control);
    if (f.kind == RemoteFieldKind::Choice) control = &ctx_.form.combo_box(f.control);
    set_fields_.emplace(f.name, BoundSetField{&f, control});
  }
  for (const RemoteGetField& f : remote_get_fields()) get_fields_.emplace(f.name, &ctx_.form.label(f.label));
}

void RemoteCommands::observe_tick() {
  if (!ctx_.link.RaRoTCP_ResetIsPending) {
    reset_seen_ = false;
    return;
  }
  if (!reset_seen_) {
    reset_seen_ = true;
    reset_since_ms_ = ctx_.clock.now_ms();
  }
}

bool RemoteCommands::reset_pending_reported() const {
  return ctx_.link.RaRoTCP_ResetIsPending &&
         !(reset_seen_ && ctx_.clock.now_ms() - reset_since_ms_ >= kResetPendingLimitMs);
}

void RemoteCommands::configure(RemoteCommandOptions options) { options_ = std::move(options); }

bool RemoteCommands::login_accepted(std::string_view command) const {
  if (!login_required()) return true;
  const Fields fields = split(command, kFieldSeparator);
  return fields.size() >= 2 && fields[0] == kLoginWord && remote_token_matches(fields[1], options_.token);
}

void RemoteCommands::ProcessMessage(std::string_view RxMessage, ReplyBuilder& reply) {
  for (const std::string& command : split(RxMessage, kCommandSeparator)) {
    const Fields fields = split(command, kFieldSeparator);
    // The C calls behind names and files would stop at a NUL and so act on
    // another text than the one sent; such a command is refused whole.
    const auto nul = std::find_if(fields.begin(), fields.end(), [](const std::string& f) { return holds_nul(f); });
    if (nul != fields.end()) {
      reply.RaRoTCP_AddTxMessage("ERROR field " + std::to_string(nul - fields.begin()) + " holds a NUL byte");
      continue;
    }
    const auto entry = std::find_if(std::begin(kCommands), std::end(kCommands),
                                    [&](const CommandEntry& e) { return e.word == fields.front(); });
    if (entry == std::end(kCommands)) {
      reply.RaRoTCP_AddTxMessage(kNotSupported);
      continue;
    }
    std::optional<EditorSnapshot> before;
    if (entry->changes_fields) before.emplace(ctx_.form);
    echoed_paths_.clear();
    CapturedMessages boxes(ctx_.form);
    ReplyBuilder own;
    // A failure inside a command (a missing field among them) is answered;
    // the server and the other commands of the request go on.
    try {
      (this->*entry->handler)(fields, own);
    } catch (const std::exception& e) {
      own.clear();
      own.RaRoTCP_AddTxMessage(std::string(kException) + reply_safe(e.what()));
    }
    if (own.count() == 0 || own.has_deferred()) {
      reply.append(std::move(own));
      continue;
    }
    std::string text = own.joined_texts();
    // A box means the command met something the user would have been told;
    // the client is told the same. An error box says best why it failed.
    if (!boxes.empty()) {
      if (boxes.any_error()) {
        text = "ERROR " + boxes.text();
      } else {
        text += " [" + boxes.text() + "]";
      }
    }
    text = with_paths_shown(std::move(text));
    if (before && is_error_reply(text)) before->restore(ctx_.form);
    reply.RaRoTCP_AddTxMessage(text);
  }
}

std::string RemoteCommands::with_paths_shown(std::string text) const {
  for (const EchoedPath& p : echoed_paths_) {
    const std::string shown = bang_escaped(reply_safe(p.shown));
    replace_all(text, reply_safe(p.used), shown);
  }
  return text;
}

std::optional<std::string> RemoteCommands::client_path(const std::string& named, bool for_export,
                                                       std::optional<ConfinedPath>& held,
                                                       ReplyBuilder& reply) {
  if (!options_.files_folder) {
    std::string path = std::filesystem::absolute(named).string();
    echoed_paths_.push_back({path, path});
    return path;
  }
  const std::string& folder = *options_.files_folder;
  held.emplace(ConfinedPath::open(folder, named));
  // A reader gets the very file that was checked, even if its name is
  // swapped for a link meanwhile; a writer replaces the name in the checked
  // folder, which a link there cannot redirect.
  if (!for_export) held->pin_file();
  switch (held->error()) {
    case ConfinedPath::Error::kNone:
      echoed_paths_.push_back({held->path(), held->shown()});
      return held->path();
    case ConfinedPath::Error::kOutside:
      reply.RaRoTCP_AddTxMessage("ERROR path outside " + bang_escaped(reply_safe(folder)));
      return std::nullopt;
    case ConfinedPath::Error::kMissingFolder:
      reply.RaRoTCP_AddTxMessage(for_export ? "ERROR Directory does not exist" : "ERROR file does not exist");
      return std::nullopt;
    case ConfinedPath::Error::kSystem:
      break;
  }
  reply.RaRoTCP_AddTxMessage(std::string("ERROR path cannot be used: ") + std::strerror(held->system_error()));
  return std::nullopt;
}

void RemoteCommands::TCPIF_ImportConfig(const Fields& Fields, ReplyBuilder& reply) {
  std::optional<ConfinedPath> held;
  const std::optional<std::filesystem::path> named = client_path(field(Fields, 1), false, held, reply);
  if (!named) return;
  const std::filesystem::path& path = *named;
  // A file that cannot be read, or that holds no configuration at all, would
  // leave every editor as it was while the client believed it imported; the
  // client is told why, in the words the window's box uses.
  using Outcome = ConfigFileResult::Outcome;
  const ConfigFileResult result = ctx_.ini_config.import_config(path.string());
  switch (result.outcome) {
    case Outcome::kDone:
      reply.RaRoTCP_AddTxMessage(kReplyOk);
      return;
    case Outcome::kMissing:
      reply.RaRoTCP_AddTxMessage("ERROR file does not exist");
      return;
    case Outcome::kNoKnownKeys:
      reply.RaRoTCP_AddTxMessage("ERROR file holds no configuration");
      return;
    default:
      reply.RaRoTCP_AddTxMessage("ERROR file could not be read: " + reply_safe(result.reason));
      return;
  }
}

void RemoteCommands::TCPIF_ExportConfig(const Fields& Fields, ReplyBuilder& reply) {
  std::optional<ConfinedPath> held;
  const std::optional<std::filesystem::path> named = client_path(field(Fields, 1), true, held, reply);
  if (!named) return;
  const std::filesystem::path& path = *named;
  std::error_code ec;
  if (!std::filesystem::is_directory(path.parent_path(), ec)) {
    reply.RaRoTCP_AddTxMessage("ERROR Directory does not exist");
    return;
  }
  if (std::filesystem::is_directory(path, ec)) {
    reply.RaRoTCP_AddTxMessage("ERROR the path names a directory");
    return;
  }
  using Outcome = ConfigFileResult::Outcome;
  const ConfigFileResult result = ctx_.ini_config.export_config(path.string());
  switch (result.outcome) {
    case Outcome::kDone:
    case Outcome::kSkipped:
      reply.RaRoTCP_AddTxMessage(kReplyOk);
      return;
    case Outcome::kNotProfile:
      reply.RaRoTCP_AddTxMessage("ERROR the file is not a configuration file");
      return;
    default:
      reply.RaRoTCP_AddTxMessage("ERROR the configuration file could not be written: " +
                                 reply_safe(result.reason));
      return;
  }
}

std::string RemoteCommands::settle_request(bool RequestFlags::*flag) const {
  if (!(ctx_.flags.*flag)) return std::string(kOkIfNoComError);
  // The cycle did not get to it: the link is down or service communication
  // is switched off. The request is withdrawn rather than carried out later
  // behind the client's back.
  ctx_.flags.*flag = false;
  if (!ctx_.link.gbServiceComOK) return std::string(kReplyComError);
  return "ERROR service communication is disabled";
}

void RemoteCommands::TCPIF_WriteConfig(const Fields&, ReplyBuilder& reply) {
  ctx_.flags.gbButton_WriteConfig_Clicked = true;
  reply.add_deferred([this] { return settle_request(&RequestFlags::gbButton_WriteConfig_Clicked); });
}

void RemoteCommands::TCPIF_ReadConfig(const Fields&, ReplyBuilder& reply) {
  ctx_.flags.gbButton_ReadConfig_Clicked = true;
  reply.add_deferred([this] { return settle_request(&RequestFlags::gbButton_ReadConfig_Clicked); });
}

void RemoteCommands::TCPIF_ResetTEC(const Fields&, ReplyBuilder& reply) {
  ctx_.flags.gbButton_Reset = true;
  const bool pending_before = ctx_.link.RaRoTCP_ResetIsPending;
  reply.add_deferred([this, pending_before] {
    if (ctx_.flags.gbButton_Reset) {
      ctx_.flags.gbButton_Reset = false;
      return std::string(kReplyComError);
    }
    // The cycle also takes the flag when it drops the request for want of a
    // link; only a reset it sent marks the reset as pending.
    const bool sent = ctx_.link.RaRoTCP_ResetIsPending && !pending_before;
    return std::string(sent ? kReplyOk : kReplyComError);
  });
}

void RemoteCommands::TCPIF_IsConnected(const Fields&, ReplyBuilder& reply) {
  reply.RaRoTCP_AddTxMessage(reset_pending_reported() ? kResetPending : kOkIfNoComError);
}

std::string RemoteCommands::RaRoTCP_SetTextBox(Control& textBoxVal, std::string_view Value) {
  if (!ctx_.input.set_text(textBoxVal.name(), Value)) return "ERROR the field is disabled";
  ctx_.par_config.PAR_Config(WalkMode::Check);
  // A text that is no number is refused even when the limits are not known
  // (then the check cannot judge the range).
  const bool number = Value.empty() || current_number_format().parse_double(Value).has_value();
  if (!number || textBoxVal.back() == colors::kInvalid) return std::string(kOutOfRange);
  return std::string(kReplyOk);
}

std::string RemoteCommands::RaRoTCP_SetComboBox(Control& comboBoxValue, std::string_view Value) {
  const std::vector<std::string>& items = comboBoxValue.items();
  const auto found = std::find(items.begin(), items.end(), Value);
  if (found != items.end()) ctx_.input.select(comboBoxValue.name(), static_cast<int>(found - items.begin()));
  return comboBoxValue.selected_text() == Value && found != items.end() ? std::string(kReplyOk)
                                                                        : std::string(kNotAvailable);
}

std::string RemoteCommands::RaRoTCP_ReadLabel(const Control& labelValue) const {
  return reply_safe(number_for_client(labelValue.tag()));
}

std::optional<std::string> RemoteCommands::editor_text_from_client(std::string_view value) const {
  if (!options_.invariant_numbers || value.empty()) return std::string(value);
  const std::optional<double> number = NumberFormat::invariant().parse_double(value);
  if (!number) return std::nullopt;
  // The client's digits as they came, with the window's separator: a
  // round trip through a double could change the last digit.
  const NumberFormat window = current_number_format();
  if (std::isnan(*number)) return window.not_a_number();
  if (std::isinf(*number)) return *number > 0 ? window.positive_infinity() : window.negative_infinity();
  std::string text(value);
  replace_all(text, ".", window.decimal_separator());
  return text;
}

std::string RemoteCommands::number_for_client(std::string_view text) const {
  if (!options_.invariant_numbers) return std::string(text);
  const NumberFormat window = current_number_format();
  const std::optional<double> number = window.parse_double(text);
  if (!number) return std::string(text);
  const NumberFormat invariant = NumberFormat::invariant();
  if (std::isnan(*number)) return invariant.not_a_number();
  if (std::isinf(*number)) return *number > 0 ? invariant.positive_infinity() : invariant.negative_infinity();
  // Values are shown without group separators; only the decimal one differs.
  std::string out(text);
  replace_all(out, window.decimal_separator(), ".");
  return out;
}

void RemoteCommands::TCPIF_SetParameter(const Fields& Fields, ReplyBuilder& reply) {
  const std::string& name = field(Fields, 1);
  const std::string value = unescape_value(field(Fields, 2));
  const auto found = set_fields_.find(name);
  if (found == set_fields_.end()) {
    reply.RaRoTCP_AddTxMessage(kParameterNotSupported);
    return;
  }
  const BoundSetField& bound = found->second;
  switch (bound.field->kind) {
    case RemoteFieldKind::Text: {
      const std::optional<std::string> typed = editor_text_from_client(value);
      reply.RaRoTCP_AddTxMessage(typed ? RaRoTCP_SetTextBox(*bound.control, *typed) : std::string(kOutOfRange));
      return;
    }
    case RemoteFieldKind::Choice:
      reply.RaRoTCP_AddTxMessage(RaRoTCP_SetComboBox(*bound.control, value));
      return;
    case RemoteFieldKind::Trigger:
      ctx_.flags.*(bound.field->flag) = true;
      reply.RaRoTCP_AddTxMessage(kReplyOk);
      return;
  }
}

void RemoteCommands::TCPIF_GetParameter(const Fields& Fields, ReplyBuilder& reply) {
  const auto found = get_fields_.find(field(Fields, 1));
  reply.RaRoTCP_AddTxMessage(found == get_fields_.end() ? std::string(kParameterNotSupported)
                                                        : RaRoTCP_ReadLabel(*found->second));
}

void RemoteCommands::TCPIF_TempADCClibration(const Fields& Fields, ReplyBuilder& reply) {
  if (field(Fields, 1) != kLoadDefaults) {
    reply.RaRoTCP_AddTxMessage(kField1NotSupported);
    return;
  }
  const std::string selected = RaRoTCP_SetComboBox(comboBox_ExpertTempLoadDefault_, field(Fields, 2));
  // Only the preset asked for is copied; with a name that is not offered the
  // editors stay as they are.
  if (selected == kReplyOk) ctx_.input.click(kPresetLoadButton);
  reply.RaRoTCP_AddTxMessage(selected);
}

void RemoteCommands::TCPIF_ExpertImportTMeas(const Fields& Fields, ReplyBuilder& reply) {
  const std::string& answer = field(Fields, 1);
  if (answer != "Yes" && answer != "No") {
    reply.RaRoTCP_AddTxMessage(kField1NotSupported);
    return;
  }
  // "Yes" imports the measurement settings whatever the serial number: the
  // guard box is cleared.
  ctx_.input.set_checked(checkBox_ImportExpertSettings_.name(), answer == "No");
  reply.RaRoTCP_AddTxMessage(checkBox_ImportExpertSettings_.checked() == (answer == "No")
                                 ? std::string(kReplyOk)
                                 : std::string("ERROR the check box is disabled"));
}

void RemoteCommands::TCPIF_IsFlashReady(const Fields&, ReplyBuilder& reply) {
  const bool ready = ctx_.link.gbServiceComOK && button_Reset_.enabled();
  reply.RaRoTCP_AddTxMessage(ready ? "Yes" : "No");
}

void RemoteCommands::TCPIF_DSO(const Fields& Fields, ReplyBuilder& reply) {
  const std::string& what = field(Fields, 1);
  if (what == kSetRecordMode) {
    const std::optional<std::int32_t> mode = NumberFormat::invariant().parse_int32(field(Fields, 2));
    if (!mode) throw std::invalid_argument("record mode is not an integer");
    if (!ctx_.link.gbServiceComOK) {
      reply.RaRoTCP_AddTxMessage(kOkIfNoComError);
      return;
    }
    const std::uint8_t result = ctx_.transactions.Service_Set(
        kAnyAddress,
        value_set_payload(kDsoRecordModeValue, kDsoRecordModeInstance, static_cast<std::uint32_t>(*mode)));
    if (result == kSetErrorReply) {
      // The device refused the value; the link itself is fine.
      const std::string_view payload = ctx_.transactions.reply();
      const int code = payload.size() >= 3 ? HEXtoChar(payload[1], payload[2]) : 0;
      reply.RaRoTCP_AddTxMessage("ERROR Error Code: " + std::to_string(code));
      return;
    }
    if (result != kSetOk) ctx_.transactions.CommError();
    reply.RaRoTCP_AddTxMessage(kOkIfNoComError);
    return;
  }
  if (what == kGetAllData) {
    std::vector<DsoSampleSet> sets(kDsoRemoteSets);
    const std::size_t n = ctx_.dso.DSO_GetNewestData(sets);
    if (n == 0) return;
    const NumberFormat fmt = options_.invariant_numbers ? NumberFormat::invariant() : current_number_format();
    std::string text(kOkIfNoComError);
    text += '|';
    for (std::size_t signal = 0; signal < kDsoSignals; ++signal) {
      for (std::size_t i = 0; i < n; ++i) {
        if (i > 0) text += ';';
        text += fmt.format_general(sets[i][signal]);
      }
      text += '|';
    }
    reply.RaRoTCP_AddTxMessage(text);
    return;
  }
  reply.RaRoTCP_AddTxMessage(kField1NotSupported);
}

void RemoteCommands::TCPIF_GetNumberFormat(const Fields&, ReplyBuilder& reply) {
  reply.RaRoTCP_AddTxMessage(options_.invariant_numbers ? std::string("invariant")
                                                        : "locale " + reply_safe(options_.locale_name));
}

void RemoteCommands::TCPIF_Login(const Fields& Fields, ReplyBuilder& reply) {
  // Without a token the protocol has no such command.
  if (!login_required()) {
    reply.RaRoTCP_AddTxMessage(kNotSupported);
    return;
  }
  reply.RaRoTCP_AddTxMessage(remote_token_matches(field(Fields, 1), options_.token) ? kReplyOk : kWrongToken);
}

}  // namespace qrm
