#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The credits: the text file "Videos\Credits" with a small markup ([size=n],
// [color=rrggbb], [b], [i], [u] and their closing tags), laid out once into
// centred lines of styled runs and scrolled upward over black at 55 units a
// second in the engine's vector fonts. True when the text scrolled through;
// false when the file is missing, a button was pressed or the program is
// to quit.
bool FE_ShowCredits();

// One stretch of text of one style.
struct CreditsRun {
  std::string text;
  float x = 0, baseline = 0;
  float size = 20;
  uint32_t colour = 0xFFFFFFFFu;
  uint32_t style = 0;  // 1 bold, 2 italic, 4 underline
};
enum : uint32_t { kCreditsBold = 1, kCreditsItalic = 2, kCreditsUnderline = 4 };

// What the layout asks of the fonts: per style (bold and italic bits) the
// width of a text at a size, the ascent and the descent per unit of size.
struct CreditsMetrics {
  float (*width)(const char* text, uint32_t style, float size);
  float (*ascent)(uint32_t style);
  float (*descent)(uint32_t style);
};
// The engine fonts' metrics.
CreditsMetrics EngineCreditsMetrics();

// Lays the text out for a screen `screenWidth` wide; the total height goes
// to `height`.
std::vector<CreditsRun> LayoutCredits(const std::string& text, float screenWidth,
                                      const CreditsMetrics& metrics, float* height);

// The scroll: where the text stands, and one frame of it.
struct CreditsScroll {
  static constexpr float kSpeed = 55.0f;
  static constexpr float kLongestFrame = 0.2f;

  CreditsScroll(float screenHeight, float textHeight);
  // The frame's time from the last two frames' milliseconds (their mean, at
  // most 0.2 s); false once the duration has passed.
  bool Advance(uint32_t frameMs, uint32_t previousMs);
  // Moves `first` past the runs that have left the top of the screen.
  void SkipGone(const std::vector<CreditsRun>& runs, const CreditsMetrics& metrics, size_t* first) const;

  float duration;
  float elapsed = 0;
  float offset;
  float screenHeight;
};
