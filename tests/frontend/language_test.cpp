// The front end's language: "Global.opt" when it can be read, else the
// user's locale (and the registry value, which this platform never finds),
// stored into "Global.opt".
#include "frontend/chunk_file.h"
#include "frontend_fixture.h"
#include "support/chunk_writer.h"

namespace {

using fe_fixture::FrontEndTest;
using testsupport::BuildChunkFile;
using testsupport::SaveChunk;

// Each test sets up its inputs before calling Make(), because the language is read from the front
// end that call returns. The helpers handle the options file as raw bytes, so a test can compare
// its exact content after the front end has started.
class LanguageTest : public FrontEndTest {
 protected:
  void WriteGlobalOpt(const std::string& bytes) {
    std::filesystem::create_directories(DataFile("SavedGame"));
    std::ofstream(DataFile("SavedGame/Global.opt"), std::ios::binary) << bytes;
  }
  std::string ReadGlobalOpt() {
    std::ifstream in(DataFile("SavedGame/Global.opt"), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

TEST_F(LanguageTest, GlobalOptWithoutTheLanguageGivesEnglishWithoutAskingTheLocale) {
  SetLocale(platform::MakeLangId(platform::kLangGerman, 1));
  // The numbers are pairs of option index and value, with the language at index 0. Here "DataInt"
  // sets only option 5, and the 4 (French) at index 0 sits in another chunk, so neither it nor the
  // German locale may win.
  const std::string file = BuildChunkFile({{"DataInt", {5, 2}}, {"Other", {0, 4}}});
  WriteGlobalOpt(file);
  FE_Interface& fe = Make();
  EXPECT_EQ(fe.language, kLanguageEnglish);
  EXPECT_EQ(fe.dataSet.GetLanguage(), kLanguageEnglish);
  EXPECT_STREQ(fe.dataSet.GetText(1), "en1");
  EXPECT_EQ(ReadGlobalOpt(), file);  // nothing written
}

TEST_F(LanguageTest, GlobalOptChoosesItsLanguageAndRefusesAnUnknownOne) {
  struct Case {
    int32_t stored;
    int32_t language;
  };
  for (const Case& c : {Case{4, kLanguageFrench}, Case{2, kLanguageGerman}, Case{9, kLanguageEnglish},
                        Case{-3, kLanguageEnglish}}) {
    // The options array is global, so German from the case storing 2 could otherwise carry over
    // into the case storing 9.
    g_GlobalOptions[0] = kLanguageEnglish;
    WriteGlobalOpt(BuildChunkFile({{"DataInt", {0, c.stored}}}));
    EXPECT_EQ(Make().language, c.language) << c.stored;
  }
}

// Without "Global.opt" the locale decides, and the choice is written.
TEST_F(LanguageTest, LocaleChoosesAndTheFileIsWritten) {
  struct Case {
    uint16_t langId;
    int32_t language;
  };
  // The low ten bits of a language id name the primary language: 0x0C07 and 0x0407 both give 7,
  // German.
  for (const Case& c :
       {Case{0x0407, kLanguageGerman}, Case{0x0C07, kLanguageGerman}, Case{0x040C, kLanguageFrench},
        Case{0x080C, kLanguageFrench}, Case{0x0409, kLanguageEnglish}, Case{0x040A, kLanguageEnglish}}) {
    // The previous pass wrote this file, and it would decide instead of the locale.
    std::filesystem::remove(DataFile("SavedGame/Global.opt"));
    SetLocale(c.langId);
    EXPECT_EQ(Make().language, c.language) << std::hex << c.langId;
    EXPECT_EQ(ReadGlobalOpt(), BuildChunkFile({{"DataInt", {0, c.language}}})) << std::hex << c.langId;
  }
}

TEST(LanguageValues, RegistryValueOverridesTheLocaleOnlyForKnownLanguages) {
  struct Case {
    const char* value;
    int32_t locale;
    int32_t language;
  };
  // The text is read as decimal: "12" is 0x0C, French. Unknown numbers, empty text and non-numbers
  // keep the locale's language.
  for (const Case& c :
       {Case{"12", kLanguageGerman, kLanguageFrench}, Case{"16", kLanguageGerman, kLanguageGerman},
        Case{"7", kLanguageEnglish, kLanguageGerman}, Case{"9", kLanguageFrench, kLanguageEnglish},
        Case{"1031", kLanguageEnglish, kLanguageGerman},  // German (Germany), 0x407
        Case{"", kLanguageFrench, kLanguageFrench}, Case{"x", kLanguageFrench, kLanguageFrench}})
    EXPECT_EQ(LanguageFromRegistryValue(c.value, c.locale), c.language) << c.value;
}

}  // namespace
