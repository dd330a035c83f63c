/*
 * Turns start-up options into the settings of the remote server and its commands, and checks which
 * values keep the server from starting. Each case goes through the same option scan as a program
 * start and ends in a RemoteSetup, whose refusal text is empty when the server may run. The token
 * cases depend on real files with set permissions in a temporary home folder.
 */
#include "app/remote_setup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/test_env.h"

namespace qrm {
namespace {

// Puts the program name and the remote interface option in front of the arguments of a case, so
// the case lists only what it is about. The form is needed for the scan only and ends with this
// call.
RemoteSetup setup_from(const std::vector<std::string>& args) {
  FormModel form;
  std::vector<std::string> all{"qrm-service", "/RaRoTCP_Interface", "0"};
  all.insert(all.end(), args.begin(), args.end());
  return remote_setup(scan_startup_options(all, form));
}

// An option value the server cannot use keeps it from starting, saying why;
// good values reach the server and the commands.
TEST(RemoteSetup, OptionValuesAreTakenOrKeepTheServerFromStarting) {
  test::TestHome home;
  const std::string token = home.file("token");
  std::ofstream(token) << "t0ken\n";
  ::chmod(token.c_str(), 0600);
  // Holds the same text as the good token file, so only the group's read permission can cause the
  // refusal.
  const std::string open_token = home.file("open-token");
  std::ofstream(open_token) << "t0ken\n";
  ::chmod(open_token.c_str(), 0640);
  const std::string bad_token = home.file("bad-token");
  std::ofstream(bad_token) << "a<b\n";
  ::chmod(bad_token.c_str(), 0600);
  struct Case {
    std::vector<std::string> args;
    // A text that ends in a blank is only the expected beginning, because the rest is a reason
    // that the test does not fix.
    std::string refusal;  // empty: the server starts
  };
  const Case cases[] = {
      {{}, ""},
      {{"--remote-idle", "30", "--remote-numbers", "invariant", "--remote-files", home.path(),
        "--remote-token-file", token},
       ""},
      {{"--remote-idle", "x"}, "--remote-idle wants whole seconds from 0 to 86400, not 'x'"},
      {{"--remote-idle", "-1"}, "--remote-idle wants whole seconds from 0 to 86400, not '-1'"},
      {{"--remote-numbers", "german"}, "--remote-numbers wants locale or invariant, not 'german'"},
      {{"--remote-files", home.file("none")}, "--remote-files: " + home.file("none") + " is no folder"},
      {{"--remote-files", token}, "--remote-files: " + token + " is no folder"},
      {{"--remote-token-file", open_token},
       "--remote-token-file: token file " + open_token + " is readable by group or others (chmod 600 it)"},
      {{"--remote-token-file", bad_token},
       "--remote-token-file: token file " + bad_token +
           ": the token may hold printable ASCII only, without \"<\", \"|\" and \">\""},
      {{"--remote-token-file", home.file("none")},
       "--remote-token-file: token file " + home.file("none") + ": "},
  };
  for (const Case& c : cases) {
    const RemoteSetup s = setup_from(c.args);
    // Reading args[1] relies on each case that is not empty having at least an option and its
    // value.
    const std::string what = c.args.empty() ? "no options" : c.args.front() + " " + c.args[1];
    // The check for empty must come first, as back() may not be called on an empty string.
    if (c.refusal.empty() || c.refusal.back() != ' ')
      EXPECT_EQ(s.server.refusal, c.refusal) << what;
    else
      EXPECT_EQ(s.server.refusal.rfind(c.refusal, 0), 0u) << what << ": " << s.server.refusal;
  }
  // Takes the second case by its index, so a new case has to go after it. The 30 seconds become
  // 30000 ms, and the token loses the line end that the file has.
  const RemoteSetup good = setup_from(cases[1].args);
  EXPECT_EQ(good.server.idle_ms, 30000);
  EXPECT_TRUE(good.commands.invariant_numbers);
  EXPECT_EQ(good.commands.files_folder, std::optional<std::string>(home.path()));
  EXPECT_EQ(good.commands.token, "t0ken");
}

// The name ends at the first "." or "@", whichever the locale name has.
TEST(RemoteSetup, NumberFormatNamesDropCodesetAndModifier) {
  EXPECT_EQ(number_format_name("de_DE.UTF-8"), "de_DE");
  EXPECT_EQ(number_format_name("fr_CH@euro"), "fr_CH");
  EXPECT_EQ(number_format_name("en_US"), "en_US");
}

}  // namespace
}  // namespace qrm
