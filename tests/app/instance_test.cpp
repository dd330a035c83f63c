// Several tools on one machine: each --instance keeps its own settings file
// (remembered link, access code, window place), its own debug log name and
// its own window title, and a tool without the option keeps today's files.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>

#include "app/access_level.h"
#include "app/link_settings_memory.h"
#include "app/service_core.h"
#include "app/startup_options.h"
#include "platform/paths.h"
#include "platform/settings_store.h"
#include "support/manual_clock.h"

namespace qrm {
namespace {

namespace fs = std::filesystem;

// Tests the name rule directly and through instance_from_args, which has to accept and refuse the
// same names. The length limit is inclusive: kInstanceNameMax letters pass and one more fails. The
// case with a NUL byte gives its length of 3 explicitly, because a plain literal would end at the
// NUL and become the valid name "a".
TEST(InstanceName, LettersDigitsDashAndUnderscoreOnly) {
  const struct {
    std::string name;
    bool valid;
  } cases[] = {
      {"lab1", true},           {"Chamber-2_left", true}, {"_", true},
      {std::string(kInstanceNameMax, 'a'), true},         {std::string(kInstanceNameMax + 1, 'a'), false},
      {"", false},              {"a b", false},           {"../up", false},
      {"a/b", false},           {"a.b", false},           {"caf\xc3\xa9", false},
      {std::string("a\0b", 3), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(valid_instance_name(c.name), c.valid) << c.name;
    std::string error;
    const std::string got = instance_from_args({"qrm-service", "--instance", c.name}, error);
    // A refused name gives an empty result plus an error text, so callers can tell it from a
    // missing option, which gives an empty result without an error.
    if (c.valid) {
      EXPECT_EQ(got, c.name);
      EXPECT_EQ(error, "");
    } else {
      EXPECT_EQ(got, "");
      EXPECT_NE(error, "") << c.name;
    }
  }
  // The option may be absent, which is no error, and may be repeated, in which case the last one
  // wins: "a" then "b" gives "b".
  std::string error;
  EXPECT_EQ(instance_from_args({"qrm-service", "--headless"}, error), "");
  EXPECT_EQ(error, "");
  EXPECT_EQ(instance_from_args({"qrm-service", "--instance", "a", "--instance", "b"}, error), "b");
  (void)instance_from_args({"qrm-service", "--instance"}, error);
  EXPECT_EQ(error, "--instance wants a name");
}

// Points XDG_CONFIG_HOME at a new temporary folder for each test, so the settings files of the
// user running the tests are neither read nor changed.
class Instances : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/qrm_instances_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
    if (const char* value = std::getenv("XDG_CONFIG_HOME")) saved_ = value;
    setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
  }
  void TearDown() override {
    // An empty saved_ means the variable was not set before the test. It is then removed again,
    // since setting it to an empty string would be a different state.
    if (saved_)
      setenv("XDG_CONFIG_HOME", saved_->c_str(), 1);
    else
      unsetenv("XDG_CONFIG_HOME");
    fs::remove_all(root_);
  }

  fs::path root_;
  std::optional<std::string> saved_;
};

// Runs in three stages on the same folder: each instance stores its link and access code, new
// cores read them back, and then one instance forgets its link while the other keeps it.
TEST_F(Instances, TwoInstancesInOneConfigFolderKeepTheirOwnLinkAccessCodeAndTitle) {
  struct Instance {
    const char* name;
    const char* ip;
    const char* code;
  };
  const Instance instances[] = {{"lab-1", "127.0.0.7", "first code"}, {"lab_2", "127.0.0.8", "second code"}};
  for (const Instance& i : instances) {
    // The store is declared before the core that uses it, so it is destroyed after it.
    SettingsStore settings(settings_file_path(i.name));
    test::ManualClock clock;
    ServiceCore core(clock);
    core.use_settings(settings);
    core.start({"qrm-service", "--instance", i.name});
    // rfind with position 0 can match at the start only, so a result of 0 means that the title
    // begins with the instance name.
    EXPECT_EQ(core.form().window().text().rfind(std::string(i.name) + ": QRM Service Software", 0), 0u)
        << core.form().window().text();
    core.input().select(kConnectionChoice, 1);
    core.input().set_text(kEthernetIpField, i.ip);
    core.input().click("button_SetDeviceAddressForServiceCom");
    core.shutdown();
    std::string error;
    ASSERT_TRUE(set_access_code(settings, i.code, error)) << error;
    EXPECT_EQ(settings.path(), (root_ / "config/qrm-service" / i.name / "settings.ini").string());
  }
  EXPECT_FALSE(fs::exists(settings_file_path())) << "a tool without --instance keeps its own file";

  const auto start = [](ServiceCore& core, SettingsStore& settings, std::vector<std::string> args) {
    core.use_settings(settings);
    core.start(args);
  };
  // Tells whether the code opened the maker level, read from the core after the login click.
  const auto logs_in = [](ServiceCore& core, const char* code) {
    core.input().set_text("textBox_login", code);
    core.input().click("button_login");
    return core.access_level().maker_level();
  };
  for (const Instance& i : instances) {
    SCOPED_TRACE(i.name);
    SettingsStore settings(settings_file_path(i.name));
    // Tries both codes on each instance, with a new core each time so that one login cannot carry
    // over to the next. For lab-1, "first code" must open the maker level and "second code" must
    // not.
    for (const Instance& other : instances) {
      test::ManualClock clock;
      ServiceCore core(clock);
      start(core, settings, {"qrm-service", "--instance", i.name});
      EXPECT_EQ(core.form().text_box(kEthernetIpField).text(), i.ip);
      EXPECT_EQ(logs_in(core, other.code), &other == &i) << other.code;
      core.shutdown();
    }
  }

  // --forget-link forgets the link of its own instance only.
  {
    // The inner block ends the life of the core and the store before the files are checked through
    // new stores.
    SettingsStore settings(settings_file_path("lab-1"));
    test::ManualClock clock;
    ServiceCore core(clock);
    start(core, settings, {"qrm-service", "--instance", "lab-1", "--forget-link"});
    core.shutdown();
  }
  EXPECT_FALSE(SettingsStore(settings_file_path("lab-1")).get(kLinkSettingsSection, "IPAddress"));
  EXPECT_EQ(SettingsStore(settings_file_path("lab_2")).get(kLinkSettingsSection, "IPAddress"), "127.0.0.8");
  EXPECT_FALSE(fs::exists(settings_file_path()));
}

TEST_F(Instances, WithoutTheOptionTheTitleAndTheSettingsFileStayAsTheyWere) {
  SettingsStore settings;
  EXPECT_EQ(settings.path(), (root_ / "config/qrm-service/settings.ini").string());
  test::ManualClock clock;
  ServiceCore core(clock);
  core.use_settings(settings);
  core.start({"qrm-service"});
  EXPECT_EQ(core.form().window().text().rfind("QRM Service Software", 0), 0u);
  core.shutdown();
}

}  // namespace
}  // namespace qrm
