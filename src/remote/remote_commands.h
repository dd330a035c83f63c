#pragma once
// The commands of the remote interface. A remote command is in effect a click
// or an entry made by another program: it acts on the same controls, request
// flags and procedures as the window, so its reply reflects what the window
// shows. ProcessMessage runs inside the service-cycle tick; the requests it
// places are carried out by the cycle before the reply is sent, one tick
// later, and the replies of those requests are decided only then.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "files/ini_config.h"
#include "form/form_model.h"
#include "form/request_flags.h"
#include "form/user_input.h"
#include "link/link_state.h"
#include "link/transactions.h"
#include "params/par_config.h"
#include "platform/clock.h"
#include "platform/confined_path.h"
#include "remote/dso_source.h"
#include "remote/remote_fields.h"
#include "remote/reply_builder.h"

namespace qrm {

// Device value 52309, instance 1: the recorder's record mode.
inline constexpr std::uint16_t kDsoRecordModeValue = 52309;
inline constexpr std::uint32_t kDsoRecordModeInstance = 1;
// "DSO|GET ALL DATA" returns at most this many sets.
inline constexpr std::size_t kDsoRemoteSets = 1000;
// "Reset is pending" is not reported longer than this without the link back.
inline constexpr std::int64_t kResetPendingLimitMs = 30000;

// What the command-line options change in the commands.
struct RemoteCommandOptions {
  // --remote-files: "Import Config" and "Export Config" take their paths
  // within this folder only. Without it a path is taken as it stands.
  std::optional<std::string> files_folder;
  // --remote-numbers invariant: numbers in requests and replies use "." and
  // no group separators, whatever the window's format.
  bool invariant_numbers = false;
  // The name of the window's number format, as "Get Number Format" reports it.
  std::string locale_name;
  // --remote-token-file: the secret a connection must give first; empty for none.
  std::string token;
};

struct RemoteContext {
  FormModel& form;
  UserInput& input;
  RequestFlags& flags;
  LinkState& link;
  Transactions& transactions;
  ParConfig& par_config;
  IniConfig& ini_config;
  DsoSource& dso;
  Clock& clock;
};

class RemoteCommands {
 public:
  explicit RemoteCommands(RemoteContext context);
  void configure(RemoteCommandOptions options);

  // Whether a connection must begin with "Login|TOKEN", and whether the
  // command text given is that login.
  bool login_required() const { return !options_.token.empty(); }
  bool login_accepted(std::string_view command) const;

  // Splits a request into commands ("<") and fields ("|") and adds one reply
  // per command (none for "DSO|GET ALL DATA" without data).
  void ProcessMessage(std::string_view RxMessage, ReplyBuilder& reply);
  // Called on every server step, so the age of a pending reset is known.
  void observe_tick();

  using Fields = std::vector<std::string>;
  // One handler per command word; each adds its reply.
  void TCPIF_ImportConfig(const Fields& Fields, ReplyBuilder& reply);
  void TCPIF_ExportConfig(const Fields& Fields, ReplyBuilder& reply);
  void TCPIF_WriteConfig(const Fields& Fields, ReplyBuilder& reply);
  void TCPIF_ReadConfig(const Fields& Fields, ReplyBuilder& reply);
  void TCPIF_ResetTEC(const Fields& Fields, ReplyBuilder& reply);
  void TCPIF_IsConnected(const Fields& Fields, ReplyBuilder& reply);
  void TCPIF_SetParameter(const Fields& Fields, ReplyBuilder& reply);
  void TCPIF_GetParameter(const Fields& Fields, ReplyBuilder& reply);
  void TCPIF_TempADCClibration(const Fields& Fields, ReplyBuilder& reply);
  void TCPIF_ExpertImportTMeas(const Fields& Fields, ReplyBuilder& reply);
  void TCPIF_IsFlashReady(const Fields& Fields, ReplyBuilder& reply);
  void TCPIF_DSO(const Fields& Fields, ReplyBuilder& reply);
  void TCPIF_GetNumberFormat(const Fields& Fields, ReplyBuilder& reply);
  void TCPIF_Login(const Fields& Fields, ReplyBuilder& reply);

  std::string RaRoTCP_SetTextBox(Control& textBoxVal, std::string_view Value);
  std::string RaRoTCP_SetComboBox(Control& comboBoxValue, std::string_view Value);
  std::string RaRoTCP_ReadLabel(const Control& labelValue) const;

 private:
  struct BoundSetField {
    const RemoteSetField* field;
    Control* control;
  };
  // The reply of a request the cycle carries out, decided when it is sent.
  std::string settle_request(bool RequestFlags::*flag) const;
  bool reset_pending_reported() const;
  // The path an "Import Config" or "Export Config" names: within the files
  // folder when there is one (held open in `held`), else made absolute.
  // Nothing, with the refusal added to the reply, when it may not be used.
  std::optional<std::string> client_path(const std::string& named, bool for_export,
                                         std::optional<ConfinedPath>& held, ReplyBuilder& reply);
  // The client's text for a number typed into an editor, in the window's
  // format; nothing when it is no number in the format the client uses.
  std::optional<std::string> editor_text_from_client(std::string_view value) const;
  std::string number_for_client(std::string_view text) const;
  // A reply text in which the paths the command used are shown as the
  // client named them, with "!" escaped so no placeholder can be formed.
  std::string with_paths_shown(std::string text) const;

  RemoteContext ctx_;
  RemoteCommandOptions options_;
  struct EchoedPath {
    std::string used;
    std::string shown;
  };
  std::vector<EchoedPath> echoed_paths_;
  std::unordered_map<std::string_view, BoundSetField> set_fields_;
  std::unordered_map<std::string_view, const Control*> get_fields_;
  Control& comboBox_ExpertTempLoadDefault_;
  Control& checkBox_ImportExpertSettings_;
  Control& button_Reset_;
  bool reset_seen_ = false;
  std::int64_t reset_since_ms_ = 0;
};

}  // namespace qrm
