// Feeds arbitrary bytes to the credits text ("Videos\Credits") and its
// markup: laid out with plain metrics and with the engine's vector fonts
// (every character measured), every run lands at a finite place.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "frontend/dialogs/fe_credits.h"
#include "fuzz_support.h"
#include "render/engine_fonts.h"

namespace {

float PlainWidth(const char* text, uint32_t style, float size) {
  return float(std::strlen(text)) * size * ((style & kCreditsBold) ? 0.6f : 0.5f);
}
float PlainAscent(uint32_t) {
  return 0.8f;
}
float PlainDescent(uint32_t) {
  return 0.2f;
}

void Lay(const std::string& text, const CreditsMetrics& metrics) {
  float height = -1;
  const std::vector<CreditsRun> runs = LayoutCredits(text, 1280.0f, metrics, &height);
  if (!std::isfinite(height) || height < 0) __builtin_trap();
  for (const CreditsRun& r : runs)
    if (!std::isfinite(r.x) || !std::isfinite(r.baseline) || r.size < 0 || r.text.empty()) __builtin_trap();
  CreditsScroll scroll(720.0f, height);
  size_t first = 0;
  for (int frame = 0; frame < 4 && scroll.Advance(100, 100); ++frame) scroll.SkipGone(runs, metrics, &first);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::EnterTree();
  fuzz_support::StartNullRenderer();
  LoadEngineFonts();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  Lay(text, CreditsMetrics{PlainWidth, PlainAscent, PlainDescent});
  Lay(text, EngineCreditsMetrics());
  return 0;
}
