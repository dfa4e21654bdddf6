/*
 * Pins down how a text table is read: a string is written to a temporary file, Load takes it in,
 * NextLine puts one line into the reader's line buffer, NextToken cuts the next token out of it,
 * and the Token conversions turn that token into a number. A conversion depends on the token
 * buffer alone, so the number tests fill it directly and need no file. Odd results, such as
 * letters adding to a decimal value, are fixed here as expected behaviour. Messages are checked by
 * redirecting the debug log into a local string.
 */
#include "frame/text_reader.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "frame/debug_log.h"
#include "support/temp_dir.h"

namespace {

using testsupport::TempDir;

class TextReaderTest : public ::testing::Test {
 protected:
  // Loads `text` as a file; false when the reader refuses it.
  bool LoadText(TextReader& r, const std::string& text) {
    // Each call overwrites the same file, so a test can load several texts in turn, into one
    // reader or several.
    dir_.Write("table.txt", text);
    // The file is created as table.txt but opened with a backslash and in capitals, so these tests
    // also need Load to find it under that spelling. Messages quote the name as opened, hence the
    // TABLE.TXT in the log checks.
    return r.Load((dir_.str() + "\\TABLE.TXT").c_str());
  }
  // Ignores the result of LoadText: a refused text gives an empty list, because NextLine returns
  // false after a failed load.
  std::vector<std::string> Lines(const std::string& text) {
    TextReader r;
    LoadText(r, text);
    std::vector<std::string> lines;
    while (r.NextLine()) lines.push_back(r.line);
    return lines;
  }
  TempDir dir_;
};

using Strings = std::vector<std::string>;

// A carriage return ends a line, and a line feed is dropped only directly behind one. So
// "a\n\rb\r" keeps the line feed in its first line, and "lost" without a carriage return never
// appears. A semicolon marks a comment only in the first column, which is why " ;kept" survives
// with its space.
TEST_F(TextReaderTest, LineRules) {
  struct Case {
    const char* name;
    std::string text;
    Strings lines;
  } cases[] = {
      {"CR LF", "a 1\r\nb 2\r\n", {"a 1", "b 2"}},
      {"CR only", "a 1\rb 2\r", {"a 1", "b 2"}},
      {"LF only", "a 1\nb 2\n", {}},
      {"last line without CR", "a\r\nlost", {"a"}},
      {"LF not behind CR", "a\n\rb\r", {"a\n", "b"}},
      {"comments and empty lines", "; note\r\n\r\n\r ;kept\r\n;x\rend\r", {" ;kept", "end"}},
      {"CR CR LF", "a\r\r\nb\r", {"a", "b"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Lines(c.text), c.lines) << c.name;
}

// Text the line rules drop is named once, when the file is loaded: a file
// of line feeds alone (no line at all), text behind the last carriage
// return. Files whose lines all end with a carriage return have no line.
TEST_F(TextReaderTest, TextNoLineHoldsIsNamed) {
  const struct {
    const char* name;
    std::string text;
    const char* said;  // null: nothing
  } cases[] = {
      {"LF only", "a 1\nb 2\n",
       "its lines end with a line feed alone, not with a carriage return; no line of it is read"},
      {"last line without CR", "a\r\nlost", "the text after its last line end is not read"},
      {"CR LF", "a 1\r\nb 2\r\n", nullptr},
      {"LF not behind CR", "a\n\rb\r", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string log;
    DebugLogSetCapture([&log](std::string_view line) { log.append(line); });
    TextReader r;
    EXPECT_TRUE(LoadText(r, c.text));
    // The capture refers to the local log string, so it is removed before that string goes out of
    // scope at the end of the pass.
    DebugLogSetCapture(nullptr);
    if (c.said) {
      EXPECT_NE(log.find(std::string("TABLE.TXT: ") + c.said), std::string::npos) << log;
      // The first line feed is also the last character, so exactly one message was written.
      EXPECT_EQ(log.find('\n'), log.size() - 1) << "one line: " << log;
    } else {
      EXPECT_EQ(log, "");
    }
  }
}

// A false result means an empty token, not necessarily the end of the line. In "12 ,34" the space
// already ends 12, so the comma then closes an empty token, and 34 still follows. Quotes may open
// and close inside a token: they are removed, and spaces or commas between them are kept.
TEST_F(TextReaderTest, TokenRules) {
  struct Case {
    const char* line;
    std::vector<std::pair<std::string, bool>> tokens;  // each NextToken: token and result
  } cases[] = {
      {"12, 34", {{"12", true}, {"34", true}, {"", false}}},
      {"12 ,34", {{"12", true}, {"", false}, {"34", true}}},
      {"a,,b", {{"a", true}, {"", false}, {"b", true}}},
      {"\"x, y z\",w", {{"x, y z", true}, {"w", true}}},
      {"\"\",q", {{"", false}, {"q", true}}},
      {"\ta\t b", {{"a", true}, {"b", true}, {"", false}}},
      {"DAM_TEMP_COOL 0.5", {{"DAM_TEMP_COOL", true}, {"0.5", true}}},
      {"ab\"c d\"e f", {{"abc de", true}, {"f", true}}},
  };
  for (const Case& c : cases) {
    TextReader r;
    // The line end is needed, since text without a carriage return would give no line to split.
    ASSERT_TRUE(LoadText(r, std::string(c.line) + "\r\n"));
    ASSERT_TRUE(r.NextLine());
    for (const auto& [token, result] : c.tokens) {
      EXPECT_EQ(r.NextToken(), result) << c.line << " / " << token;
      EXPECT_EQ(std::string(r.token), token) << c.line;
    }
  }
}

// The line buffer holds 255 characters and the token buffer 127, plus the terminator. What exceeds
// them is discarded, not carried over: after the 428-character line comes "next", and after the
// 140-character token comes "z".
TEST_F(TextReaderTest, LongLinesAndTokensAreCut) {
  std::string fits(255, 'a');
  std::string longLine = std::string(127, 'b') + "," + std::string(300, 'c');
  TextReader r;
  ASSERT_TRUE(LoadText(r, fits + "\r" + longLine + "\r\nnext\r"));
  ASSERT_TRUE(r.NextLine());
  EXPECT_EQ(std::string(r.line), fits);
  ASSERT_TRUE(r.NextLine());
  EXPECT_EQ(std::string(r.line), longLine.substr(0, 255));
  ASSERT_TRUE(r.NextToken());
  EXPECT_EQ(std::string(r.token), std::string(127, 'b'));  // fits exactly
  ASSERT_TRUE(r.NextLine());
  EXPECT_EQ(std::string(r.line), "next");

  // A token longer than the buffer inside a line that fits.
  ASSERT_TRUE(LoadText(r, std::string(140, 'e') + " z\r"));
  ASSERT_TRUE(r.NextLine());
  ASSERT_TRUE(r.NextToken());
  EXPECT_EQ(std::string(r.token), std::string(127, 'e'));
  ASSERT_TRUE(r.NextToken());
  EXPECT_EQ(std::string(r.token), "z");
}

// An integer token with other characters than digits keeps the value the
// rule gives, and the first one of each file is named in the log.
TEST_F(TextReaderTest, WordsInIntegersAreNamedOncePerFile) {
  std::string log;
  DebugLogSetCapture([&](std::string_view line) { log.append(line); });
  TextReader r;
  ASSERT_TRUE(LoadText(r, "12, 1e38, x9, -4\r\n"));
  ASSERT_TRUE(r.NextLine());
  // Each character adds its code minus 48 after a multiplication by ten. For "1e38" that is 1,
  // then 10 + 53 = 63, then 633, then 6338.
  const int32_t expected[] = {12, 6338, 729, -4};
  for (int32_t want : expected) {
    ASSERT_TRUE(r.NextToken());
    EXPECT_EQ(r.TokenInt(), want) << r.token;
  }
  EXPECT_NE(log.find("TABLE.TXT: the integer \"1e38\" holds other characters than digits; read as 6338"),
            std::string::npos)
      << log;
  // "x9" also holds a letter, but "1e38" has already used up the one message for this file.
  EXPECT_EQ(log.find("x9"), std::string::npos) << "once per file";
  ASSERT_TRUE(LoadText(r, "inf\r\n"));
  ASSERT_TRUE(r.NextLine() && r.NextToken());
  // Only the message matters here; it shows that loading another file allows a new one.
  r.TokenInt();
  EXPECT_NE(log.find("the integer \"inf\""), std::string::npos) << "again for the next file";
  DebugLogSetCapture(nullptr);
}

TEST_F(TextReaderTest, NumberConversions) {
  struct IntCase {
    const char* token;
    // The three readings differ once a letter appears. For "1F", TokenInt gives 10 + 22 = 32,
    // TokenHex 31, and TokenIntOrHex 1, because without an x it stays decimal and F adds nothing.
    // TokenHex gets 0 from "0x1F", as nothing behind the x counts.
    int32_t asInt, asHex, asIntOrHex;
  } ints[] = {
      {"123", 123, 0x123, 123},
      {"-25", -25, 0, -25},
      {"0x1F", 7232, 0, 31},  // 'x' and 'F' count as code
                              // - 48 in TokenInt
      {"1F", 32, 31, 1},
      {"ff", 594, 255, 0},
      {"-0x10", -7210, 0, -16},
      {"", 0, 0, 0},
      {"-", 0, 0, 0},
      {"12a", 169, 0x12a, 12},
      {"x:", 730, 0, 10},   // in hexadecimal mode ':'
                            // counts as 10
      {"x-1", 7171, 0, 1},  // ... and characters below '0' are skipped
  };
  for (const IntCase& c : ints) {
    TextReader r;
    std::snprintf(r.token, sizeof r.token, "%s", c.token);
    EXPECT_EQ(r.TokenInt(), c.asInt) << c.token;
    EXPECT_EQ(r.TokenHex(), c.asHex) << c.token;
    EXPECT_EQ(r.TokenIntOrHex(), c.asIntOrHex) << c.token;
  }

  // A second decimal point starts again at tenths, so "1.5.5" is 1 + 0.5 + 0.5 = 2.
  struct FloatCase {
    const char* token;
    float value;
  } floats[] = {
      {"-1.25", -1.25f}, {"3", 3.0f},  {".5", 0.5f},          {"1.5.5", 2.0f},
      {"1e3", 1000.0f},  {"-0", 0.0f}, {"12.0625", 12.0625f}, {"abc", 0.0f},
  };
  for (const FloatCase& c : floats) {
    TextReader r;
    std::snprintf(r.token, sizeof r.token, "%s", c.token);
    EXPECT_FLOAT_EQ(r.TokenFloat(), c.value) << c.token;
  }
}

// Exponents are read; what is no number, or too large for a float, reads as
// 0 (TokenNumber: false) with a line naming the file; stray characters are
// skipped with a line.
TEST_F(TextReaderTest, ExponentsAndWhatIsNoNumber) {
  const struct {
    const char* token;
    bool number;
    float value;
    const char* logged;  // null: no line
  } cases[] = {
      {"1e38", true, 1e38f, nullptr},
      {"-1e38", true, -1e38f, nullptr},
      {"2.5e-2", true, 0.025f, nullptr},
      {"+4E+1", true, 40.0f, nullptr},
      {"0e999", true, 0.0f, nullptr},
      {"1e-999", true, 0.0f, nullptr},
      {"12.5", true, 12.5f, nullptr},
      {"1e39", false, 0.0f, "\"1e39\" is too large"},
      {"-1e45", false, 0.0f, "too large"},
      {"999999999999999999999999999999999999999999999999999999999999", false, 0.0f, "too large"},
      {"nan", false, 0.0f, "\"nan\" is not a number"},
      {"-inf", false, 0.0f, "is not a number"},
      {"e5", false, 0.0f, "is not a number"},
      {"-", false, 0.0f, "is not a number"},
      {"12kg", true, 12.0f, "holds other characters"},
      {"3e", true, 3.0f, "holds other characters"},
      {"1e2x", true, 100.0f, "holds other characters"},
      {"", false, 0.0f, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.token);
    std::string log;
    DebugLogSetCapture([&](std::string_view line) { log.append(line); });
    TextReader r;
    // Set by hand because no file is loaded and the messages begin with this name.
    std::snprintf(r.name, sizeof r.name, "Data\\table.txt");
    std::snprintf(r.token, sizeof r.token, "%s", c.token);
    // A marker that no case yields: it must still be there when TokenNumber returns false, since
    // the output is written only on success. TokenFloat returns 0 for the same token.
    float value = -7.0f;
    EXPECT_EQ(r.TokenNumber(&value), c.number);
    EXPECT_FLOAT_EQ(value, c.number ? c.value : -7.0f);
    EXPECT_FLOAT_EQ(r.TokenFloat(), c.value);
    DebugLogSetCapture(nullptr);
    if (c.logged) {
      EXPECT_NE(log.find("Data\\table.txt: "), std::string::npos) << log;
      EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    } else {
      EXPECT_EQ(log, "");
    }
  }
}

TEST_F(TextReaderTest, LongDigitStringsWrapWithoutOverflow) {
  TextReader r;
  std::snprintf(r.token, sizeof r.token, "%s", "99999999999999999999");
  uint32_t expected = 0;
  // Unsigned arithmetic wraps modulo 2^32, giving the expected bits without the undefined
  // behaviour of signed overflow.
  for (int i = 0; i < 20; ++i) expected = expected * 10u + 9u;
  EXPECT_EQ(r.TokenInt(), int32_t(expected));
  EXPECT_EQ(r.TokenIntOrHex(), int32_t(expected));
  // Nine hexadecimal digits are one too many for 32 bits; the leading 1 is shifted out.
  std::snprintf(r.token, sizeof r.token, "%s", "123456789");
  EXPECT_EQ(r.TokenHex(), 0x23456789);
  std::snprintf(r.token, sizeof r.token, "%s", "FFFFFFFF");
  EXPECT_EQ(r.TokenHex(), -1);
  // The magnitude 2147483648 does not fit a positive int32_t, so this limit must come out right
  // through wrapping as well.
  std::snprintf(r.token, sizeof r.token, "%s", "-2147483648");
  EXPECT_EQ(r.TokenInt(), INT32_MIN);
  std::snprintf(r.token, sizeof r.token, "%s", "0xFFFFFFFFF");
  EXPECT_EQ(r.TokenIntOrHex(), -1);
}

TEST_F(TextReaderTest, CarCatalogueHelpers) {
  EXPECT_EQ(HexToUInt64("0x1F"), 0x1Fu);
  EXPECT_EQ(HexToUInt64("DEAD-beef"), 0xDEADBEEFu);
  // Seventeen digits exceed 64 bits, so the first one drops out. In the case above, the hyphen is
  // skipped and does not end the number.
  EXPECT_EQ(HexToUInt64("123456789abcdef01"), 0x23456789abcdef01u);
  EXPECT_EQ(HexToUInt64(""), 0u);

  char out[16];
  SpacesToUnderscores(out, sizeof out, "Big Car  2");
  EXPECT_STREQ(out, "Big_Car__2");
  // Room for four characters and the terminator, so the result is cut to "a_b_".
  char small[5];
  SpacesToUnderscores(small, sizeof small, "a b c d e");
  EXPECT_STREQ(small, "a_b_");
}

TEST_F(TextReaderTest, LoadFailuresLeaveAnEmptyReader) {
  TextReader r;
  ASSERT_TRUE(LoadText(r, "a\r"));
  // A failed load also discards the earlier text: its line "a" was never read, yet NextLine finds
  // nothing.
  EXPECT_FALSE(r.Load((dir_.str() + "/missing.txt").c_str()));
  EXPECT_FALSE(r.NextLine());
  EXPECT_FALSE(r.NextToken());
  // An empty file counts as a failed load, unlike one that has text but no complete line.
  EXPECT_FALSE(LoadText(r, ""));
  EXPECT_FALSE(r.NextLine());
  ASSERT_TRUE(LoadText(r, "again\r"));
  ASSERT_TRUE(r.NextLine());
  EXPECT_STREQ(r.line, "again");
  EXPECT_FALSE(r.NextLine());
  EXPECT_FALSE(r.NextLine());
  // Reset does not rewind to the first line; the reader has nothing to give until the next Load.
  r.Reset();
  EXPECT_FALSE(r.NextLine());
}

}  // namespace
