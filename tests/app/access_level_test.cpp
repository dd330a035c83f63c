/*
 * Checks the login that opens additional pages and groups on a form, and the link settings that
 * are kept in a settings file from one start to the next. The fixture gives each test its own form
 * and temporary directory, and the tests open a settings store on a file there. They reload the
 * store where the result has to come from the file and not from values held in memory. The smaller
 * tests work on the form directly, while the later ones run a whole service core: settings are
 * attached before the start, since the start reads them, then input is given and the core is shut
 * down.
 */
#include "app/access_level.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/link_settings_memory.h"
#include "app/service_core.h"
#include "app/startup_options.h"
#include "form/user_input.h"
#include "platform/secret_hash.h"
#include "platform/settings_store.h"
#include "support/manual_clock.h"

namespace qrm {
namespace {

// The pages before any login. The list both fills the control and serves as the expected value
// after a refused code, and as vectors are compared element by element, the order counts too.
const std::vector<std::string> kUserPages = {"tabPage_Monitor",         "tabPage_Chart",
                                             "tabPage_FastChart",       "tabPage_Settings",
                                             "tabPage_Temp_PID",        "tabPage_TemperatureObject",
                                             "tabPage_TemperatureSink", "tabPage_AutoTuning",
                                             "tabPage_Maintenance",     "tabPage_Advanced"};

// Google Test builds a new fixture object for each test, so a login or a changed field in one test
// can't reach the next.
class AccessLevelTest : public ::testing::Test {
 protected:
  AccessLevelTest() {
    form.page_set("tabControl1").set_items(kUserPages);
    // The test's name in the path keeps the tests of this fixture out of each other's directories,
    // even when they run at the same time in separate processes.
    dir = std::filesystem::temp_directory_path() /
          ("qrm-access-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an aborted run may have left under the same name; a stored code from then would
    // change which logins succeed. Removing a path that doesn't exist is no error.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  ~AccessLevelTest() override { std::filesystem::remove_all(dir); }

  // Types the code and clicks as a user would, so the level must have been bound to this input
  // first. The result is the level's state after the click, not the verdict on this one code:
  // after a success it would stay true, which is why the tests try the wrong codes first.
  bool login(AccessLevel& level, UserInput& input, std::string_view code) {
    input.set_text("textBox_login", code);
    input.click("button_login");
    EXPECT_EQ(form.text_box("textBox_login").text(), "") << "the field is emptied for " << code;
    return level.maker_level();
  }

  FormModel form;
  std::filesystem::path dir;
};

TEST_F(AccessLevelTest, DefaultCodeAppendsTheMakerPagesOnce) {
  AccessLevel level(form, "");
  UserInput input(form);
  level.bind(input);
  // Binding alone must leave the groups hidden; without this check the visibility test after the
  // login would prove nothing.
  for (const char* g : kMakerGroups) EXPECT_FALSE(form.group(g).visible()) << g;

  // Compared exactly: case, blanks and prefixes are refused.
  for (const char* wrong : {"zazor ", " zazor", "Zazor", "ZAZOR", "zazo", "zazorr", ""}) {
    EXPECT_FALSE(login(level, input, wrong)) << wrong;
    // Checked after each refusal, so a page added by one wrong code is reported with that code.
    EXPECT_EQ(form.page_set("tabControl1").items(), kUserPages) << wrong;
  }
  EXPECT_TRUE(login(level, input, "zazor"));
  // The user pages stay in front and the new ones follow in the order of kMakerPages. Comparing
  // the whole list also catches a page that is missing or there twice.
  std::vector<std::string> expected = kUserPages;
  for (const char* p : kMakerPages) expected.emplace_back(p);
  EXPECT_EQ(form.page_set("tabControl1").items(), expected);
  for (const char* g : kMakerGroups) EXPECT_TRUE(form.group(g).visible()) << g;
  // A successful login switches off both controls, so the second attempt below has to enable the
  // field again and call the handler itself.
  EXPECT_FALSE(form.button("button_login").enabled());
  EXPECT_FALSE(form.text_box("textBox_login").enabled());

  // Even if asked again (the remote interface, a script), nothing doubles.
  form.text_box("textBox_login").set_enabled(true);
  form.text_box("textBox_login").set_text("zazor");
  // Calls the handler directly, which goes past the disabled button.
  level.button_login_Click();
  EXPECT_EQ(form.page_set("tabControl1").items(), expected);
}

TEST_F(AccessLevelTest, StoredCodeIsASaltedHashAndReplacesTheDefault) {
  SettingsStore settings((dir / "settings.ini").string());
  std::string error;
  ASSERT_TRUE(set_access_code(settings, "n3w-Code", error)) << error;

  // Reads the raw bytes instead of asking the store, so the clear text would be found under
  // whatever key or section it was written.
  std::ifstream file(settings.path(), std::ios::binary);
  const std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content.find("n3w-Code"), std::string::npos) << "the code must never be stored in clear";
  const std::string stored = settings.get(kAccessSection, kAccessCodeKey, "");
  EXPECT_TRUE(verify_secret("n3w-Code", stored));

  // The same code twice gives two different stored forms (fresh salt).
  ASSERT_TRUE(set_access_code(settings, "n3w-Code", error));
  // The first hash was copied into a string before this, so the reload can bring in the second one
  // without disturbing the comparison.
  settings.reload();
  EXPECT_NE(settings.get(kAccessSection, kAccessCodeKey, ""), stored);

  AccessLevel level(form, settings);
  UserInput input(form);
  level.bind(input);
  // Once a code is stored, the default one no longer opens anything. The next attempt differs from
  // the stored code only in the case of one letter.
  EXPECT_FALSE(login(level, input, "zazor"));
  EXPECT_FALSE(login(level, input, "n3w-code"));
  EXPECT_TRUE(login(level, input, "n3w-Code"));
}

// A hash stored by an earlier version still lets the right code in, and
// is then replaced by the current form; a wrong code changes nothing.
TEST_F(AccessLevelTest, EarlierHashIsReplacedAtTheNextSuccessfulLogin) {
  SettingsStore settings((dir / "settings.ini").string());
  // A fixed salt, where set_access_code takes a fresh one each time. The hash built from it is in
  // the form that the login is expected to replace.
  const std::vector<std::uint8_t> salt(kSecretSaltBytes, 7);
  const std::string earlier = make_secret_hash("old-Code", salt, kSecretHashIterations);
  ASSERT_TRUE(settings.set(kAccessSection, kAccessCodeKey, earlier));

  AccessLevel level(form, settings);
  std::vector<std::string> stored;
  // The level only hands over the new hash; writing it is up to this callback. It keeps a copy as
  // well, so the test can count the calls and compare the copy with the file.
  level.store_upgraded_hash = [&](const std::string& hash) {
    stored.push_back(hash);
    settings.set(kAccessSection, kAccessCodeKey, hash);
  };
  UserInput input(form);
  level.bind(input);
  EXPECT_FALSE(login(level, input, "old-code"));
  EXPECT_TRUE(stored.empty());
  EXPECT_TRUE(login(level, input, "old-Code"));
  // Stops the test here if the callback didn't run exactly once, because the lines below read the
  // first element.
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_FALSE(secret_hash_needs_upgrade(stored[0]));
  EXPECT_TRUE(verify_secret("old-Code", stored[0]));
  settings.reload();
  EXPECT_EQ(settings.get(kAccessSection, kAccessCodeKey, ""), stored[0]);

  // The next run logs in with the new form and leaves it alone.
  FormModel next_form;
  // Built from the settings after the upgrade, so it starts with the replaced hash. The handler is
  // called directly, as nothing is bound to this second form.
  AccessLevel next(next_form, settings);
  int upgrades = 0;
  next.store_upgraded_hash = [&](const std::string&) { ++upgrades; };
  next_form.text_box("textBox_login").set_text("old-Code");
  next.button_login_Click();
  EXPECT_TRUE(next.maker_level());
  EXPECT_EQ(upgrades, 0);
}

TEST_F(AccessLevelTest, SetAccessCodeCommandReadsTheCodeFromInput) {
  SettingsStore settings((dir / "settings.ini").string());
  // Only the line ending is taken off the input: the carriage return goes with the newline, but
  // the blank at the end of the last case is part of the code and must be there to verify.
  struct Case {
    const char* input;
    int exit_code;
    const char* accepted;  // nullptr: nothing stored
  } cases[] = {
      {"\n", 1, nullptr},  // an empty code is refused
      {"", 1, nullptr},
      {"abc\r\n", 0, "abc"},  // a line typed on a Windows console
      {"with blank \n", 0, "with blank "},
  };
  for (const Case& c : cases) {
    std::istringstream in(c.input);
    std::ostringstream out;
    EXPECT_EQ(run_set_access_code(in, out, settings), c.exit_code) << c.input;
    settings.reload();
    const std::string stored = settings.get(kAccessSection, kAccessCodeKey, "");
    if (c.accepted) {
      EXPECT_TRUE(verify_secret(c.accepted, stored)) << c.input;
      EXPECT_EQ(out.str().find(c.accepted), std::string::npos) << "the code is not echoed";
    }
  }
}

TEST_F(AccessLevelTest, LinkSettingsAreRememberedAndTheCommandLineOverridesThem) {
  SettingsStore settings((dir / "settings.ini").string());
  form.combo_box(kConnectionChoice).set_items({"USB", "Ethernet"});
  form.combo_box(kConnectionChoice).set_selected(1);
  form.text_box(kEthernetIpField).set_text("127.0.0.9");
  form.text_box(kDeviceAddressField).set_text("7");
  form.text_box(kInitialSpeedField).set_text("57600");
  form.text_box(kHighSpeedField).set_text("115200");
  save_link_settings(form, settings);

  FormModel next;
  next.combo_box(kConnectionChoice).set_items({"USB", "Ethernet"});
  // Starts on the other entry, so the 1 expected below can only come from the restored settings.
  // The items are filled in before the selection is made.
  next.combo_box(kConnectionChoice).set_selected(0);
  settings.reload();
  restore_link_settings(next, settings);
  EXPECT_EQ(next.combo_box(kConnectionChoice).selected(), 1);
  EXPECT_EQ(next.text_box(kEthernetIpField).text(), "127.0.0.9");
  EXPECT_EQ(next.text_box(kDeviceAddressField).text(), "7");
  EXPECT_EQ(next.text_box(kHighSpeedField).text(), "115200");

  // Runs after the restore, so given options replace remembered values and the rest stay: the
  // address goes from 7 to 3, the IP field keeps its value. The one speed option sets both speed
  // fields, so 57600 and 115200 both become 9600.
  scan_startup_options({"qrm-service", "/DevAddr", "3", "/Speed", "9600"}, next);
  EXPECT_EQ(next.text_box(kDeviceAddressField).text(), "3");
  EXPECT_EQ(next.text_box(kInitialSpeedField).text(), "9600");
  EXPECT_EQ(next.text_box(kHighSpeedField).text(), "9600");
  EXPECT_EQ(next.text_box(kEthernetIpField).text(), "127.0.0.9");
}

TEST_F(AccessLevelTest, SetAndReconnectRemembersTheLinkForTheNextStartOfTheCore) {
  SettingsStore settings((dir / "settings.ini").string());
  {
    test::ManualClock clock;
    ServiceCore core(clock);
    core.use_settings(settings);
    core.start({"qrm-service"});
    core.input().select(kConnectionChoice, 1);
    core.input().set_text(kEthernetIpField, "127.0.0.9:50001");
    core.input().set_text(kDeviceAddressField, "7");
    core.input().click("button_SetDeviceAddressForServiceCom");
    // Read before the shutdown, so the new connection type must come from the click itself.
    EXPECT_TRUE(core.link().ConETH) << "the click takes the fields over at once";
    core.shutdown();
  }
  // The first core is gone at the end of its block; what the next one knows of the link comes
  // through the settings file.
  settings.reload();
  test::ManualClock clock;
  ServiceCore next(clock);
  next.use_settings(settings);
  next.start({"qrm-service", "/DevAddr", "3"});
  EXPECT_EQ(next.form().combo_box(kConnectionChoice).selected_text(), "Ethernet");
  EXPECT_EQ(next.form().text_box(kEthernetIpField).text(), "127.0.0.9:50001");
  EXPECT_EQ(next.form().text_box(kDeviceAddressField).text(), "3") << "the command line wins";
  EXPECT_EQ(next.link().ServiceSWAddress, 3);
  next.shutdown();
}

// Remembered link settings never act without a word: a plain start says
// which it uses, a USB port on the command line means USB, --forget-link
// clears them, and the demo never stores its own address.
TEST_F(AccessLevelTest, StartUpSaysWhichRememberedLinkSettingsItUses) {
  SettingsStore settings((dir / "settings.ini").string());
  ASSERT_TRUE(settings.set(kLinkSettingsSection, "Connection", "Ethernet"));
  ASSERT_TRUE(settings.set(kLinkSettingsSection, "IPAddress", "127.0.0.9"));
  // Looks for a part of a line, so whatever else the debug box puts around the text doesn't
  // matter.
  const auto debug_has = [](ServiceCore& core, const std::string& text) {
    for (const std::string& l : core.form().text_box("textBox_debug").lines()) {
      if (l.find(text) != std::string::npos) return true;
    }
    return false;
  };
  struct Case {
    std::vector<std::string> args;
    const char* connection;
    const char* said;
  };
  const Case cases[] = {
      {{"qrm-service"},
       "Ethernet",
       "Using remembered link settings: Connection=Ethernet, IPAddress=127.0.0.9 (--forget-link clears "
       "them)"},
      {{"qrm-service", "/USBPort", "/dev/null"}, "USB", "partly replaced by the command line"},
      {{"qrm-service", "/IP", "127.0.0.10"}, "Ethernet", "partly replaced by the command line"},
  };
  // The cases share one settings file, and their order tests something too: the second runs with
  // USB from the command line, yet the third still expects Ethernet, so an option given for one
  // run must not overwrite what is remembered.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    test::ManualClock clock;
    ServiceCore core(clock);
    core.use_settings(settings);
    core.start(c.args);
    EXPECT_EQ(core.form().combo_box(kConnectionChoice).selected_text(), c.connection);
    EXPECT_TRUE(debug_has(core, c.said));
    core.shutdown();
  }

  {
    test::ManualClock clock;
    ServiceCore core(clock);
    core.use_settings(settings);
    core.start({"qrm-service", "--forget-link"});
    EXPECT_EQ(core.form().combo_box(kConnectionChoice).selected_text(), "USB");
    EXPECT_FALSE(debug_has(core, "remembered"));
    core.shutdown();
  }
  settings.reload();
  // With no default given, the lookup tests false for a missing key. Both keys being gone also
  // prepares the demo check below, where an address found afterwards could only have been written
  // by the demo.
  EXPECT_FALSE(settings.get(kLinkSettingsSection, "Connection"));
  EXPECT_FALSE(settings.get(kLinkSettingsSection, "IPAddress"));

  // The demo's "Set and Reconnect" leaves the settings alone.
  test::ManualClock clock;
  ServiceCore demo(clock);
  demo.use_settings(settings);
  demo.start({"qrm-service", "--demo", "/IP", "127.0.0.11"});
  demo.input().click("button_SetDeviceAddressForServiceCom");
  demo.shutdown();
  settings.reload();
  EXPECT_FALSE(settings.get(kLinkSettingsSection, "IPAddress"));
}

// A settings file that cannot be changed does not bring the forgotten
// settings back: the run starts from the defaults and says why.
TEST_F(AccessLevelTest, ForgetLinkHoldsWhenTheSettingsFileCannotBeChanged) {
  const std::string path = (dir / "settings.ini").string();
  SettingsStore settings(path);
  ASSERT_TRUE(settings.set(kLinkSettingsSection, "Connection", "Ethernet"));
  ASSERT_TRUE(settings.set(kLinkSettingsSection, "IPAddress", "127.0.0.9"));
  // Taken away only after both values are in the file, so there is something to forget that can't
  // be deleted.
  std::filesystem::permissions(path, std::filesystem::perms::owner_read);
  test::ManualClock clock;
  ServiceCore core(clock);
  core.use_settings(settings);
  core.start({"qrm-service", "--forget-link"});
  EXPECT_EQ(core.form().combo_box(kConnectionChoice).selected_text(), "USB");
  // The reference points into the core's form, so the lines are examined before the shutdown.
  const std::vector<std::string>& lines = core.form().text_box("textBox_debug").lines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
    return l.find("the settings file " + path + " could not be changed (the file is read-only)") !=
           std::string::npos;
  }));
  EXPECT_FALSE(std::any_of(lines.begin(), lines.end(),
                           [](const std::string& l) { return l.find("Using remembered") != std::string::npos; }));
  core.shutdown();
  // Gives the write permission back so that the fixture can remove the directory; Windows refuses
  // to delete a read-only file.
  std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

}  // namespace
}  // namespace qrm
