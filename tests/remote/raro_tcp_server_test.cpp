#include "remote/raro_tcp_server.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/service_core.h"
#include "support/manual_clock.h"
#include "support/remote_client.h"

namespace qrm {
namespace {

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
  test::ManualClock clock;
  NullTimer mm;
  ServiceCore core{clock, mm};
  EmptyDsoSource dso;
  RemoteCommands commands{RemoteContext{core.form(), core.input(), core.cycle().flags, core.link(),
                                        core.transactions(), core.par_config(), core.ini_config(), dso,
                                        clock}};
  std::vector<Report> reports;
  RaRoTcpServer server{commands, core.link(), clock, [this](std::string_view text, bool notice) {
                         reports.push_back({std::string(text), notice});
                       }};
};

TEST_F(ServerTest, APortInUseIsReportedOnceAndTriedAgainUntilItOpens) {
  TcpListener blocker;
  ASSERT_EQ(blocker.listen("127.0.0.1", 0), "");
  const std::uint16_t port = blocker.port();
  server.configure({true, "127.0.0.1", port});

  server.RaRoTCP_Run();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].text.find("cannot listen on 127.0.0.1:" + std::to_string(port)), std::string::npos);
  EXPECT_TRUE(reports[0].notice);
  EXPECT_EQ(server.status(), RaRoTcpServer::State::NotListening);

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
  server.RaRoTCP_Run();
  EXPECT_EQ(server.status(), RaRoTcpServer::State::NotListening);
  EXPECT_TRUE(reports.empty());
}

// Stepped by hand, without the early pick-up: a request is taken at one
// step's end and answered at the next.
TEST_F(ServerTest, RequestTakenOnOneStepIsAnsweredOnTheNext) {
  server.configure({true, "127.0.0.1", 0});
  server.RaRoTCP_Run();
  ASSERT_EQ(server.status(), RaRoTcpServer::State::Listening);
  test::RemoteClient client;
  ASSERT_TRUE(client.connect("127.0.0.1", server.bound_port()));
  for (int i = 0; i < 100 && server.status() != RaRoTcpServer::State::Connected; ++i) server.RaRoTCP_Run();
  ASSERT_TRUE(client.send_raw(">Is Connected\r"));
  for (int i = 0; i < 1000 && server.status() == RaRoTcpServer::State::Connected; ++i) server.RaRoTCP_Run();
  ASSERT_EQ(server.status(), RaRoTcpServer::State::ReplyPending);
  EXPECT_FALSE(client.read_reply(std::chrono::milliseconds(50)));
  server.RaRoTCP_Run();
  EXPECT_EQ(client.read_reply(), std::optional<std::string>(">ERROR COM"));
}

}  // namespace
}  // namespace qrm
