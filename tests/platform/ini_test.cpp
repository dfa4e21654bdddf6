#include "platform/ini.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "support/temp_dir.h"

namespace {

using testsupport::TempDir;

// A settings file as the configuration utility and people write them.
constexpr const char* kConfig =
    "; written by hand\r\n"
    "orphan=1\r\n"
    "[Resolution]\r\n"
    "DeviceID=0x10de1c82\r\n"
    "  Xres = 1280  \r\n"
    "Quoted=\"  spaced out  \"\r\n"
    "Single='x'\r\n"
    "HalfQuote=\"abc\r\n"
    "Empty=\r\n"
    "NoEquals\r\n"
    "Comment=a ; b\r\n"
    ";Yres=999\r\n"
    "\r\n"
    "[ Sound ]\r\n"
    "SampleRate=48000\r\n"
    "\r\n"
    "[resolution]\r\n"
    "Yres=768\r\n";

class IniTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::FlushPathCache();
    dir_.Write("Config.ini", kConfig);
    path_ = dir_.str() + "\\config.INI";  // any case, Windows separator
  }
  std::string Get(const char* section, const char* key, const char* def = "<def>", uint32_t size = 256) {
    std::vector<char> buf(size ? size : 1, '#');
    uint32_t n = platform::GetPrivateProfileString(section, key, def, buf.data(), size, path_.c_str());
    EXPECT_LT(n, size ? size : 1u);
    return std::string(buf.data(), n);
  }
  int Int(const char* section, const char* key, int def = -7) {
    return int(platform::GetPrivateProfileInt(section, key, def, path_.c_str()));
  }
  TempDir dir_;
  std::string path_;
};

TEST_F(IniTest, StringSemantics) {
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  } cases[] = {
      {"Resolution", "DeviceID", "0x10de1c82"},
      {"RESOLUTION", "deviceid", "0x10de1c82"},  // case-insensitive
      {"Resolution", "Xres", "1280"},            // blanks around key and value
      {"Resolution", "Quoted", "  spaced out  "},
      {"Resolution", "Single", "x"},
      {"Resolution", "HalfQuote", "\"abc"},
      {"Resolution", "Empty", ""},
      {"Resolution", "NoEquals", "<def>"},
      {"Resolution", "Comment", "a ; b"},  // no inline comments
      {"Resolution", "Yres", "<def>"},     // commented out; the second [resolution] never counts
      {"Sound", "SampleRate", "48000"},    // "[ Sound ]"
      {"Resolution", "orphan", "<def>"},   // lines before the first section hold nothing
      {"Missing", "Xres", "<def>"},
  };
  for (const Case& c : cases) EXPECT_EQ(Get(c.section, c.key), c.expected) << c.section << "/" << c.key;

  EXPECT_EQ(Get("Resolution", "Missing", nullptr), "");
  EXPECT_EQ(Get("Resolution", "Missing", "trail   "), "trail");
  std::string missing = dir_.str() + "/none.ini";
  char buf[8];
  EXPECT_EQ(platform::GetPrivateProfileString("A", "B", "dflt", buf, sizeof buf, missing.c_str()), 4u);
  EXPECT_STREQ(buf, "dflt");
}

TEST_F(IniTest, BoundedCopies) {
  EXPECT_EQ(Get("Resolution", "DeviceID", "", 5), "0x10");  // size - 1 characters
  EXPECT_EQ(Get("Resolution", "DeviceID", "", 1), "");
  EXPECT_EQ(Get("Resolution", "Missing", "default", 4), "def");
  char untouched = '#';
  EXPECT_EQ(platform::GetPrivateProfileString("Resolution", "Xres", "", &untouched, 0, path_.c_str()), 0u);
  EXPECT_EQ(untouched, '#');
}

TEST_F(IniTest, IntSemantics) {
  dir_.Write("Ints.ini",
             "[N]\nplain=12\nneg=-1\nplus=+7\ntrail=12abc\nword=abc\nsign=-\nempty=\nhex=0x1F\nHEX=0XfF\n"
             "octal=0o17\nbinary=0b101\nleadzero=010\nquoted=\"5\"\nblank= 42 \nwrap=4294967297\n"
             "bare\nbadhex=0xZ\n");
  path_ = dir_.str() + "/ints.ini";
  struct Case {
    const char* key;
    int expected;
  } cases[] = {
      {"plain", 12}, {"neg", -1},   {"plus", 7}, {"trail", 12}, {"word", 0},   {"sign", 0},
      {"empty", -7}, {"hex", 31},   {"HEX", 31}, {"octal", 15}, {"binary", 5}, {"leadzero", 10},
      {"quoted", 5}, {"blank", 42}, {"wrap", 1}, {"bare", -7},  {"badhex", 0}, {"missing", -7},
  };
  for (const Case& c : cases) EXPECT_EQ(Int("n", c.key), c.expected) << c.key;
  // Windows hands the value back as an unsigned number.
  EXPECT_EQ(platform::GetPrivateProfileInt("N", "neg", 0, path_.c_str()), 0xFFFFFFFFu);
}

// What the settings readers make of a value: the leading number as
// GetPrivateProfileInt reads it, whatever follows it; no number, or one past
// 32 bits (as its digits stand or with its exponent), is told apart so that
// the reader can take its default and say so.
TEST_F(IniTest, ProfileNumberTable) {
  using platform::ProfileNumber;
  constexpr ProfileNumber kNumber = ProfileNumber::kNumber, kNone = ProfileNumber::kNoNumber,
                          kPast = ProfileNumber::kPast32Bits, kMissing = ProfileNumber::kMissing;
  const struct {
    const char* text;
    ProfileNumber kind;
    int32_t number;  // for kNumber
  } cases[] = {
      {"12", kNumber, 12},
      {"-1", kNumber, -1},
      {"+7", kNumber, 7},
      {"0", kNumber, 0},
      {"010", kNumber, 10},
      {"0x1F", kNumber, 31},
      {"0XfF", kNumber, 255},
      {"0o17", kNumber, 15},
      {"0b101", kNumber, 5},
      {"2147483647", kNumber, 2147483647},
      {"-2147483648", kNumber, -2147483647 - 1},
      {"0xFFFFFFFF", kNumber, -1},
      // Text after the number: a comment, a unit, a decimal part.
      {"0 ; windowed", kNumber, 0},
      {"0 # off", kNumber, 0},
      {"0 (skip)", kNumber, 0},
      {"1024 ; wide", kNumber, 1024},
      {"1280x1024", kNumber, 1280},
      {"4096.0", kNumber, 4096},
      {"4x", kNumber, 4},
      {"44100Hz", kNumber, 44100},
      {"80 %", kNumber, 80},
      {"12abc", kNumber, 12},
      {"1.5", kNumber, 1},
      {"12 3", kNumber, 12},
      {"0b102", kNumber, 2},
      {"0x", kNumber, 0},
      {"0xZ", kNumber, 0},
      {"2147483647.9", kNumber, 2147483647},
      {"1e3", kNumber, 1},
      // An exponent is text after the number.
      {"1e9", kNumber, 1},
      {"1e10", kNumber, 1},
      {"1e38", kNumber, 1},
      {"-1e30", kNumber, -1},
      {"2147483647e1", kNumber, 2147483647},
      // Past 32 bits.
      {"2147483648", kPast, 0},
      {"-2147483649", kPast, 0},
      {"0x100000000", kPast, 0},
      {"4294967297", kPast, 0},
      {"99999999999", kPast, 0},
      {"99999999999 ; huge", kPast, 0},
      {"21474836470e-1", kPast, 0},
      // No number.
      {"nan", kNone, 0},
      {"inf", kNone, 0},
      {"abc", kNone, 0},
      {"-", kNone, 0},
      {"- 5", kNone, 0},
      {"; 1", kNone, 0},
      {".5", kNone, 0},
      {"", kMissing, 0},
  };
  std::string text = "[N]\n";
  for (size_t i = 0; i < std::size(cases); ++i) text += "k" + std::to_string(i) + "=" + cases[i].text + "\n";
  dir_.Write("numbers.ini", text);
  const std::string file = dir_.str() + "/numbers.ini";
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.text);
    const std::string key = "k" + std::to_string(i);
    int32_t number = 12345;
    EXPECT_EQ(platform::ReadProfileNumber(c.text, &number), c.kind);
    int32_t fromFile = 12345;
    std::string shown;
    EXPECT_EQ(platform::GetPrivateProfileNumber("N", key.c_str(), file.c_str(), &fromFile, &shown), c.kind);
    if (c.kind == kNumber) {
      EXPECT_EQ(number, c.number);
      EXPECT_EQ(fromFile, c.number);
      // The number GetPrivateProfileInt itself reads.
      EXPECT_EQ(int32_t(platform::GetPrivateProfileInt("N", key.c_str(), 7, file.c_str())), c.number);
    } else {
      EXPECT_EQ(number, 12345);
      EXPECT_EQ(fromFile, 12345);
    }
    EXPECT_EQ(shown, c.kind == kNone || c.kind == kPast ? c.text : "");
  }
}

TEST_F(IniTest, SectionAndKeyLists) {
  char buf[256];
  uint32_t n = platform::GetPrivateProfileSectionNames(buf, sizeof buf, path_.c_str());
  EXPECT_EQ(std::string(buf, n + 1), std::string("Resolution\0Sound\0resolution\0", 29));
  EXPECT_EQ(n, 28u);

  // A list that does not fit is cut and ends with two terminators.
  char small[14];
  n = platform::GetPrivateProfileSectionNames(small, sizeof small, path_.c_str());
  EXPECT_EQ(n, 12u);
  EXPECT_EQ(std::string(small, 14), std::string("Resolution\0S\0\0", 14));
  // A last name that would fill the buffer to the end is cut too.
  char exact[12];
  n = platform::GetPrivateProfileSectionNames(exact, sizeof exact, path_.c_str());
  EXPECT_EQ(n, 10u);
  EXPECT_EQ(std::string(exact, 12), std::string("Resolution\0\0", 12));

  n = platform::GetPrivateProfileString("Sound", nullptr, "", buf, sizeof buf, path_.c_str());
  EXPECT_EQ(std::string(buf, n + 1), std::string("SampleRate\0\0", 12));

  std::string missing = dir_.str() + "/none.ini";
  buf[0] = buf[1] = 'x';
  EXPECT_EQ(platform::GetPrivateProfileSectionNames(buf, sizeof buf, missing.c_str()), 0u);
  EXPECT_EQ(buf[0], '\0');
  EXPECT_EQ(buf[1], '\0');
}

TEST_F(IniTest, WriteKeepsTheRestByteForByte) {
  std::string before = dir_.Read("Config.ini");
  ASSERT_TRUE(platform::WritePrivateProfileString("RESOLUTION", "xres", "1920", path_.c_str()));
  std::string expected = before;
  expected.replace(expected.find("1280  "), 6, "1920");
  EXPECT_EQ(dir_.Read("Config.ini"), expected);
  EXPECT_EQ(Int("Resolution", "Xres"), 1920);
}

TEST_F(IniTest, WriteAddsKeysSectionsAndFiles) {
  // A new key goes after the last non-blank line of its section.
  ASSERT_TRUE(platform::WritePrivateProfileString("sound", "QuadroOut", "1", path_.c_str()));
  std::string text = dir_.Read("Config.ini");
  EXPECT_NE(text.find("[ Sound ]\r\nSampleRate=48000\r\nQuadroOut=1\r\n\r\n[resolution]"), std::string::npos);

  // A new section goes at the end.
  ASSERT_TRUE(platform::WritePrivateProfileString("Videos", "PlayVideos", "0", path_.c_str()));
  text = dir_.Read("Config.ini");
  EXPECT_TRUE(text.ends_with("Yres=768\r\n[Videos]\r\nPlayVideos=0\r\n")) << text;

  // A missing file is created, with CR LF line ends.
  std::string fresh = dir_.str() + "/Fresh.ini";
  ASSERT_TRUE(platform::WritePrivateProfileString("A", "k", "v", fresh.c_str()));
  EXPECT_EQ(dir_.Read("Fresh.ini"), "[A]\r\nk=v\r\n");
  // ...but not in a missing folder.
  std::string nowhere = dir_.str() + "/NoFolder/x.ini";
  EXPECT_FALSE(platform::WritePrivateProfileString("A", "k", "v", nowhere.c_str()));
}

TEST_F(IniTest, WriteFollowsTheFilesLineEndings) {
  dir_.Write("Lf.ini", "[A]\nx=1");  // LF, no newline at the end
  std::string lf = dir_.str() + "/lf.ini";
  ASSERT_TRUE(platform::WritePrivateProfileString("a", "y", "2", lf.c_str()));
  EXPECT_EQ(dir_.Read("Lf.ini"), "[A]\nx=1\ny=2\n");
  ASSERT_TRUE(platform::WritePrivateProfileString("B", "z", "3", lf.c_str()));
  EXPECT_EQ(dir_.Read("Lf.ini"), "[A]\nx=1\ny=2\n[B]\nz=3\n");
  ASSERT_TRUE(platform::WritePrivateProfileString("B", "Bare", "4", lf.c_str()));
  EXPECT_EQ(dir_.Read("Lf.ini"), "[A]\nx=1\ny=2\n[B]\nz=3\nBare=4\n");
}

TEST_F(IniTest, DeleteKeysAndSections) {
  ASSERT_TRUE(platform::WritePrivateProfileString("Resolution", "Xres", nullptr, path_.c_str()));
  EXPECT_EQ(dir_.Read("Config.ini").find("Xres"), std::string::npos);
  EXPECT_EQ(Int("Resolution", "Xres"), -7);
  ASSERT_TRUE(platform::WritePrivateProfileString("Sound", nullptr, nullptr, path_.c_str()));
  std::string text = dir_.Read("Config.ini");
  EXPECT_EQ(text.find("Sound"), std::string::npos);
  EXPECT_NE(text.find("\r\n\r\n[resolution]\r\nYres=768\r\n"), std::string::npos);
  // Deleting what is not there changes nothing.
  ASSERT_TRUE(platform::WritePrivateProfileString("Nope", "x", nullptr, path_.c_str()));
  EXPECT_EQ(dir_.Read("Config.ini"), text);
}

TEST_F(IniTest, ValuesCannotBreakTheFileApart) {
  ASSERT_TRUE(platform::WritePrivateProfileString("Dev", "MyName", "\"Pad\r\n[Resolution]\r\nDeviceID=x\"",
                                                  path_.c_str()));
  EXPECT_EQ(Get("Resolution", "DeviceID"), "0x10de1c82");
  EXPECT_EQ(Get("Dev", "MyName"), "Pad  [Resolution]  DeviceID=x");
}

TEST_F(IniTest, WriteIsAtomic) {
  for (int i = 0; i < 20; ++i)
    ASSERT_TRUE(
        platform::WritePrivateProfileString("Loop", "Value", std::to_string(i).c_str(), path_.c_str()));
  EXPECT_EQ(Int("loop", "value"), 19);
  int entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir_.path())) ++entries;
  EXPECT_EQ(entries, 1);
}

}  // namespace

// A file is read once while it stays the same; any change, by a write
// through this layer or by another program, is read again.
TEST_F(IniTest, AFileIsReadOnceWhileItStaysTheSame) {
  struct Span {
    Span() { platform::SetRecentChangeSpan(0); }  // the test's files are all fresh
    ~Span() { platform::SetRecentChangeSpan(-1); }
  } span;
  const uint64_t start = platform::ProfileFileParses();
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(Int("Resolution", "Xres"), 1280);
    EXPECT_EQ(Get("Sound", "SampleRate"), "48000");
  }
  EXPECT_EQ(platform::ProfileFileParses() - start, 1u);

  ASSERT_TRUE(platform::WritePrivateProfileString("Sound", "SampleRate", "22050", path_.c_str()));
  EXPECT_EQ(Get("Sound", "SampleRate"), "22050");
  dir_.Write("Config.ini", "[Sound]\r\nSampleRate=11025\r\n");  // another program
  EXPECT_EQ(Get("Sound", "SampleRate"), "11025");
  const uint64_t afterChanges = platform::ProfileFileParses();
  EXPECT_EQ(Int("Sound", "SampleRate"), 11025);
  EXPECT_EQ(platform::ProfileFileParses(), afterChanges);

  // A file changed in the last moments is read every time: a second change
  // within the same tick of the file system's clock would look the same.
  platform::SetRecentChangeSpan(-1);
  dir_.Write("Config.ini", "[Sound]\r\nSampleRate=8000\r\n");
  EXPECT_EQ(Int("Sound", "SampleRate"), 8000);
  dir_.Write("Config.ini", "[Sound]\r\nSampleRate=9000\r\n");
  EXPECT_EQ(Int("Sound", "SampleRate"), 9000);
  EXPECT_EQ(platform::ProfileFileParses() - afterChanges, 2u);
}
