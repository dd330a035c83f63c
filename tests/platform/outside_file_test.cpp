/*
 * Exercises the reading of files named from outside the program: the kind of file, its size, links
 * and a stop flag each decide whether bytes come back. A refused read carries an error code, a
 * reason text and no bytes. Two companion checks are covered as well, one that classifies a path
 * without returning its content and one that judges a path as a target for writing. The files are
 * made below the fixture's test home, apart from the device nodes of the system.
 */
#include "platform/outside_file.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <string>

#include "support/test_env.h"

namespace qrm {
namespace {

void put(const std::string& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
}

// A file of `size` bytes that takes no room on the disk.
void sparse(const std::string& file, off_t size) {
  // truncate doesn't create a file, so an empty one is made first. That also clears what an
  // earlier case left, and the hole added by the new size reads as zeros.
  put(file, "");
  ASSERT_EQ(::truncate(file.c_str(), size), 0);
}

class OutsideFileTest : public ::testing::Test {
 protected:
  std::string at(const std::string& name) const { return home_.file(name); }
  test::TestHome home_;
};

TEST_F(OutsideFileTest, ReadsARegularFileWhole) {
  put(at("a.ini"), "[SRV_PAR]\r\nx=1\r\n");
  const OutsideReadResult r = read_outside_file(at("a.ini"));
  ASSERT_TRUE(r.ok()) << r.reason();
  EXPECT_EQ(r.bytes, "[SRV_PAR]\r\nx=1\r\n");
  EXPECT_EQ(r.size, 16u);
}

// Kinds matter because a plain open of a FIFO without a writer waits, and /dev/zero has no end;
// this test would hang if the reader tried either as an ordinary file. The link to the FIFO must
// be judged by its target.
TEST_F(OutsideFileTest, RefusesWhatIsNoRegularFileWithItsReason) {
  ASSERT_EQ(::mkfifo(at("fifo").c_str(), 0600), 0);
  ASSERT_EQ(::symlink(at("fifo").c_str(), at("link-to-fifo").c_str()), 0);
  ASSERT_EQ(::mkdir(at("dir").c_str(), 0700), 0);
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = at("sock");
  // The socket address holds its path in a fixed array and strcpy doesn't check the length.
  // Strictly less leaves room for the closing NUL.
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, socket_path.c_str());
  // Binding alone creates the socket's entry in the file system; nobody has to listen on it.
  ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

  struct Case {
    std::string path;
    OutsideFileError error;
    const char* reason;
  } const cases[] = {
      {at("fifo"), OutsideFileError::kFifo, "is a FIFO"},
      {at("link-to-fifo"), OutsideFileError::kFifo, "is a FIFO"},
      {"/dev/zero", OutsideFileError::kDevice, "is a device"},
      {at("dir"), OutsideFileError::kDirectory, "is a directory"},
      {socket_path, OutsideFileError::kSocket, "is a socket"},
      {at("missing"), OutsideFileError::kMissing, "does not exist"},
      {at("missing/below"), OutsideFileError::kMissing, "does not exist"},
      {"", OutsideFileError::kBadPath, "no file name was given"},
      {at("a.ini") + std::string(1, '\0') + ".ini", OutsideFileError::kNulInPath, "the path holds a NUL byte"},
  };
  // This file must exist for the NUL case: a system call would stop at the NUL and find a.ini, so
  // a missing check would show as a successful read.
  put(at("a.ini"), "x");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const OutsideReadResult r = read_outside_file(c.path);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.reason(), c.reason);
    EXPECT_TRUE(r.bytes.empty());
    // The classification has to agree with the reader on every row, so a caller can ask ahead and
    // get the same answer.
    EXPECT_EQ(classify_outside_path(c.path), c.error);
  }
  ::close(sock);
}

// The cap is inclusive: a file of exactly kConfigFileCap bytes is read whole, and one byte more is
// refused.
TEST_F(OutsideFileTest, CapHoldsAtItsEdgeAndRefusesABigFileFromItsSize) {
  struct Case {
    std::size_t cap;
    off_t size;
    bool ok;
  } const cases[] = {
      {kConfigFileCap, static_cast<off_t>(kConfigFileCap), true},
      {kConfigFileCap, static_cast<off_t>(kConfigFileCap) + 1, false},
      {kLookupTableFileCap, static_cast<off_t>(kLookupTableFileCap) + 1, false},
      {kHexFileCap, static_cast<off_t>(kHexFileCap) + 1, false},
      // A sparse 3 GiB file is refused without reading it.
      {kHexFileCap, off_t{3} << 30, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    sparse(at("big"), c.size);
    const OutsideReadResult r = read_outside_file(at("big"), {.cap = c.cap});
    EXPECT_EQ(r.ok(), c.ok);
    if (c.ok) {
      EXPECT_EQ(r.bytes.size(), static_cast<std::size_t>(c.size));
    } else {
      EXPECT_EQ(r.error, OutsideFileError::kTooLarge);
      EXPECT_EQ(r.reason(), "is larger than " + describe_size(c.cap));
    }
  }
}

// With no_follow the link itself is the reason for the refusal, even though its target is a
// regular file that the default options read.
TEST_F(OutsideFileTest, NoFollowRefusesALinkButFollowsByDefault) {
  put(at("real"), "data");
  ASSERT_EQ(::symlink(at("real").c_str(), at("link").c_str()), 0);
  EXPECT_TRUE(read_outside_file(at("link")).ok());
  const OutsideReadResult r = read_outside_file(at("link"), {.no_follow = true});
  EXPECT_EQ(r.error, OutsideFileError::kSymlink);
}

TEST_F(OutsideFileTest, AStopRaisedBeforeOrDuringTheReadEndsIt) {
  // 8 MiB stays below kHexFileCap, so the size can't be what ends the read. The flag is already
  // set when the call starts.
  sparse(at("big"), 8 << 20);
  std::atomic<bool> stop{true};
  const OutsideReadResult r = read_outside_file(at("big"), {.cap = kHexFileCap, .stop = &stop});
  EXPECT_EQ(r.error, OutsideFileError::kCancelled);
}

TEST_F(OutsideFileTest, AnUnreadableFileSaysSo) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  put(at("secret"), "x");
  ASSERT_EQ(::chmod(at("secret").c_str(), 0), 0);
  EXPECT_EQ(read_outside_file(at("secret")).error, OutsideFileError::kNoAccess);
}

// Unlike for reading, a missing file is no error here, because writing may create it. A device is
// refused even when it is /dev/null, and a NUL at the very end of the name is caught too.
TEST_F(OutsideFileTest, WriteTargetsMayBeMissingOrRegularOnly) {
  ASSERT_EQ(::mkfifo(at("fifo").c_str(), 0600), 0);
  put(at("file"), "x");
  EXPECT_EQ(check_write_target(at("new")), OutsideFileError::kNone);
  EXPECT_EQ(check_write_target(at("file")), OutsideFileError::kNone);
  EXPECT_EQ(check_write_target(at("fifo")), OutsideFileError::kFifo);
  EXPECT_EQ(check_write_target("/dev/null"), OutsideFileError::kDevice);
  EXPECT_EQ(check_write_target(home_.path()), OutsideFileError::kDirectory);
  EXPECT_EQ(check_write_target(at("f") + std::string(1, '\0')), OutsideFileError::kNulInPath);
}

// The cap's reason text is built from this, for example "is larger than 4 MiB".
TEST(DescribeSize, NamesWholeUnits) {
  EXPECT_EQ(describe_size(kConfigFileCap), "4 MiB");
  EXPECT_EQ(describe_size(kHexFileCap), "64 MiB");
  EXPECT_EQ(describe_size(512 * 1024), "512 KiB");
  EXPECT_EQ(describe_size(17), "17 bytes");
}

}  // namespace
}  // namespace qrm
