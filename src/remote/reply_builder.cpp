/*
 * Collects the replies of one request as parts, each a fixed text or a function to be called
 * later, and turns them into the bytes to send. The order of adding is kept, and finish calls the
 * functions, so their results reflect the state at sending.
 */
#include "remote/reply_builder.h"

#include "remote/request_scanner.h"

namespace qrm {

void ReplyBuilder::RaRoTCP_AddTxMessage(std::string_view NewSub) {
  parts_.push_back({std::string(NewSub), {}});
}

void ReplyBuilder::add_deferred(Deferred decide) { parts_.push_back({{}, std::move(decide)}); }

bool ReplyBuilder::has_deferred() const {
  for (const Part& part : parts_)
    if (part.decide) return true;
  return false;
}

void ReplyBuilder::append(ReplyBuilder&& other) {
  for (Part& part : other.parts_) parts_.push_back(std::move(part));
  other.parts_.clear();
}

std::string ReplyBuilder::joined_texts() const {
  std::string out;
  for (const Part& part : parts_) {
    // A deferred part has no text yet, so it adds an empty entry, or nothing when it stands first.
    if (!out.empty()) out += '<';
    out += part.text;
  }
  return out;
}

std::string ReplyBuilder::finish(bool gbServiceComOK) const {
  std::string out = ">";
  for (const Part& part : parts_) {
    out += part.decide ? part.decide() : part.text;
    out += '<';
  }
  const std::string_view settled = gbServiceComOK ? kReplyOk : kReplyComError;
  // Runs over the joined text, so placeholders returned by deferred parts are settled too.
  for (std::size_t at = out.find(kOkIfNoComError); at != std::string::npos;
       at = out.find(kOkIfNoComError, at + settled.size())) {
    out.replace(at, kOkIfNoComError.size(), settled);
  }
  // The last character is the "<" after the last reply, or, with no reply at
  // all, the ">" itself: the client then gets CR LF alone.
  out.pop_back();
  out += "\r\n";
  return to_ascii(out);
}

std::string reply_safe(std::string_view text) {
  std::string out = to_ascii(text);
  for (char& c : out) {
    if (c == '\r' || c == '\n' || c == '\t') c = ' ';
    // A "<" inside a reply would read as the start of the next one.
    if (c == '<') c = '?';
  }
  return out;
}

}  // namespace qrm
