/*
 * Runs the path functions and SettingsStore against a temporary folder tree that the fixture sets
 * up through HOME and the XDG variables, so the user's own settings stay untouched. Tests write
 * through one store and read through another, or straight from the file, to show that values
 * reached the disk. File modes are checked too, because the settings are meant for their owner
 * alone.
 */
#include "platform/settings_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/paths.h"
#include "platform/secret_hash.h"

namespace qrm {
namespace {

namespace fs = std::filesystem;

// Points the XDG folders and HOME at a temporary folder and puts the old
// values back afterwards.
class UserFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name into this array, so it must be writable, and root_ is taken
    // from it only after the call.
    char pattern[] = "/tmp/qrm_settings_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
    // Save the old values before the first setenv below. The text is copied because a later setenv
    // may invalidate the pointer from getenv, and nullopt keeps an unset variable apart from an
    // empty one.
    for (const char* name : kVariables) {
      const char* value = std::getenv(name);
      saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
    }
    setenv("HOME", (root_ / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
  }
  void TearDown() override {
    // saved_ was filled in the order of kVariables, so the same index pairs a value with its name.
    // A variable that was unset is removed again rather than left empty.
    for (std::size_t i = 0; i < std::size(kVariables); ++i) {
      if (saved_[i]) {
        setenv(kVariables[i], saved_[i]->c_str(), 1);
      } else {
        unsetenv(kVariables[i]);
      }
    }
    fs::remove_all(root_);
  }
  // Keeps the permission bits and drops the file type. A failed stat gives 0, which would also
  // pass a check for no group or other access, so such a check needs separate proof that the path
  // exists.
  static mode_t mode_of(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
  }

  // A variable changed in SetUp must be listed here, or its old value is not restored.
  static constexpr const char* kVariables[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"};
  fs::path root_;
  std::vector<std::optional<std::string>> saved_;
};

TEST_F(UserFolders, FoldersFollowTheXdgRules) {
  EXPECT_EQ(config_dir(), (root_ / "config/qrm-service").string());
  EXPECT_EQ(settings_file_path(), (root_ / "config/qrm-service/settings.ini").string());
  EXPECT_EQ(data_dir(), (root_ / "data/qrm-service").string());

  // Unset, empty or relative XDG values fall back to the home folder.
  for (const char* value : {static_cast<const char*>(nullptr), "", "relative/dir"}) {
    // Null stands for unset, which setenv cannot express. The relative value must be ignored as
    // well, since it would otherwise depend on the current folder.
    if (value) {
      setenv("XDG_CONFIG_HOME", value, 1);
      setenv("XDG_DATA_HOME", value, 1);
    } else {
      unsetenv("XDG_CONFIG_HOME");
      unsetenv("XDG_DATA_HOME");
    }
    EXPECT_EQ(config_dir(), (root_ / "home/.config/qrm-service").string());
    EXPECT_EQ(data_dir(), (root_ / "home/.local/share/qrm-service").string());
  }
}

TEST_F(UserFolders, ProgramFolderAndOutputFolder) {
  const std::string own = program_dir();
  ASSERT_FALSE(own.empty());
  EXPECT_TRUE(fs::exists(fs::path(own) / "test_platform"));
  // The test binary's folder is writable here, so output goes next to it.
  EXPECT_EQ(output_dir(), own);
  EXPECT_FALSE(is_writable_dir((root_ / "missing").string()));
  EXPECT_FALSE(is_writable_dir(""));
}

TEST_F(UserFolders, CreateDirectoriesMakesPrivateFolders) {
  const fs::path deep = root_ / "a/b/c";
  EXPECT_TRUE(create_directories(deep.string(), kPrivateFolderMode));
  EXPECT_TRUE(fs::is_directory(deep));
  // "a" is only a parent made along the way, so this shows that the mode applies to intermediate
  // folders too. The mask 077 looks at group and others and leaves the owner's bits out.
  EXPECT_EQ(mode_of(root_ / "a") & 077, 0u);
  EXPECT_EQ(mode_of(deep) & 077, 0u);
  EXPECT_TRUE(create_directories(deep.string(), kPrivateFolderMode));  // exists already
  // The temporary stream closes at the end of the statement, so the file exists before the next
  // call tries to make a folder beneath it.
  std::ofstream(root_ / "file") << "x";
  EXPECT_FALSE(create_directories((root_ / "file/sub").string(), kPrivateFolderMode));
}

TEST_F(UserFolders, SettingsAreStoredPrivatelyAndReadBack) {
  SettingsStore store;
  EXPECT_EQ(store.path(), settings_file_path());
  EXPECT_FALSE(store.get("Link", "IP"));
  EXPECT_EQ(store.get("Link", "IP", "192.168.0.10"), "192.168.0.10");

  ASSERT_TRUE(store.set("Link", "IP", "127.0.0.5"));
  ASSERT_TRUE(store.set_int("Link", "DevAddr", 17));
  ASSERT_TRUE(store.set_bool("Link", "Ethernet", true));
  EXPECT_EQ(mode_of(config_dir()), 0700u);
  EXPECT_EQ(mode_of(settings_file_path()), 0600u);

  // A new store has to load the file, so these values come from disk and not from the memory of
  // the first. Sections and keys are found regardless of case.
  const SettingsStore again;
  EXPECT_EQ(again.get("link", "ip"), "127.0.0.5");
  EXPECT_EQ(again.get_int("Link", "DevAddr"), 17);
  EXPECT_EQ(again.get_bool("Link", "Ethernet"), true);
  // The address starts with digits, so this also shows that the whole text must be a number, not
  // just its beginning.
  EXPECT_FALSE(again.get_int("Link", "IP"));
  EXPECT_FALSE(again.get_bool("Link", "DevAddr"));
}

TEST_F(UserFolders, TwoStoresDoNotUndoEachOther) {
  SettingsStore first;
  // Created before the first store writes, so what it loaded lacks the IP entry. Its own set must
  // keep what is in the file by then, or it would wipe that entry out.
  SettingsStore second;
  ASSERT_TRUE(first.set("Link", "IP", "127.0.0.1"));
  ASSERT_TRUE(second.set("Link", "DevAddr", "3"));
  SettingsStore reader;
  EXPECT_EQ(reader.get("Link", "IP"), "127.0.0.1");
  EXPECT_EQ(reader.get("Link", "DevAddr"), "3");
  EXPECT_TRUE(first.erase("Link", "IP"));
  // Erasing an entry that is already gone reports false.
  EXPECT_FALSE(first.erase("Link", "IP"));
  // The reader loaded the file before the erase, so it has to read it again to see the change.
  reader.reload();
  EXPECT_FALSE(reader.get("Link", "IP"));
  EXPECT_EQ(reader.get("Link", "DevAddr"), "3");
}

TEST_F(UserFolders, TheAccessCodeIsKeptOnlyAsAHash) {
  SettingsStore store;
  const auto hash = make_secret_hash("zazor");
  ASSERT_TRUE(hash);
  ASSERT_TRUE(store.set("Access", "MakerCode", *hash));
  std::ifstream in(settings_file_path(), std::ios::binary);
  // The empty braces make a default iterator, which marks the end of the stream, so the whole file
  // is read.
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(bytes.find("zazor"), std::string::npos);
  const auto stored = SettingsStore().get("Access", "MakerCode");
  ASSERT_TRUE(stored);
  // The hash text contains "$", "=" and commas, so this also proves that it passes through the
  // settings file unchanged.
  EXPECT_TRUE(verify_secret("zazor", *stored));
}

TEST_F(UserFolders, AFailedWriteIsReported) {
  // The configuration "folder" is a file: nothing can be created below it.
  std::ofstream(root_ / "config") << "not a folder";
  SettingsStore store;
  EXPECT_FALSE(store.set("Link", "IP", "127.0.0.1"));
  // The value that could not be written must not linger in memory as if it had been stored.
  EXPECT_FALSE(store.get("Link", "IP"));
  EXPECT_FALSE(SettingsStore("").set("Link", "IP", "x"));
}

}  // namespace
}  // namespace qrm
