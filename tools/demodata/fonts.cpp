// The engine's fonts, drawn from one small 5 x 7 pixel alphabet: the nine
// vector fonts of "stdstuff" (each lit stroke a soft-edged box; bold boxes
// are wider, italics lean), the fixed 8 x 14 font sheet "Font1", and the
// proportional engine font "EngineFont1" with the picture
// "EngineFont1_.tga" its metrics are measured from. And the GUI's fonts of
// "FrontEnd2\Fonts": the two vector fonts, the bitmap font "BmpFont" (the
// alphabet at twice its size, with kerning of a few pairs) and the glyph font
// "Glyphs" of named pictures (the controller buttons and the list marks).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "demodata.h"
#include "writers/btf_writer.h"
#include "writers/ptx_writer.h"
#include "writers/tga_writer.h"
#include "writers/vtf_writer.h"

namespace {

using testsupport::VtfFontGlyph;
using testsupport::VtfMesh;

// Rows from the top, '#' lit; the glyphs sit on the baseline under row 6.
struct PixelGlyph {
  uint32_t codePoint;
  const char* rows;  // seven groups of five, separated by spaces
};

constexpr PixelGlyph kAlphabet[] = {
    {'!', "..#.. ..#.. ..#.. ..#.. ..#.. ..... ..#.."},
    {'"', ".#.#. .#.#. ..... ..... ..... ..... ....."},
    {'#', ".#.#. ##### .#.#. .#.#. .#.#. ##### .#.#."},
    {'$', "..#.. .#### #.#.. .###. ..#.# ####. ..#.."},
    {'%', "##... ##..# ...#. ..#.. .#... #..## ...##"},
    {'&', ".##.. #..#. #.#.. .#... #.#.# #..#. .##.#"},
    {'\'', "..#.. ..#.. ..... ..... ..... ..... ....."},
    {'(', "...#. ..#.. .#... .#... .#... ..#.. ...#."},
    {')', ".#... ..#.. ...#. ...#. ...#. ..#.. .#..."},
    {'*', "..... ..#.. #.#.# .###. #.#.# ..#.. ....."},
    {'+', "..... ..#.. ..#.. ##### ..#.. ..#.. ....."},
    {',', "..... ..... ..... ..... .##.. ..#.. .#..."},
    {'-', "..... ..... ..... ##### ..... ..... ....."},
    {'.', "..... ..... ..... ..... ..... .##.. .##.."},
    {'/', "....# ...#. ...#. ..#.. .#... .#... #...."},
    {'0', ".###. #...# #..## #.#.# ##..# #...# .###."},
    {'1', "..#.. .##.. ..#.. ..#.. ..#.. ..#.. .###."},
    {'2', ".###. #...# ....# ...#. ..#.. .#... #####"},
    {'3', "##### ...#. ..#.. ...#. ....# #...# .###."},
    {'4', "...#. ..##. .#.#. #..#. ##### ...#. ...#."},
    {'5', "##### #.... ####. ....# ....# #...# .###."},
    {'6', "..##. .#... #.... ####. #...# #...# .###."},
    {'7', "##### ....# ...#. ..#.. .#... .#... .#..."},
    {'8', ".###. #...# #...# .###. #...# #...# .###."},
    {'9', ".###. #...# #...# .#### ....# ...#. .##.."},
    {':', "..... .##.. .##.. ..... .##.. .##.. ....."},
    {';', "..... .##.. .##.. ..... .##.. ..#.. .#..."},
    {'<', "...#. ..#.. .#... #.... .#... ..#.. ...#."},
    {'=', "..... ..... ##### ..... ##### ..... ....."},
    {'>', ".#... ..#.. ...#. ....# ...#. ..#.. .#..."},
    {'?', ".###. #...# ....# ...#. ..#.. ..... ..#.."},
    {'@', ".###. #...# ....# .##.# #.#.# #.#.# .###."},
    {'A', ".###. #...# #...# ##### #...# #...# #...#"},
    {'B', "####. #...# #...# ####. #...# #...# ####."},
    {'C', ".###. #...# #.... #.... #.... #...# .###."},
    {'D', "###.. #..#. #...# #...# #...# #..#. ###.."},
    {'E', "##### #.... #.... ####. #.... #.... #####"},
    {'F', "##### #.... #.... ####. #.... #.... #...."},
    {'G', ".###. #...# #.... #.### #...# #...# .####"},
    {'H', "#...# #...# #...# ##### #...# #...# #...#"},
    {'I', ".###. ..#.. ..#.. ..#.. ..#.. ..#.. .###."},
    {'J', "..### ...#. ...#. ...#. ...#. #..#. .##.."},
    {'K', "#...# #..#. #.#.. ##... #.#.. #..#. #...#"},
    {'L', "#.... #.... #.... #.... #.... #.... #####"},
    {'M', "#...# ##.## #.#.# #.#.# #...# #...# #...#"},
    {'N', "#...# #...# ##..# #.#.# #..## #...# #...#"},
    {'O', ".###. #...# #...# #...# #...# #...# .###."},
    {'P', "####. #...# #...# ####. #.... #.... #...."},
    {'Q', ".###. #...# #...# #...# #.#.# #..#. .##.#"},
    {'R', "####. #...# #...# ####. #.#.. #..#. #...#"},
    {'S', ".#### #.... #.... .###. ....# ....# ####."},
    {'T', "##### ..#.. ..#.. ..#.. ..#.. ..#.. ..#.."},
    {'U', "#...# #...# #...# #...# #...# #...# .###."},
    {'V', "#...# #...# #...# #...# #...# .#.#. ..#.."},
    {'W', "#...# #...# #...# #.#.# #.#.# #.#.# .#.#."},
    {'X', "#...# #...# .#.#. ..#.. .#.#. #...# #...#"},
    {'Y', "#...# #...# .#.#. ..#.. ..#.. ..#.. ..#.."},
    {'Z', "##### ....# ...#. ..#.. .#... #.... #####"},
    {'[', ".###. .#... .#... .#... .#... .#... .###."},
    {'\\', "#.... .#... .#... ..#.. ...#. ...#. ....#"},
    {']', ".###. ...#. ...#. ...#. ...#. ...#. .###."},
    {'^', "..#.. .#.#. #...# ..... ..... ..... ....."},
    {'_', "..... ..... ..... ..... ..... ..... #####"},
    {'`', ".#... ..#.. ..... ..... ..... ..... ....."},
    {'a', "..... ..... .###. ....# .#### #...# .####"},
    {'b', "#.... #.... #.##. ##..# #...# #...# ####."},
    {'c', "..... ..... .###. #.... #.... #...# .###."},
    {'d', "....# ....# .##.# #..## #...# #...# .####"},
    {'e', "..... ..... .###. #...# ##### #.... .###."},
    {'f', "..##. .#..# .#... ###.. .#... .#... .#..."},
    {'g', "..... .#### #...# #...# .#### ....# .###."},
    {'h', "#.... #.... #.##. ##..# #...# #...# #...#"},
    {'i', "..#.. ..... .##.. ..#.. ..#.. ..#.. .###."},
    {'j', "...#. ..... ..##. ...#. ...#. #..#. .##.."},
    {'k', "#.... #.... #..#. #.#.. ##... #.#.. #..#."},
    {'l', ".##.. ..#.. ..#.. ..#.. ..#.. ..#.. .###."},
    {'m', "..... ..... ##.#. #.#.# #.#.# #...# #...#"},
    {'n', "..... ..... #.##. ##..# #...# #...# #...#"},
    {'o', "..... ..... .###. #...# #...# #...# .###."},
    {'p', "..... ..... ####. #...# ####. #.... #...."},
    {'q', "..... ..... .##.# #..## .#### ....# ....#"},
    {'r', "..... ..... #.##. ##..# #.... #.... #...."},
    {'s', "..... ..... .###. #.... .###. ....# ####."},
    {'t', ".#... .#... ###.. .#... .#... .#..# ..##."},
    {'u', "..... ..... #...# #...# #...# #..## .##.#"},
    {'v', "..... ..... #...# #...# #...# .#.#. ..#.."},
    {'w', "..... ..... #...# #...# #.#.# #.#.# .#.#."},
    {'x', "..... ..... #...# .#.#. ..#.. .#.#. #...#"},
    {'y', "..... ..... #...# #...# .#### ....# .###."},
    {'z', "..... ..... ##### ...#. ..#.. .#... #####"},
    {'{', "...#. ..#.. ..#.. .#... ..#.. ..#.. ...#."},
    {'|', "..#.. ..#.. ..#.. ..#.. ..#.. ..#.. ..#.."},
    {'}', ".#... ..#.. ..#.. ...#. ..#.. ..#.. .#..."},
    {'~', "..... ..... .#... #.#.# ...#. ..... ....."},
    {0x20AC, "..### .#... ####. .#... ####. .#... ..###"},  // euro sign
};
// Characters the alphabet lacks: a hollow box.
constexpr PixelGlyph kMissing = {0xFFFF, "..... ####. #..#. #..#. #..#. ####. ....."};

struct Bitmap {
  bool lit[7][5] = {};
  int minCol = 5, maxCol = -1;  // lit column range; empty when maxCol < minCol
  int Width() const { return maxCol >= minCol ? maxCol - minCol + 1 : 0; }
};

Bitmap Parse(const PixelGlyph& g) {
  Bitmap b;
  const char* p = g.rows;
  for (int r = 0; r < 7; ++r, ++p)
    for (int c = 0; c < 5; ++c, ++p) {
      b.lit[r][c] = *p == '#';
      if (b.lit[r][c]) b.minCol = std::min(b.minCol, c), b.maxCol = std::max(b.maxCol, c);
    }
  return b;
}

const PixelGlyph* Find(uint32_t cp) {
  for (const PixelGlyph& g : kAlphabet)
    if (g.codePoint == cp) return &g;
  return nullptr;
}

// ---- Vector fonts ------------------------------------------------------------

struct Style {
  float bold;  // each box grows by this many pixels on every side
  float skew;  // italic lean, x per y
};

// The shape of a text font in units of the text size: the width and the
// height of one pixel of the alphabet (its caps are 7 high) and the font's
// metrics.
struct Proportions {
  float pixelX, pixelY;
  float height, top, descent, lineGap;
};
// The engine's fonts: caps as tall as the text size, lines 1.2 apart.
constexpr Proportions kEngineFont = {1.0f / 7.0f, 1.0f / 7.0f, 1.0f, 1.0f, 0.3f, 0.2f};
// The menus' fonts, proportioned as a typeset font is: caps 0.63 of the
// size with the rest of the line above them and under the baseline, letters
// narrower than high. A text sized to its box leaves room round its letters,
// a focused item drawn larger keeps clear of its neighbours, and a title
// fits the title area.
constexpr Proportions kMenuFont = {0.072f, 0.09f, 1.0f, 0.8f, 0.2f, 0.2f};

// The lit pixels as boxes: every horizontal and every vertical run of two or
// more, and lone pixels. Each boundary between two lit pixels lies inside a
// run, so the soft edges show only on the outline.
VtfMesh StrokeMesh(const Bitmap& b, const Style& s, float px, float py) {
  VtfMesh mesh;
  auto lit = [&](int r, int c) { return r >= 0 && r < 7 && c >= 0 && c < 5 && b.lit[r][c]; };
  auto box = [&](int c0, int r0, int c1, int r1) {  // inclusive pixel ranges
    const float gx = s.bold * px, gy = s.bold * py, left = 0.5f * px + gx;
    float x0 = left + float(c0 - b.minCol) * px - gx, x1 = left + float(c1 - b.minCol + 1) * px + gx;
    float y1 = float(7 - r0) * py + gy, y0 = float(7 - r1 - 1) * py - gy;
    mesh.Append(testsupport::SoftBox(x0, y0, x1, y1, s.skew));
  };
  for (int r = 0; r < 7; ++r)
    for (int c = 0; c < 5; ++c) {
      if (!lit(r, c)) continue;
      if (lit(r, c + 1) && !lit(r, c - 1)) {
        int e = c;
        while (lit(r, e + 1)) ++e;
        box(c, r, e, r);
      }
      if (lit(r + 1, c) && !lit(r - 1, c)) {
        int e = r;
        while (lit(e + 1, c)) ++e;
        box(c, r, c, e);
      }
      if (!lit(r, c - 1) && !lit(r, c + 1) && !lit(r - 1, c) && !lit(r + 1, c)) box(c, r, c, r);
    }
  return mesh;
}

VtfFontGlyph TextGlyph(uint32_t cp, const Bitmap& b, const Style& s, const Proportions& p) {
  VtfFontGlyph g;
  g.codePoint = cp;
  g.mesh = StrokeMesh(b, s, p.pixelX, p.pixelY);
  g.advanceX = (float(b.Width()) + 1.0f + 2.0f * s.bold) * p.pixelX;
  return g;
}

std::string TextFont(const Style& s, const Proportions& p = kEngineFont) {
  std::vector<VtfFontGlyph> glyphs;
  VtfFontGlyph space;
  space.codePoint = ' ';
  space.advanceX = 3.0f * p.pixelX;
  glyphs.push_back(space);
  for (const PixelGlyph& pg : kAlphabet) glyphs.push_back(TextGlyph(pg.codePoint, Parse(pg), s, p));
  return testsupport::BuildVtf(testsupport::BuildVtfFont(glyphs, '?', p.height, p.top, p.descent, p.lineGap));
}

// Arrows: a shaft and a head, pointing right, turned in steps of 90 degrees.
VtfFontGlyph Arrow(uint32_t cp, int quarterTurns) {
  auto turn = [&](float x, float y) {
    x -= 0.5f, y -= 0.5f;
    for (int k = 0; k < quarterTurns; ++k) {
      float t = x;
      x = -y, y = t;
    }
    return std::pair<float, float>{x + 0.5f, y + 0.5f};
  };
  VtfFontGlyph g;
  g.codePoint = cp;
  g.advanceX = 1.0f;
  g.mesh.Append(
      testsupport::SoftPolygon({turn(0.1f, 0.4f), turn(0.6f, 0.4f), turn(0.6f, 0.6f), turn(0.1f, 0.6f)}));
  g.mesh.Append(testsupport::SoftPolygon({turn(0.5f, 0.12f), turn(0.95f, 0.5f), turn(0.5f, 0.88f)}));
  return g;
}

std::string ArrowsFont() {
  std::vector<VtfFontGlyph> glyphs;
  const std::pair<uint32_t, int> arrows[] = {{0x2190, 2}, {0x2191, 1}, {0x2192, 0}, {0x2193, 3},
                                             {'<', 2},    {'^', 1},    {'>', 0},    {'v', 3}};
  for (const auto& a : arrows) glyphs.push_back(Arrow(a.first, a.second));
  VtfFontGlyph dot;
  dot.codePoint = '.';
  dot.advanceX = 1.0f;
  dot.mesh = testsupport::SoftBox(0.35f, 0.35f, 0.65f, 0.65f);
  glyphs.push_back(dot);
  return testsupport::BuildVtf(testsupport::BuildVtfFont(glyphs, '.', 1.0f, 1.0f, 0.0f, 0.2f));
}

// ---- Bitmap fonts ----------------------------------------------------------------

constexpr uint32_t kInk = 0xFFFFFFFFu;

// "Font1": characters 32 to 95 in cells of 8 texels, each 14 rows high at
// the top of a 512 x 32 sheet; the background is transparent black, as the
// font is drawn without blending.
testsupport::PtxFile FixedFontSheet() {
  std::vector<uint32_t> sheet(512 * 32, 0x00000000u);
  for (uint32_t c = 33; c <= 95; ++c) {
    const PixelGlyph* pg = Find(c);
    if (!pg) continue;
    Bitmap b = Parse(*pg);
    for (int r = 0; r < 7; ++r)
      for (int x = 0; x < 5; ++x)
        if (b.lit[r][x]) sheet[size_t(3 + r) * 512 + (c - 32) * 8 + 1 + size_t(x)] = kInk;
  }
  return testsupport::MakeArgbPtx(512, 32, 1,
                                  [&](uint32_t x, uint32_t y, uint32_t) { return sheet[y * 512 + x]; });
}

// "EngineFont1": the characters 33 to 255 at twice the pixel size (14 rows
// in bands of 16 from row 1), two empty columns apart; characters the
// alphabet lacks are a hollow box, byte 0x80 the euro sign. The picture the
// metrics are measured from marks each glyph's columns in the band's last
// row, so glyphs with a gap between their strokes stay one glyph.
void EngineFontSheets(std::vector<uint32_t>* sheet, std::vector<uint32_t>* measured) {
  sheet->assign(256 * 256, 0x00FFFFFFu);
  *measured = *sheet;
  int x = 0, top = 1;
  for (uint32_t c = 33; c <= 255; ++c) {
    const PixelGlyph* pg = Find(c == 0x80 ? 0x20AC : c);
    Bitmap b = Parse(pg ? *pg : kMissing);
    const int w = b.Width() * 2;
    if (x + w > 256) x = 0, top += 16;
    if (top + 15 > 256) break;
    for (int r = 0; r < 14; ++r)
      for (int col = 0; col < w; ++col)
        if (b.lit[r / 2][b.minCol + col / 2]) {
          (*sheet)[size_t(top + r) * 256 + size_t(x + col)] = kInk;
          (*measured)[size_t(top + r) * 256 + size_t(x + col)] = kInk;
        }
    for (int col = 0; col < w; ++col) (*measured)[size_t(top + 14) * 256 + size_t(x + col)] = 0x20FFFFFFu;
    x += w + 2;
  }
}

// ---- The GUI's bitmap fonts ----------------------------------------------------------

// The alphabet at twice its size as alpha bitmaps, two pixels a font pixel;
// 14 pixels (the cap height) make one font unit.
testsupport::BtfFontGlyph BitmapGlyph(uint32_t cp, const Bitmap& b) {
  testsupport::BtfFontGlyph g;
  g.codePoint = cp;
  g.width = std::max(b.Width(), 1) * 2;
  g.height = 14;
  g.alpha.assign(size_t(g.width) * size_t(g.height), 0);
  for (int r = 0; r < 14; ++r)
    for (int c = 0; c < g.width; ++c)
      if (b.Width() > 0 && b.lit[r / 2][b.minCol + c / 2])
        g.alpha[size_t(r) * size_t(g.width) + size_t(c)] = 0xFF;
  g.advance = float(g.width + 2);
  return g;
}

std::string BitmapTextFont() {
  std::vector<testsupport::BtfFontGlyph> glyphs;
  testsupport::BtfFontGlyph space;
  space.codePoint = ' ';
  space.advance = 6;
  glyphs.push_back(space);
  for (const PixelGlyph& pg : kAlphabet) {
    glyphs.push_back(BitmapGlyph(pg.codePoint, Parse(pg)));
    // 'A', 'T', 'V', 'Y' in kerning classes: "AV", "AT", "TA" ... close up.
    for (auto [cp, cls] : {std::pair<uint32_t, uint16_t>{'A', 1}, {'V', 2}, {'T', 2}, {'Y', 2}})
      if (pg.codePoint == cp) glyphs.back().kerningClass = cls;
  }
  const std::vector<testsupport::KerningPair> kerning = {{1, 2, -2.0f / 14}, {2, 1, -2.0f / 14}};
  return testsupport::BuildBtf(
      testsupport::BuildBtfFont(glyphs, '?', 256, 128, 14, 1.0f, 1.0f, 0.3f, 0.2f, kerning));
}

// A named picture of 20 x 20 pixels: a disc with a letter cut out (the
// buttons), or a mark drawn on its own.
testsupport::BtfFontGlyph NamedGlyph(const char* name, char letter, bool disc) {
  testsupport::BtfFontGlyph g;
  g.name = name;
  g.width = g.height = 20;
  g.baseline = 3;
  g.advance = 22;
  g.alpha.assign(400, 0);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) {
      const float dx = float(x) - 9.5f, dy = float(y) - 9.5f;
      const float d = std::sqrt(dx * dx + dy * dy);
      if (disc) g.alpha[size_t(y) * 20 + size_t(x)] = uint8_t(std::clamp((10.0f - d) * 255.0f, 0.0f, 255.0f));
    }
  const PixelGlyph* pg = Find(uint32_t(letter));
  if (!pg) return g;
  const Bitmap b = Parse(*pg);
  const int x0 = 10 - b.Width(), y0 = 3;
  for (int r = 0; r < 14; ++r)
    for (int c = 0; c < b.Width() * 2; ++c)
      if (b.lit[r / 2][b.minCol + c / 2]) g.alpha[size_t(y0 + r) * 20 + size_t(x0 + c)] = disc ? 0 : 0xFF;
  return g;
}

// The lock that marks a locked entry: a padlock in colour (a steel shackle
// over a brass body with a dark keyhole), standing on the baseline and as
// tall as the menu font's capitals (0.63 of the text size: 9 of the 14
// pixels of a unit), so that it keeps within its row.
testsupport::BtfFontGlyph LockGlyph() {
  static const char* const kRows[] = {
      "..ssss..", ".s....s.", ".s....s.", ".s....s.", "bbbbbbbb",
      "bbbkkbbb", "bbbkkbbb", "bbbbbbbb", "bbbbbbbb",
  };
  testsupport::BtfFontGlyph g;
  g.name = "Schloss";
  g.width = 8;
  g.height = 9;
  g.baseline = 0;
  g.advance = 11;
  for (const char* row : kRows)
    for (int x = 0; x < g.width; ++x) {
      const char c = row[x];
      g.argb.push_back(c == 's' ? 0xFFB8BCC8u : c == 'b' ? 0xFFD8A040u : c == 'k' ? 0xFF301C0Cu : 0u);
    }
  return g;
}

std::string GlyphFont() {
  const std::vector<testsupport::BtfFontGlyph> glyphs = {
      NamedGlyph("AButton", 'A', true), NamedGlyph("BButton", 'B', true), NamedGlyph("XButton", 'X', true),
      NamedGlyph("YButton", 'Y', true), LockGlyph(),                      NamedGlyph("FChen", '*', false),
      NamedGlyph("HChen", '+', false),  NamedGlyph("Pin", '!', false),
  };
  return testsupport::BuildBtf(testsupport::BuildBtfFont(glyphs, 0, 128, 64, 14, 1.0f, 1.0f, 0.3f, 0.2f));
}

void WriteFonts(const demodata::Tree& tree) {
  const Style regular{0.0f, 0.0f}, bold{0.15f, 0.0f}, italic{0.0f, 0.2f}, boldItalic{0.15f, 0.2f};
  for (const char* family : {"HUDFont", "VecFont"}) {
    const std::string base = std::string("stdstuff/") + family;
    demodata::WriteFile(tree.game, base + ".vtf", TextFont(regular));
    demodata::WriteFile(tree.game, base + "_B.vtf", TextFont(bold));
    demodata::WriteFile(tree.game, base + "_I.vtf", TextFont(italic));
    demodata::WriteFile(tree.game, base + "_BI.vtf", TextFont(boldItalic));
  }
  demodata::WriteFile(tree.game, "stdstuff/Arrows.vtf", ArrowsFont());
  demodata::WriteFile(tree.game, "FrontEnd2/Fonts/VecFont.vtf", TextFont(regular, kMenuFont));
  demodata::WriteFile(tree.game, "FrontEnd2/Fonts/VecFont_B.vtf", TextFont(bold, kMenuFont));
  demodata::WriteFile(tree.game, "FrontEnd2/Fonts/BmpFont.btf", BitmapTextFont());
  demodata::WriteFile(tree.game, "FrontEnd2/Fonts/Glyphs.btf", GlyphFont());

  demodata::WriteFile(tree.game, "stdstuff/Font1.PTX", testsupport::BuildPtx(FixedFontSheet()));
  std::vector<uint32_t> sheet, measured;
  EngineFontSheets(&sheet, &measured);
  demodata::WriteFile(
      tree.game, "stdstuff/EngineFont1.PTX",
      testsupport::BuildPtx(testsupport::MakeArgbPtx(
          256, 256, 1, [&](uint32_t x, uint32_t y, uint32_t) { return sheet[y * 256 + x]; })));
  testsupport::TgaImage tga;
  tga.width = tga.height = 256;
  tga.bits = 32;
  tga.argb = measured;
  demodata::WriteFile(tree.game, "stdstuff/EngineFont1_.tga", testsupport::BuildTga(tga));
}

demodata::Registrar g_Fonts(31, "fonts", WriteFonts);

}  // namespace
