/*
 * Steps the remote server by hand over real loopback sockets while a manual clock decides every
 * delay of the server. A client's request is taken on one step, which leaves the server in
 * ReplyPending, and its reply goes out on the next. One client is served at a time; another is
 * held aside for a grace period and then refused, unless the place becomes free. The tests also
 * cover the retry after a failed listen, the idle limit, the login token and a refused set-up,
 * mostly through the server's state and the reports it makes.
 */
#include "remote/raro_tcp_server.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/service_core.h"
#include "support/manual_clock.h"
#include "support/remote_client.h"

namespace qrm {
namespace {

// ServiceCore needs a timer to be built; this one reports no capabilities and ignores the period
// calls, so the tests leave the system's timer alone.
class NullTimer final : public MultimediaTimer {
 public:
  bool timeGetDevCaps(TimeCaps&) override { return false; }
  void timeBeginPeriod(std::uint32_t) override {}
  void timeEndPeriod(std::uint32_t) override {}
};

// The server stepped by hand on a manual clock; its reports are collected.
class ServerTest : public ::testing::Test {
 protected:
  struct Report {
    std::string text;
    bool notice;
  };
  // Members are built in this order and destroyed in reverse. The core takes the clock and the
  // timer, the commands take parts of the core, and the server takes the commands, so each must
  // stay above those that use it.
  test::ManualClock clock;
  NullTimer mm;
  ServiceCore core{clock, mm};
  EmptyDsoSource dso;
  RemoteCommands commands{RemoteContext{core.form(), core.input(), core.cycle().flags, core.link(),
                                        core.transactions(), core.par_config(), core.ini_config(), dso,
                                        clock}};
  // Port 0 lets the system pick a free port, which bound_port() then tells, so tests do not
  // collide with other programs. An idle_ms of 0 means no idle limit.
  static RemoteServerSettings settings(std::uint16_t port, std::int64_t idle_ms = 0) {
    RemoteServerSettings out;
    out.RaRoTCP_Enabled = true;
    out.RaRoTCP_Port = port;
    out.idle_ms = idle_ms;
    return out;
  }
  // Steps the server until it is in `state`, at most `steps` times.
  bool step_until(RaRoTcpServer::State state, int steps = 1000) {
    // The state is looked at before each step, so a server already in the wanted state is not
    // stepped at all.
    for (int i = 0; i < steps && server.status() != state; ++i) server.RaRoTCP_Run();
    return server.status() == state;
  }
  // A listening server and a client it has taken.
  void serve(test::RemoteClient& client, RemoteServerSettings s = settings(0)) {
    // A failed ASSERT in here only leaves this helper; the calling test still runs on.
    server.configure(s);
    server.RaRoTCP_Run();
    ASSERT_EQ(server.status(), RaRoTcpServer::State::Listening);
    ASSERT_TRUE(client.connect("127.0.0.1", server.bound_port()));
    ASSERT_TRUE(step_until(RaRoTcpServer::State::Connected));
  }
  // Sends a request and steps until its reply is out.
  std::optional<std::string> ask(test::RemoteClient& client, const std::string& request) {
    // On the wire a request starts with ">" and ends with a carriage return; callers pass only the
    // text between.
    if (!client.send_raw(">" + request + "\r")) return std::nullopt;
    if (!step_until(RaRoTcpServer::State::ReplyPending)) return std::nullopt;
    // ReplyPending means that the request has been taken but not answered; this one further step
    // sends the reply.
    server.RaRoTCP_Run();
    return client.read_reply();
  }
  bool reported(const std::string& text) const {
    for (const Report& r : reports)
      if (r.text.find(text) != std::string::npos) return true;
    return false;
  }

  // Must stay above the server, whose callback appends to it: declared later, it would be
  // destroyed while the server still exists.
  std::vector<Report> reports;
  RaRoTcpServer server{commands, core.link(), clock, [this](std::string_view text, bool notice) {
                         reports.push_back({std::string(text), notice});
                       }};
};

TEST_F(ServerTest, APortInUseIsReportedOnceAndTriedAgainUntilItOpens) {
  // The blocker takes a port chosen by the system and holds it, so the server's first attempt must
  // fail.
  TcpListener blocker;
  ASSERT_EQ(blocker.listen("127.0.0.1", 0), "");
  const std::uint16_t port = blocker.port();
  server.configure(settings(port));

  server.RaRoTCP_Run();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].text.find("cannot listen on 127.0.0.1:" + std::to_string(port)), std::string::npos);
  EXPECT_TRUE(reports[0].notice);
  EXPECT_EQ(server.status(), RaRoTcpServer::State::NotListening);

  // The port is free from here on, so only the retry delay still keeps the server from listening.
  // One millisecond before its end nothing is tried or reported.
  blocker.close();
  clock.advance(kRemoteListenRetryMs - 1);
  server.RaRoTCP_Run();
  EXPECT_EQ(server.status(), RaRoTcpServer::State::NotListening);
  EXPECT_EQ(reports.size(), 1u);
  clock.advance(1);
  server.RaRoTCP_Run();
  EXPECT_EQ(server.status(), RaRoTcpServer::State::Listening);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[1].text, "remote server listening on 127.0.0.1:" + std::to_string(port));
}

TEST_F(ServerTest, DisabledServerDoesNothing) {
  // The server was never configured, so its default settings must leave it switched off.
  server.RaRoTCP_Run();
  EXPECT_EQ(server.status(), RaRoTcpServer::State::NotListening);
  EXPECT_TRUE(reports.empty());
}

// Stepped by hand, without the early pick-up: a request is taken at one
// step's end and answered at the next.
TEST_F(ServerTest, RequestTakenOnOneStepIsAnsweredOnTheNext) {
  server.configure(settings(0));
  server.RaRoTCP_Run();
  ASSERT_EQ(server.status(), RaRoTcpServer::State::Listening);
  test::RemoteClient client;
  ASSERT_TRUE(client.connect("127.0.0.1", server.bound_port()));
  for (int i = 0; i < 100 && server.status() != RaRoTcpServer::State::Connected; ++i) server.RaRoTCP_Run();
  ASSERT_TRUE(client.send_raw(">Is Connected\r"));
  for (int i = 0; i < 1000 && server.status() == RaRoTcpServer::State::Connected; ++i) server.RaRoTCP_Run();
  ASSERT_EQ(server.status(), RaRoTcpServer::State::ReplyPending);
  // Waits 50 ms of real time to show that no reply leaves before the next step. The manual clock
  // does not move meanwhile.
  EXPECT_FALSE(client.read_reply(std::chrono::milliseconds(50)));
  server.RaRoTCP_Run();
  EXPECT_EQ(client.read_reply(), std::optional<std::string>(">ERROR COM"));
}

TEST_F(ServerTest, ASecondClientIsToldItIsBusyAndClosed) {
  test::RemoteClient first;
  serve(first);
  test::RemoteClient second;
  ASSERT_TRUE(second.connect("127.0.0.1", server.bound_port()));
  // The request is sent before the refusal, to show that a waiting client's commands are not
  // carried out: the reset flag checked below must stay false.
  ASSERT_TRUE(second.send_raw(">Reset TEC\r"));
  // Taken aside on one step (the first might be leaving), refused once its
  // grace is over.
  server.RaRoTCP_Run();
  clock.advance(kRemoteWaitingGraceMs - 1);
  server.RaRoTCP_Run();
  EXPECT_FALSE(second.read_reply(std::chrono::milliseconds(50)));
  clock.advance(1);
  server.RaRoTCP_Run();
  EXPECT_EQ(second.read_reply(), std::optional<std::string>(">ERROR busy: another client is connected"));
  EXPECT_TRUE(second.closed_by_peer(std::chrono::seconds(5)));
  EXPECT_FALSE(core.cycle().flags.gbButton_Reset);
  // The first is still served.
  EXPECT_EQ(ask(first, "Is Connected"), std::optional<std::string>(">ERROR COM"));
}

TEST_F(ServerTest, ASilentClientIsClosedAfterTheIdleLimitAndARequestStartsItAgain) {
  test::RemoteClient client;
  serve(client, settings(0, 10000));
  // The request at 9000 ms starts the 10000 ms again. The client is therefore still there 9999 ms
  // later, 18999 ms after it connected, and is closed on the step after one more millisecond.
  clock.advance(9000);
  EXPECT_EQ(ask(client, "Is Connected"), std::optional<std::string>(">ERROR COM"));
  clock.advance(9999);
  server.RaRoTCP_Run();
  EXPECT_EQ(server.status(), RaRoTcpServer::State::Connected);
  clock.advance(1);
  server.RaRoTCP_Run();
  EXPECT_EQ(server.status(), RaRoTcpServer::State::Listening);
  EXPECT_TRUE(client.closed_by_peer(std::chrono::seconds(5)));
  EXPECT_TRUE(reported("remote client closed: it sent nothing for 10 s"));
}

TEST_F(ServerTest, WithoutAnIdleLimitASilentClientStays) {
  test::RemoteClient client;
  serve(client);
  // A whole day, 86400000 ms, passes on the manual clock.
  clock.advance(24 * 3600 * 1000);
  server.RaRoTCP_Run();
  EXPECT_EQ(server.status(), RaRoTcpServer::State::Connected);
}

// A client that closes and at once connects again may be seen connecting
// before its close: the new connection still gets the place.
TEST_F(ServerTest, AReconnectSeenBeforeTheCloseIsServed) {
  test::RemoteClient first;
  serve(first);
  test::RemoteClient again;
  ASSERT_TRUE(again.connect("127.0.0.1", server.bound_port()));
  server.RaRoTCP_Run();  // the new one is seen while the first is still there
  first.close();
  // The server still counts as Connected through the first client, so this returns without a step.
  // The step after it is the first that can notice the close and give the place to the waiting
  // client.
  ASSERT_TRUE(step_until(RaRoTcpServer::State::Connected, 1));
  server.RaRoTCP_Run();
  EXPECT_FALSE(reported("refused"));
  EXPECT_EQ(ask(again, "Is Connected"), std::optional<std::string>(">ERROR COM"));
}

TEST_F(ServerTest, AClientThatLeavesWithAReplyPendingFreesItsPlaceAtOnce) {
  test::RemoteClient first;
  serve(first);
  ASSERT_TRUE(first.send_raw(">Is Connected\r"));
  ASSERT_TRUE(step_until(RaRoTcpServer::State::ReplyPending));
  // The client goes while its reply is still waiting to be sent, and the next one connects before
  // the server has made another step.
  first.close();
  test::RemoteClient next;
  ASSERT_TRUE(next.connect("127.0.0.1", server.bound_port()));
  // The step that sends the pending reply finds the first gone and takes
  // the waiting one instead of refusing it.
  server.RaRoTCP_Run();
  EXPECT_EQ(server.status(), RaRoTcpServer::State::Connected);
  EXPECT_FALSE(reported("refused"));
  EXPECT_EQ(ask(next, "Is Connected"), std::optional<std::string>(">ERROR COM"));
}

TEST_F(ServerTest, WithATokenTheFirstRequestMustLogIn) {
  RemoteCommandOptions options;
  options.token = "s3cret";
  // Set before a client connects, so each connection in the loop begins without a login.
  commands.configure(options);
  struct Case {
    const char* first;
    const char* reply;
    bool stays;
  };
  // A "<" separates the commands of one request and likewise their replies, so a login and a
  // command can share the first request and give ">OK<ERROR COM". A first request without the
  // right token gets the login error and the connection is closed.
  const Case cases[] = {
      {"Is Connected", ">ERROR login required", false},
      {"Login|wrong", ">ERROR login required", false},
      {"Login|s3cret", ">OK", true},
      {"Login|s3cret<Is Connected", ">OK<ERROR COM", true},
      {"Login", ">ERROR login required", false},
  };
  for (const Case& c : cases) {
    test::RemoteClient client;
    serve(client);
    EXPECT_EQ(ask(client, c.first), std::optional<std::string>(c.reply)) << c.first;
    if (c.stays) {
      EXPECT_EQ(ask(client, "Is Connected"), std::optional<std::string>(">ERROR COM")) << c.first;
      // After a login, a wrong token draws another error than the one that refuses a client at the
      // start.
      EXPECT_EQ(ask(client, "Login|nope"), std::optional<std::string>(">ERROR wrong token")) << c.first;
      client.close();
      server.RaRoTCP_Run();
    } else {
      EXPECT_TRUE(client.closed_by_peer(std::chrono::seconds(5))) << c.first;
      server.RaRoTCP_Run();
    }
    // The place must be free before the next case connects, or its client would be treated as a
    // second one.
    ASSERT_TRUE(step_until(RaRoTcpServer::State::Listening)) << c.first;
  }
  // The token must not turn up in the text of a report, whether the login worked or not.
  for (const Report& r : reports) EXPECT_EQ(r.text.find("s3cret"), std::string::npos) << r.text;
}

TEST_F(ServerTest, WithoutATokenLoginIsNoCommand) {
  test::RemoteClient client;
  serve(client);
  // Without a token set, Login is answered like an unknown command, and the command after it in
  // the same request is still carried out.
  EXPECT_EQ(ask(client, "Login|x<Is Connected"), std::optional<std::string>(">Command not supported<ERROR COM"));
}

TEST_F(ServerTest, ARefusedSetUpNeverListensAndSaysWhyOnce) {
  RemoteServerSettings s = settings(0);
  // A refusal text keeps the server from listening even though the settings enable it. The server
  // repeats the text as it stands in its report.
  s.refusal = "token file /x is readable by group or others (chmod 600 it)";
  server.configure(s);
  server.RaRoTCP_Run();
  // The second step shows that the report is not made again.
  server.RaRoTCP_Run();
  EXPECT_EQ(server.status(), RaRoTcpServer::State::NotListening);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].text, "remote server not started: " + s.refusal);
  EXPECT_TRUE(reports[0].notice);
}

}  // namespace
}  // namespace qrm
