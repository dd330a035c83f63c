/*
 * Google Test cases that send text requests to RemoteCommands on top of a ServiceCore without a
 * device, then check the reply and the state left behind. ProcessMessage acts on controls and
 * request flags and fills a ReplyBuilder; finish, called afterwards with the link state, settles
 * the open answers and yields the text. The tests run no cycle between the two calls, so those
 * that need one change the flags by hand. A request may hold several commands split by "<", each
 * with fields split by "|". The current number format lives outside the fixture, which therefore
 * sets it around each test.
 */
#include "remote/remote_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/service_core.h"
#include "protocol/frame_codec.h"
#include "support/manual_clock.h"
#include "support/test_env.h"

namespace qrm {
namespace {

using test::ManualClock;

// Stands in for the sample source: a test fills sets from oldest to newest, and the command under
// test reads from the end of it.
class FakeDso final : public DsoSource {
 public:
  std::vector<DsoSampleSet> sets;
  // Size of the buffer in the last call, so a test can check how many sets the command asked for,
  // even when fewer exist.
  std::size_t asked = 0;
  // Copies the last n sets and keeps them oldest first. With 1200 sets and room for 1000, n is
  // 1000 and out[0] receives sets[200]. With no sets n is 0, nothing is written and 0 is returned.
  std::size_t DSO_GetNewestData(std::span<DsoSampleSet> out) override {
    asked = out.size();
    const std::size_t n = std::min(out.size(), sets.size());
    std::copy(sets.end() - static_cast<std::ptrdiff_t>(n), sets.end(), out.begin());
    return n;
  }
};

// Reports no timer capabilities and ignores period requests, so the core under test changes no
// timer resolution on the machine.
class NullTimer final : public MultimediaTimer {
 public:
  bool timeGetDevCaps(TimeCaps&) override { return false; }
  void timeBeginPeriod(std::uint32_t) override {}
  void timeEndPeriod(std::uint32_t) override {}
};

// A core with no device link; the commands act on its controls and flags.
class RemoteCommandsTest : public ::testing::Test {
 protected:
  // The format is shared by the whole process. A default NumberFormat makes replies independent of
  // the machine's locale, and the destructor puts the environment's format back, which also undoes
  // a switch to de_DE made inside a test.
  RemoteCommandsTest() { set_current_number_format(NumberFormat()); }
  ~RemoteCommandsTest() override { set_current_number_format(NumberFormat::from_environment()); }

  // Runs a whole request in one go, with no chance for a cycle between ProcessMessage and finish.
  // The service_ok argument reaches finish alone and leaves core.link() as it is; a command that
  // looks at the link itself needs service_mode first.
  std::string ask(std::string_view request, bool service_ok) {
    ReplyBuilder reply;
    commands.ProcessMessage(request, reply);
    return reply.finish(service_ok);
  }
  // As the server sends it: the link state decides the placeholder.
  std::string ask(std::string_view request) { return ask(request, core.link().gbServiceComOK); }
  // Sets both link flags together, so the core never looks half connected: service communication
  // up and device present, or neither.
  void service_mode(bool on) { core.link().gbServiceComOK = core.link().FTDI_Connected = on; }

  // Members are built in the order of declaration. The core's constructor takes clock and mm, and
  // commands takes parts of core as well as dso and clock, so each must stand above its user.
  ManualClock clock;
  NullTimer mm;
  ServiceCore core{clock, mm};
  FakeDso dso;
  RemoteCommands commands{RemoteContext{core.form(), core.input(), core.cycle().flags, core.link(),
                                        core.transactions(), core.par_config(), core.ini_config(), dso,
                                        clock}};
};

// One row of the request table: the request, the link state it runs under and the exact reply,
// line end included.
struct RequestCase {
  const char* name;
  const char* request;
  bool service_ok;
  const char* reply;
  // Google Test finds this by argument-dependent lookup and prints the case name, where it would
  // otherwise dump the bytes of the struct.
  friend void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.name; }
};

class RemoteRequestTable : public RemoteCommandsTest, public ::testing::WithParamInterface<RequestCase> {};

// The row's link state goes into the core first, and the one-argument ask reads it back for
// finish. Command and placeholder therefore see the same state.
TEST_P(RemoteRequestTable, Replies) {
  const RequestCase& c = GetParam();
  service_mode(c.service_ok);
  EXPECT_EQ(ask(c.request), c.reply);
}

// Names and values are matched exactly, including case and trailing blanks. A missing field
// differs from an empty one: "Set Parameter|name" fails because field 2 is missing, while "Set
// Parameter|name|" passes an empty value, which a text field accepts. Surplus fields are ignored.
// A sample request with an empty cache adds no part at all, not even a separator: alone it leaves
// just the line end, and between two other commands the reply is ">OK<Command not supported".
INSTANTIATE_TEST_SUITE_P(
    Requests, RemoteRequestTable,
    ::testing::Values(
        RequestCase{"is_connected_up", "Is Connected", true, ">OK\r\n"},
        RequestCase{"is_connected_down", "Is Connected", false, ">ERROR COM\r\n"},
        RequestCase{"empty_request", "", true, ">Command not supported\r\n"},
        RequestCase{"unknown_word", "Foo", true, ">Command not supported\r\n"},
        RequestCase{"case_counts", "is connected", true, ">Command not supported\r\n"},
        RequestCase{"blanks_count", "Is Connected ", true, ">Command not supported\r\n"},
        RequestCase{"extra_fields_ignored", "Is Connected|x|y", true, ">OK\r\n"},
        RequestCase{"get_without_name", "Get Parameter", true, ">ERROR Exception: field 1 is missing\r\n"},
        RequestCase{"set_without_value", "Set Parameter|Operation.General Operating Mode", true,
                    ">ERROR Exception: field 2 is missing\r\n"},
        RequestCase{"get_unknown", "Get Parameter|Foo", true, ">Error Parameter not supported\r\n"},
        RequestCase{"set_unknown", "Set Parameter|Foo|1", true, ">Error Parameter not supported\r\n"},
        // A label not filled yet has an empty tag.
        RequestCase{"get_before_first_fill",
                    "Get Parameter|Monitor.CH1 Temperature Measurement.Object Temperature", true, ">\r\n"},
        RequestCase{"choice_not_offered", "Set Parameter|Operation.General Operating Mode|x", true,
                    ">Error value not available\r\n"},
        RequestCase{"choice_offered", "Set Parameter|Operation.General Operating Mode|Single (Independent)",
                    true, ">OK\r\n"},
        RequestCase{"text_not_a_number", "Set Parameter|Operation.CH1 Output Stage.Set Current|abc", true,
                    ">Error value out of Range\r\n"},
        RequestCase{"text_number_without_limits", "Set Parameter|Operation.CH1 Output Stage.Set Current|1.5",
                    true, ">OK\r\n"},
        RequestCase{"text_empty", "Set Parameter|Operation.CH1 Output Stage.Set Current|", true, ">OK\r\n"},
        RequestCase{"trigger", "Set Parameter|Expert.ADS Self Check.CH2 Settings.Set Trigger|", true,
                    ">OK\r\n"},
        RequestCase{"temp_adc_other_field", "Temp ADC Calibration|x|y", true,
                    ">Error Field 1 Parameter not supported\r\n"},
        RequestCase{"temp_adc_preset_not_offered",
                    "Temp ADC Calibration|Load Hardware depending Default Settings|nope", true,
                    ">Error value not available\r\n"},
        RequestCase{"import_expert_yes", "Import Expert TMeas|Yes", true, ">OK\r\n"},
        RequestCase{"import_expert_other", "Import Expert TMeas|yes", true,
                    ">Error Field 1 Parameter not supported\r\n"},
        RequestCase{"flash_ready_without_device", "IsFlashReady", false, ">No\r\n"},
        RequestCase{"dso_other", "DSO|FOO", true, ">Error Field 1 Parameter not supported\r\n"},
        RequestCase{"dso_missing_field", "DSO", true, ">ERROR Exception: field 1 is missing\r\n"},
        RequestCase{"dso_empty_cache_adds_nothing", "DSO|GET ALL DATA", true, "\r\n"},
        RequestCase{"dso_empty_cache_among_others", "Is Connected<DSO|GET ALL DATA<Foo", true,
                    ">OK<Command not supported\r\n"},
        RequestCase{"dso_mode_not_integer", "DSO|SET RECORD MODE|1.5", true,
                    ">ERROR Exception: record mode is not an integer\r\n"},
        RequestCase{"dso_mode_without_link", "DSO|SET RECORD MODE|1", false, ">ERROR COM\r\n"},
        RequestCase{"import_missing_file", "Import Config|/nonexistent/qrm/x.ini", true,
                    ">ERROR file does not exist\r\n"},
        RequestCase{"export_missing_folder", "Export Config|/nonexistent/qrm/x.ini", true,
                    ">ERROR Directory does not exist\r\n"}));

// Walks both name tables against the real form, so a renamed control or a mistyped table entry
// fails here with the remote name in the message. The two sizes have to be changed along with the
// tables when a name is added or removed.
TEST_F(RemoteCommandsTest, EveryNameIsBoundToAControlOfItsKindOrAFlag) {
  EXPECT_EQ(remote_set_fields().size(), 56u);
  EXPECT_EQ(remote_get_fields().size(), 47u);
  for (const RemoteSetField& f : remote_set_fields()) {
    // A trigger raises a request flag and is checked for that flag; the control lookup below
    // applies to the text and choice kinds.
    if (f.kind == RemoteFieldKind::Trigger) {
      EXPECT_NE(f.flag, nullptr) << f.name;
      continue;
    }
    const Control* c = core.form().find(f.control);
    // ASSERT, because c is dereferenced next; a null pointer has to end the test instead of
    // crashing it.
    ASSERT_NE(c, nullptr) << f.name;
    EXPECT_EQ(c->kind(), f.kind == RemoteFieldKind::Text ? ControlKind::TextBox : ControlKind::ComboBox)
        << f.name;
  }
  for (const RemoteGetField& f : remote_get_fields()) {
    const Control* c = core.form().find(f.label);
    ASSERT_NE(c, nullptr) << f.name;
    EXPECT_EQ(c->kind(), ControlKind::Label) << f.name;
  }
}

TEST_F(RemoteCommandsTest, SetParameterFillsTheFieldAsTypedWithEscapedStart) {
  service_mode(true);
  EXPECT_EQ(ask("Set Parameter|Operation.CH1 Output Stage.Set Current|1.5"), ">OK\r\n");
  EXPECT_EQ(core.form().text_box("textBox_PAR_TEC1_Set_I").text(), "1.5");
  // "$3E" stands for ">"; the editor gets the text as the client meant it.
  // It is no number, so it is refused, and the editor is given back what it
  // held before.
  std::string typed;
  // The refused text is gone from the editor once the reply is there, so it is caught in the
  // change event. typed keeps the text of the last event, which means that giving back "0.5"
  // afterwards must not overwrite it with another event.
  core.input().on_change("textBox_PAR_TEC2_Set_I",
                         [&] { typed = core.form().text_box("textBox_PAR_TEC2_Set_I").text(); });
  // A non-empty start value lets the last check tell a restored editor from one that was merely
  // cleared.
  core.form().text_box("textBox_PAR_TEC2_Set_I").set_text("0.5");
  EXPECT_EQ(ask("Set Parameter|Operation.CH2 Output Stage.Set Current|a$3Eb"),
            ">Error value out of Range\r\n");
  EXPECT_EQ(typed, "a>b");
  EXPECT_EQ(core.form().text_box("textBox_PAR_TEC2_Set_I").text(), "0.5");
}

TEST_F(RemoteCommandsTest, SetParameterOutsideTheLimitsIsOutOfRange) {
  service_mode(true);
  sParLimits limits;
  limits.ucType = kLimitTypeFloat;
  // The limits travel as the bit patterns of floats, with ucType telling how to read them, so a
  // plain number must not be assigned here.
  limits.Min = float_bits(-2.0f);
  limits.Max = float_bits(2.0f);
  // Gives the CH1 set current the range -2 to 2: 1.5 passes and 2.5 is refused. Without stored
  // limits, as in the request table, a readable number is enough to be accepted.
  core.parameter_commands().PAR_LimitStoreSaveNewLimit(0x00020004, 1, limits);
  EXPECT_EQ(ask("Set Parameter|Operation.CH1 Output Stage.Set Current|1.5"), ">OK\r\n");
  EXPECT_EQ(ask("Set Parameter|Operation.CH1 Output Stage.Set Current|2.5"), ">Error value out of Range\r\n");
  // The rejected value does not stay where a later "Write Config" would send
  // it (clamped to the limit): the editor holds the accepted one, unmarked.
  EXPECT_EQ(core.form().text_box("textBox_PAR_TEC1_Set_I").text(), "1.5");
  EXPECT_EQ(core.form().text_box("textBox_PAR_TEC1_Set_I").back(), colors::kWindow);
}

TEST_F(RemoteCommandsTest, ChoiceNotOfferedLeavesTheSelection) {
  Control& mode = core.form().combo_box("comboBox_PAR_GENERAL_MODE");
  // Starts from a choice that was really made. If this request failed, the comparison of the index
  // before and after would prove nothing, so the test stops here.
  ASSERT_EQ(ask("Set Parameter|Operation.General Operating Mode|Single (Independent)", true), ">OK\r\n");
  const int before = mode.selected();
  EXPECT_EQ(ask("Set Parameter|Operation.General Operating Mode|x", true), ">Error value not available\r\n");
  EXPECT_EQ(mode.selected(), before);
}

TEST_F(RemoteCommandsTest, TriggersSetTheirFlags) {
  // Pairs a remote name with a pointer to the flag it must raise, so a single loop can check flags
  // that are separate members.
  struct Trigger {
    const char* name;
    bool RequestFlags::*flag;
  };
  const Trigger triggers[] = {
      {"Expert.ADS Self Check.CH1 Settings.Set Trigger", &RequestFlags::gbButton_AdsSelfTest1_Start},
      {"Expert.ADS Self Check.CH2 Settings.Set Trigger", &RequestFlags::gbButton_AdsSelfTest2_Start},
      {"VU.Sink Temperature Measurement.ResetFilter Start", &RequestFlags::gbButton_SinkFilterReset_Start},
  };
  for (const Trigger& t : triggers) {
    // A trigger pays no heed to its value: "x" here and the empty value in the request table both
    // give OK. With no cycle to take it, the flag is still raised when it is read afterwards.
    EXPECT_EQ(ask(std::string("Set Parameter|") + t.name + "|x", true), ">OK\r\n") << t.name;
    EXPECT_TRUE(core.cycle().flags.*t.flag) << t.name;
  }
}

TEST_F(RemoteCommandsTest, GetParameterReadsTheLabelTag) {
  Control& label = core.form().label("label_PAR_OBJ2_TEMPERATURE");
  // Text and tag differ on purpose: "25.000" in the reply would mean the displayed text had been
  // read, while "25.0001" shows that the tag was.
  label.set_text("25.000");
  label.set_tag("25.0001");
  EXPECT_EQ(ask("Get Parameter|Monitor.CH2 Temperature Measurement.Object Temperature", true),
            ">25.0001\r\n");
}

// The placed requests are answered after the cycle had its turn; a request the
// cycle could not carry out is an error, never "OK", and does not linger.
TEST_F(RemoteCommandsTest, RequestsTheCycleCouldNotCarryOutAreErrors) {
  struct Case {
    const char* request;
    bool RequestFlags::*flag;
    bool disable_service_com;
    const char* reply;
  };
  // The first three rows run with the link down. The last has the link up and communication
  // switched off, so its error cannot come from the link state.
  const Case cases[] = {
      {"Write Config", &RequestFlags::gbButton_WriteConfig_Clicked, false, ">ERROR COM\r\n"},
      {"Read Config", &RequestFlags::gbButton_ReadConfig_Clicked, false, ">ERROR COM\r\n"},
      {"Reset TEC", &RequestFlags::gbButton_Reset, false, ">ERROR COM\r\n"},
      {"Write Config", &RequestFlags::gbButton_WriteConfig_Clicked, true,
       ">ERROR service communication is disabled\r\n"},
  };
  for (const Case& c : cases) {
    core.form().check_box("checkBox_DisableSericeCom").set_checked(c.disable_service_com);
    // The same field drives the check box and the link: false gives link down and communication
    // allowed, true gives link up and communication disabled.
    service_mode(c.disable_service_com);
    ReplyBuilder reply;
    commands.ProcessMessage(c.request, reply);
    // ProcessMessage raises the flag and leaves the answer open. As nothing takes the flag before
    // finish, it counts as not carried out: finish reports the error and lowers the flag, so a
    // later cycle cannot run a request that the client was told had failed.
    EXPECT_TRUE(core.cycle().flags.*c.flag) << c.request;
    EXPECT_EQ(reply.finish(core.link().gbServiceComOK), c.reply) << c.request;
    EXPECT_FALSE(core.cycle().flags.*c.flag) << c.request;
  }
}

TEST_F(RemoteCommandsTest, RequestsCarriedOutAnswerByTheLink) {
  service_mode(true);
  ReplyBuilder reply;
  // Both answers stay open until finish, which looks at each request separately and joins the
  // results with "<".
  commands.ProcessMessage("Write Config<Reset TEC", reply);
  // The cycle takes the flags; sending the reset marks it pending.
  core.cycle().flags.gbButton_WriteConfig_Clicked = false;
  core.cycle().flags.gbButton_Reset = false;
  // A lowered reset flag alone does not say whether the reset was sent or dropped; the pending
  // mark stands for a reset that went out.
  core.link().RaRoTCP_ResetIsPending = true;
  EXPECT_EQ(reply.finish(true), ">OK<OK\r\n");
}

TEST_F(RemoteCommandsTest, ResetPendingEndsAfterThirtySecondsWithoutTheLink) {
  core.link().RaRoTCP_ResetIsPending = true;
  // The first tick that sees the pending mark starts the waiting time. The manual clock then moves
  // to one millisecond short of the limit, where the reset still counts as pending, and on to
  // exactly the limit, where the plain link error takes over.
  commands.observe_tick();
  EXPECT_EQ(ask("Is Connected", false), ">Reset is pending\r\n");
  clock.advance(kResetPendingLimitMs - 1);
  commands.observe_tick();
  EXPECT_EQ(ask("Is Connected", false), ">Reset is pending\r\n");
  clock.advance(1);
  commands.observe_tick();
  EXPECT_EQ(ask("Is Connected", false), ">ERROR COM\r\n");
  // A later reset is reported again.
  core.link().RaRoTCP_ResetIsPending = false;
  // A tick has to run while the mark is down, so that the end of the first reset is noticed and
  // the next one gets a waiting time of its own.
  commands.observe_tick();
  core.link().RaRoTCP_ResetIsPending = true;
  commands.observe_tick();
  EXPECT_EQ(ask("Is Connected", false), ">Reset is pending\r\n");
}

TEST_F(RemoteCommandsTest, FlashReadyFollowsTheResetButtonWithADevice) {
  // The link must be up for the button to matter: with it down, the request table expects "No".
  service_mode(true);
  core.form().button("button_Reset").set_enabled(true);
  EXPECT_EQ(ask("IsFlashReady"), ">Yes\r\n");
  core.form().button("button_Reset").set_enabled(false);
  EXPECT_EQ(ask("IsFlashReady"), ">No\r\n");
}

// The meaning is inverted: "No" checks the guard and "Yes" clears it. Sending "No" first makes the
// later unchecked state a real change and not just the starting one.
TEST_F(RemoteCommandsTest, ImportExpertTMeasSetsTheGuard) {
  Control& guard = core.form().check_box("checkBox_ImportExpertSettings");
  EXPECT_EQ(ask("Import Expert TMeas|No", true), ">OK\r\n");
  EXPECT_TRUE(guard.checked());
  EXPECT_EQ(ask("Import Expert TMeas|Yes", true), ">OK\r\n");
  EXPECT_FALSE(guard.checked());
}

TEST_F(RemoteCommandsTest, GetAllDataSendsTheNewestThousandOldestFirstBySignal) {
  for (int i = 0; i < 1200; ++i) {
    const float v = static_cast<float>(i);
    // Each signal gets its own pattern, so a mixed-up order shows in the reply: the second is
    // offset by a half, the third negated, the fourth multiplied by ten, and the last two are
    // constants that test number formatting.
    dso.sets.push_back({v, v + 0.5f, -v, v * 10, 1.0f / 3.0f, 1e-6f});
  }
  ReplyBuilder reply;
  commands.ProcessMessage("DSO|GET ALL DATA", reply);
  EXPECT_EQ(dso.asked, kDsoRemoteSets);
  const std::string bytes = reply.finish(true);
  // 1200 sets less the newest 1000 leaves 200 as the first value. Samples are grouped by signal,
  // not by time, so 201 follows directly.
  ASSERT_EQ(bytes.rfind(">OK|200;201;", 0), 0u) << bytes.substr(0, 40);
  // The first signal ends with the newest set, 1199, and the second begins again at the oldest one
  // sent, 200 + 0.5.
  EXPECT_NE(bytes.find(";1199|200.5;"), std::string::npos);
  // Floats are written with up to seven significant digits, and small ones in the form 1E-06.
  EXPECT_NE(bytes.find("|0.3333333;0.3333333;"), std::string::npos);
  EXPECT_NE(bytes.find(";1E-06|\r\n"), std::string::npos);
  // Six groups, each closed by "|", after the placeholder's "|".
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '|'), 7);
  // A group of 1000 values needs 999 separators, as the last value is closed by "|" instead; six
  // groups make 5994.
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), ';'), 6 * 999);
}

TEST_F(RemoteCommandsTest, GetAllDataUsesTheUsersDecimalSeparator) {
  // With a decimal comma 1.5 becomes "1,5", while whole numbers carry no decimals. The separators
  // between values and groups stay the same.
  set_current_number_format(NumberFormat::from_locale_name("de_DE"));
  dso.sets.push_back({1.5f, 2, 3, 4, 5, 6});
  EXPECT_EQ(ask("DSO|GET ALL DATA", true), ">OK|1,5|2|3|4|5|6|\r\n");
}

TEST_F(RemoteCommandsTest, ExportThenImportRoundTripsThroughAFile) {
  test::TestHome home;
  const std::string file = home.file("round.ini");
  // Export takes the value from the label, and import puts it into the text box of the same
  // parameter, so the round trip crosses from one control to the other.
  core.form().label("label_PAR_TEC1_Set_I").set_text("1.25");
  EXPECT_EQ(ask("Export Config|" + file, true), ">OK\r\n");
  std::ifstream in(file);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("label_PAR_TEC1_Set_I=1.25"), std::string::npos);

  // Empties the editor, so that the "1.25" found below must have come from the file.
  core.form().text_box("textBox_PAR_TEC1_Set_I").set_text("");
  EXPECT_EQ(ask("Import Config|" + file, true), ">OK\r\n");
  EXPECT_EQ(core.form().text_box("textBox_PAR_TEC1_Set_I").text(), "1.25");
}

TEST_F(RemoteCommandsTest, ImportOfAFileWithoutConfigurationIsAnError) {
  test::TestHome home;
  const std::string file = home.file("other.ini");
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the import reads it.
  std::ofstream(file) << "[Something]\r\nkey=1\r\n";
  EXPECT_EQ(ask("Import Config|" + file, true), ">ERROR file holds no configuration\r\n");
  EXPECT_EQ(ask("Import Config|" + home.file("absent.ini"), true), ">ERROR file does not exist\r\n");
  // A directory exists but cannot be read as a file, so it gets a reply of its own, distinct from
  // an absent file and from one without configuration.
  EXPECT_EQ(ask("Import Config|" + home.path(), true), ">ERROR file could not be read: it is a directory\r\n");
}

TEST_F(RemoteCommandsTest, ExportThatCannotBeWrittenRepliesWhyAndWaitsForNoOne) {
  // A folder where no one may create files, whatever rights the test has.
  const std::string folder = "/proc";
  int asked = 0;
  // Counts the boxes that reach the window. The failure has to travel in the reply, since a box
  // here would hold up the client until somebody closed it.
  core.form().set_message_handler([&](const MessageBoxRequest&) {
    ++asked;
    return MessageAnswer::Ok;
  });
  const std::string reply = ask("Export Config|" + folder + "/qrm-remote-test.ini", true);
  EXPECT_EQ(reply, ">ERROR the configuration file could not be written: the file could not be created\r\n");
  // The client is answered; nobody at the PC is asked.
  EXPECT_EQ(asked, 0);
}

TEST_F(RemoteCommandsTest, AQuestionRaisedByACommandTakesTheAnswerThatChangesNothing) {
  // A handler that would block, as the window's does while a question waits.
  bool view_asked = false;
  core.form().set_message_handler([&](const MessageBoxRequest&) {
    view_asked = true;
    return MessageAnswer::Yes;
  });
  // Stays empty if the click handler never runs, so the check below also proves that the command
  // clicked the button.
  std::optional<MessageAnswer> answer;
  core.input().on_click("button_ExpertTempLoadDefault", [&] {
    answer = core.form().message_box("Load", "Really?", MessageIcon::Question, MessageButtons::YesNo);
  });
  Control& presets = core.form().combo_box("comboBox_ExpertTempLoadDefault");
  // The preset must be among the items, or the command would be refused before any click.
  presets.set_items({"", "A"});
  // The question is answered within the command and its title and text are added to the reply in
  // brackets, so the client learns that something was asked.
  EXPECT_EQ(ask("Temp ADC Calibration|Load Hardware depending Default Settings|A", true),
            ">OK [Load: Really?]\r\n");
  // The window's handler would have said Yes; No shows that it was bypassed.
  EXPECT_EQ(answer, MessageAnswer::No);
  EXPECT_FALSE(view_asked);
}

// A NUL byte would end the text early for every C call behind a command
// (a file name, a number); the command is refused, the others go on.
TEST_F(RemoteCommandsTest, ANulByteInAnyFieldRefusesThatCommand) {
  using namespace std::string_literals;
  // These are std::string, and the literals carry the s suffix, because a plain character pointer
  // would lose everything from the NUL byte on.
  struct Case {
    std::string request;
    std::string reply;
  };
  // Fields are counted from 0, the command name itself. The last row shows that a refusal covers
  // one command: the "Is Connected" after "<" still gets its OK.
  const Case cases[] = {
      {"Import Config|/tmp/a\0.ini"s, ">ERROR field 1 holds a NUL byte\r\n"},
      {"Set Parameter|Operation.CH1 Output Stage.Set Current|1\0"s, ">ERROR field 2 holds a NUL byte\r\n"},
      {"Is Connected\0"s, ">ERROR field 0 holds a NUL byte\r\n"},
      {"Get Parameter|Foo\0<Is Connected"s, ">ERROR field 1 holds a NUL byte<OK\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(ask(c.request, true), c.reply);
  // The value "1" with a NUL byte behind it was refused before any part of it reached the editor.
  EXPECT_EQ(core.form().text_box("textBox_PAR_TEC1_Set_I").text(), "");
}

// The cycle drops a reset it cannot send for want of a link; that is no "OK".
TEST_F(RemoteCommandsTest, AResetTheCycleDroppedIsAnError) {
  ReplyBuilder reply;
  commands.ProcessMessage("Reset TEC", reply);
  // The flag is lowered as in a successful run, but no pending mark is set and the link is down,
  // so finish must not take the lowered flag for success.
  core.cycle().flags.gbButton_Reset = false;  // "No link: request of button_Reset dropped"
  EXPECT_EQ(reply.finish(false), ">ERROR COM\r\n");
}

// A command answered with an error leaves every editor, choice and check box
// as it was, so a following "Write Config" sends nothing of it.
TEST_F(RemoteCommandsTest, RejectedCommandsLeaveEveryFieldAsItWas) {
  sParLimits limits;
  limits.ucType = kLimitTypeFloat;
  limits.Min = float_bits(-2.0f);
  limits.Max = float_bits(2.0f);
  // Without these limits 99999 and -99999 would be readable numbers and be accepted; the range -2
  // to 2 makes both fail.
  core.parameter_commands().PAR_LimitStoreSaveNewLimit(0x00020004, 1, limits);
  core.form().combo_box("comboBox_ExpertTempLoadDefault").set_items({"", "A"});
  // A preset load that changes editors and then meets an error box.
  core.input().on_click("button_ExpertTempLoadDefault", [&] {
    core.form().text_box("textBox_PAR_TO1_ADCADJ_A0").set_text("7");
    core.form().message_box("Load Settings", "Device type unknown", MessageIcon::Error);
  });
  core.form().text_box("textBox_PAR_TEC1_Set_I").set_text("1");
  struct Case {
    const char* request;
    const char* reply;
  };
  const Case cases[] = {
      {"Set Parameter|Operation.CH1 Output Stage.Set Current|99999", ">Error value out of Range\r\n"},
      {"Set Parameter|Operation.CH1 Output Stage.Set Current|-99999", ">Error value out of Range\r\n"},
      {"Set Parameter|Operation.CH1 Output Stage.Set Current|abc", ">Error value out of Range\r\n"},
      {"Set Parameter|Operation.General Operating Mode|x", ">Error value not available\r\n"},
      {"Temp ADC Calibration|Load Hardware depending Default Settings|A",
       ">ERROR Load Settings: Device type unknown\r\n"},
      {"Import Expert TMeas|maybe", ">Error Field 1 Parameter not supported\r\n"},
  };
  for (const Case& c : cases) {
    std::vector<ControlState> before;
    // Saves the state of all controls before each request. The second loop walks the same list in
    // the same order, so index i pairs a control with its earlier state.
    for (const Control* control : core.form().all()) before.push_back(control->state());
    EXPECT_EQ(ask(c.request, true), c.reply) << c.request;
    std::size_t i = 0;
    for (const Control* control : core.form().all()) {
      if (control->kind() == ControlKind::TextBox || control->kind() == ControlKind::ComboBox) {
        EXPECT_EQ(control->text(), before[i].text) << c.request << " " << control->name();
        EXPECT_EQ(control->selected(), before[i].selected) << c.request << " " << control->name();
        EXPECT_EQ(control->back(), before[i].back) << c.request << " " << control->name();
      }
      // Counts controls of other kinds as well; skipping them here would shift the pairing with
      // the saved states.
      ++i;
    }
  }
  EXPECT_EQ(core.form().text_box("textBox_PAR_TEC1_Set_I").text(), "1");
}

TEST_F(RemoteCommandsTest, NumbersFollowTheChosenFormatInBothDirections) {
  set_current_number_format(NumberFormat::from_locale_name("de_DE"));
  // The tag is stored in the user's format, as a label on a de_DE machine would hold it. The
  // invariant mode has to convert it to "4.25" on the way out.
  core.form().label("label_PAR_OBJ1_TEMPERATURE").set_tag("4,25");
  // Text that is no number must pass through unchanged in invariant mode.
  core.form().label("label_DriverStatus").set_tag("Ready");
  dso.sets.push_back({1.5f, 2, 3, 4, 5, 6});
  const char* const set_current = "Set Parameter|Operation.CH1 Output Stage.Set Current|";
  const char* const get_temperature = "Get Parameter|Monitor.CH1 Temperature Measurement.Object Temperature";
  struct Case {
    bool invariant;
    std::string request;
    const char* reply;
    const char* editor;  // the set current editor afterwards
  };
  // The client's format and the editor's are separate. In invariant mode "0.5" is accepted and
  // lands in the editor as "0,5"; in locale mode the same text is refused. "1,500" is refused in
  // invariant mode too, and not read as 1500 with a group separator.
  const Case cases[] = {
      {false, "Get Number Format", ">locale de_DE\r\n", ""},
      {true, "Get Number Format", ">invariant\r\n", ""},
      {false, std::string(set_current) + "0,5", ">OK\r\n", "0,5"},
      {false, std::string(set_current) + "0.5", ">Error value out of Range\r\n", ""},
      {true, std::string(set_current) + "0.5", ">OK\r\n", "0,5"},
      {true, std::string(set_current) + "-1.25E-3", ">OK\r\n", "-1,25E-3"},
      {true, std::string(set_current) + "0,5", ">Error value out of Range\r\n", ""},
      {true, std::string(set_current) + "1,500", ">Error value out of Range\r\n", ""},
      {false, get_temperature, ">4,25\r\n", ""},
      {true, get_temperature, ">4.25\r\n", ""},
      {true, "Get Parameter|Device Status", ">Ready\r\n", ""},
      {false, "DSO|GET ALL DATA", ">OK|1,5|2|3|4|5|6|\r\n", ""},
      {true, "DSO|GET ALL DATA", ">OK|1.5|2|3|4|5|6|\r\n", ""},
  };
  for (const Case& c : cases) {
    RemoteCommandOptions options;
    options.invariant_numbers = c.invariant;
    options.locale_name = "de_DE";
    commands.configure(options);
    // Each case starts with an empty editor, so an accepted value cannot leak into the next, and
    // an empty editor after a refusal shows that nothing was kept.
    core.form().text_box("textBox_PAR_TEC1_Set_I").set_text("");
    EXPECT_EQ(ask(c.request, true), c.reply) << c.request << (c.invariant ? " invariant" : " locale");
    EXPECT_EQ(core.form().text_box("textBox_PAR_TEC1_Set_I").text(), c.editor) << c.request;
  }
}

// With a files folder, the client names files within it only.
TEST_F(RemoteCommandsTest, FilesFolderKeepsImportAndExportWithinIt) {
  test::TestHome home;
  const std::string folder = home.file("files");
  const std::string outside = home.file("outside");
  std::filesystem::create_directories(folder + "/sub");
  std::filesystem::create_directories(outside);
  std::ofstream(outside + "/victim.ini") << "keep";
  // Both links lie inside the folder but lead out of it, one as a directory and one as a file.
  // Comparing path text alone would let them pass.
  std::filesystem::create_directory_symlink(outside, folder + "/out");
  std::filesystem::create_symlink(outside + "/victim.ini", folder + "/victim.ini");
  RemoteCommandOptions options;
  options.files_folder = folder;
  commands.configure(options);
  core.form().label("label_PAR_TEC1_Set_I").set_text("1.25");

  const std::string refused = ">ERROR path outside " + folder + "\r\n";
  struct Case {
    std::string request;
    std::string reply;
  };
  // The order matters for the first two rows, as the import reads what the export wrote. The
  // refused rows leave the folder by absolute path, by ".." and through the links. The last two
  // stay inside it and get the ordinary messages for something that does not exist.
  const Case cases[] = {
      {"Export Config|sub/a.ini", ">OK\r\n"},
      {"Import Config|sub/a.ini", ">OK\r\n"},
      {"Export Config|" + outside + "/x.ini", refused},
      {"Export Config|../outside/x.ini", refused},
      {"Export Config|out/x.ini", refused},
      {"Export Config|victim.ini", refused},
      {"Import Config|victim.ini", refused},
      {"Import Config|../outside/victim.ini", refused},
      {"Import Config|none/a.ini", ">ERROR file does not exist\r\n"},
      {"Export Config|none/a.ini", ">ERROR Directory does not exist\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(ask(c.request, true), c.reply) << c.request;
  // Shows that a relative name is resolved against the files folder and not against the working
  // directory.
  EXPECT_TRUE(std::filesystem::is_regular_file(folder + "/sub/a.ini"));
  std::ifstream in(outside + "/victim.ini");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "keep");
  // One entry, the victim file itself: none of the refused exports created x.ini there.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(outside), std::filesystem::directory_iterator()),
            1);
}

// A path the client named comes back with "!" escaped, so it cannot carry
// the placeholder into the reply.
TEST_F(RemoteCommandsTest, EchoedPathsCannotFormThePlaceholder) {
  core.form().set_message_handler([](const MessageBoxRequest&) { return MessageAnswer::Ok; });
  const std::string reply = ask("Export Config|/proc/!OK_IF_NO_COM_ERROR!.ini", true);
  EXPECT_EQ(reply.rfind(">ERROR ", 0), 0u) << reply;
  // Had the placeholder been filled in inside the path, it would read "/proc/OK.ini" with the link
  // up or "/proc/ERROR COM.ini" with it down; neither may appear.
  EXPECT_EQ(reply.find("/proc/OK"), std::string::npos) << reply;
  EXPECT_EQ(reply.find("/proc/ERROR COM"), std::string::npos) << reply;
}

}  // namespace
}  // namespace qrm
