#pragma once
// The secret a remote client must give first when the server was started
// with --remote-token-file. The token is read once at start from a file that
// only its owner may read; a file that others can read is refused, since the
// secret would then be theirs too. The token is compared in constant time and
// never written anywhere (not in the debug output, not in a reply).

#include <string>
#include <string_view>

namespace qrm {

// Longest token file taken; a token is a line, not a document.
inline constexpr std::size_t kRemoteTokenFileCap = 4096;

struct RemoteTokenLoad {
  std::string token;  // empty when it could not be taken
  std::string error;  // why, for the start-up notice; empty on success
};

// The file's text without trailing blanks and line ends. Refused: a file
// readable by group or others, one that is not a regular file, an empty
// token, and one holding a character the protocol cannot carry ("<", "|",
// ">", a line end, a control character, or a byte outside ASCII).
RemoteTokenLoad load_remote_token(const std::string& path);

// Whether `given` is `token`, in a time that does not depend on where (or
// whether) they differ, nor on their lengths.
bool remote_token_matches(std::string_view given, std::string_view token);

}  // namespace qrm
