#pragma once
// The command server's settings from the start-up options: where it listens,
// the idle limit, the files folder, the number format and the login token.
// An option value that cannot be used keeps the server from starting (it
// says why) rather than starting it without the limit the user asked for.

#include <string>

#include "app/startup_options.h"
#include "remote/raro_tcp_server.h"
#include "remote/remote_commands.h"

namespace qrm {

struct RemoteSetup {
  RemoteServerSettings server;
  RemoteCommandOptions commands;
};

RemoteSetup remote_setup(const StartupOptions& options);

// "de_DE.UTF-8" -> "de_DE": the name of a number format as a client is told
// it; the environment's (LC_ALL, LC_NUMERIC, LANG) when `given` is empty,
// "C" when none is set.
std::string number_format_name(const std::string& given);

}  // namespace qrm
