/*
 * Checks the text file that SettingsDump writes from the parameter editors, and the sending of one
 * such record to the device. The fixture fills the version and build labels, a test picks a value
 * in an editor, and the dump turns it into a record ending in a check value, which is compared
 * with one computed by the simulator's code. Failures are looked for in the form's message log,
 * and traffic in the payloads the simulated device received. Files go to a directory made for the
 * test and removed after it.
 */
#include "files/settings_dump.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "link/firmware_identity.h"
#include "sim/crc32_words.h"
#include "support/param_rig.h"

namespace qrm {
namespace {

std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The check value as the device computes it, by the simulator's own code.
std::uint32_t device_crc(std::uint32_t id, std::uint32_t inst, std::uint32_t value, std::uint32_t version,
                         std::uint32_t build) {
  std::vector<std::uint32_t> words{id, inst, value};
  // Each identification character goes in as a whole 32-bit word, so order and width of the words
  // count as much as their values. The cast keeps a byte above 0x7F from being sign-extended to
  // 0xFFFFFFxx.
  for (char c : kExpectedIdentification) words.push_back(static_cast<unsigned char>(c));
  words.push_back(version);
  words.push_back(build);
  return sim::crc32_words(words);
}

class SettingsDumpTest : public ::testing::Test, protected test::ParamRig {
 protected:
  SettingsDumpTest() {
    // The number format is shared by the whole process and decides how label texts such as 4.20
    // are read, so it is set before the test body runs and put back by the destructor.
    set_current_number_format(NumberFormat::from_locale_name("en_US"));
    // Process id and test name keep parallel runs and other tests out of this directory.
    dir = std::filesystem::temp_directory_path() /
          ("qrm_dump_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
    path = (dir / "Settings Dump File.vupar").string();
    form.label("label_uc_Version").set_text("4.20");
    form.label("label_uc_BuildNumber").set_text("123");
  }
  ~SettingsDumpTest() override {
    std::filesystem::remove_all(dir);
    set_current_number_format(NumberFormat::from_locale_name("en_US"));
  }

  std::filesystem::path dir;
  std::string path;
  // Must stay above dump, which is constructed from it; form, link, par and tx come from the
  // ParamRig base and are built earlier still.
  ParConfig walk{form, link, par};
  SettingsDump dump{form, tx, walk};
};

TEST(Crc32Calc, MatchesTheDevicesWordCrc) {
  // The words with all bits or only the top bit set would show up a shift that treats the value as
  // signed.
  for (std::uint32_t word : {0u, 1u, 0x00020002u, 0xFFFFFFFFu, 0x80000000u}) {
    EXPECT_EQ(CRC32Calc(kCrc32Start, word), sim::crc32_word(kCrc32Start, word)) << word;
  }
}

TEST_F(SettingsDumpTest, StaticOnGivesTheSingleRecordOfTheExample) {
  form.combo_box("comboBox_PAR_TEC_EN1").set_selected(2);  // "Static ON", device value 1
  ASSERT_TRUE(dump.CreateFile_vupar(path));
  // Id, instance, value and check value take 8 + 2 + 8 + 8 hex digits; with CR LF the record is 28
  // characters long. Version 4.20 enters the check value as 420.
  const std::string expected =
      "00020002"
      "01"
      "00000001" +
      hex8(device_crc(0x00020002, 1, 1, 420, 123)) + "\r\n";
  EXPECT_EQ(slurp(path), expected);
  EXPECT_EQ(expected.size(), kDumpRecordLength);
  EXPECT_TRUE(form.message_log().empty());
  EXPECT_TRUE(dev.payloads.empty());  // a dump never talks to the device
}

TEST_F(SettingsDumpTest, VersionIsReadInTheUsersFormat) {
  // With a decimal comma, 4,20 must give the same 420 that 4.20 gives in en_US.
  set_current_number_format(NumberFormat::from_locale_name("de_DE"));
  form.label("label_uc_Version").set_text("4,20");
  EXPECT_EQ(dump.CalcDownloadSettingsCRC(0x00020002, 1, 1), device_crc(0x00020002, 1, 1, 420, 123));
  EXPECT_TRUE(form.message_log().empty());
}

TEST_F(SettingsDumpTest, UnreadableVersionOrBuildCountsAsZeroAndSaysSo) {
  struct Case {
    const char* version;
    const char* build;
    std::uint32_t v, b;
  };
  // Two unreadable labels still raise a single box, and a readable one keeps its value: 4.20 with
  // build NA is computed with 420 and 0.
  const Case cases[] = {{"NA", "123", 0, 0}, {"NA", "NA", 0, 0}, {"4.20", "NA", 420, 0}};
  for (const Case& c : cases) {
    form.label("label_uc_Version").set_text(c.version);
    form.label("label_uc_BuildNumber").set_text(c.build);
    const std::size_t boxes = form.message_log().size();
    EXPECT_EQ(dump.CalcDownloadSettingsCRC(7, 2, 9), device_crc(7, 2, 9, c.v, c.b));
    ASSERT_EQ(form.message_log().size(), boxes + 1);
    EXPECT_EQ(form.message_log().back().title, "Create vupar File");
    EXPECT_EQ(form.message_log().back().text, "Firmware or Build Version conversion error.");
  }
}

TEST_F(SettingsDumpTest, EmptyEditorsGiveAnEmptyFileAndACancelledDialogNone) {
  // No editor has a value, so there is no record to write, but the file is created all the same.
  ASSERT_TRUE(dump.CreateFile_vupar(path));
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(slurp(path), "");
  // An empty path counts as success, not as a failed write.
  EXPECT_TRUE(dump.CreateFile_vupar(""));
}

TEST_F(SettingsDumpTest, FileThatCannotBeWrittenIsReported) {
  form.combo_box("comboBox_PAR_TEC_EN1").set_selected(2);
  // The parent directory does not exist, so the file cannot be created there.
  EXPECT_FALSE(dump.CreateFile_vupar((dir / "missing" / "x.vupar").string()));
  ASSERT_EQ(form.message_log().size(), 1u);
  EXPECT_EQ(form.message_log()[0].title, "Create vupar File");
  EXPECT_EQ(form.message_log()[0].icon, MessageIcon::Error);
}

// The dump replaces its file whole or not at all: a full disk or a
// read-only file leaves the old records as they were.
TEST_F(SettingsDumpTest, FailedDumpLeavesTheOldFileWhole) {
  // One whole record of 28 characters. The new record is just as long, so with space for 10 the
  // write stops in the middle of it.
  const std::string old_records = "00020002010000000112345678\r\n";
  struct Case {
    const char* name;
    FileFaults faults;
    mode_t mode;
  };
  const Case cases[] = {
      {"disk full", {.space = 10, .fail = std::nullopt, .error = 0}, 0644},
      {"sync fails", {.space = std::nullopt, .fail = FileStep::kSync, .error = EIO}, 0644},
      {"read-only file", {}, 0444},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a new file: a leftover with mode 0444 could not be opened for writing
    // the old records again.
    std::filesystem::remove(path);
    std::ofstream(path, std::ios::binary) << old_records;
    ::chmod(path.c_str(), c.mode);
    const std::size_t boxes = form.message_log().size();
    form.combo_box("comboBox_PAR_TEC_EN1").set_selected(2);
    AtomicWriteOptions options;
    // The options hold a pointer to the faults, so the case must outlive the dump call below.
    options.faults = &c.faults;
    dump.set_write_options(options);
    EXPECT_FALSE(dump.CreateFile_vupar(path));
    EXPECT_EQ(slurp(path), old_records);
    ASSERT_EQ(form.message_log().size(), boxes + 1);
    EXPECT_EQ(form.message_log().back().title, "Create vupar File");
  }
}

TEST_F(SettingsDumpTest, SingleSettingAnswersAndTheEightyCharacterLimit) {
  struct Case {
    std::string text;
    char answer;  // first digit of the device's reply; 0: no reply frame content
    const char* message;
    MessageIcon icon;
    bool sent;
  };
  const Case cases[] = {
      {"0002000201000000010ABCDEF0", '0', "String accepted", MessageIcon::Information, true},
      {"0002000201000000010ABCDEF0", '1', nullptr, MessageIcon::Error, true},
      {"0002000201000000010ABCDEF0", '7', "Unknown feedback from microcontroller", MessageIcon::Error, true},
      {"0002000201000000010ABCDEF0", 'x', "Unknown feedback from microcontroller", MessageIcon::Error, true},
      {std::string(80, 'A'), '0', "String accepted", MessageIcon::Information, true},
      {std::string(81, 'A'), '0', "String is too long!", MessageIcon::Information, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " " + c.answer);
    dev.payloads.clear();
    // The answer is taken from the loop's current case, so the handler is set again in each round
    // before sending.
    dev.single_setting = [&](const std::string&) { return c.answer; };
    form.text_box("textBox_Send_vupar_FileString").set_text(c.text);
    const std::size_t boxes = form.message_log().size();
    dump.Send_vupar_FileString();
    ASSERT_EQ(form.message_log().size(), boxes + 1);
    const MessageBoxRequest& box = form.message_log().back();
    EXPECT_EQ(box.title, "Send vupar String");
    // A null message in the table stands for kCrcWrong, the text for the answer 1.
    EXPECT_EQ(box.text, c.message ? std::string(c.message) : std::string(kCrcWrong));
    EXPECT_EQ(box.icon, c.icon);
    // The limit counts the text without the ?SD prefix: 80 characters go out, 81 are refused
    // before anything reaches the device.
    EXPECT_EQ(dev.payloads, c.sent ? std::vector<std::string>{"?SD" + c.text} : std::vector<std::string>{});
  }
  ASSERT_TRUE(usb.sent().size() > 0);
  EXPECT_EQ(usb.sent().back().typ, '#');  // control channel
}

TEST_F(SettingsDumpTest, SingleSettingOnAFailingLinkShowsNoBox) {
  // Only the ?SD request is lost. The failure then shows in the link flag, and no box is added on
  // top.
  dev.drop = [](const std::string& p) { return p.starts_with("?SD"); };
  form.text_box("textBox_Send_vupar_FileString").set_text("00");
  dump.Send_vupar_FileString();
  EXPECT_TRUE(form.message_log().empty());
  EXPECT_FALSE(link.gbServiceComOK);
}

}  // namespace
}  // namespace qrm
