/*
 * Lays out a tagged text file as centred lines and scrolls it up a black screen, in a frame loop
 * of its own that holds the caller until the text has passed, a button is pressed or the game
 * quits. LayoutCredits cuts the text into runs of one size, colour and style, placed from the top
 * of the text. CreditsScroll turns frame times into an offset, which drawing subtracts from each
 * baseline. Layout and drawing have to use the same metrics.
 */
#include "frontend/dialogs/fe_credits.h"

#include <strings.h>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "frame/debug_log.h"
#include "frame/game_file.h"
#include "frame/input.h"
#include "frame/winmain.h"
#include "platform/clock.h"
#include "render/batch2d.h"
#include "render/engine_fonts.h"
#include "render/font_text.h"
#include "render/frame.h"
#include "render/renderer.h"
#include "state/views.h"

namespace {

constexpr float kDefaultSize = 20.0f;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr const char* kCreditsFile = "Videos\\Credits";

const VecFont& FontOf(uint32_t style) {
  // The order asks for bold as bit 0 and italic as bit 1, so that both together, 3, pick
  // kVecFont_BI. The mask keeps other style bits out of the index.
  static constexpr int kFonts[4] = {kVecFont, kVecFont_B, kVecFont_I, kVecFont_BI};
  return EngineFonts[kFonts[style & 3]];
}

float EngineWidth(const char* text, uint32_t style, float size) {
  return GetFontTextWidth(text, FontOf(style), size);
}
// From the top of a line to the baseline: the font's top offset.
float EngineAscent(uint32_t style) {
  return FontOf(style).TopOffset();
}
float EngineDescent(uint32_t style) {
  // Made positive whatever sign the font uses. Like the ascent it is for size 1; callers multiply
  // it by the size.
  return std::fabs(FontOf(style).Descent());
}

void ApplyTag(const std::string& tag, float* size, uint32_t* colour, uint32_t* style) {
  const size_t eq = tag.find('=');
  const std::string name = tag.substr(0, eq);
  const std::string value = eq == std::string::npos ? "" : tag.substr(eq + 1);
  auto is = [&](const char* n) { return strcasecmp(name.c_str(), n) == 0; };
  if (is("size")) {
    int n = 0;
    bool digits = false;
    for (char c : value) {
      if (!std::isdigit(static_cast<unsigned char>(c))) break;
      // The cap keeps a long number from overflowing the int. Reading stops at the first other
      // character: 24px gives 24, and a value without leading digits gives the default.
      n = std::min(n * 10 + (c - '0'), 100000);
      digits = true;
    }
    *size = digits ? float(n) : kDefaultSize;
  } else if (is("color")) {
    uint32_t v = 0;
    bool any = false;
    for (char c : value) {
      if (!std::isxdigit(static_cast<unsigned char>(c))) break;
      // Earlier digits are shifted out, so the last six count: 12FF8000 gives 0xFFFF8000. A value
      // that does not start with a hex digit gives white.
      v = v << 4 | uint32_t(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (c | 0x20) - 'a' + 10);
      any = true;
    }
    *colour = any ? (0xFF000000u | (v & 0xFFFFFFu)) : kWhite;
  } else if (is("b")) {
    *style |= kCreditsBold;
  } else if (is("/b")) {
    *style &= ~kCreditsBold;
  } else if (is("i")) {
    *style |= kCreditsItalic;
  } else if (is("/i")) {
    *style &= ~kCreditsItalic;
  } else if (is("u")) {
    *style |= kCreditsUnderline;
  } else if (is("/u")) {
    *style &= ~kCreditsUnderline;
  }
}

}  // namespace

CreditsMetrics EngineCreditsMetrics() {
  return CreditsMetrics{EngineWidth, EngineAscent, EngineDescent};
}

std::vector<CreditsRun> LayoutCredits(const std::string& text, float screenWidth, const CreditsMetrics& m,
                                      float* height) {
  std::vector<CreditsRun> runs;
  float size = kDefaultSize, y = 0, lineWidth = 0;
  uint32_t colour = kWhite, style = 0;
  size_t lineStart = 0;
  bool pending = false, inTag = false;
  std::string tag;

  auto closeRun = [&] {
    if (!pending) return;
    pending = false;
    CreditsRun& r = runs.back();
    lineWidth += m.width(r.text.c_str(), r.style, r.size);
  };
  auto closeLine = [&] {
    closeRun();
    float ascent = 0, descent = 0;
    // An empty line has no runs to measure, so its height comes from the size and style in force.
    if (lineStart == runs.size()) {
      ascent = m.ascent(style) * size;
      descent = m.descent(style) * size;
    }
    for (size_t i = lineStart; i < runs.size(); ++i) {
      ascent = std::max(ascent, m.ascent(runs[i].style) * runs[i].size);
      descent = std::max(descent, m.descent(runs[i].style) * runs[i].size);
    }
    y += ascent;
    // Until here x counts from the line's start. On 1280 units, runs 200 and 100 wide are shifted
    // by 490, to 490 and 690.
    const float shift = (screenWidth - lineWidth) * 0.5f;
    for (size_t i = lineStart; i < runs.size(); ++i) {
      runs[i].baseline = y;
      runs[i].x += shift;
    }
    y += descent;
    lineWidth = 0;
    lineStart = runs.size();
  };

  for (char c : text) {
    if (c == '\r') continue;
    if (inTag) {
      // A tag takes in everything up to the closing bracket, line breaks too, so text after an
      // unclosed bracket is not shown.
      if (c == ']') {
        ApplyTag(tag, &size, &colour, &style);
        inTag = false;
      } else {
        tag += c;
      }
      continue;
    }
    if (c == '[') {
      closeRun();
      inTag = true;
      tag.clear();
    } else if (c == '\n') {
      closeLine();
    } else {
      // A run starts only with its first character, so tags that follow each other leave no empty
      // runs.
      if (!pending) {
        CreditsRun r;
        r.x = lineWidth;
        r.size = size;
        r.colour = colour;
        r.style = style;
        runs.push_back(r);
        pending = true;
      }
      runs.back().text += c;
    }
  }
  // Closes a last line that has no line break; a text that ends in one gets no further line.
  if (pending || lineStart < runs.size()) closeLine();
  if (height) *height = y;
  return runs;
}

// The offset goes from -screen, with the text just below the bottom edge, to textHeight, with it
// gone at the top: 720 and 2280 make 3000 units.
CreditsScroll::CreditsScroll(float screen, float textHeight)
    : duration((screen + textHeight) / kSpeed), offset(-screen), screenHeight(screen) {}

bool CreditsScroll::Advance(uint32_t frameMs, uint32_t previousMs) {
  // The mean of the last two frame times in seconds: 16 and 18 ms give 0.017. The cap keeps a
  // stall from making the text jump.
  const float seconds = std::min(float(frameMs + previousMs) * 0.0005f, kLongestFrame);
  elapsed += seconds;
  if (elapsed >= duration) return false;
  offset += seconds * kSpeed;
  return true;
}

void CreditsScroll::SkipGone(const std::vector<CreditsRun>& runs, const CreditsMetrics& m,
                             size_t* first) const {
  while (*first < runs.size()) {
    const CreditsRun& r = runs[*first];
    // Baselines only grow along the runs and the offset only grows with time, so first never has
    // to go back.
    if (r.baseline + m.descent(r.style) * r.size - offset >= 0) break;
    ++*first;
  }
}

bool FE_ShowCredits() {
  std::string text;
  GameFile* file = OpenGameFile(kCreditsFile);
  if (!file) {
    DebugLog("FE_ShowCredits: %s not found\n", kCreditsFile);
    return false;
  }
  text.resize(file->size);
  const uint32_t got = file->size ? ReadGameFile(file, text.data(), file->size) : 0;
  CloseGameFile(file);
  if (got != text.size()) {
    DebugLog("FE_ShowCredits: %s could not be read\n", kCreditsFile);
    return false;
  }
  ViewRecord& view = Views[0];
  float width = view.ViewHud.UnitsWidth, height = view.ViewHud.UnitsHeight;
  if (width <= 0 || height <= 0) {
    width = view.Viewport.Width > 0 ? float(view.Viewport.Width) : 1280.0f;
    height = view.Viewport.Height > 0 ? float(view.Viewport.Height) : 720.0f;
  }
  const CreditsMetrics metrics = EngineCreditsMetrics();
  float total = 0;
  const std::vector<CreditsRun> runs = LayoutCredits(text, width, metrics, &total);
  DebugLog("FE_ShowCredits: %zu runs, %.0f units high\n", runs.size(), total);
  if (g_QuitGame.load()) return false;

  // The early returns lie above this line and the loop is left only by break, so the saved view is
  // restored on every way out.
  ViewRecord* savedView = CurrentView;
  CurrentView = &view;
  CreditsScroll scroll(height, total);
  size_t first = 0;
  uint32_t last = platform::TimeGetTime(), previousMs = 0;
  bool finished = false;
  for (;;) {
    const uint32_t now = platform::TimeGetTime();
    // Unsigned, so it stays right when the counter wraps: 0x10 - 0xFFFFFFF0 is 32 ms.
    const uint32_t ms = now - last;
    last = now;
    if (!scroll.Advance(ms, previousMs)) {
      finished = true;
      break;
    }
    previousMs = ms;
    BeginSceneFrame();
    if (DeviceD3D) DeviceD3D->Clear(0, nullptr, gfx::D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    Set2DVirtualProjection();
    scroll.SkipGone(runs, metrics, &first);
    for (size_t i = first; i < runs.size(); ++i) {
      const CreditsRun& r = runs[i];
      if (r.baseline - metrics.ascent(r.style) * r.size - scroll.offset >= height) break;
      const float y = r.baseline - scroll.offset;
      DrawFontText(FontOf(r.style), r.text.c_str(), r.x, y, r.size, r.colour, 0.0f, 0, false);
      if (r.style & kCreditsUnderline) {
        // The font files give no underline position of their own: the line
        // lies in the descender area, 0.4 of the font's descent below the
        // baseline, 0.06 of the size thick (at least a pixel).
        const float w = metrics.width(r.text.c_str(), r.style, r.size);
        const float u = y + metrics.descent(r.style) * r.size * 0.4f;
        DrawRoundedRect2D(r.x, u, r.x + w, u + std::max(r.size * 0.06f, 1.0f), 0, 0, 0, 0, r.colour, false);
      }
    }
    Flush2DBatch();
    EndSceneAndPresent();
    PollInput(false);
    bool pressed = g_QuitGame.load();
    for (int p = 1; p <= kInputPorts && !pressed; ++p) {
      const PlayerInputRecord& in = PlayerInput[p];
      // A bit has to be both set and changed, so a button merely held down does not stop the
      // credits.
      pressed = (in.actions & in.actionsChanged) != 0 || (in.navigation & in.navigationChanged) != 0;
    }
    if (pressed) break;
  }
  CurrentView = savedView;
  DebugLog("FE_ShowCredits: %s\n", finished ? "scrolled through" : "stopped");
  return finished;
}
