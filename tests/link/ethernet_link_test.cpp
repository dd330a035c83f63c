// The Ethernet connection state machine against a scripted TCP client, and
// its receive step against a real loopback peer.

#include "link/ethernet_link.h"
#include "link/firmware_identity.h"
#include "app/link_presenter.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/manual_clock.h"
#include "support/manual_timer.h"

namespace qrm {
namespace {

// Bytes reported as available, and the most handed out by one read, while the peer floods.
constexpr std::size_t kFloodChunk = 10000;

// The far end of a scripted connection, shared by the test and the client the
// link owns.
struct ScriptedPeer {
  // What start_connect returns; false means the attempt could not even begin.
  bool start_ok = true;
  int polls_until_connected = 0;   // -1: never connects
  std::string waiting_on_connect;  // bytes already there when connected
  // Padded with spaces to 20 characters; the comparison includes the padding.
  std::string identification = "6270-QRM SW G01     ";
  // Hundredths, so 425 is V 4.25; it is sent as hex digits, 01A9.
  std::uint32_t version = 425;
  bool empty_version_reply = false;
  std::string version_reply;  // when set, the "?VI" reply payload as it stands
  bool answers = true;
  bool close_on_request = false;  // the peer goes away when asked anything
  bool flood = false;             // endless bytes that never complete a frame

  // What happened.
  int flood_reads = 0;
  int starts = 0;
  std::string host;
  std::uint16_t port = 0;
  std::vector<std::string> requests;
  // Stays -1 until the link sets a timeout.
  int receive_timeout_ms = -1;
  // Bytes on their way from the peer to the link that have not been read yet.
  std::string inbox;
  // Set when the peer hangs up; the client's own close is kept apart in closed_by_us_.
  bool closed = false;
  // Lives with the peer because a request may arrive in several writes and is only complete after
  // the last.
  RequestDecoder decoder;
};

// Plays the TCP connection without sockets or real waiting. The link owns and may destroy the
// client, while script and history live in the shared peer, where the test can still read them.
// All waiting moves the manual clock, so a timeout of 3000 ms costs no time but can be measured.
class ScriptedClient final : public TcpClient {
 public:
  ScriptedClient(std::shared_ptr<ScriptedPeer> peer, test::ManualClock& clock)
      : peer_(std::move(peer)), clock_(clock) {}

  bool start_connect(const std::string& host, std::uint16_t port) override {
    ++peer_->starts;
    peer_->host = host;
    peer_->port = port;
    // Loaded again on each attempt, so a retry goes through the same number of pending polls.
    polls_left_ = peer_->polls_until_connected;
    return peer_->start_ok;
  }
  ConnectProgress poll_connected() override {
    if (connected_) return ConnectProgress::Connected;
    if (polls_left_ < 0) return ConnectProgress::Failed;
    // With 2 in the script, two polls give Pending and the third connects; with 0 the first one
    // does.
    if (polls_left_-- > 0) return ConnectProgress::Pending;
    connected_ = true;
    // Puts the scripted bytes in place before the link has sent anything.
    peer_->inbox = peer_->waiting_on_connect;
    return ConnectProgress::Connected;
  }
  bool connected() const override { return connected_ && !closed_by_us_; }
  std::optional<std::size_t> bytes_available() override {
    // No value means no connection, which is different from a connection with zero bytes waiting.
    // A peer that hung up still counts as connected here; only read() reveals it.
    if (!connected()) return std::nullopt;
    if (peer_->flood) return kFloodChunk;
    return peer_->inbox.size();
  }
  void set_receive_timeout(int ms) override { peer_->receive_timeout_ms = ms; }
  ReadResult read(void* buffer, std::size_t n) override {
    if (!connected()) return {ReadStatus::Error, 0};
    if (peer_->flood) {
      // No read is instant; a flood of garbage still lets time pass.
      clock_.advance(1);
      ++peer_->flood_reads;
      const std::size_t k = std::min(n, kFloodChunk);
      std::memset(buffer, 'x', k);
      return {ReadStatus::Data, k};
    }
    // Bytes queued before a hang-up are delivered first, as TCP does; Closed follows once the
    // inbox is empty.
    if (!peer_->inbox.empty()) {
      const std::size_t k = std::min(n, peer_->inbox.size());
      std::memcpy(buffer, peer_->inbox.data(), k);
      peer_->inbox.erase(0, k);
      return {ReadStatus::Data, k};
    }
    if (peer_->closed) return {ReadStatus::Closed, 0};
    // An idle read uses up the whole receive timeout on the manual clock.
    clock_.sleep_ms(peer_->receive_timeout_ms);
    return {ReadStatus::Timeout, 0};
  }
  bool write_all(const void* data, std::size_t n) override {
    if (!connected() || peer_->closed) return false;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    DecodedRequest request;
    for (std::size_t i = 0; i < n; ++i)
      if (peer_->decoder.feed(bytes[i], request)) answer(request);
    // The write succeeds even if this request made the peer hang up; the link learns of that from
    // its next read.
    return true;
  }
  // Lets the time pass without looking at the inbox.
  void wait_readable(int ms) override { clock_.sleep_ms(ms); }
  void close() override { closed_by_us_ = true; }

 private:
  void answer(const DecodedRequest& r) {
    // Recorded before the peer decides whether to answer, so tests can also count requests that
    // got no reply.
    peer_->requests.push_back(r.payload);
    if (peer_->close_on_request) {
      peer_->closed = true;
      return;
    }
    if (!peer_->answers) return;
    if (r.payload == "?IF") {
      peer_->inbox += encode_reply(r.address, r.sequence, peer_->identification);
    } else if (r.payload == "?VI" && !peer_->version_reply.empty()) {
      // The scripted reply text comes before the empty one, and both before the version number.
      peer_->inbox += encode_reply(r.address, r.sequence, peer_->version_reply);
    } else if (r.payload == "?VI" && peer_->empty_version_reply) {
      peer_->inbox += encode_reply(r.address, r.sequence, "");
    } else if (r.payload == "?VI") {
      std::string v;
      append_ui_hex(v, peer_->version);
      peer_->inbox += encode_reply(r.address, r.sequence, v + "0001");
    } else if (r.payload[0] == '?') {
      // Any other query gets eight zeros, enough for a valid reply where the value does not
      // matter.
      peer_->inbox += encode_reply(r.address, r.sequence, "00000000");
    } else {
      // Whatever is not a query is a command and gets an acknowledgement carrying the request's
      // own check value.
      peer_->inbox += encode_ack(r.address, r.sequence, r.crc);
    }
  }

  std::shared_ptr<ScriptedPeer> peer_;
  test::ManualClock& clock_;
  int polls_left_ = 0;
  bool connected_ = false;
  bool closed_by_us_ = false;
};

// Wires the real transactions and state machine to the scripted client. Member order matters: tx
// is built from the view, link, clock and timer above it, and eth from tx. Tests drive the machine
// by calling tick() and read the result from the flags, the form and the peer.
struct EthFixture : ::testing::Test {
  test::ManualClock clock;
  FormModel form;
  LinkState link;
  test::ManualTimer timer_com{500};
  LinkPresenter tx_view{form};
  Transactions tx{tx_view, tx_view, link, clock, timer_com};
  std::shared_ptr<ScriptedPeer> peer = std::make_shared<ScriptedPeer>();
  // Called for each new connection. The peer is reset in place, so the pointer the test holds
  // stays the one in use.
  EthernetLink eth{tx, [this] {
                     *peer = fresh(*peer);
                     return std::make_unique<ScriptedClient>(peer, clock);
                   }};
  // How often the link has called initialise_service.
  int initialised = 0;

  // A new connection keeps the script and the history but not the session.
  static ScriptedPeer fresh(const ScriptedPeer& p) {
    ScriptedPeer next = p;
    // Unread replies, a hang-up and a half-received request belong to the old connection and must
    // not reach the next one.
    next.inbox.clear();
    next.closed = false;
    next.decoder = RequestDecoder{};
    return next;
  }

  EthFixture() {
    link.ConETH = true;
    // Closes the circle: eth sends through tx, and tx needs eth as its port. It can only be done
    // once both exist.
    tx.set_eth_port(&eth);
    form.label("label_Ethernet_IP").set_text("127.0.0.31");
    eth.initialise_service = [this] { ++initialised; };
  }
  void tick(int n = 1) {
    for (int i = 0; i < n; ++i) eth.ETH_ComManagement();
  }
  bool tick_until(std::uint32_t state, int max_ticks = 30) {
    // The state is checked before each tick, so a machine already there is not moved on.
    for (int i = 0; i < max_ticks && eth.stateConnection != state; ++i) tick();
    return eth.stateConnection == state;
  }
  std::string status() { return form.label("label_status").text(); }
  Color panel() { return form.panel("panel_connect").back(); }
};

TEST_F(EthFixture, ConnectsIdentifiesAndEntersService) {
  peer->polls_until_connected = 2;
  tick();
  EXPECT_EQ(eth.stateConnection, ETH_WaitConnected);
  // The number of further ticks the machine will stay in this state.
  EXPECT_EQ(eth.ConnectTimeout, 10u);
  EXPECT_EQ(peer->host, "127.0.0.31");
  EXPECT_EQ(peer->port, 50000);
  // The two pending polls; the third poll, in the next tick, connects.
  tick(2);  // still connecting, no message
  EXPECT_EQ(eth.stateConnection, ETH_WaitConnected);
  EXPECT_EQ(status(), "");
  tick();
  EXPECT_EQ(status(), "Device DataLink connected");
  EXPECT_TRUE(link.FTDI_Connected);
  EXPECT_EQ(eth.stateConnection, ETH_Identify);
  EXPECT_EQ(tx.ETH_QueryTimeout, 3000u);
  // Each of the two requests takes one tick: first the identification, then the version.
  tick();
  EXPECT_EQ(eth.stateConnection, ETH_Version);
  EXPECT_EQ(timer_com.interval(), 100);
  EXPECT_EQ(peer->receive_timeout_ms, 3000);
  tick();
  EXPECT_EQ(eth.stateConnection, ETH_Service);
  EXPECT_TRUE(link.gbServiceComOK && link.gbBootloaderComOK);
  EXPECT_EQ(initialised, 1);
  EXPECT_EQ(clock.sleeps().back(), 100);
  EXPECT_EQ(peer->requests, (std::vector<std::string>{"?IF", "?VI"}));
  // Initialisation belongs to entering the service state, not to staying in it.
  tick(3);
  EXPECT_EQ(initialised, 1);
}

// A refused connection is not cut short: the failed polls are waited through like pending ones.
// After ConnectTimeout's 10 ticks the eleventh goes back to ETH_Connect, and the tick after that
// starts the second attempt.
TEST_F(EthFixture, NoListenerIsWaitedForElevenTicksWithoutMessage) {
  peer->polls_until_connected = -1;  // refused: never connects
  tick();
  ASSERT_EQ(eth.stateConnection, ETH_WaitConnected);
  for (int i = 0; i < 10; ++i) {
    tick();
    EXPECT_EQ(eth.stateConnection, ETH_WaitConnected);
  }
  tick();  // the eleventh tick gives up
  EXPECT_EQ(eth.stateConnection, ETH_Connect);
  EXPECT_EQ(status(), "");
  EXPECT_EQ(peer->starts, 1);
  tick();
  EXPECT_EQ(peer->starts, 2);
}

TEST_F(EthFixture, ConnectionThatCannotStartIsReportedAndRetried) {
  struct Case {
    const char* field;
    bool start_ok;
  };
  // The first case has a valid address but a failing start; the others fail on the text itself, by
  // being empty, by a port above 65535 or by a colon with no port after it.
  const Case cases[] = {{"127.0.0.31", false}, {"", true}, {"127.0.0.31:99999", true}, {"host:", true}};
  for (const Case& c : cases) {
    peer->start_ok = c.start_ok;
    form.label("label_Ethernet_IP").set_text(c.field);
    // State and text are reset so that each case has to produce the error by itself.
    form.label("label_status").set_text("");
    eth.stateConnection = ETH_Connect;
    tick();
    SCOPED_TRACE(c.field);
    EXPECT_EQ(eth.stateConnection, ETH_Connect);
    EXPECT_EQ(status(), "Device DataLink Error");
  }
}

TEST_F(EthFixture, HostAndPortFieldForms) {
  struct Case {
    const char* text;
    bool ok;
    const char* host;
    std::uint16_t port;
  };
  // Without a port 50000 is used. Several colons without brackets are read as a host alone; a port
  // after such a host needs the brackets. Surrounding blanks are dropped, and port 0 or an empty
  // host is refused.
  const Case cases[] = {
      {"192.168.1.20", true, "192.168.1.20", 50000},
      {"127.0.0.5:50123", true, "127.0.0.5", 50123},
      {" tec-rack-2 ", true, "tec-rack-2", 50000},
      {"[::1]:6000", true, "::1", 6000},
      {"::1", true, "::1", 50000},
      {"[::1]", true, "::1", 50000},
      {"host:0", false, "", 0},
      {"host:x", false, "", 0},
      {":5000", false, "", 0},
      {"", false, "", 0},
  };
  for (const Case& c : cases) {
    const auto e = parse_ethernet_endpoint(c.text);
    SCOPED_TRACE(c.text);
    // Has to stop the test on a mismatch, because the value is dereferenced below.
    ASSERT_EQ(e.has_value(), c.ok);
    if (c.ok) {
      EXPECT_EQ(e->host, c.host);
      EXPECT_EQ(e->port, c.port);
    }
  }
}

TEST_F(EthFixture, BytesWaitingBeforeTheFirstRequestAreDiscarded) {
  // A stale reply with the sequence number the identification will use
  // would otherwise be taken as its answer.
  peer->identification = "9999-OTHER PRODUCT  ";
  // The cast makes the number wrap at 16 bits like the real sequence number.
  const std::uint16_t next = static_cast<std::uint16_t>(tx.communicationSequenceNumber + 1);
  peer->waiting_on_connect = std::string(2500, 'x') + encode_reply(0, next, "6270-QRM SW G01     ");
  // The first tick starts the attempt; the second connects and has to empty the inbox.
  tick(2);
  ASSERT_EQ(eth.stateConnection, ETH_Identify);
  EXPECT_TRUE(peer->inbox.empty());
  tick();
  // Had the stale reply been accepted, its correct identification would have moved the machine on
  // to ETH_Version.
  EXPECT_EQ(eth.stateConnection, ETH_Identify);
  EXPECT_EQ(status(),
            "The Firmware Identification String is not correct! 9999-OTHER PRODUCT   | Expected: "
            "6270-QRM SW G01     ");
  EXPECT_EQ(panel(), colors::kBlack);
  tick();  // stays and asks again; never asks for the version
  EXPECT_EQ(eth.stateConnection, ETH_Identify);
  EXPECT_EQ(std::count(peer->requests.begin(), peer->requests.end(), "?VI"), 0);
  EXPECT_EQ(std::count(peer->requests.begin(), peer->requests.end(), "?IF"), 2);
}

TEST_F(EthFixture, VersionDecidesTheMode) {
  struct Case {
    std::uint32_t version;
    std::uint32_t state;
    bool service, bootloader;
    Color panel;
    const char* text;
  };
  // Versions are in hundredths, so 300 is shown as 3.00. Too old for service but fit for an update
  // gives the orange mode; the other two stay in ETH_Version with neither flag set.
  const Case cases[] = {
      {425, ETH_Service, true, true, colors::kControl, "Device DataLink connected"},
      {300, ETH_UpdateOnly, false, true, colors::kOrange,
       "The Device Firmware V 3.00 is too old. Please update the Device Firmware by using this "
       "Software or use an older Service Software version!"},
      {50, ETH_Version, false, false, colors::kBlack,
       "The Device Firmware V 0.50 is too old. Please use an older Service Software version!"},
      {500, ETH_Version, false, false, colors::kBlack,
       "The Device Firmware V 5.00 is too new. Please use an newer Service Software version!"},
  };
  for (const Case& c : cases) {
    // Every version gets a complete set of its own, so no flag, text or state carries over from
    // the case before.
    test::ManualClock clk;
    FormModel f;
    LinkState l;
    l.ConETH = true;
    test::ManualTimer t{500};
    LinkPresenter x_view{f};
    Transactions x{x_view, x_view, l, clk, t};
    auto p = std::make_shared<ScriptedPeer>();
    p->version = c.version;
    EthernetLink e{x, [&] { return std::make_unique<ScriptedClient>(p, clk); }};
    x.set_eth_port(&e);
    int init = 0;
    e.initialise_service = [&] { ++init; };
    f.label("label_Ethernet_IP").set_text("127.0.0.32");
    // Four ticks: start, connect, identification, version.
    for (int i = 0; i < 4; ++i) e.ETH_ComManagement();
    SCOPED_TRACE(c.version);
    EXPECT_EQ(e.stateConnection, c.state);
    EXPECT_EQ(l.gbServiceComOK, c.service);
    EXPECT_EQ(l.gbBootloaderComOK, c.bootloader);
    EXPECT_EQ(f.panel("panel_connect").back(), c.panel);
    EXPECT_EQ(f.label("label_status").text(), c.text);
    EXPECT_EQ(init, c.service ? 1 : 0);
    // Ethernet never switches a baud rate.
    EXPECT_EQ(std::count_if(p->requests.begin(), p->requests.end(),
                            [](const std::string& r) { return r.rfind("CS", 0) == 0; }),
              0);
  }
}

TEST_F(EthFixture, SilentPeerDropsTheLinkThroughCommErrorAndReconnects) {
  ASSERT_TRUE(tick_until(ETH_Service));
  peer->answers = false;
  // The result true stands for a failed query, here and in the tests below.
  EXPECT_TRUE(tx.Service_Query(0, "?PR010100A601"));
  EXPECT_EQ(status(), "Communication error with Device");
  EXPECT_EQ(panel(), colors::kRed);
  EXPECT_FALSE(link.FTDI_Connected);
  EXPECT_FALSE(eth.connection_open());
  EXPECT_EQ(clock.sleeps().back(), 3000);  // the receive timeout of the profile
  // The query only cleared the flags and closed the connection; the state follows on the next
  // tick.
  tick();
  EXPECT_EQ(eth.stateConnection, ETH_Connect);
  EXPECT_EQ(timer_com.interval(), 500);  // the service state overrides CommError's 2000
  peer->answers = true;
  ASSERT_TRUE(tick_until(ETH_Service));
  // Once for each time the service state was entered.
  EXPECT_EQ(initialised, 2);
}

TEST_F(EthFixture, VersionReplyTooShortIsNoAnswerNotAVersion) {
  // The identification reply before it leaves its characters in the frame
  // buffer; they must not be read as a version. An empty payload makes an
  // 11-character frame, which the frame rules take as an acknowledgement.
  peer->empty_version_reply = true;
  tick(6);
  EXPECT_EQ(initialised, 0);
  // Black would mean a rejected version; an unusable reply must be handled as a lost answer
  // instead.
  EXPECT_NE(panel(), colors::kBlack);
  EXPECT_EQ(status().find("too new"), std::string::npos) << status();
  peer->empty_version_reply = false;
  ASSERT_TRUE(tick_until(ETH_Service));
  EXPECT_EQ(initialised, 1);
}

TEST_F(EthFixture, ShortVersionReplyReadsItsMissingDigitAsZero) {
  // "01A" is the version 0x01A0 (4.16): update-only, not a lost link.
  peer->version_reply = "01A";
  // 0x01A0 is 416, below the 425 that reaches service in the other tests.
  ASSERT_TRUE(tick_until(ETH_UpdateOnly));
  EXPECT_TRUE(link.FTDI_Connected);
  EXPECT_TRUE(link.gbBootloaderComOK);
  EXPECT_EQ(panel(), colors::kOrange);
  EXPECT_EQ(status(),
            "The Device Firmware V 4.16 is too old. Please update the Device Firmware by using this "
            "Software or use an older Service Software version!");
}

TEST(FirmwareVersionReply, MissingOrOddDigitsReadAsZero) {
  struct Case {
    const char* reply;
    std::uint32_t version;
  };
  // Only the first four characters count, and each keeps its place: 1 alone is the top digit and
  // gives 0x1000. A character that is no hex digit reads as zero, so 0X1A becomes 0, 0, 1, A.
  // Lower case is accepted.
  const Case cases[] = {
      {"01A40001", 0x01A4}, {"01A4", 0x01A4}, {"01A", 0x01A0}, {"1", 0x1000}, {"", 0},
      {"01a4", 0x01A4},     {"0X1A", 0x001A},
  };
  for (const Case& c : cases) EXPECT_EQ(firmware_version_from_reply(c.reply), c.version) << c.reply;
}

TEST_F(EthFixture, PeerFloodingBytesWithoutAFrameCannotHoldTheCycle) {
  ASSERT_TRUE(tick_until(ETH_Service));
  // Switched on only after the service state is reached, since no reply could get through the
  // flood.
  peer->flood = true;
  const auto before = clock.now_ms();
  EXPECT_TRUE(tx.Service_Query(0, "?PR010100A601"));
  EXPECT_FALSE(link.FTDI_Connected);
  EXPECT_EQ(status(), "Communication error with Device");
  // Bytes that never make a frame neither shorten nor stretch the receive
  // timeout: the query ends when its 3000 ms are over.
  EXPECT_EQ(clock.now_ms() - before, 3000);
  // Each read moves the clock by 1 ms, so 3000 ms allow 3000 reads at most.
  EXPECT_LE(peer->flood_reads, 3000);
}

TEST_F(EthFixture, PeerClosingMidQueryIsNoticedAtOnce) {
  ASSERT_TRUE(tick_until(ETH_Service));
  peer->close_on_request = true;
  const auto before = clock.now_ms();
  EXPECT_TRUE(tx.Service_Query(0, "?PR010100A601"));
  // The read that returns no bytes is the hang-up; nothing is waited for.
  EXPECT_EQ(clock.now_ms() - before, 0);
  EXPECT_EQ(status(), "Communication error with Device");
  EXPECT_FALSE(link.FTDI_Connected);
}

TEST_F(EthFixture, IdentificationOrVersionWithoutAnswerReconnects) {
  for (const char* silent : {"?IF", "?VI"}) {
    test::ManualClock clk;
    FormModel f;
    LinkState l;
    l.ConETH = true;
    test::ManualTimer t{500};
    LinkPresenter x_view{f};
    Transactions x{x_view, x_view, l, clk, t};
    auto p = std::make_shared<ScriptedPeer>();
    EthernetLink e{x, [&] { return std::make_unique<ScriptedClient>(p, clk); }};
    x.set_eth_port(&e);
    f.label("label_Ethernet_IP").set_text("127.0.0.33");
    // Two ticks bring the machine to the identification request.
    e.ETH_ComManagement();
    e.ETH_ComManagement();
    // For the version case the identification is still answered, so that the silence hits ?VI.
    if (std::string(silent) == "?VI") e.ETH_ComManagement();
    p->answers = false;
    e.ETH_ComManagement();
    SCOPED_TRACE(silent);
    // Here the failed request was made by the state machine itself, which goes back within the
    // same tick.
    EXPECT_EQ(e.stateConnection, ETH_Connect);
    EXPECT_EQ(f.label("label_status").text(), "Communication error with Device");
    EXPECT_FALSE(l.FTDI_Connected);
  }
}

TEST_F(EthFixture, DisabledServiceCommunicationSkipsTheIdentification) {
  form.check_box("checkBox_DisableSericeCom").set_checked(true);
  // Start, connect, and then straight to the service state without a single request. Nothing was
  // learned about the device, so initialise_service is not called either.
  tick(3);
  EXPECT_EQ(eth.stateConnection, ETH_Service);
  EXPECT_EQ(status(), "Connected: Serice functions disabled!");
  EXPECT_EQ(panel(), colors::kLime);
  EXPECT_TRUE(peer->requests.empty());
  EXPECT_EQ(initialised, 0);
}

TEST_F(EthFixture, ServiceOrUpdateOnlyLostGoesBackToConnect) {
  ASSERT_TRUE(tick_until(ETH_Service));
  // Clearing the flag is all that happens when the link is lost elsewhere; the machine has to
  // notice it on its next tick.
  link.gbServiceComOK = false;
  tick();
  EXPECT_EQ(eth.stateConnection, ETH_Connect);
  EXPECT_EQ(timer_com.interval(), 500);
  // The script survives a new connection, so the next version request gets 300.
  peer->version = 300;
  link.FTDI_Connected = false;
  ASSERT_TRUE(tick_until(ETH_UpdateOnly));
  link.gbBootloaderComOK = false;
  tick();
  EXPECT_EQ(eth.stateConnection, ETH_Connect);
  EXPECT_EQ(timer_com.interval(), 500);
}

TEST_F(EthFixture, SendWithoutConnectionDropsTheLinkThroughTheTransaction) {
  link.FTDI_Connected = true;  // flags say open, but no connection exists
  link.ConETH = true;
  // The port only reports the failed write; the transaction decides.
  EXPECT_FALSE(eth.ETH_SendFrame('%', 0, "?IF", 1).ok);
  EXPECT_TRUE(link.FTDI_Connected);
  EXPECT_TRUE(tx.Service_Query(0, "?IF"));
  EXPECT_FALSE(link.FTDI_Connected);
  EXPECT_EQ(status(), "Communication error with Device");
}

// --- against a real loopback peer ----------------------------------------------

class LoopbackPeer {
 public:
  // Listens on a port chosen by the system, so that parallel runs do not collide. The outcome is
  // kept in ok_ because a fatal test assertion cannot be used in a constructor.
  explicit LoopbackPeer(const char* address) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // Port 0 asks for any free port; getsockname then tells which one it was.
    a.sin_port = 0;
    ::inet_pton(AF_INET, address, &a.sin_addr);
    ok_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd_, 1) == 0;
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~LoopbackPeer() {
    // Joined before the socket is closed, because the thread accepts on it. Destroying a thread
    // that is still joinable would end the program.
    if (thread_.joinable()) thread_.join();
    ::close(fd_);
  }
  bool ok() const { return ok_; }
  std::uint16_t port() const { return port_; }
  // Accepts one client, sends greeting at once, answers "?IF" and "?VI", and
  // closes without answering on the request that contains close_on.
  void serve(std::string greeting, std::string close_on) {
    // Both strings are captured by value, as the thread goes on after serve() has returned.
    thread_ = std::thread([this, greeting, close_on] {
      const int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      // MSG_NOSIGNAL turns a send to a closed connection into an error return; otherwise SIGPIPE
      // would end the test program.
      if (!greeting.empty()) ::send(c, greeting.data(), greeting.size(), MSG_NOSIGNAL);
      RequestDecoder decoder;
      DecodedRequest r;
      char buf[512];
      for (;;) {
        const ssize_t n = ::recv(c, buf, sizeof buf, 0);
        // Zero is the client's hang-up and a negative value an error; both end the service.
        if (n <= 0) break;
        bool stop = false;
        for (ssize_t i = 0; i < n && !stop; ++i) {
          // TCP may split a request over several reads or join two in one, so bytes are fed singly
          // and the decoder keeps its state between reads.
          if (!decoder.feed(static_cast<std::uint8_t>(buf[i]), r)) continue;
          if (r.payload.find(close_on) != std::string::npos) {
            // The break leaves only the byte loop; the flag carries the stop to the receive loop.
            stop = true;
            break;
          }
          std::string reply;
          if (r.payload == "?IF")
            reply = encode_reply(r.address, r.sequence, "6270-QRM SW G01     ");
          else if (r.payload == "?VI")
            reply = encode_reply(r.address, r.sequence, "01A90001");
          else
            reply = encode_reply(r.address, r.sequence, "00000000");
          ::send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
        }
        if (stop) break;
      }
      ::close(c);
    });
  }

 private:
  int fd_ = -1;
  bool ok_ = false;
  std::uint16_t port_ = 0;
  std::thread thread_;
};

TEST(EthernetLoopback, RealPeerClosingMidQueryDropsTheLinkWithinAFewHundredRounds) {
  // Declared before the link, so it is destroyed after it: the link's end of the connection is
  // gone by the time the thread is joined.
  LoopbackPeer peer("127.0.0.34");
  ASSERT_TRUE(peer.ok());
  // The greeting is no frame and must be thrown away before the identification is asked for.
  peer.serve("garbage before the first request\r", "?PR");

  FormModel form;
  LinkState link;
  link.ConETH = true;
  test::ManualTimer timer_com{500};
  LinkPresenter tx_view{form};
  Transactions tx{tx_view, tx_view, link, system_clock(), timer_com};
  // Without a factory argument the link makes its own client, so real sockets are used here.
  EthernetLink eth{tx};
  tx.set_eth_port(&eth);
  form.label("label_Ethernet_IP").set_text("127.0.0.34:" + std::to_string(peer.port()));

  for (int i = 0; i < 50 && eth.stateConnection != ETH_Service; ++i) {
    eth.ETH_ComManagement();
    // Gives the kernel and the peer's thread time to act between ticks; 50 rounds are far more
    // than the four steps need.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_EQ(eth.stateConnection, ETH_Service);
  EXPECT_TRUE(link.gbServiceComOK);

  // The payload contains ?PR, so the peer closes instead of answering.
  EXPECT_TRUE(tx.Service_Query(0, "?PR010100A601"));
  EXPECT_EQ(form.label("label_status").text(), "Communication error with Device");
  EXPECT_FALSE(eth.connection_open());
}

}  // namespace
}  // namespace qrm
