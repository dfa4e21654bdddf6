#pragma once

#include <cstdint>

#include "frame/data/data_set.h"

namespace QorGui {

// The front end's data set: the store plus the texts of the chosen language
// (one row of table 0: 2 German, 3 English, 4 French) with the controller
// button placeholders turned into glyph names for the GUI's text layout.
class IDataSet : public KTB::CF_NDDataSet {
 public:
  static constexpr int kTextBufferSize = 512;
  static constexpr int kTextMax = 510;

  IDataSet() { text_buffer_[0] = 0; }

  using KTB::CF_NDDataSet::GetText;

  // Also forgets the language.
  void Clear() override;

  // Row `language` of table 0 becomes the text row (the shared empty row when
  // it is missing) and the default reference (0, language, 1).
  void SetLanguage(int language);
  // Text number `n` of the language, with "{{2431::A_Button}}" and its
  // siblings replaced by "${AButton}" etc. and other placeholders dropped;
  // "<<NODB>>" before a language is chosen. The pointer stays valid until the
  // next call (or until the cell changes). References in brackets are not
  // expanded.
  const char* GetText(int n);
  // "[123]" (digits only) gives text number 123; any other text comes back
  // as it is.
  const char* GetTextRef(const char* text);

  // The text row (the shared empty row when table 0 has no such row), or null
  // before a language is chosen. Looked up on each call, so it follows tables
  // that are added or replaced later.
  const KTB::CF_NDRow* GetLanguageRow() const;
  int GetLanguage() const { return language_; }

 private:
  bool has_language_ = false;
  int language_ = -1;
  char text_buffer_[kTextBufferSize];
};

}  // namespace QorGui
