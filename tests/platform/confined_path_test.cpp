#include "platform/confined_path.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include "support/test_env.h"

namespace qrm {
namespace {

namespace fs = std::filesystem;
using Error = ConfinedPath::Error;
using Walk = ConfinedPath::Walk;

// A root folder with a sub folder and a file, links that stay inside and
// links that lead out, and a folder beside it that must never be reached.
class ConfinedPathTest : public ::testing::TestWithParam<Walk> {
 protected:
  ConfinedPathTest() {
    fs::create_directories(root + "/sub");
    fs::create_directories(outside);
    std::ofstream(root + "/sub/a.ini") << "[SRV_PAR]\n";
    std::ofstream(outside + "/secret.ini") << "[SRV_PAR]\n";
    fs::create_directory_symlink("sub", root + "/sublink");
    fs::create_symlink("sub/a.ini", root + "/alink.ini");
    fs::create_directory_symlink(outside, root + "/out");
    fs::create_symlink(outside + "/secret.ini", root + "/abs.ini");
    fs::create_symlink("../outside/secret.ini", root + "/climb.ini");
    fs::create_symlink("nothing.ini", root + "/dangling.ini");
  }

  test::TestHome home;
  std::string root = home.file("root");
  std::string outside = home.file("outside");
};

struct Case {
  const char* name;
  const char* relative;
  Error kernel;        // with the kernel's walk beneath the root
  Error part_by_part;  // with no link allowed at all
  const char* lands;   // where it lands inside the root when allowed
};

constexpr Case kCases[] = {
    {"plain", "sub/a.ini", Error::kNone, Error::kNone, "sub/a.ini"},
    {"new_file", "sub/new.ini", Error::kNone, Error::kNone, "sub/new.ini"},
    {"dot_parts", "./sub//a.ini", Error::kNone, Error::kNone, "sub/a.ini"},
    {"absolute", "/etc/passwd", Error::kOutside, Error::kOutside, ""},
    {"climb", "../outside/secret.ini", Error::kOutside, Error::kOutside, ""},
    {"climb_after_descent", "sub/../../outside/secret.ini", Error::kOutside, Error::kOutside, ""},
    {"dot_dot_inside", "sub/../sub/a.ini", Error::kOutside, Error::kOutside, ""},
    {"folder_link_inside", "sublink/a.ini", Error::kNone, Error::kOutside, "sub/a.ini"},
    {"file_link_inside", "alink.ini", Error::kNone, Error::kOutside, "sub/a.ini"},
    {"folder_link_out", "out/secret.ini", Error::kOutside, Error::kOutside, ""},
    {"new_file_behind_folder_link_out", "out/new.ini", Error::kOutside, Error::kOutside, ""},
    {"absolute_file_link", "abs.ini", Error::kOutside, Error::kOutside, ""},
    {"climbing_file_link", "climb.ini", Error::kOutside, Error::kOutside, ""},
    {"dangling_link", "dangling.ini", Error::kOutside, Error::kOutside, ""},
    {"missing_folder", "none/x.ini", Error::kMissingFolder, Error::kMissingFolder, ""},
    {"file_as_folder", "sub/a.ini/x.ini", Error::kMissingFolder, Error::kMissingFolder, ""},
};

TEST_P(ConfinedPathTest, StaysBeneathTheRoot) {
  const Walk walk = GetParam();
  for (const Case& c : kCases) {
    const ConfinedPath p = ConfinedPath::open(root, c.relative, walk);
    const Error expected = walk == Walk::kKernel ? c.kernel : c.part_by_part;
    EXPECT_EQ(p.error(), expected) << c.name;
    EXPECT_EQ(p.shown(), root + "/" + c.relative) << c.name;
    if (!p.ok() || expected != Error::kNone) continue;
    // The name handed out reaches the file it should, through the open folder.
    const std::string real = root + "/" + c.lands;
    if (fs::exists(real)) {
      EXPECT_TRUE(fs::equivalent(p.path(), real)) << c.name << " " << p.path();
    } else {
      std::ofstream(p.path()) << "x";
      EXPECT_TRUE(fs::exists(real)) << c.name;
      fs::remove(real);
    }
  }
  EXPECT_EQ(fs::file_size(outside + "/secret.ini"), 10u);
}

INSTANTIATE_TEST_SUITE_P(Walks, ConfinedPathTest, ::testing::Values(Walk::kKernel, Walk::kPartByPart),
                         [](const auto& info) { return info.param == Walk::kKernel ? "kernel" : "part_by_part"; });

TEST(ConfinedPath, TheOpenFolderHoldsWhenItsNameIsSwapped) {
  test::TestHome home;
  const std::string root = home.file("root");
  fs::create_directories(root + "/sub");
  fs::create_directories(home.file("elsewhere"));
  const ConfinedPath p = ConfinedPath::open(root, "sub/x.ini");
  ASSERT_TRUE(p.ok());
  // After the check, the folder is renamed away and a link to elsewhere put
  // in its place: what is written still lands in the folder that was checked.
  fs::rename(root + "/sub", root + "/moved");
  fs::create_directory_symlink(home.file("elsewhere"), root + "/sub");
  std::ofstream(p.path()) << "x";
  EXPECT_TRUE(fs::exists(root + "/moved/x.ini"));
  EXPECT_FALSE(fs::exists(home.file("elsewhere/x.ini")));
}

TEST(ConfinedPath, APinnedFileIsTheOneCheckedEvenWhenItsNameIsSwapped) {
  test::TestHome home;
  const std::string root = home.file("root");
  fs::create_directories(root);
  std::ofstream(root + "/a.ini") << "inside";
  std::ofstream(home.file("secret.ini")) << "outside";
  ConfinedPath p = ConfinedPath::open(root, "a.ini");
  ASSERT_EQ(p.pin_file(), Error::kNone);
  fs::rename(root + "/a.ini", root + "/moved.ini");
  fs::create_symlink(home.file("secret.ini"), root + "/a.ini");
  std::ifstream in(p.path());
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "inside");
  // Swapped before the pin: refused, not followed.
  ConfinedPath late = ConfinedPath::open(root, "moved.ini");
  fs::remove(root + "/moved.ini");
  fs::create_symlink(home.file("secret.ini"), root + "/moved.ini");
  EXPECT_EQ(late.pin_file(), Error::kOutside);
  // A file not there yet is left to the reader.
  ConfinedPath missing = ConfinedPath::open(root, "none.ini");
  EXPECT_EQ(missing.pin_file(), Error::kNone);
  EXPECT_FALSE(fs::exists(missing.path()));
}

TEST(ConfinedPath, AMissingRootIsAMissingFolder) {
  test::TestHome home;
  EXPECT_EQ(ConfinedPath::open(home.file("none"), "x.ini").error(), Error::kMissingFolder);
}

}  // namespace
}  // namespace qrm
