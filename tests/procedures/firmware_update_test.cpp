/*
 * A firmware file is written to a temporary home, chosen, and sent by calling BootloaderRun tick
 * by tick until the request flag clears. The fake boot loader looks up each request in a table of
 * answers and accepts it if there is no entry, so a test changes one step by adding one entry. The
 * steps are activate, erase, data, check and start, and the tests compare the exact payloads, the
 * message boxes, the timer period and the link state afterwards. Sent frames and boxes accumulate
 * over a test, so repeated runs compare from an offset. A successful run takes the link flags
 * down, which is why they are set again before the next one.
 */
#include "procedures/firmware_update.h"
#include "app/link_presenter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "protocol/frame_codec.h"
#include "hex_records.h"
#include "support/fake_link.h"
#include "support/manual_clock.h"
#include "support/manual_timer.h"
#include "support/test_env.h"

namespace qrm {
namespace {

using test::Reaction;
using test::SentFrame;

// Data bytes follow the address, so every record differs.
std::string record(std::uint8_t type, std::uint16_t address, std::size_t count) {
  return test::hex_record(type, address, count, static_cast<std::uint8_t>(address));
}

const std::string kEnd = test::kHexEnd;
// Each request is ?BC and eight hex digits. They serve both as expected payloads and as keys into
// the table of answers.
constexpr const char* kActivate = "?BC00000001";
constexpr const char* kErase = "?BC00000002";
constexpr const char* kCheck = "?BC00000000";
constexpr const char* kStart = "?BC00000004";

// `lines` records of 16 data bytes (43 characters), the last one of type 01.
std::string image_of_43_character_lines(int lines, const std::string& eol) {
  std::string text;
  for (int i = 0; i < lines; ++i)
    text += record(i + 1 == lines ? 1 : 0, static_cast<std::uint16_t>(16 * i), 16) + eol;
  return text;
}

class FirmwareUpdateTest : public ::testing::Test {
 protected:
  FirmwareUpdateTest() {
    link.FTDI_Connected = link.gbServiceComOK = link.gbBootloaderComOK = true;
    tx.set_usb_port(&usb);
    tx.CommSetTimeout(STimeout_Normal);
    usb.set_clock(&clock);
    // The lambda consults the table at each request, so an entry added or removed later in the
    // test takes effect at once.
    usb.set_fallback([this](const SentFrame& f) { return device(f); });
  }

  // A boot loader that accepts everything unless told otherwise for a
  // request (by its payload, or "?BS" for every data message).
  std::vector<test::Chunk> device(const SentFrame& f) {
    // A data message contains the image text, so its payload is no use as a key; all of them share
    // "?BS".
    const std::string key = f.payload.starts_with("?BS") ? "?BS" : f.payload;
    if (auto it = answers.find(key); it != answers.end()) return it->second(f);
    // The check has to answer 7 for the image to count as accepted, while 3 is enough for the
    // other steps.
    return test::reply(f.payload == kCheck ? "00000007" : "00000003")(f);
  }

  std::string write(const std::string& name, const std::string& text) {
    const std::string path = home.file(name);
    // Binary mode keeps the line ends as given, which the comparison of LF and CR LF needs. The
    // unnamed stream is closed at the end of the statement, so the file is complete before its
    // path is used.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  void choose(const std::string& text) { update.LoadHexFile(write("firmware.hex", text)); }

  // Presses "Update Device" and steps the driver as the cycle would, one call
  // per tick, until the request is served. Returns the ticks it took.
  int run() {
    flags.gbButton_Bootloader = true;
    int ticks = 0;
    // The limit turns a request that is never served into a failed check instead of an endless
    // loop.
    while (flags.gbButton_Bootloader && ticks < 100000) {
      update.BootloaderRun();
      ++ticks;
    }
    return ticks;
  }
  std::vector<std::string> sent() const {
    std::vector<std::string> out;
    for (const SentFrame& f : usb.sent()) out.push_back(f.payload);
    return out;
  }
  // Checks the title, icon and button of each box on the way, so the callers compare just the
  // texts.
  std::vector<std::string> boxes() const {
    std::vector<std::string> out;
    const auto& log = form.message_log();
    for (std::size_t i = boxes_from; i < log.size(); ++i) {
      const MessageBoxRequest& m = log[i];
      EXPECT_EQ(m.title, "Bootloader Error");
      EXPECT_EQ(m.icon, MessageIcon::Error);
      EXPECT_EQ(m.buttons, MessageButtons::Ok);
      out.push_back(m.text);
    }
    return out;
  }
  Control& progress() { return form.progress_bar("progressBar_Bootloader"); }

  test::TestHome home;
  FormModel form;
  LinkState link;
  test::ManualClock clock;
  // The period of 100 is the normal one; a run shortens it and has to put it back at the end.
  test::ManualTimer timer{100};
  LinkPresenter tx_view{form};
  Transactions tx{tx_view, tx_view, link, clock, timer};
  test::FakeLink usb{tx.decoder()};
  RequestFlags flags;
  FirmwareUpdate update{form, flags, tx, timer};
  std::map<std::string, Reaction> answers;
  std::size_t boxes_from = 0;  // boxes() reads from here on
};

TEST_F(FirmwareUpdateTest, UpdateDeviceWaitsForAFileOfAtLeastTwoCharacters) {
  EXPECT_FALSE(form.button("button_UpdateDevice").enabled());
  EXPECT_EQ(form.button("button_LoadHex").text(), "Load Hex File");
  // A path of none or one character is ignored. "ab" is taken although no such file was created,
  // so choosing does not look at the file.
  update.LoadHexFile("");
  update.LoadHexFile("a");
  EXPECT_FALSE(form.button("button_UpdateDevice").enabled());
  EXPECT_FALSE(update.ExternalFirmwareChoosen());
  update.LoadHexFile("ab");
  EXPECT_TRUE(form.button("button_UpdateDevice").enabled());
  EXPECT_EQ(update.hex_path(), "ab");
  update.LoadHexFile("x");  // too short: the previous choice stays
  EXPECT_EQ(update.hex_path(), "ab");
  EXPECT_TRUE(form.button("button_UpdateDevice").enabled());
}

TEST_F(FirmwareUpdateTest, ActivateEraseWriteCheckStartInFiveTicks) {
  choose(image_of_43_character_lines(25, "\n"));
  // The erase answers only after 5 s: more than the normal profile waits.
  answers[kErase] = test::after_rounds(5000, test::reply("00000003"));
  std::vector<int> periods;
  flags.gbButton_Bootloader = true;
  int ticks = 0;
  while (flags.gbButton_Bootloader && ticks < 20) {
    update.BootloaderRun();
    periods.push_back(timer.interval());
    ++ticks;
    // By the end of the third tick the erase is done and all three data messages are out, so the
    // bar stands at the full 25 lines before it is reset.
    if (ticks == 3) {
      EXPECT_EQ(progress().value(), 25) << "all lines written";
    }
  }
  EXPECT_EQ(ticks, 5);
  // The period is 1 while steps remain, so the next tick follows at once, and 100 again in the
  // tick that ends the request.
  EXPECT_EQ(periods, (std::vector<int>{1, 1, 1, 1, 100}));
  const std::vector<std::string> p = sent();
  // Activate and erase, three data messages, then check and start.
  ASSERT_EQ(p.size(), 7u);
  EXPECT_EQ(p[0], kActivate);
  EXPECT_EQ(p[1], kErase);
  // A data message holds at most ten lines, and 25 lines split into 10, 10 and 5. The eight digits
  // after ?BS are the length in hex without line ends: 10 * 43 = 430 is 1AE and 5 * 43 = 215 is
  // D7.
  EXPECT_EQ(p[2].substr(0, 11), "?BS000001AE");
  EXPECT_EQ(p[3].substr(0, 11), "?BS000001AE");
  EXPECT_EQ(p[4].substr(0, 11), "?BS000000D7");
  EXPECT_EQ(p[2].size(), 11u + 430);
  EXPECT_EQ(p[4].size(), 11u + 215);
  EXPECT_EQ(p[5], kCheck);
  EXPECT_EQ(p[6], kStart);
  EXPECT_EQ(tx.FTDI_QueryTimeout, 300u) << "back to the normal profile";
  EXPECT_EQ(clock.sleeps(), std::vector<int>{10}) << "the wait before the check";
  EXPECT_EQ(progress().maximum(), 25);
  EXPECT_EQ(progress().value(), 0);

  // Success is quiet: no box; the restart that follows is expected.
  EXPECT_TRUE(boxes().empty());
  EXPECT_TRUE(update.last_run_succeeded());
  EXPECT_EQ(form.label("label_status").text(), "Firmware update done");
  EXPECT_EQ(form.text_box("textBox_debug").lines().back(), "Firmware update done");
  EXPECT_TRUE(link.RaRoTCP_ResetIsPending);
  // The device restarts after the start command, so the link counts as down, with the pending mark
  // telling this from a fault.
  EXPECT_FALSE(link.FTDI_Connected || link.gbServiceComOK || link.gbBootloaderComOK);
  EXPECT_EQ(usb.closes(), 0) << "the port stays open for the device to come back";
  EXPECT_NE(form.panel("panel_connect").back(), colors::kRed);

  // A new request starts from the beginning, with the file read anew.
  link.FTDI_Connected = link.gbServiceComOK = link.gbBootloaderComOK = true;
  // Plays the device coming back, without which the second run would find no link.
  link.RaRoTCP_ResetIsPending = false;
  run();
  // Seven messages for each of the two runs, so index 7 is the first of the second run.
  EXPECT_EQ(sent().size(), 14u);
  EXPECT_EQ(sent()[7], kActivate);
  EXPECT_EQ(sent()[8], kErase);
}

TEST_F(FirmwareUpdateTest, LfAndCrLfFilesSendTheSameMessages) {
  choose(image_of_43_character_lines(37, "\n"));
  run();
  const std::vector<std::string> lf = sent();
  link.FTDI_Connected = link.gbServiceComOK = link.gbBootloaderComOK = true;
  choose(image_of_43_character_lines(37, "\r\n"));
  run();
  const std::vector<std::string> all = sent();
  ASSERT_EQ(all.size(), 2 * lf.size());
  // Skips the messages of the first run and compares the rest one by one, so a carriage return
  // left in the data or counted in the length would show.
  EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<long>(lf.size()), all.end()), lf);
}

TEST_F(FirmwareUpdateTest, LastLineWithoutLineFeedIsSentButNotCounted) {
  const std::string r = record(0, 0, 16);
  choose(r + "\n" + kEnd);
  flags.gbButton_Bootloader = true;
  update.BootloaderRun();  // open
  // The maximum is the number of line feeds, here 1, and is known after the first tick.
  EXPECT_EQ(progress().maximum(), 1);
  // The flag is still set, so this carries on with the request opened above and does not start
  // another.
  run();
  // The two records are joined without the line feed: 43 + 11 = 54 characters, which is 36 in hex.
  // Index 2 follows the activate and the erase.
  EXPECT_EQ(sent()[2], "?BS00000036" + r + kEnd);
  EXPECT_TRUE(update.last_run_succeeded());
}

TEST_F(FirmwareUpdateTest, BlankLinesCountAgainstTenAndAShortLastPieceIsNotSent) {
  std::string text, data;
  for (int i = 0; i < 8; ++i) {
    const std::string r = record(0, static_cast<std::uint16_t>(16 * i), 16);
    text += r + "\n";
    data += r;
  }
  // Twelve lines in all: eight records, the end record and three blank ones. The first message
  // takes ten of them, one blank included, and the two left over hold no characters.
  text += kEnd + "\n\n\n\n";  // the second message would hold nothing
  choose(text);
  run();
  const std::vector<std::string> p = sent();
  ASSERT_EQ(p.size(), 5u);
  data += kEnd;
  EXPECT_EQ(p[2], "?BS00000163" + data);  // 8 * 43 + 11 = 355
  EXPECT_EQ(p[3], kCheck);
}

TEST_F(FirmwareUpdateTest, LongLinesMakeShorterMessages) {
  // 61-character records (25 data bytes): nine fit into one message.
  std::string text;
  for (int i = 0; i < 19; ++i) text += record(0, static_cast<std::uint16_t>(25 * i), 25) + "\n";
  text += kEnd + "\n";
  choose(text);
  run();
  const std::vector<std::string> p = sent();
  // Nineteen long records and the end record split into 9, 9 and 2 lines, with the two usual
  // requests before and after them. A tenth long record would make 610 characters, so here the
  // length and not the count of lines closes a message.
  ASSERT_EQ(p.size(), 7u);
  EXPECT_EQ(p[2].size(), 11u + 9 * 61);
  EXPECT_EQ(p[3].size(), 11u + 9 * 61);
  EXPECT_EQ(p[4].size(), 11u + 61 + 11);
  for (const std::string& m : p) EXPECT_LE(m.size(), kMaxPayload);
  EXPECT_TRUE(update.last_run_succeeded());
}

TEST_F(FirmwareUpdateTest, AFileThatCannotWorkFailsBeforeTheDeviceIsTouched) {
  const std::string r = record(0, 0, 16);
  // 999 good lines come first, so a fault near the end of a file must still be found before
  // anything is sent.
  std::string bad_line_1000;
  for (int i = 1; i < 1000; ++i) bad_line_1000 += record(0, static_cast<std::uint16_t>(16 * i), 16) + "\n";
  std::string bad_sum = r;
  // Replaces the last checksum digit by one that is sure to differ, whatever it was.
  bad_sum[bad_sum.size() - 1] = bad_sum.back() == '0' ? '1' : '0';
  bad_line_1000 += bad_sum + "\n" + kEnd + "\n";
  struct Case {
    const char* name;
    std::string text;
    std::string box;
  } cases[] = {
      {"bad checksum on line 1000", bad_line_1000, "Firmware Update Error\nHex File Read Error\nLine 1000"},
      {"empty", "", "Firmware Update Error\nHex File Read Error\nNo end-of-file record"},
      {"577 characters", r + "\n" + std::string(577, 'A') + "\n" + kEnd + "\n",
       "Firmware Update Error\nHex line too long\nLine 2"},
      {"two images joined", r + "\n" + kEnd + "\n" + record(0, 0x0100, 16) + "\n" + kEnd + "\n",
       "Firmware Update Error\nHex File Read Error\nLine 3: a record after the end-of-file record"},
  };
  for (const Case& c : cases) {
    // The boxes of earlier cases stay in the log, so the comparison starts behind them.
    boxes_from = form.message_log().size();
    choose(c.text);
    EXPECT_EQ(run(), 1) << c.name;
    EXPECT_EQ(boxes(), std::vector<std::string>{c.box}) << c.name;
    // The frames are not reset between the cases either, so this covers the earlier ones as well.
    EXPECT_TRUE(sent().empty()) << c.name;
    EXPECT_FALSE(update.last_run_succeeded());
    EXPECT_EQ(timer.interval(), 100);
  }
  // Deleted after it was chosen.
  boxes_from = form.message_log().size();
  // The path stays chosen while the file is gone, which shows that the file is read when the
  // update runs.
  std::remove(update.hex_path().c_str());
  run();
  EXPECT_EQ(boxes(), std::vector<std::string>{"Firmware Update Error\nHex File Read Error\n'" +
                                              update.hex_path() + "' does not exist"});
  EXPECT_TRUE(sent().empty());
  // A fault of the file says nothing about the device, so the link stays up.
  EXPECT_TRUE(link.gbServiceComOK);
}

TEST_F(FirmwareUpdateTest, NoFileChosenIsAReadError) {
  run();
  // With no path to name, the box ends after the general text.
  EXPECT_EQ(boxes(), std::vector<std::string>{"Firmware Update Error\nHex File Read Error"});
}

TEST_F(FirmwareUpdateTest, PathsAreKeptWhole) {
  // Longer than 1023 bytes, with bytes that are no text in any encoding.
  std::string dir = home.path();
  // Each round adds 204 bytes, as many folders of 203 bytes, since one name alone may not be that
  // long on common file systems.
  while (dir.size() < 1100) {
    dir += "/" + std::string(200, 'd') + "\xC3\x28\xFF";
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
  }
  const std::string path = dir + "/\x80\xFE firmware.hex";
  std::ofstream(path, std::ios::binary) << record(0, 0, 16) << "\n" << kEnd << "\n";
  update.LoadHexFile(path);
  // The path must come back byte for byte; cutting it or converting its text would lead to a file
  // that does not exist.
  EXPECT_EQ(update.hex_path(), path);
  run();
  EXPECT_TRUE(update.last_run_succeeded()) << update.last_error();
}

struct FailureCase {
  const char* name;
  std::string request;  // payload, or "?BS" for the data messages
  Reaction answer;
  std::string box;
  bool link_stays_up;
  // GoogleTest finds this by argument lookup and prints the name of the case instead of its raw
  // bytes.
  friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
};

// The base fixture is already a test class, so the parameter interface alone is added.
class FirmwareUpdateFailure : public FirmwareUpdateTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FirmwareUpdateFailure, EndsWithItsBoxAndStartsAfreshOnTheNextRequest) {
  const FailureCase& c = GetParam();
  choose(image_of_43_character_lines(25, "\n"));
  answers[c.request] = c.answer;
  run();
  EXPECT_EQ(boxes(), std::vector<std::string>{"Firmware Update Error\n" + c.box});
  EXPECT_FALSE(flags.gbButton_Bootloader);
  EXPECT_EQ(progress().value(), 0);
  EXPECT_EQ(timer.interval(), 100);
  EXPECT_EQ(tx.FTDI_QueryTimeout, 300u);
  EXPECT_EQ(link.gbBootloaderComOK, c.link_stays_up);
  EXPECT_FALSE(link.RaRoTCP_ResetIsPending);
  EXPECT_NE(form.label("label_status").text(), "Firmware update done");
  // Nothing after the failed request.
  const std::vector<std::string> p = sent();
  // Data messages are folded to "?BS" as in the table of answers, so one comparison fits every
  // step.
  const std::string last = p.back().starts_with("?BS") ? "?BS" : p.back();
  EXPECT_EQ(last, c.request);

  // Served again from the beginning once the device behaves.
  answers.clear();
  // Needed for the cases that lost the link; for the others it changes nothing.
  link.FTDI_Connected = link.gbServiceComOK = link.gbBootloaderComOK = true;
  const std::size_t before = p.size();
  run();
  // The payloads before this index belong to the failed run. The new request begins with the
  // activate and does not resume at the step that failed.
  EXPECT_EQ(sent()[before], kActivate);
  EXPECT_TRUE(update.last_run_succeeded());
}

const std::string kWrong = "Wrong Firmware or CRC\nPlease check the error message on the Monitor tab.";

// A refusal, a short reply or one that is not hex leaves the link up, while silence takes it down,
// and so does the error reply to the erase. Silence gives the text of its step except for the
// data, which reports a timeout. The check has two failures: 0F is a check error, but 3, which the
// other steps accept, means that the image was not accepted. The names become part of the test
// names, so they hold letters and digits only.
INSTANTIATE_TEST_SUITE_P(
    Steps, FirmwareUpdateFailure,
    ::testing::Values(
        FailureCase{"ActivateRefused", kActivate, test::reply("00000009"), "Could not Activate", true},
        FailureCase{"ActivateStatus255", kActivate, test::reply("000000FF"), "Could not Activate", true},
        FailureCase{"ActivateShortReply", kActivate, test::reply("0000"), "Could not Activate", true},
        FailureCase{"ActivateNotHex", kActivate, test::reply("0000000G"), "Could not Activate", true},
        FailureCase{"ActivateNoAnswer", kActivate, test::silence(), "Could not Activate", false},
        FailureCase{"EraseRefused", kErase, test::reply("0000000B"), "Erase Error", true},
        FailureCase{"EraseErrorReply", kErase, test::error_reply("08"), "Erase Error", false},
        FailureCase{"DataRefused", "?BS", test::reply("0000000B"), "Write Error", true},
        FailureCase{"DataShortReply", "?BS", test::reply("3"), "Write Error", true},
        FailureCase{"DataNoAnswer", "?BS", test::silence(), "Communication Timeout", false},
        FailureCase{"CheckRefused", kCheck, test::reply("0000000F"), "Check Error", true},
        FailureCase{"ImageNotAccepted", kCheck, test::reply("00000003"), kWrong, true},
        FailureCase{"StartRefused", kStart, test::reply("0000000F"), "Start Update Error", true},
        FailureCase{"StartNoAnswer", kStart, test::silence(), "Start Update Error", false}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qrm
