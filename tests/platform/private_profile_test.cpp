/*
 * Exercises INI-style profile files, from parsing text in memory to saving it on disk. A
 * ProfileFile is parsed or loaded, queried and changed in memory, and then serialized or saved;
 * the single-call functions do the whole round for one key. Files hold Latin-1 with CR LF line
 * ends, while callers pass and receive UTF-8, so conversion is part of most expectations. The disk
 * tests work in a fresh temporary folder that is removed after each of them.
 */
#include "platform/private_profile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace qrm {
namespace {

namespace fs = std::filesystem;
using namespace std::string_view_literals;

class ProfileFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so the pattern has to be a writable
    // array and not a pointer to a literal.
    char pattern[] = "/tmp/qrm_profile_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  static void put(const std::string& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
  }
  static std::string bytes_of(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    // The empty braces are the end-of-stream iterator, so the string takes the file byte by byte,
    // CR LF and Latin-1 included.
    return {std::istreambuf_iterator<char>(in), {}};
  }

  fs::path dir_;
};

// Names match without regard to case, also beyond ASCII: the byte C4 in the file is found by the
// UTF-8 form of its lower-case letter. Of duplicates the first counts, and this holds for sections
// too: a key that stands only in the second [S] isn't found. A "[T" without its bracket is no
// header, so the section before it goes on. One matching pair of quotes is removed; a lone or
// mixed one stays.
TEST(ProfileRead, LookUpRules) {
  struct Case {
    const char* what;
    // A view with its own length, because one row holds a NUL byte and a plain C string would end
    // there.
    std::string_view file;
    const char* section;
    const char* key;
    const char* expected;
  } cases[] = {
      {"plain", "[SRV_PAR]\r\nkey=1.5\r\n", "SRV_PAR", "key", "1.5"},
      {"section case", "[srv_par]\r\nkey=1\r\n", "SRV_PAR", "key", "1"},
      {"key case", "[S]\r\nLabel_PAR_X=2\r\n", "S", "label_par_x", "2"},
      {"latin-1 case", "[S]\r\n\xC4rger=3\r\n", "S", "\xC3\xA4rger", "3"},
      {"blanks", "  [ S ]  \r\n\t key \t=  value with  blanks \t\r\n", "S", "key", "value with  blanks"},
      {"double quotes", "[S]\r\nk=\"quoted text\"\r\n", "S", "k", "quoted text"},
      {"single quotes", "[S]\r\nk='x'\r\n", "S", "k", "x"},
      {"unmatched quotes", "[S]\r\nk=\"x'\r\n", "S", "k", "\"x'"},
      {"one quote", "[S]\r\nk=\"\r\n", "S", "k", "\""},
      {"empty value", "[S]\r\nk=\r\n", "S", "k", ""},
      {"no equals", "[S]\r\nlonely\r\n", "S", "lonely", ""},
      {"equals in value", "[S]\r\nk=a=b\r\n", "S", "k", "a=b"},
      {"missing key", "[S]\r\nk=1\r\n", "S", "other", "DEF"},
      {"missing section", "[S]\r\nk=1\r\n", "T", "k", "DEF"},
      {"key before any section", "k=1\r\n[S]\r\n", "S", "k", "DEF"},
      {"other section's key", "[A]\r\nk=1\r\n[B]\r\nj=2\r\n", "B", "k", "DEF"},
      {"first duplicate key", "[S]\r\nk=first\r\nk=second\r\n", "S", "k", "first"},
      {"first duplicate section", "[S]\r\nk=first\r\n[S]\r\nk=second\r\n", "S", "k", "first"},
      {"only in second duplicate", "[S]\r\na=1\r\n[s]\r\nk=2\r\n", "S", "k", "DEF"},
      {"comment", "[S]\r\n;k=1\r\n", "S", "k", "DEF"},
      {"header without bracket", "[S]\r\n[T\r\nk=1\r\n", "S", "k", "1"},
      {"text after bracket", "[S] trailing\r\nk=1\r\n", "S", "k", "1"},
      {"LF only", "[S]\nk=1\nj=2\n", "S", "j", "2"},
      {"CR only", "[S]\rk=1\rj=2\r", "S", "j", "2"},
      {"no final newline", "[S]\r\nk=last", "S", "k", "last"},
      {"blank lines", "\r\n\r\n[S]\r\n\r\nk=1\r\n\r\n", "S", "k", "1"},
      {"NUL ends the value", "[S]\r\nk=ab\0cd\r\n"sv, "S", "k", "ab"},
      {"latin-1 value",
       "[BIG_PAR]\r\nt=Object:{1000;1;3;6}\xB0"
       "C\r\n",
       "BIG_PAR", "t",
       "Object:{1000;1;3;6}\xC2\xB0"
       "C"},
  };
  for (const Case& c : cases) {
    const ProfileFile file = ProfileFile::parse(c.file);
    EXPECT_EQ(file.read_string(c.section, c.key, "DEF"), c.expected) << c.what;
  }
}

// read_string limits the value to kProfileValueMaxChars characters, while value() returns it
// uncut. The "deg" row has 118 letters and two degree signs, 120 characters in all; the limit
// keeps 119, so one degree sign survives and the result is 120 bytes long.
TEST(ProfileRead, ValuesAreCutToTheCallersBuffer) {
  const std::string exact(kProfileValueMaxChars, 'x');
  const std::string longer = exact + "yz";
  const ProfileFile file = ProfileFile::parse("[S]\r\nexact=" + exact + "\r\nlong=" + longer +
                                              "\r\ndeg=" + std::string(118, 'a') + "\xB0\xB0\r\n");
  EXPECT_EQ(file.read_string("S", "exact", ""), exact);
  EXPECT_EQ(file.read_string("S", "long", ""), exact);
  EXPECT_EQ(file.value("S", "long"), longer);
  // Cut by characters, not by the two UTF-8 bytes of a degree sign.
  EXPECT_EQ(file.read_string("S", "deg", ""), std::string(118, 'a') + "\xC2\xB0");
  // The last argument replaces the usual limit, and 0 yields an empty string, not an unlimited
  // one.
  EXPECT_EQ(file.read_string("S", "exact", "", 3), "xxx");
  EXPECT_EQ(file.read_string("S", "exact", "", 0), "");
  // Defaults lose trailing blanks and are cut the same way.
  EXPECT_EQ(file.read_string("S", "none", "---  "), "---");
  EXPECT_EQ(file.read_string("S", "none", longer), exact);
}

// An update keeps the key's spelling from the file but drops the blanks around it: "  K = old "
// written as "k" becomes "K=new". A new key goes behind the last filled line of its section, ahead
// of the blank line that sets off the next one. A new section goes to the end, after a missing
// final line end is added. Each CR or LF inside a value turns into a blank, so a value can't start
// a line or a section of its own.
TEST(ProfileWrite, UpdateRules) {
  struct Case {
    const char* what;
    const char* before;
    const char* section;
    const char* key;
    const char* value;
    const char* after;
  } cases[] = {
      {"new file", "", "SRV_PAR", "k", "1", "[SRV_PAR]\r\nk=1\r\n"},
      {"update in place", "; note\r\n[S]\r\na=1\r\n  K = old \r\nb=2\r\n", "s", "k", "new",
       "; note\r\n[S]\r\na=1\r\nK=new\r\nb=2\r\n"},
      {"new key at end of its section", "[A]\r\na=1\r\n\r\n[B]\r\nb=2\r\n", "A", "c", "3",
       "[A]\r\na=1\r\nc=3\r\n\r\n[B]\r\nb=2\r\n"},
      {"new key in empty section", "[A]\r\n[B]\r\n", "A", "c", "3", "[A]\r\nc=3\r\n[B]\r\n"},
      {"new section at end", "[A]\r\na=1", "B", "b", "2", "[A]\r\na=1\r\n[B]\r\nb=2\r\n"},
      {"line ends become CR LF", "[A]\na=1\rb=2\n", "A", "b", "3", "[A]\r\na=1\r\nb=3\r\n"},
      {"first duplicate updated", "[A]\r\nk=1\r\n[a]\r\nk=2\r\n", "A", "K", "9",
       "[A]\r\nk=9\r\n[a]\r\nk=2\r\n"},
      {"empty value", "[A]\r\nk=1\r\n", "A", "k", "", "[A]\r\nk=\r\n"},
      {"latin-1 on disk", "", "B", "t",
       "25\xC2\xB0"
       "C \xE2\x82\xAC",
       "[B]\r\nt=25\xB0"
       "C ?\r\n"},
      {"no value spans lines", "[A]\r\n", "A", "k", "x\r\n[A]\r\nk=evil\n", "[A]\r\nk=x  [A]  k=evil \r\n"},
  };
  for (const Case& c : cases) {
    ProfileFile file = ProfileFile::parse(c.before);
    EXPECT_TRUE(file.write_string(c.section, c.key, c.value)) << c.what;
    EXPECT_EQ(file.serialize(), c.after) << c.what;
  }
}

// Each of these names would change its meaning on the next read: "a=b" would come back as key "a",
// ";k" as a comment, "[k" as the start of a header, and "S]" would close its header early. A
// refused write must leave the file as it was, here empty.
TEST(ProfileWrite, NamesThatCouldNotBeReadBackAreRefused) {
  const struct {
    const char* section;
    const char* key;
  } refused[] = {{"", "k"},   {"S", ""},   {"  ", "k"},    {"S", "a=b"}, {"S]", "k"},
                 {"S", ";k"}, {"S", "[k"}, {"S\r\n", "k"}, {"S", "k\nj"}};
  for (const auto& r : refused) {
    ProfileFile file;
    EXPECT_FALSE(file.write_string(r.section, r.key, "v")) << r.section << "/" << r.key;
    EXPECT_EQ(file.serialize(), "");
  }
}

TEST(ProfileWrite, WrittenValuesReadBack) {
  const char* values[] = {"1.5",
                          "Static ON",
                          ("Object:{1000;1;3;6}\xC2\xB0"
                           "C"),
                          "1,5",
                          "?",
                          "NA",
                          "a=b;c",
                          "[x]",
                          "\xC3\xBF\xC3\x80"};
  // The section BIG_PAR doesn't exist yet, so the first value creates it and the later ones
  // replace each other under the same key.
  ProfileFile file = ProfileFile::parse("[SRV_PAR]\r\n");
  for (const char* v : values) {
    ASSERT_TRUE(file.write_string("BIG_PAR", "label_PAR_DISP_DEF_TEXT1", v));
    // Parsing the serialized bytes again sends the value through the Latin-1 form and back, which
    // reading from the same object wouldn't prove.
    EXPECT_EQ(ProfileFile::parse(file.serialize()).read_string("BIG_PAR", "label_PAR_DISP_DEF_TEXT1", ""), v);
  }
  // Characters without a Latin-1 code come back as "?".
  ASSERT_TRUE(file.write_string("S", "k", "\xE2\x88\x9E\xF0\x9F\x98\x80\xFF"));
  // One "?" stands for each character, not for each byte: three bytes of the infinity sign, four
  // of an emoji and one stray byte give three. The replacement shows without a new parse, so it
  // doesn't wait for serialize().
  EXPECT_EQ(file.read_string("S", "k", ""), "???");
}

// Listings join names that differ only in case and keep the first spelling. Keys come from the
// first matching section, so "z" of the second [a] isn't listed. Erasing removes one line: with
// x=1 gone, the duplicate X=2 becomes the value that is read.
TEST(ProfileWrite, EraseAndListing) {
  ProfileFile file = ProfileFile::parse("[A]\r\nx=1\r\nX=2\r\ny=3\r\n[b]\r\n[a]\r\nz=4\r\n");
  EXPECT_EQ(file.section_names(), (std::vector<std::string>{"A", "b"}));
  EXPECT_EQ(file.key_names("a"), (std::vector<std::string>{"x", "y"}));
  EXPECT_TRUE(file.erase_key("A", "x"));
  EXPECT_EQ(file.read_string("A", "x", ""), "2");
  EXPECT_FALSE(file.erase_key("A", "missing"));
  EXPECT_FALSE(file.erase_key("C", "x"));
}

TEST(ProfileInput, DamagedFilesNeverCrash) {
  std::string binary;
  // The factor is odd, so 256 steps in a row give each byte value once; the 4096 bytes therefore
  // bring NULs, brackets, line ends and high bytes in a fixed, repeatable order.
  for (int i = 0; i < 4096; ++i) binary.push_back(static_cast<char>((i * 7919) & 0xFF));
  const std::string inputs[] = {
      binary,
      "[S]\r\nk=" + std::string(70000, 'v') + "\r\nj=1\r\n",
      "[" + std::string(70000, 'S'),
      "[S]\r\n" + std::string(100000, '='),
      std::string("\0\0\0[S]\0k=1", 10),
      "[S]\r\nk=1\r\n[S]\r\nk=2\r\n[S]\r\nk=3",
      "[S]\r\n\"",
      "\r\r\r\n\n\n\r",
  };
  for (const std::string& input : inputs) {
    ProfileFile file = ProfileFile::parse(input);
    (void)file.read_string("S", "k", "d");
    // Whatever the input was, a written key must be readable after serializing and parsing again,
    // so damaged lines may not swallow or hide the new one.
    EXPECT_TRUE(file.write_string("S", "k", "new"));
    EXPECT_EQ(ProfileFile::parse(file.serialize()).read_string("S", "k", ""), "new");
  }
  // The key behind a value of 70000 characters is still found, which shows that a long line isn't
  // split or cut in a way that loses the next.
  EXPECT_EQ(ProfileFile::parse(inputs[1]).read_string("S", "j", ""), "1");
}

// Reading a file that doesn't exist gives the default, and the first write creates it. Key "j" is
// written after [BIG_PAR] exists but still has to land in [SRV_PAR], as the byte comparison shows.
TEST_F(ProfileFiles, SingleCallsOnDisk) {
  const std::string file = path("config.ini");
  EXPECT_EQ(read_profile_string(file, "SRV_PAR", "k", "---"), "---");
  EXPECT_TRUE(write_profile_string(file, "SRV_PAR", "k", "1.5"));
  EXPECT_TRUE(write_profile_string(file, "BIG_PAR", "t",
                                   "25\xC2\xB0"
                                   "C"));
  EXPECT_TRUE(write_profile_string(file, "SRV_PAR", "j", "2"));
  EXPECT_EQ(bytes_of(file),
            "[SRV_PAR]\r\nk=1.5\r\nj=2\r\n[BIG_PAR]\r\nt=25\xB0"
            "C\r\n");
  EXPECT_EQ(read_profile_string(file, "srv_par", "K", ""), "1.5");
  EXPECT_EQ(read_profile_string(file, "BIG_PAR", "t", ""),
            "25\xC2\xB0"
            "C");
  // No temporary files are left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

// A missing parent folder isn't created; the write just returns false. Reading a folder as a file
// gives the default, so callers who need the cause have to use load() and its status, which tells
// unreadable from missing.
TEST_F(ProfileFiles, FailuresAreReported) {
  EXPECT_FALSE(write_profile_string(path("no/such/folder/x.ini"), "S", "k", "v"));
  EXPECT_FALSE(write_profile_string(dir_.string(), "S", "k", "v"));  // a folder
  EXPECT_FALSE(write_profile_string("", "S", "k", "v"));
  EXPECT_EQ(read_profile_string(dir_.string(), "S", "k", "d"), "d");
  ProfileFile::LoadStatus status{};
  ProfileFile::load(dir_.string(), &status);
  EXPECT_EQ(status, ProfileFile::LoadStatus::kUnreadable);
  ProfileFile::load(path("missing.ini"), &status);
  EXPECT_EQ(status, ProfileFile::LoadStatus::kMissing);
}

TEST_F(ProfileFiles, ExportIntoAnExistingFileKeepsEverythingElse) {
  const std::string file = path("existing.ini");
  put(file, "[OTHER]\r\nkeep=me\r\n[SRV_PAR]\r\nlabel_A=old\r\nforeign=1\r\n");
  ::chmod(file.c_str(), 0640);
  ProfileFile profile = ProfileFile::load(file);
  // The first round overwrites the existing label_A and the other 299 add new keys. Together with
  // "foreign" that makes the 301 keys counted below. The whole export is one save, not one per
  // key.
  for (int i = 0; i < 300; ++i) {
    ASSERT_TRUE(profile.write_string("SRV_PAR", i == 0 ? "label_A" : "label_" + std::to_string(i),
                                     std::to_string(i)));
  }
  ASSERT_TRUE(profile.save(file));
  const ProfileFile back = ProfileFile::load(file);
  EXPECT_EQ(back.read_string("OTHER", "keep", ""), "me");
  EXPECT_EQ(back.read_string("SRV_PAR", "foreign", ""), "1");
  EXPECT_EQ(back.read_string("SRV_PAR", "label_A", ""), "0");
  EXPECT_EQ(back.read_string("SRV_PAR", "label_299", ""), "299");
  EXPECT_EQ(back.key_names("SRV_PAR").size(), 301u);
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  // The mask strips the file type and leaves the permission bits. The 0640 set before the save has
  // to survive it, even if saving puts a new file in place of the old.
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

// Writing to the link must change the file it points to and leave the link in place; moving a
// finished file onto the link's own path would replace the link and leave real.ini untouched.
TEST_F(ProfileFiles, SaveWritesThroughSymbolicLinksAndHonoursAMode) {
  const std::string real = path("real.ini");
  const std::string link = path("link.ini");
  put(real, "[S]\r\n");
  fs::create_symlink(real, link);
  EXPECT_TRUE(write_profile_string(link, "S", "k", "1"));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(read_profile_string(real, "S", "k", ""), "1");

  const std::string secret = path("secret.ini");
  ProfileFile profile;
  ASSERT_TRUE(profile.write_string("Access", "Code", "hash"));
  // The file doesn't exist yet, so the mode given here decides its permissions: read and write for
  // the owner and nothing for others.
  ASSERT_TRUE(profile.save(secret, 0600));
  struct stat info {};
  ASSERT_EQ(::stat(secret.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
}

}  // namespace
}  // namespace qrm
