/*
 * Translates the start-up options into the server's settings and the command options. remote_setup
 * works through the options in turn and goes on after a bad one, but keeps the first refusal as
 * the message to show. The two helpers turn text into a checked number of seconds and a bare
 * locale name.
 */
#include "app/remote_setup.h"

#include <charconv>
#include <cstdlib>
#include <filesystem>

#include "remote/remote_access.h"

namespace qrm {

namespace {

// Up to a day; a longer wait is no idle limit anyone means.
constexpr std::int64_t kMaxIdleSeconds = 86400;

std::optional<std::int64_t> whole_seconds(std::string_view text) {
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The number must fill the whole text: "30s" stops at the s and is rejected, as are "", "-1" and
  // 86401. A number too large for 64 bits comes back as an error in ec.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < 0 ||
      value > kMaxIdleSeconds)
    return std::nullopt;
  return value;
}

}  // namespace

std::string number_format_name(const std::string& given) {
  std::string name = given;
  for (const char* variable : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
    if (!name.empty()) break;
    // A variable that is set but empty leaves name empty, so the next one is tried.
    if (const char* value = std::getenv(variable); value != nullptr) name = value;
  }
  // "de_DE.UTF-8@euro" loses "@euro" here and ".UTF-8" on the next line. A missing mark gives
  // npos, which min turns into the full length.
  name = name.substr(0, std::min(name.find('@'), name.size()));
  name = name.substr(0, std::min(name.find('.'), name.size()));
  return name.empty() ? std::string("C") : name;
}

RemoteSetup remote_setup(const StartupOptions& options) {
  RemoteSetup out;
  out.server.RaRoTCP_Enabled = options.RaRoTCP_Enabled;
  out.server.host = options.RaRoTCP_Host;
  out.server.RaRoTCP_Port = static_cast<std::uint16_t>(options.RaRoTCP_Port);
  out.commands.locale_name = number_format_name(options.locale.value_or(""));
  std::string& refusal = out.server.refusal;

  if (options.remote_idle) {
    if (const std::optional<std::int64_t> seconds = whole_seconds(*options.remote_idle))
      out.server.idle_ms = *seconds * 1000;
    else
      refusal = "--remote-idle wants whole seconds from 0 to 86400, not '" + *options.remote_idle + "'";
  }
  if (options.remote_numbers) {
    if (*options.remote_numbers == "invariant" || *options.remote_numbers == "locale")
      out.commands.invariant_numbers = *options.remote_numbers == "invariant";
    else if (refusal.empty())
      refusal = "--remote-numbers wants locale or invariant, not '" + *options.remote_numbers + "'";
  }
  if (options.remote_files) {
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::absolute(*options.remote_files, ec);
    // With ec passed in, a missing folder yields false instead of an exception.
    if (ec || !std::filesystem::is_directory(folder, ec)) {
      if (refusal.empty()) refusal = "--remote-files: " + *options.remote_files + " is no folder";
    } else {
      out.commands.files_folder = folder.lexically_normal().string();
    }
  }
  if (options.remote_token_file) {
    RemoteTokenLoad token = load_remote_token(*options.remote_token_file);
    if (!token.error.empty() && refusal.empty()) refusal = "--remote-token-file: " + token.error;
    out.commands.token = std::move(token.token);
  }
  return out;
}

}  // namespace qrm
