// A stop asked for while the tool is busy with a long exchange: the tool
// against a simulator that answers every frame 100 ms late, so reading the
// whole configuration at connection takes many seconds. A SIGTERM (or SIGINT)
// in the middle of that read must end the process by itself, and the headless
// status lines must not wait for the read to finish.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "support/sim_process.h"
#include "support/test_env.h"
#include "support/tool_process.h"

namespace qrm {
namespace {

using namespace std::chrono_literals;
using test::SimProcess;
using test::ToolProcess;

TEST(StopEndToEnd, SignalDuringTheConnectionReadEndsTheProcess) {
  for (int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig == SIGTERM ? "SIGTERM" : "SIGINT");
    const std::string address = test::unique_loopback();
    SimProcess sim({"--listen", address + ":50000", "--delay", "100", "--trace"});
    ASSERT_TRUE(sim.ok());
    ToolProcess tool;
    ASSERT_TRUE(tool.start({"--headless", "/IP", address}));
    // The limits read of the connection has begun ...
    ASSERT_TRUE(sim.wait_for_text("?PL", 30s));
    // ... and the status it set before is shown while the read goes on (the
    // read of all limits and values takes half a minute at this delay).
    EXPECT_TRUE(tool.wait_for_line([](const std::string& l) { return l == "status: Connected"; }, 5s));
    ASSERT_EQ(::kill(tool.pid(), sig), 0);
    const auto asked = std::chrono::steady_clock::now();
    // stop() only escalates to SIGKILL after the grace; an exit of its own
    // within it shows as a normal exit status.
    const int status = tool.stop(5s);
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked);
    EXPECT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::fprintf(stderr, "stop during the connection read took %lld ms\n",
                 static_cast<long long>(took.count()));
  }
}

}  // namespace
}  // namespace qrm
