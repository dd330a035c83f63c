/*
 * Drives write_file_atomically against real files in the home folder of a TestHome and checks the
 * reported error, the bytes, the mode and the number of entries left behind. Failures come from
 * three sources: real conditions such as a read-only mode or a fifo, a FileFaults record handed
 * over by pointer in AtomicWriteOptions, and a kernel size limit set in a child process. Tests of
 * replacement start with kOld on the target, so the bytes read back show whether the old content
 * survived.
 */
#include "platform/atomic_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/test_env.h"

namespace qrm {
namespace {

namespace fs = std::filesystem;

const std::string kOld = "[SRV_PAR]\r\nT1 Set Temperature=25.5\r\nT1 Kp=12\r\n";
// At 10000 bytes this is longer than the 4096 byte limits used below, so a write begins and then
// fails part way, and longer than the 46 bytes of kOld, so a leftover tail would show.
const std::string kNew(10000, 'n');

// Binary mode keeps the CRLF line ends comparable. A file that can't be opened reads as an empty
// string, not as an error.
std::string bytes_of(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The temporary stream closes at the end of the statement, so the bytes are in the file before the
// caller goes on. An existing file is truncated but keeps its mode.
void put(const std::string& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
}

mode_t mode_of(const std::string& file) {
  // Zeroed first, so a failed stat yields mode 0 after the recorded failure instead of garbage.
  // The mask drops the file type bits and keeps the permission bits.
  struct stat st {};
  EXPECT_EQ(::stat(file.c_str(), &st), 0);
  return st.st_mode & 07777;
}

// Only the target itself: no temporary file left behind.
std::size_t entries_in(const std::string& folder) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

class AtomicFile : public ::testing::Test {
 protected:
  test::TestHome home_;
  // Must stay declared after home_, since its initializer calls it.
  std::string target_ = home_.file("config.ini");
};

TEST_F(AtomicFile, NewFileGetsTheContentAndTheUsualPermissions) {
  // The umask belongs to the whole process and varies between machines. Pinned to 022, the usual
  // 0666 comes out as 0644; the old mask is put back afterwards.
  const mode_t mask = ::umask(022);
  ASSERT_TRUE(write_file_atomically(target_, kOld));
  ::umask(mask);
  EXPECT_EQ(bytes_of(target_), kOld);
  EXPECT_EQ(mode_of(target_), 0644u);

  AtomicWriteOptions exact;
  exact.mode = 0600;
  ASSERT_TRUE(write_file_atomically(home_.file("private.ini"), kOld, exact));
  EXPECT_EQ(mode_of(home_.file("private.ini")), 0600u);
}

TEST_F(AtomicFile, ReplacedFileKeepsItsPermissionsAndItsLink) {
  put(target_, kOld);
  ASSERT_EQ(::chmod(target_.c_str(), 0640), 0);
  const std::string link = home_.file("link.ini");
  fs::create_symlink(target_, link);

  // Written through the link: a rename onto the link's own name would turn it into a regular file
  // and leave the old bytes in target_.
  ASSERT_TRUE(write_file_atomically(link, kNew));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(bytes_of(target_), kNew);
  EXPECT_EQ(mode_of(target_), 0640u);
}

TEST_F(AtomicFile, ReadOnlyOrOddTargetsAreRefusedAndLeftAsTheyWere) {
  put(target_, kOld);
  ASSERT_EQ(::chmod(target_.c_str(), 0444), 0);
  EXPECT_TRUE(file_is_read_only(target_));
  // A rename needs write permission on the folder only, so it would succeed over a 0444 file. The
  // refusal has to come from looking at the file's own mode.
  const FileWriteResult read_only = write_file_atomically(target_, kNew);
  EXPECT_EQ(read_only.error, FileWriteError::kNotWritable);
  EXPECT_EQ(read_only.reason(), "the file is read-only");
  EXPECT_EQ(bytes_of(target_), kOld);
  EXPECT_EQ(mode_of(target_), 0444u);

  const std::string fifo = home_.file("pipe");
  // A plain blocking open for writing would hang on this fifo, as nobody reads from it.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(write_file_atomically(fifo, kNew).error, FileWriteError::kNotRegular);
  EXPECT_EQ(write_file_atomically(home_.path(), kNew).error, FileWriteError::kBadPath);
  EXPECT_EQ(write_file_atomically("", kNew).error, FileWriteError::kBadPath);
}

struct FaultCase {
  const char* name;
  // In the table either space or fail is set and the other is nullopt. Where a step fails, error
  // is the errno it fails with.
  FileFaults faults;
  FileWriteError expected;
};

// Every failure of the replacing write leaves the old file whole and no
// temporary file behind.
TEST_F(AtomicFile, FailedReplacementLeavesTheOldFileWhole) {
  // With 4096 bytes of space, part of the 10000 is written before the failure; with 0, not even
  // the first byte is.
  const FaultCase cases[] = {
      {"disk full mid-write", {.space = 4096, .fail = std::nullopt, .error = 0}, FileWriteError::kWrite},
      {"disk already full", {.space = 0, .fail = std::nullopt, .error = 0}, FileWriteError::kWrite},
      {"no free inodes",
       {.space = std::nullopt, .fail = FileStep::kCreateTemp, .error = ENOSPC},
       FileWriteError::kCreate},
      {"write error",
       {.space = std::nullopt, .fail = FileStep::kWrite, .error = EIO},
       FileWriteError::kWrite},
      {"sync error", {.space = std::nullopt, .fail = FileStep::kSync, .error = EIO}, FileWriteError::kSync},
      {"rename error",
       {.space = std::nullopt, .fail = FileStep::kRename, .error = EXDEV},
       FileWriteError::kRename},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Put back for each case, so damage done by one can't show up in the next.
    put(target_, kOld);
    AtomicWriteOptions options;
    // Only a pointer is stored, so the faults must outlive the call.
    options.faults = &c.faults;
    const FileWriteResult result = write_file_atomically(target_, kNew, options);
    EXPECT_EQ(result.error, c.expected);
    EXPECT_EQ(bytes_of(target_), kOld);
    EXPECT_EQ(entries_in(home_.path()), 3u);  // config/, data/ and the target
  }
}

TEST_F(AtomicFile, WriterThatGivesUpChangesNothing) {
  put(target_, kOld);
  // The sink has already taken bytes when the callback returns false. They must not reach the
  // target, and the refusal is reported as kWrite.
  const FileWriteResult result = write_file_atomically(target_, [](FileSink& sink) {
    sink.write("half of it");
    return false;
  });
  EXPECT_EQ(result.error, FileWriteError::kWrite);
  EXPECT_EQ(bytes_of(target_), kOld);
}

// A folder that refuses new files but holds a writable file: the file is
// rewritten in place, and a failure puts the old content back, length
// included.
TEST_F(AtomicFile, InPlaceWriteWhenTheFolderRefusesNewFiles) {
  // EACCES on creating the temporary file is what leads to the write in place; the last case below
  // shows that ENOSPC at the same step does not.
  FileFaults folder_refuses{.space = std::nullopt, .fail = FileStep::kCreateTemp, .error = EACCES};
  AtomicWriteOptions options;
  options.faults = &folder_refuses;

  put(target_, kOld);
  // Shorter than kOld, 11 bytes against 46, so the write in place must also cut the file, or the
  // old tail would remain.
  const std::string shorter = "[SRV_PAR]\r\n";
  FileWriteResult result = write_file_atomically(target_, shorter, options);
  ASSERT_TRUE(result) << result.reason();
  EXPECT_TRUE(result.in_place);
  EXPECT_EQ(bytes_of(target_), shorter);

  put(target_, kOld);
  // Keeps the refusal to create files and adds a limit of 20 bytes, so the failure comes during
  // the write in place and the old content has to be restored.
  FileFaults full_folder = folder_refuses;
  full_folder.space = 20;
  options.faults = &full_folder;
  result = write_file_atomically(target_, kNew, options);
  EXPECT_EQ(result.error, FileWriteError::kWrite);
  EXPECT_EQ(result.reason(), "the disk is full");
  EXPECT_EQ(bytes_of(target_), kOld);

  FileFaults no_inodes{.space = std::nullopt, .fail = FileStep::kCreateTemp, .error = ENOSPC};
  options.faults = &no_inodes;
  EXPECT_EQ(write_file_atomically(target_, kNew, options).error, FileWriteError::kCreate);
  EXPECT_EQ(bytes_of(target_), kOld);
}

// A real limit from the kernel rather than a simulated one: the file size
// limit makes writes fail as a full disk does. Run in a child, since the
// limit holds for the whole process.
TEST_F(AtomicFile, RealWriteLimitLeavesTheOldFileWhole) {
  put(target_, kOld);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child leaves through _exit, so it runs neither the remaining tests nor any destructors of
  // the parent's objects. SIGXFSZ is ignored because its default action kills the process;
  // ignored, the write fails with EFBIG.
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    // Exit code 2 means the limit could not be set, 1 a wrong result, 0 the expected one.
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(2);
    const FileWriteResult result = write_file_atomically(target_, kNew);
    ::_exit(result.error == FileWriteError::kWrite && result.system_error == EFBIG ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // The exit status means something only after a normal exit, so a child killed by a signal is
  // caught here first.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(bytes_of(target_), kOld);
  EXPECT_EQ(entries_in(home_.path()), 3u);
}

}  // namespace
}  // namespace qrm
