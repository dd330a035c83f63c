#pragma once
// The commands of the remote interface. A remote command is in effect a click
// or an entry made by another program: it acts on the same controls, request
// flags and procedures as the window, so its reply reflects what the window
// shows. ProcessMessage runs inside the service-cycle tick; the requests it
// places are carried out by the cycle before the reply is sent, one tick
// later, and the replies of those requests are decided only then.

#include <cstdint>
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

  RemoteContext ctx_;
  std::unordered_map<std::string_view, BoundSetField> set_fields_;
  std::unordered_map<std::string_view, const Control*> get_fields_;
  Control& comboBox_ExpertTempLoadDefault_;
  Control& checkBox_ImportExpertSettings_;
  Control& button_Reset_;
  bool reset_seen_ = false;
  std::int64_t reset_since_ms_ = 0;
};

}  // namespace qrm
