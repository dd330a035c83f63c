#pragma once
// The reply to one request: ">" followed by the replies of its commands in
// request order, joined by "<", ended by CR LF. A command reply may hold the
// placeholder "!OK_IF_NO_COM_ERROR!", which is settled only when the reply is
// sent: "OK" if the service link is up then, else "ERROR COM". A command
// whose outcome is known only after the service cycle has acted on it adds a
// reply that is decided at that moment.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qrm {

inline constexpr std::string_view kOkIfNoComError = "!OK_IF_NO_COM_ERROR!";
inline constexpr std::string_view kReplyOk = "OK";
inline constexpr std::string_view kReplyComError = "ERROR COM";

class ReplyBuilder {
 public:
  using Deferred = std::function<std::string()>;

  void clear() { parts_.clear(); }
  // RaRoTCP_AddTxMessage: one command's reply.
  void RaRoTCP_AddTxMessage(std::string_view NewSub);
  // A reply decided when the whole reply is sent.
  void add_deferred(Deferred decide);
  std::size_t count() const { return parts_.size(); }
  bool has_deferred() const;
  // Moves the other builder's replies to the end of this one.
  void append(ReplyBuilder&& other);
  // The replies added as text, joined by "<" (placeholders left as they are).
  std::string joined_texts() const;

  // The bytes to send. With no command reply at all this is CR LF alone.
  std::string finish(bool gbServiceComOK) const;

 private:
  struct Part {
    std::string text;
    Deferred decide;
  };
  std::vector<Part> parts_;
};

// A text made safe to stand as one command reply: no line ends, no "<"
// (which would split it), ASCII only.
std::string reply_safe(std::string_view text);

}  // namespace qrm
