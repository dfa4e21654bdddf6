/*
 * Turns a cell of the chosen row of table 0 into display text. SetLanguage stores just the row's
 * number and each text looks the row up anew, so the tables may be filled before or after it.
 * Clear drops that choice, so SetLanguage has to be called again after it. GetTextRef ends in
 * GetText for a bracketed number, so both share one buffer and a later call can overwrite an
 * earlier result.
 */
#include "frame/data/idataset.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace QorGui {

namespace {

// Placeholder names kept; longer names lose their tail.
constexpr int kPlaceholderNameMax = 78;

struct ButtonGlyph {
  const char* name;
  const char* replacement;
};

constexpr ButtonGlyph kButtonGlyphs[] = {
    {"2431::A_Button", "${AButton}"},
    {"2432::B_Button", "${BButton}"},
    {"2433::X_Button", "${XButton}"},
    {"2434::Y_Button", "${YButton}"},
};

const char* GlyphFor(std::string_view name) {
  for (const auto& g : kButtonGlyphs)
    if (name == g.name) return g.replacement;
  return nullptr;
}

}  // namespace

void IDataSet::Clear() {
  KTB::CF_NDDataSet::Clear();
  has_language_ = false;
  language_ = -1;
}

void IDataSet::SetLanguage(int language) {
  has_language_ = true;
  language_ = language;
  SetDefaultRef(KTB::CF_NDRef{0, language, 1});
}

const KTB::CF_NDRow* IDataSet::GetLanguageRow() const {
  if (!has_language_) return nullptr;
  return &GetTable(0).GetRow(language_);
}

const char* IDataSet::GetText(int n) {
  const KTB::CF_NDRow* row = GetLanguageRow();
  if (!row) return "<<NODB>>";
  const char* text = row->GetCell(n).GetText();

  int len = 0;
  bool closed_any = false;
  bool in_name = false;
  char name[kPlaceholderNameMax + 1];
  int name_len = 0;
  for (const char* p = text; *p;) {
    if (!in_name) {
      if (p[0] == '{' && p[1] == '{') {
        in_name = true;
        name_len = 0;
        p += 2;
        continue;
      }
      if (len < kTextMax) text_buffer_[len++] = *p;
      ++p;
      continue;
    }
    if (p[0] == '}' && p[1] == '}') {
      in_name = false;
      closed_any = true;
      p += 2;
      if (const char* glyph = GlyphFor(std::string_view(name, size_t(name_len)))) {
        int glyph_len = int(std::strlen(glyph));
        // A glyph goes in whole or not at all: the 10 characters of "${AButton}" fit while len is
        // at most 499.
        if (len + glyph_len < kTextMax) {
          std::memcpy(text_buffer_ + len, glyph, size_t(glyph_len));
          len += glyph_len;
        }
      }
      continue;
    }
    // The table's names have 14 characters, so a name cut at 78 matches none.
    if (name_len < kPlaceholderNameMax) name[name_len++] = *p;
    ++p;
  }
  text_buffer_[len] = 0;
  // Without a closed placeholder the cell's own text is returned, uncut even beyond 510 characters
  // and with an unclosed "{{" intact.
  return closed_any ? text_buffer_ : text;
}

const char* IDataSet::GetTextRef(const char* text) {
  if (!text) return text;
  size_t len = std::strlen(text);
  if (len < 3 || text[0] != '[' || text[len - 1] != ']') return text;
  for (size_t i = 1; i + 1 < len; ++i)
    if (text[i] < '0' || text[i] > '9') return text;
  // atoi stops at the closing bracket.
  return GetText(std::atoi(text + 1));
}

}  // namespace QorGui
