// The options file: what a line may look like, what stops the program, and
// the command line winning over the file.

#include "app/options_file.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/test_env.h"

namespace qrm {
namespace {

TEST(OptionsFile, LinesGiveTheOptionsAsTypedOrNameTheLineThatIsWrong) {
  using Args = std::vector<std::string>;
  const struct {
    const char* name;
    std::string text;
    Args args;
    // Empty when the text is accepted. A wrong line leaves args empty too, even if good lines came
    // before it. The NUL case passes its length of 15, as the literal would otherwise end before
    // the bad byte and look correct.
    std::string error;
  } cases[] = {
      {"value after a blank", "/IP 192.168.0.20\n", {"/IP", "192.168.0.20"}, ""},
      {"blanks and tabs around", "  \t--log-history \t /var/log/qrm/ch.csv  \t\n",
       {"--log-history", "/var/log/qrm/ch.csv"}, ""},
      {"a path with spaces", "--log-history /data/chamber two/run 1.csv",
       {"--log-history", "/data/chamber two/run 1.csv"}, ""},
      {"a value holding #", "--log-recorder /data/run#2.csv\n", {"--log-recorder", "/data/run#2.csv"}, ""},
      {"an option without value", "--headless\n--log-debug\n", {"--headless", "--log-debug"}, ""},
      {"CRLF lines", "/DevAddr 5\r\n--watch\r\n", {"/DevAddr", "5", "--watch"}, ""},
      {"comments and blank lines", "# chamber 2\n\n   \n  # indented comment\n/Speed 9600\n",
       {"/Speed", "9600"}, ""},
      {"repeatable options keep their order", "/USBPort /dev/ttyUSB0\n/USBPort /dev/ttyUSB1\n",
       {"/USBPort", "/dev/ttyUSB0", "/USBPort", "/dev/ttyUSB1"}, ""},
      {"empty file", "", {}, ""},
      {"unknown option", "/IP 10.0.0.1\n--log-histroy run.csv\n", {}, "line 2: unknown option --log-histroy"},
      {"unknown device option", "/Ip 10.0.0.1\n", {}, "line 1: unknown option /Ip"},
      {"value missing", "\n--log-history   \n", {}, "line 2: --log-history wants a value"},
      {"value where none is taken", "--headless yes\n", {},
       "line 1: --headless takes no value, but the line has 'yes'"},
      {"option and value in one word", "--log-history=run.csv\n", {},
       "line 1: unknown option --log-history=run.csv"},
      {"another options file", "--options-file other.conf\n", {},
       "line 1: an options file cannot name another one"},
      {"a NUL byte", std::string("/IP 10.0.0.1\0x\n", 15), {}, "line 1: holds a NUL byte"},
      {"a bare value", "192.168.0.20\n", {}, "line 1: unknown option 192.168.0.20"},
  };
  for (const auto& c : cases) {
    const OptionsFileLines lines = parse_options_file(c.text);
    EXPECT_EQ(lines.args(), c.args) << c.name;
    EXPECT_EQ(lines.error, c.error) << c.name;
  }
}

// The file's options go in right after the program name, ahead of the typed ones, and the
// --options-file pair itself stays in the list.
TEST(OptionsFile, TheFileComesBeforeTheCommandLineWhichWins) {
  test::TestHome home;
  const std::string path = home.file("chamber.conf");
  // The temporary stream is closed at the end of this statement, so the file is complete before it
  // is read.
  std::ofstream(path) << "/IP 10.0.0.1\n/USBPort /dev/ttyUSB0\n/USBPort /dev/ttyUSB1\n--log-debug\n";
  using Args = std::vector<std::string>;
  const struct {
    Args command_line;
    // In the second case the command line names /USBPort and /IP. That removes both of the file's
    // ports and its address, and only --log-debug is left from the file.
    Args merged;
  } cases[] = {
      {{"qrm-service", "--options-file", path},
       {"qrm-service", "/IP", "10.0.0.1", "/USBPort", "/dev/ttyUSB0", "/USBPort", "/dev/ttyUSB1", "--log-debug",
        "--options-file", path}},
      // An option the command line names replaces all of the file's lines of it.
      {{"qrm-service", "/USBPort", "/dev/ttyACM0", "--options-file", path, "/IP", "10.0.0.2"},
       {"qrm-service", "--log-debug", "/USBPort", "/dev/ttyACM0", "--options-file", path, "/IP", "10.0.0.2"}},
      {{"qrm-service", "--headless"}, {"qrm-service", "--headless"}},
  };
  for (const auto& c : cases) {
    // apply_options_file changes the list in place, so it works on a copy. Without the option it
    // succeeds and changes nothing.
    Args args = c.command_line;
    std::string error;
    EXPECT_TRUE(apply_options_file(args, error)) << error;
    EXPECT_EQ(args, c.merged);
  }

  // Covers an option without a file name, a file that does not exist and a path that is a folder.
  // Each has its own wording, so the user can tell them apart.
  const struct {
    Args command_line;
    std::string error;
  } failures[] = {
      {{"qrm-service", "--options-file"}, "--options-file wants a file"},
      {{"qrm-service", "--options-file", home.file("missing.conf")},
       "the options file " + home.file("missing.conf") + " cannot be read: does not exist"},
      {{"qrm-service", "--options-file", home.path()},
       "the options file " + home.path() + " cannot be read: is a directory"},
  };
  for (const auto& f : failures) {
    Args args = f.command_line;
    std::string error;
    EXPECT_FALSE(apply_options_file(args, error));
    EXPECT_EQ(error, f.error);
    EXPECT_EQ(args, f.command_line) << "nothing is merged from a file that failed";
  }
}

}  // namespace
}  // namespace qrm
