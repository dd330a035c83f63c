/*
 * Loads the login token and compares it with what a client gives. load_remote_token stops at the
 * first check that fails and returns the reason with an empty token, so the token is set only
 * after every check has passed.
 */
#include "remote/remote_access.h"

#include <sys/stat.h>

#include "platform/outside_file.h"
#include "platform/secret_hash.h"

namespace qrm {

namespace {

bool carried_by_the_protocol(char c) {
  // char may be signed, so the byte is compared as unsigned; a space (0x20) passes and can stand
  // inside a token.
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 0x20 && byte < 0x7F && c != '<' && c != '|' && c != '>';
}

}  // namespace

RemoteTokenLoad load_remote_token(const std::string& path) {
  RemoteTokenLoad out;
  OutsideReadOptions options;
  options.cap = kRemoteTokenFileCap;
  const OutsideReadResult read = read_outside_file(path, options);
  if (!read) {
    out.error = "token file " + path + ": " + read.reason();
    return out;
  }
  if ((read.mode & (S_IRGRP | S_IROTH)) != 0) {
    out.error = "token file " + path + " is readable by group or others (chmod 600 it)";
    return out;
  }
  std::string token = read.bytes;
  // Trims the end alone: " ab \n" becomes " ab", with its leading blank kept.
  while (!token.empty() && (token.back() == '\n' || token.back() == '\r' || token.back() == ' ' ||
                            token.back() == '\t'))
    token.pop_back();
  if (token.empty()) {
    out.error = "token file " + path + " holds no token";
    return out;
  }
  for (const char c : token) {
    if (!carried_by_the_protocol(c)) {
      out.error = "token file " + path +
                  ": the token may hold printable ASCII only, without \"<\", \"|\" and \">\"";
      return out;
    }
  }
  out.token = std::move(token);
  return out;
}

bool remote_token_matches(std::string_view given, std::string_view token) {
  // Digests of equal length, so neither the length nor the first difference
  // shows in the time taken.
  const Sha256Digest a = Sha256::of(given);
  const Sha256Digest b = Sha256::of(token);
  return constant_time_equal(a, b);
}

}  // namespace qrm
