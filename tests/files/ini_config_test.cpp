/*
 * Checks how settings travel between a window and an INI file: export writes the texts of the
 * labels, and import puts the file's values into the editors, leaving the labels alone. Most tests
 * fill one Window, export to the fixture's `path`, then compare the bytes on disk or import them
 * into a second Window. The number format is shared by the whole process, so the fixture sets it
 * before and after each test. Later tests make the write fail on purpose, feed in files that are
 * not settings, and use a rig with a device to see what an imported value may lead to.
 */
#include "files/ini_config.h"
#include "app/link_presenter.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/stat.h>

#include <filesystem>
#include <random>
#include <fstream>
#include <sstream>
#include <string>

#include "params/option_displays.h"
#include "support/param_rig.h"
#include "support/manual_clock.h"
#include "support/manual_timer.h"

namespace qrm {
namespace {

using test::ManualClock;
using test::ManualTimer;

// Import compares these texts exactly, letter case included: "static on" does not select "Static
// ON".
constexpr std::string_view kEnable[] = {"Static OFF", "Static ON", "Live OFF/ON", "HW Enable"};

// Fills the columns these tests do not vary. The walk number also makes the id distinct: row 3
// gets 0x00010003, row 182 gets 0x000100B6. The starting text is "NA" for value rows and "?" for
// the others, and an export made before any read writes just that.
constexpr CatalogueRow row(int walk, RowKind kind, std::string_view label, std::string_view editor,
                           std::span<const std::string_view> choices = {}) {
  return CatalogueRow{walk,
                      kind,
                      0x00010000u + static_cast<std::uint32_t>(walk),
                      1,
                      label,
                      editor,
                      1,
                      3,
                      0,
                      "tabPage_Test",
                      "Test",
                      "",
                      choices,
                      "",
                      kind == RowKind::Value ? "NA" : "?",
                      0};
}

// The order here is the order of the keys in a new file. Value rows have no editor, so they are
// exported but never imported; the Text row is the one that goes to [BIG_PAR]. In the tests below
// label_TempMeas is held back by the serial-number guard and label_VU is skipped by import.
constexpr CatalogueRow kRows[] = {
    row(1, RowKind::Value, "label_PAR_OBJ1_TEMPERATURE", ""),
    row(2, RowKind::Value, "labelM_PAR_VER_HW_SERNR", ""),
    row(3, RowKind::Number, "label_PAR_TEC1_Set_I", "textBox_PAR_TEC1_Set_I"),
    row(4, RowKind::Choice, "label_PAR_TEC_EN1", "comboBox_PAR_TEC_EN1", kEnable),
    row(182, RowKind::Number, "label_TempMeas", "textBox_TempMeas"),
    row(350, RowKind::Number, "label_VU", "textBox_VU"),
    row(365, RowKind::Number, "label_ADDR", "textBox_ADDR"),
    row(366, RowKind::Text, "label_PAR_DISP_DEF_TEXT1", "textBox_PAR_DISP_DEF_TEXT1"),
};

// Binary mode keeps CR LF and single-byte characters as they are on disk. A missing file gives an
// empty string, just like an empty one.
std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Writes by length, so NUL bytes in the middle are kept, and replaces whatever the file held. The
// stream is closed on return, before the code under test opens the file.
void spit(const std::filesystem::path& p, std::string_view bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A window with its own walk, file access and serial-number guard, and no
// device: import and export never talk to one.
struct Window {
  // Closes the circle between the parts: the walk asks `options` whether the serial numbers match,
  // and `options` reads the file's number through `ini`, which itself was built on the walk. The
  // callbacks capture `this`, so a Window must stay where it was built and not be copied or moved.
  Window() {
    options.ReadIniFile = [this](std::string_view g, std::string_view k, std::string_view d) {
      return ini.ReadIniFile(g, k, d);
    };
    walk.IsSerialNumberEqual = [this] { return options.IsSerialNumberEqual(); };
  }
  Control& label(std::string_view n) { return form.label(n); }
  Control& box(std::string_view n) { return form.text_box(n); }
  Control& combo(std::string_view n) { return form.combo_box(n); }

  // The order of the members matters: each is built with references to ones declared above it, so
  // `form` comes first and has to outlive the rest.
  FormModel form;
  LinkState link;
  ManualClock clock;
  ManualTimer timer{500};
  LinkPresenter tx_view{form};
  Transactions tx{tx_view, tx_view, link, clock, timer};
  ParameterCommands par{form, tx};
  RequestFlags flags;
  ParConfig walk{form, link, par, kRows};
  IniConfig ini{form, walk};
  OptionDisplays options{form, flags, par};
};

// Gives each test an empty folder and a known number format. Nothing is created at `path` itself;
// a test that needs an old file writes it with spit().
class IniConfigTest : public ::testing::Test {
 protected:
  IniConfigTest() {
    // Process id and test name together keep runs going on at the same time out of each other's
    // files.
    dir = std::filesystem::temp_directory_path() /
          ("qrm_ini_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
    path = (dir / "config.ini").string();
    use("en_US");
  }
  ~IniConfigTest() override {
    std::filesystem::remove_all(dir);
    // The format outlives the fixture, so a test that ended in de_DE would otherwise change how
    // the next tests in this process read numbers.
    use("en_US");
  }
  static void use(const char* locale) { set_current_number_format(NumberFormat::from_locale_name(locale)); }

  std::filesystem::path dir;
  std::string path;
};

// The file has one number format whatever the region: "1,500" under de_DE is stored as 1.5,
// without the trailing zeros, and comes back as "1,5" under de_DE or "1.5" under en_US.
TEST_F(IniConfigTest, NumbersCrossRegionalFormatsThroughTheFixedFormat) {
  struct Case {
    const char* export_locale;
    const char* label_text;
    const char* in_file;
    const char* import_locale;
    const char* editor;
  };
  const Case cases[] = {
      {"de_DE", "1,500", "1.5", "en_US", "1.5"},
      {"de_DE", "1,500", "1.5", "de_DE", "1,5"},
      {"en_US", "1.500", "1.5", "de_DE", "1,5"},
      {"en_US", "-25.125", "-25.125", "de_DE", "-25,125"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.export_locale) + " -> " + c.import_locale);
    // Without this the export would update the file of the previous case instead of writing a new
    // one.
    std::filesystem::remove(path);
    {
      Window source;
      use(c.export_locale);
      source.label("label_PAR_TEC1_Set_I").set_text(c.label_text);
      ASSERT_TRUE(source.ini.ExportIniConfig(path));
    }
    // The line breaks on both sides pin the whole line, so neither a longer value such as 1.50 nor
    // a longer key would pass.
    EXPECT_NE(slurp(path).find(std::string("\r\nlabel_PAR_TEC1_Set_I=") + c.in_file + "\r\n"),
              std::string::npos);
    Window target;
    use(c.import_locale);
    target.ini.ImportIniConfig(path);
    EXPECT_EQ(target.box("textBox_PAR_TEC1_Set_I").text(), c.editor);
  }
}

// Value rows are exported too, and unread rows keep their "?" or "NA". The text "1,5" keeps its
// comma, since only number rows are converted to the fixed format.
TEST_F(IniConfigTest, FileWrittenFromScratchHasBothSectionsInWalkOrder) {
  Window w;
  w.label("label_PAR_TEC_EN1").set_text("Static ON");
  w.label("label_PAR_DISP_DEF_TEXT1").set_text("1,5");
  ASSERT_TRUE(w.ini.ExportIniConfig(path));
  EXPECT_EQ(slurp(path),
            "[SRV_PAR]\r\n"
            "label_PAR_OBJ1_TEMPERATURE=NA\r\n"
            "labelM_PAR_VER_HW_SERNR=NA\r\n"
            "label_PAR_TEC1_Set_I=?\r\n"
            "label_PAR_TEC_EN1=Static ON\r\n"
            "label_TempMeas=?\r\n"
            "label_VU=?\r\n"
            "label_ADDR=?\r\n"
            "[BIG_PAR]\r\n"
            "label_PAR_DISP_DEF_TEXT1=1,5\r\n");
}

// The "?" and "NA" of unread labels mean no value. Import must pass over them, or they would
// overwrite what the user has typed, here "7" and "kept".
TEST_F(IniConfigTest, ExportMadeBeforeAnyReadImportsAsNoChange) {
  {
    Window source;
    ASSERT_TRUE(source.ini.ExportIniConfig(path));
  }
  Window target;
  target.box("textBox_PAR_TEC1_Set_I").set_text("7");
  target.box("textBox_PAR_DISP_DEF_TEXT1").set_text("kept");
  target.ini.ImportIniConfig(path);
  EXPECT_EQ(target.box("textBox_PAR_TEC1_Set_I").text(), "7");
  EXPECT_EQ(target.box("textBox_TempMeas").text(), "");
  EXPECT_EQ(target.combo("comboBox_PAR_TEC_EN1").selected(), -1);
  EXPECT_EQ(target.box("textBox_PAR_DISP_DEF_TEXT1").text(), "kept");
}

// Sections and keys are found whatever their letter case, and the file's own spelling stays:
// LABEL_PAR_TEC1_SET_I goes from 0.1 to 2, taken from the label's "2.000". Comments, foreign
// sections and unknown keys stay in place.
TEST_F(IniConfigTest, ExportIntoAnExistingFileKeepsItsOtherSectionsAndKeys) {
  spit(path,
       "; notes of the lab\r\n"
       "[Lab]\r\nowner=QA\r\n"
       "[srv_par]\r\nLABEL_PAR_TEC1_SET_I=0.1\r\ncustom=keep me\r\n");
  Window w;
  w.label("label_PAR_TEC1_Set_I").set_text("2.000");
  ASSERT_TRUE(w.ini.ExportIniConfig(path));
  const std::string file = slurp(path);
  // Only the beginning is compared, because the keys the file did not have yet are added after
  // "custom".
  EXPECT_TRUE(
      file.starts_with("; notes of the lab\r\n[Lab]\r\nowner=QA\r\n[srv_par]\r\nLABEL_PAR_TEC1_SET_I=2\r\n"
                       "custom=keep me\r\n"))
      << file;
  EXPECT_EQ(file.find("label_PAR_TEC1_Set_I"), std::string::npos);  // updated in place, not added
  EXPECT_NE(file.find("[BIG_PAR]\r\n"), std::string::npos);
}

TEST_F(IniConfigTest, ExportThatCannotWriteTellsTheUser) {
  Window w;
  EXPECT_FALSE(w.ini.ExportIniConfig((dir / "no such folder" / "x.ini").string()));
  ASSERT_EQ(w.form.message_log().size(), 1u);
  EXPECT_EQ(w.form.message_log()[0].title, "Export Config");
  EXPECT_EQ(w.form.message_log()[0].icon, MessageIcon::Error);
  // A cancelled dialog or a one-character name does nothing at all.
  EXPECT_TRUE(w.ini.ExportIniConfig(""));
  EXPECT_TRUE(w.ini.ExportIniConfig("x"));
  EXPECT_EQ(w.form.message_log().size(), 1u);
  // The name has no folder, so a file written by mistake would be in the working directory.
  EXPECT_FALSE(std::filesystem::exists("x"));
}

TEST_F(IniConfigTest, ImportFillsEditorsOnlyAndSkipsValueRowsAndPageVu) {
  // The literal is split after \xB0 because a hex escape takes all hex digits that follow, and the
  // "C" is one. The single byte is the degree sign in Latin-1; the window holds it as UTF-8, as
  // the check further down shows.
  spit(path,
       "[SRV_PAR]\r\nlabel_PAR_OBJ1_TEMPERATURE=30\r\nlabel_PAR_TEC1_Set_I=2.5\r\n"
       "label_PAR_TEC_EN1=Live OFF/ON\r\nlabel_VU=4\r\nlabel_ADDR=3\r\n"
       "[BIG_PAR]\r\nlabel_PAR_DISP_DEF_TEXT1=Object:{1000;1;3;6}\xB0"
       "C\r\n");
  Window w;
  // With the box clear the serial-number guard plays no part, so what is skipped here is skipped
  // for the kind of row or its page.
  w.form.check_box("checkBox_ImportExpertSettings").set_checked(false);
  w.ini.ImportIniConfig(path);
  EXPECT_EQ(w.label("label_PAR_OBJ1_TEMPERATURE").text(), "NA");
  EXPECT_EQ(w.box("textBox_PAR_TEC1_Set_I").text(), "2.5");
  EXPECT_EQ(w.combo("comboBox_PAR_TEC_EN1").selected(), 3);
  EXPECT_EQ(w.box("textBox_VU").text(), "");
  EXPECT_EQ(w.box("textBox_ADDR").text(), "3");
  EXPECT_EQ(w.box("textBox_PAR_DISP_DEF_TEXT1").text(), "Object:{1000;1;3;6}\u00B0C");
  // Labels never change on import.
  EXPECT_EQ(w.label("label_PAR_TEC1_Set_I").text(), "?");
}

TEST_F(IniConfigTest, ImportLeavesEditorsItCannotFill) {
  spit(path, "[SRV_PAR]\r\nlabel_PAR_TEC1_Set_I=1,5\r\nlabel_PAR_TEC_EN1=static on\r\nlabel_ADDR=\r\n");
  Window w;
  // The editors start with values of their own, so "left alone" can be told from "cleared" or "set
  // to a default".
  w.box("textBox_PAR_TEC1_Set_I").set_text("9");
  w.combo("comboBox_PAR_TEC_EN1").set_selected(1);
  w.box("textBox_ADDR").set_text("5");
  w.ini.ImportIniConfig(path);
  EXPECT_EQ(w.box("textBox_PAR_TEC1_Set_I").text(), "9");    // not a number in the fixed format
  EXPECT_EQ(w.combo("comboBox_PAR_TEC_EN1").selected(), 1);  // choice texts match exactly only
  EXPECT_EQ(w.box("textBox_ADDR").text(), "5");              // empty value
}

// The text holds what an INI reader might trip over: a tab, semicolons, braces and a decimal
// comma. None of them may cut or change the value, and the degree sign goes from two bytes in
// memory to one in the file and back.
TEST_F(IniConfigTest, DisplayTextsSurviveARoundTripInLatin1) {
  const std::string text = "Nominal:\t{1010;1;1;5;1;K} K \u00B0C 1,5";
  {
    Window source;
    source.label("label_PAR_DISP_DEF_TEXT1").set_text(text);
    ASSERT_TRUE(source.ini.ExportIniConfig(path));
  }
  const std::string file = slurp(path);
  EXPECT_NE(file.find("K \xB0"
                      "C 1,5\r\n"),
            std::string::npos);  // one byte for the degree sign
  Window target;
  target.ini.ImportIniConfig(path);
  EXPECT_EQ(target.box("textBox_PAR_DISP_DEF_TEXT1").text(), text);
}

// The limit applies to reading, not to writing: all 150 characters are on disk, and an import
// keeps the first 119.
TEST_F(IniConfigTest, ValuesLongerThan119CharactersAreWrittenWholeAndReadBackCut) {
  const std::string text(150, 'x');
  {
    Window source;
    source.label("label_PAR_DISP_DEF_TEXT1").set_text(text);
    ASSERT_TRUE(source.ini.ExportIniConfig(path));
  }
  EXPECT_NE(slurp(path).find("=" + text + "\r\n"), std::string::npos);
  Window target;
  target.ini.ImportIniConfig(path);
  EXPECT_EQ(target.box("textBox_PAR_DISP_DEF_TEXT1").text(), std::string(119, 'x'));
}

// The guard compares serial numbers, not texts: "NA" against "NA" is refused although both are
// equal, and "123.0" is not taken for 123. Blanks around the file's number do not matter, and a
// number too large for 32 bits does not match. Only the guarded row is held back.
TEST_F(IniConfigTest, MeasurementSettingsNeedTheSameSerialNumberWhenTheBoxIsTicked) {
  struct Case {
    const char* file_serial;  // nullptr: no key
    const char* device_serial;
    bool imported;
  };
  const Case cases[] = {
      {"123", "123", true},    {"123", "124", false},  {"123.0", "123", false},
      {nullptr, "123", false}, {"NA", "NA", false},    {"123", "NA", false},
      {"", "123", false},      {" 123 ", "123", true}, {"99999999999", "123", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file_serial ? c.file_serial : "(none)") + " / " + c.device_serial);
    std::string file = "[SRV_PAR]\r\nlabel_TempMeas=8\r\nlabel_PAR_TEC1_Set_I=1\r\n";
    if (c.file_serial) file += std::string("labelM_PAR_VER_HW_SERNR=") + c.file_serial + "\r\n";
    spit(path, file);
    // The box is not touched here, so this part also shows that a new window starts with the guard
    // on.
    Window w;
    w.label("labelM_PAR_VER_HW_SERNR").set_text(c.device_serial);
    w.ini.ImportIniConfig(path);
    EXPECT_EQ(w.box("textBox_TempMeas").text(), c.imported ? "8" : "");
    EXPECT_EQ(w.box("textBox_PAR_TEC1_Set_I").text(), "1");  // the other rows always
    // With the box clear the serial number does not matter.
    Window unguarded;
    unguarded.form.check_box("checkBox_ImportExpertSettings").set_checked(false);
    unguarded.ini.ImportIniConfig(path);
    EXPECT_EQ(unguarded.box("textBox_TempMeas").text(), "8");
  }
}

// Three outcomes to tell apart: a value is returned as it is, a key without a value gives "ERROR",
// and a missing key gives the caller's default. Import has to run first because it sets which file
// is read, even though none of these keys is a known setting.
TEST_F(IniConfigTest, ReadIniFileSaysErrorWhenTheFileGivesNothing) {
  spit(path, "[SRV_PAR]\r\nempty=\r\nfull=v\r\n");
  Window w;
  w.ini.ImportIniConfig(path);  // sets the file in use
  EXPECT_EQ(w.ini.ReadIniFile("SRV_PAR", "full", "---"), "v");
  EXPECT_EQ(w.ini.ReadIniFile("SRV_PAR", "empty", "---"), "ERROR");
  EXPECT_EQ(w.ini.ReadIniFile("SRV_PAR", "missing", "---"), "---");
}

TEST_F(IniConfigTest, DamagedFilesNeverCrashAndImportOnlyWhatCanBeRead) {
  const std::string good = "[SRV_PAR]\r\nlabel_PAR_TEC1_Set_I=4\r\n";
  const struct {
    const char* name;
    std::string bytes;
    const char* editor;
  } cases[] = {
      {"truncated in a key", good + "label_ADDR=1", "4"},
      {"truncated in a header", good + "[BIG_P", "4"},
      {"no newline at the end", "[SRV_PAR]\r\nlabel_PAR_TEC1_Set_I=4", "4"},
      {"binary", std::string("\x00\xFF\x01[SRV_PAR]\x00=\xFE\r\n", 17) + good, "4"},
      {"very long line", good + "junk=" + std::string(200000, 'z') + "\r\n", "4"},
      {"duplicate sections and keys",
       good + "label_PAR_TEC1_Set_I=5\r\n[SRV_PAR]\r\nlabel_PAR_TEC1_Set_I=6\r\n", "4"},
      {"LF and CR line ends", "[SRV_PAR]\nlabel_PAR_TEC1_Set_I=4\rlabel_ADDR=2\n", "4"},
      {"empty file", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    spit(path, c.bytes);
    Window w;
    w.ini.ImportIniConfig(path);
    EXPECT_EQ(w.box("textBox_PAR_TEC1_Set_I").text(), c.editor);
  }
  // A file that does not exist is treated like one with nothing in it: the editor stays empty.
  Window w;
  w.ini.ImportIniConfig((dir / "missing.ini").string());
  EXPECT_EQ(w.box("textBox_PAR_TEC1_Set_I").text(), "");
}

const std::string kGoodFile =
    "[SRV_PAR]\r\nlabel_PAR_TEC1_Set_I=4\r\nlabel_PAR_TEC_EN1=Static ON\r\n[BIG_PAR]\r\n"
    "label_PAR_DISP_DEF_TEXT1=old text\r\n";

// Whatever goes wrong on the way to the disk, the user's file keeps its old
// content whole, and the user is told.
TEST_F(IniConfigTest, FailedExportLeavesTheOldFileWholeAndSaysWhy) {
  struct Case {
    const char* name;
    FileFaults faults;
    const char* reason;
  };
  // The write stops after 40 bytes, in the middle of a file that needs more. A refused temporary
  // file (EACCES) is not the end: the export goes on another way, so the reason given is the full
  // disk it then meets. ENOSPC at the same step does end the export, with its own reason.
  const Case cases[] = {
      {"disk full mid-write", {.space = 40, .fail = std::nullopt, .error = 0}, "because the disk is full."},
      {"no free inodes for the temporary file",
       {.space = std::nullopt, .fail = FileStep::kCreateTemp, .error = ENOSPC},
       "because the file could not be created."},
      {"folder refuses new files, then the disk is full",
       {.space = 40, .fail = FileStep::kCreateTemp, .error = EACCES},
       "because the disk is full."},
      {"rename fails",
       {.space = std::nullopt, .fail = FileStep::kRename, .error = EIO},
       "because the new file could not replace the old one."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    spit(path, kGoodFile);
    Window w;
    // New content that differs from the old file, so a partly written or replaced file could not
    // pass the comparison below.
    w.label("label_PAR_DISP_DEF_TEXT1").set_text(std::string(100, 'n'));
    AtomicWriteOptions options;
    // Only a pointer to the faults is handed over; `cases` lives longer than the window that uses
    // them.
    options.faults = &c.faults;
    w.ini.set_write_options(options);
    EXPECT_FALSE(w.ini.ExportIniConfig(path));
    EXPECT_EQ(slurp(path), kGoodFile);
    ASSERT_EQ(w.form.message_log().size(), 1u);
    EXPECT_EQ(w.form.message_log()[0].title, "Export Config");
    EXPECT_EQ(w.form.message_log()[0].text,
              "The configuration file could not be written:\n" + path + "\n" + c.reason);
  }
}

// Replacing a file by renaming needs no write permission on the file itself, so a read-only file
// has to be refused on purpose. When the file may be written, the new one takes over its mode,
// here 0640, instead of getting a default.
TEST_F(IniConfigTest, ReadOnlyFileIsRefusedAndAReplacedFileKeepsItsPermissions) {
  spit(path, kGoodFile);
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  Window w;
  EXPECT_FALSE(w.ini.ExportIniConfig(path));
  EXPECT_EQ(slurp(path), kGoodFile);
  ASSERT_EQ(w.form.message_log().size(), 1u);
  EXPECT_EQ(w.form.message_log()[0].text,
            "The configuration file could not be written:\n" + path + "\nbecause the file is read-only.");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask drops the file type that st_mode also carries and leaves the permission bits.
  EXPECT_EQ(st.st_mode & 07777, 0444u);

  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  EXPECT_TRUE(w.ini.ExportIniConfig(path));
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_NE(slurp(path), kGoodFile);
}

// Each character is followed by a zero byte, so "[S" becomes 5B 00 53 00. That is right for ASCII
// only. The mark FF FE in front is what names the byte order.
std::string utf16le(std::string_view ascii, bool mark) {
  std::string out = mark ? "\xFF\xFE" : "";
  for (char c : ascii) {
    out.push_back(c);
    out.push_back('\0');
  }
  return out;
}

// The fixed seed gives the same bytes in each run, so a failure can be repeated.
std::string random_bytes(std::size_t n) {
  std::mt19937 rng(12345);
  std::string out(n, '\0');
  for (char& c : out) c = static_cast<char>(rng() & 0xFF);
  return out;
}

// An import that reads nothing says why; the editors stay as they were.
TEST_F(IniConfigTest, ImportThatReadsNothingSaysWhy) {
  // "@" in `message` stands for the path, which is known only when the test runs; each message has
  // exactly one.
  struct Case {
    const char* name;
    std::string bytes;
    std::size_t sparse_size;  // > 0: a file of this size instead
    std::string message;
  };
  const std::string cannot = "The configuration file could not be read:\n";
  // A known key counts only in its own section: label_PAR_TEC1_Set_I under [OTHER] leaves the file
  // without a known setting. Files that cannot be read and files that hold nothing useful get
  // different messages.
  const Case cases[] = {
      {"UTF-16 with a byte-order mark", utf16le(kGoodFile, true), 0,
       cannot + "@\nbecause it is a UTF-16 text, not a single-byte text."},
      {"UTF-16 without a mark", utf16le(kGoodFile, false), 0,
       cannot + "@\nbecause it is a UTF-16 text, not a single-byte text."},
      {"random bytes", random_bytes(4096), 0, cannot + "@\nbecause it is not a text file."},
      {"above the size limit", "", ProfileFile::kMaxFileBytes + 1,
       cannot + "@\nbecause it is larger than 4 MiB."},
      {"no known keys", "[SRV_PAR]\r\nsomething=1\r\n[OTHER]\r\nlabel_PAR_TEC1_Set_I=5\r\n", 0,
       "The file holds none of the known settings:\n@\nNothing was imported."},
      {"empty", "", 0, "The file holds none of the known settings:\n@\nNothing was imported."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    spit(path, c.bytes);
    // Makes the empty file one byte larger than the limit without writing 4 MiB of content.
    if (c.sparse_size > 0) std::filesystem::resize_file(path, c.sparse_size);
    Window w;
    w.box("textBox_PAR_TEC1_Set_I").set_text("9");
    w.ini.ImportIniConfig(path);
    EXPECT_EQ(w.box("textBox_PAR_TEC1_Set_I").text(), "9");
    ASSERT_EQ(w.form.message_log().size(), 1u);
    EXPECT_EQ(w.form.message_log()[0].title, "Import Config");
    std::string expected = c.message;
    expected.replace(expected.find('@'), 1, path);
    EXPECT_EQ(w.form.message_log()[0].text, expected);
  }
}

// The three bytes of the mark must be skipped, or the first line would not begin with "[" and the
// whole section would be lost. The degree sign is two bytes here and has to become one character,
// not two Latin-1 ones.
TEST_F(IniConfigTest, Utf8FileWithAByteOrderMarkReadsItsFirstSection) {
  spit(path,
       "\xEF\xBB\xBF[SRV_PAR]\r\nlabel_PAR_TEC1_Set_I=4\r\n[BIG_PAR]\r\nlabel_PAR_DISP_DEF_TEXT1=T "
       "\xC2\xB0"
       "C\r\n");
  Window w;
  w.ini.ImportIniConfig(path);
  EXPECT_EQ(w.box("textBox_PAR_TEC1_Set_I").text(), "4");
  EXPECT_EQ(w.box("textBox_PAR_DISP_DEF_TEXT1").text(), "T \u00B0C");
  EXPECT_TRUE(w.form.message_log().empty());
}

// Single-byte lines added to UTF-16 text would leave a file that reads properly in neither
// encoding.
TEST_F(IniConfigTest, ExportIntoAUtf16FileIsRefusedNotMixed) {
  const std::string utf16 = utf16le(kGoodFile, true);
  spit(path, utf16);
  Window w;
  EXPECT_FALSE(w.ini.ExportIniConfig(path));
  EXPECT_EQ(slurp(path), utf16);
  ASSERT_EQ(w.form.message_log().size(), 1u);
  EXPECT_EQ(w.form.message_log()[0].text, "The configuration file could not be written:\n" + path +
                                              "\nbecause it is a UTF-16 text, not a single-byte text.");
}

// A display text longer than the 119 characters a value can have arrives
// cut: it is marked like a bad entry and never sent until corrected.
TEST_F(IniConfigTest, ValueCutOnImportIsMarkedAndNotWrittenUntilCorrected) {
  // Unlike Window, this rig has a device that counts what it is sent, so the test can follow an
  // imported value on to the write.
  struct Rig : test::ParamRig {
    ParConfig walk{form, link, par, kRows};
    IniConfig ini{form, walk};
  } rig;
  spit(path, "[SRV_PAR]\r\nlabel_PAR_TEC1_Set_I=4\r\n[BIG_PAR]\r\nlabel_PAR_DISP_DEF_TEXT1=" +
                 std::string(150, 'x') + "\r\n");
  rig.ini.ImportIniConfig(path);
  Control& editor = rig.form.text_box("textBox_PAR_DISP_DEF_TEXT1");
  EXPECT_EQ(editor.text(), std::string(119, 'x'));
  EXPECT_EQ(editor.back(), colors::kInvalid);
  // The 119 characters left would fit by themselves, so a check of the text alone would clear the
  // mark. The cut has to be remembered until the user changes the entry.
  rig.walk.PAR_Config(WalkMode::Check);
  EXPECT_EQ(editor.back(), colors::kInvalid);
  rig.walk.PAR_Config(WalkMode::Write);
  EXPECT_EQ(rig.dev.count("VB"), 0);
  EXPECT_EQ(editor.text(), std::string(119, 'x'));  // kept for the user to correct

  // A new text of allowed length lifts the mark at the next Check, and the Write after it sends
  // the value once.
  editor.set_text(std::string(100, 'y'));
  rig.walk.PAR_Config(WalkMode::Check);
  EXPECT_EQ(editor.back(), colors::kWindow);
  rig.walk.PAR_Config(WalkMode::Write);
  EXPECT_EQ(rig.dev.count("VB"), 1);
}

// Settings appended to a script, a JSON file or a shell profile would spoil
// it: an existing file is written over only when it is profile text.
TEST_F(IniConfigTest, ExportWritesOnlyOverProfileText) {
  struct Case {
    const char* name;
    std::string old;
    bool replaced;
  };
  // Comments and blank lines alone do not rule a file out, and an empty file is accepted. Refused
  // are a key before the first section and a line below a header that is neither key, comment nor
  // header: one such line is enough.
  const Case cases[] = {
      {"empty", "", true},
      {"blank lines", "\r\n  \r\n", true},
      {"sections, keys and comments", "; notes\r\n[Other]\r\n# kept\r\nkey=1\r\n\r\n[SRV_PAR]\r\nx=2\r\n", true},
      {"shell script", "#!/bin/sh\necho hello\n", false},
      {"shell profile", "export PATH=/usr/bin\nalias ll='ls -l'\n", false},
      {"JSON", "{\n  \"a\": 1\n}\n", false},
      {"keys before any section", "A=1\nB=2\n", false},
      {"a line without = below a header", "[S]\nkey=1\nrm -rf /\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    spit(path, c.old);
    Window w;
    EXPECT_EQ(w.ini.ExportIniConfig(path), c.replaced);
    if (c.replaced) {
      EXPECT_NE(slurp(path).find("[SRV_PAR]"), std::string::npos);
      EXPECT_TRUE(w.form.message_log().empty());
      continue;
    }
    // The refusal must come before anything is written, so the old bytes are compared whole.
    EXPECT_EQ(slurp(path), c.old);
    ASSERT_EQ(w.form.message_log().size(), 1u);
    EXPECT_EQ(w.form.message_log()[0].text,
              "The configuration file could not be written:\n" + path + "\nbecause it is not a configuration file.");
    // export_config() tells the cause as an outcome, where ExportIniConfig() gives only false and
    // the message.
    EXPECT_EQ(w.ini.export_config(path).outcome, ConfigFileResult::Outcome::kNotProfile);
  }
}

// A NUL byte would cut "1<NUL>.5" to 1, a number the file never held.
TEST_F(IniConfigTest, ValueWithANulByteIsNoNumberAndIsNotWritten) {
  struct Rig : test::ParamRig {
    ParConfig walk{form, link, par, kRows};
    IniConfig ini{form, walk};
  } rig;
  using namespace std::string_literals;
  // The s suffix keeps the full length; as a plain literal the text would end at the first NUL.
  // Here "\0" is followed by "." and "x", since an octal digit would become part of the escape.
  spit(path, "[SRV_PAR]\r\nlabel_PAR_TEC1_Set_I=1\0.5\r\nlabel_PAR_TEC_EN1=Static ON\0x\r\n"s);
  Control& choice = rig.form.combo_box("comboBox_PAR_TEC_EN1");
  // Compared again after the import: "Static ON" with a NUL and an "x" behind it is none of the
  // choices, so the selection may not move.
  const int chosen_before = choice.selected();
  EXPECT_TRUE(rig.ini.ImportIniConfig(path));
  Control& editor = rig.form.text_box("textBox_PAR_TEC1_Set_I");
  // The NUL is shown as "?", which keeps the entry visible as wrong; cut at the NUL it would have
  // looked like a valid 1.
  EXPECT_EQ(editor.text(), "1?.5");
  EXPECT_EQ(editor.back(), colors::kInvalid);
  EXPECT_EQ(choice.selected(), chosen_before);
  // Write passes over the marked entry and counts it as skipped, and the text stays for the user
  // to correct.
  rig.walk.PAR_Config(WalkMode::Write);
  EXPECT_GE(rig.walk.skipped_entries(), 1u);
  EXPECT_EQ(editor.text(), "1?.5");
}

}  // namespace
}  // namespace qrm
