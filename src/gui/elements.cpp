/*
 * Implements the picture, text, input, box, list and cache elements and the functions that create
 * them. A factory makes the element under its parent, fetches its resources by file name and type,
 * and leaves it to the tree; the element holds counted references that its destructor gives back.
 * Texts are measured with the same layout code for fitting boxes, limiting input and placing the
 * caret. The list creates all its items at once and shows a window of them, moving the focus, the
 * window and the scroll parts together when a button arrives.
 */
#include "gui/elements.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "gui/fonts.h"
#include "gui/gui_context.h"
#include "gui/resource.h"
#include "gui/text_layout.h"

namespace QorGui {

namespace {

// Shared by all lists. Each maker is tested before it is called, so a list also works without
// animators.
ListAnimatorMakers g_ListAnimators;

// A resource of the file when it is of the wanted type; anything else is let go.
template <class T>
T* GetTyped(GuiContext* context, const char* file, const char* typeName) {
  if (!context || !context->resourceManager || !file) return nullptr;
  Resource* r = context->resourceManager->GetResource(file, nullptr);
  if (r && std::strcmp(r->GetTypeName(), typeName) != 0) {
    ReleaseResource(r);
    return nullptr;
  }
  // The name comparison above is what makes this cast valid. The caller gets the reference with
  // the pointer and has to keep it or release it.
  return static_cast<T*>(r);
}

GuiRect RectOf(const Element& e) {
  return {e.x, e.y, e.x + e.width, e.y + e.height};
}

// A text as text elements draw it: the shadow (flag 0x80) and the text, in
// the focus colour while focused with flag 0x40.
void DrawElementText(IRenderer* r, const Element& e, const Rsc_Font* font, const Rsc_Font* glyphFont,
                     const char* text, float size, uint32_t flags) {
  if (!font) return;
  // Both flags are needed: a focused element without kFlagFocusColour keeps its normal colour.
  const uint32_t colour = (e.flags & (kFlagFocused | kFlagFocusColour)) == (kFlagFocused | kFlagFocusColour)
                              ? e.focusColour
                              : e.colour;
  const GuiRect rect = RectOf(e);
  const float scaled = size * e.textScale;
  if (e.flags & kFlagTextShadow) {
    // The shadow distance changes twice as fast as the text scale: at a scale of 1.5 the factor is
    // 2, so offsets of 2 and 1.5 become 4 and 3; at 0.5 it is 0 and the shadow lies exactly under
    // the text.
    const float f = (e.textScale - 1.0f) * 2.0f + 1.0f;
    const float dx = e.shadowOffsetX * f, dy = e.shadowOffsetY * f;
    r->DrawText(font, glyphFont, text, {rect.x0 + dx, rect.y0 + dy, rect.x1 + dx, rect.y1 + dy}, scaled,
                e.shadowColour, flags, kEncodingDefault);
  }
  r->DrawText(font, glyphFont, text, rect, scaled, colour, flags, kEncodingDefault);
}

// The width a text takes laid out centred in one line (Windows-1252).
float LaidOutWidth(const Rsc_Font* font, const Rsc_Font* glyphFont, float size, const char* text) {
  // The rectangle may be empty because word wrap is off and only the measured width is used.
  const float rect[4] = {0, 0, 0, 0};
  TextLayout l;
  InitTextLayout(&l, font, glyphFont, size, 0xFFFFFFFFu, kAlignCentre | kAlignMiddle, kEncodingCp1252, rect,
                 text);
  return l.widest;
}

float TextSizeFor(const Rsc_Font* font, float height) {
  // The size is the box height divided by the font's height: 48 with a font height of 1.2 gives
  // 40. Without a usable font it is 10, which also avoids dividing by zero.
  return font && font->Height() > 0 ? height / font->Height() : 10.0f;
}

}  // namespace

void SetListAnimatorMakers(const ListAnimatorMakers& makers) {
  // Lists take the arrow, flyIn and focus makers while they are built, so the makers have to be
  // set before the first list is created.
  g_ListAnimators = makers;
}

// ---- Image -----------------------------------------------------------------------------------

Elem_Image::~Elem_Image() {
  ReleaseResource(image);
}

Elem_Image* Elem_Image::Create(Element* parent) {
  return parent ? new Elem_Image(parent, parent->context) : nullptr;
}

void Elem_Image::SetImage(Rsc_Image* newImage) {
  // The new reference is taken before the old one is given back, so setting the same image again
  // cannot free it in between.
  if (newImage) newImage->AddRef();
  ReleaseResource(image);
  image = newImage;
  // The section and the wrap mode start afresh with every image, so callers set uv and wrap after
  // this call.
  uv = {0, 0, 1, 1};
  wrap = false;
}

void Elem_Image::Draw(IRenderer* r) {
  if (image) {
    if (wrap) {
      // Wrapping is a state of the renderer; it is switched off again so that later images are not
      // drawn with it.
      r->SetWrap(true);
      r->DrawImage(RectOf(*this), uv, colour, image);
      r->SetWrap(false);
    } else {
      r->DrawImage(RectOf(*this), uv, colour, image);
    }
  }
  DrawChildren(r);
}

// ---- Text ------------------------------------------------------------------------------------

Elem_Text::~Elem_Text() {
  delete[] text;
  ReleaseResource(font);
  ReleaseResource(glyphFont);
}

Elem_Text* Elem_Text::Create(Element* parent) {
  return parent ? new Elem_Text(parent, parent->context) : nullptr;
}

void Elem_Text::SetText(const char* newText) {
  // The old text is freed before the new one is copied, so newText must not point into it. Null
  // leaves the element without a text.
  delete[] text;
  text = nullptr;
  if (!newText) return;
  const size_t n = std::strlen(newText);
  text = new char[n + 1];
  std::memcpy(text, newText, n + 1);
}

namespace {

// The widest line and the height of `text` as the font lays it out at
// `size` within `width` (word wrap and lines as `layoutFlags` say).
void MeasureLaidOutText(Rsc_Font* font, Rsc_Font* glyphFont, float size, uint32_t layoutFlags, float width,
                        const char* text, float* measuredWidth, float* measuredHeight) {
  *measuredWidth = *measuredHeight = 0;
  if (!font || !text) return;
  const float rect[4] = {0, 0, std::max(width, 0.0f), 0};
  // Laid out centred, the layout measures every line.
  TextLayout l;
  // Only the line and wrap flags are taken over from the element; its own alignment is handled by
  // the callers, which move the box.
  InitTextLayout(&l, font, glyphFont, size, 0xFFFFFFFFu,
                 kAlignCentre | (layoutFlags & (kMultiLine | kWordWrap)), kEncodingCp1252, rect, text);
  *measuredWidth = l.widest;
  *measuredHeight = l.totalHeight;
}

// The box's new top for a text `measured` high, kept where the vertical
// alignment put it.
float FittedTop(float y, float height, float measured, uint32_t layoutFlags) {
  const uint32_t vertical = layoutFlags & kAlignVerticalMask;
  // For y 100, height 60 and a text 20 high, middle gives 120, bottom 140 and top 100.
  if (vertical == kAlignMiddle) return y + (height - measured) * 0.5f;
  if (vertical == kAlignBottom) return y + height - measured;
  return y;
}

}  // namespace

void Elem_Text::FitToText() {
  float measuredWidth = 0, measuredHeight = 0;
  // Measured at `size` alone; textScale is not included.
  MeasureLaidOutText(font, glyphFont, size, layoutFlags, width, text, &measuredWidth, &measuredHeight);
  const bool wraps = (layoutFlags & kWordWrap) != 0;
  // A wrapped text keeps its box width, since that width decided where the lines break. Otherwise
  // the box shrinks around the text: with x 100, width 200 and a text 80 wide, centred gives x 160
  // and right-aligned x 220.
  if (!wraps) {
    const uint32_t horizontal = layoutFlags & kAlignHorizontalMask;
    if (horizontal == kAlignCentre) x += (width - measuredWidth) * 0.5f;
    if (horizontal == kAlignRight) x += width - measuredWidth;
  }
  // The position is worked out from the old size, so x and y must change before width and height.
  y = FittedTop(y, height, measuredHeight, layoutFlags);
  height = measuredHeight;
  if (!wraps) width = measuredWidth;
}

// Only the height is fitted. The width stays because it limits how much can be typed, as
// OnCharEvent checks.
void Elem_EditText::FitToText() {
  float measuredWidth = 0, measuredHeight = 0;
  MeasureLaidOutText(font, glyphFont, size, layoutFlags, width, Text(), &measuredWidth, &measuredHeight);
  if (!(measuredHeight > 0)) return;  // no text to fit to: the box stays
  y = FittedTop(y, height, measuredHeight, layoutFlags);
  height = measuredHeight;
}

void Elem_Text::Draw(IRenderer* r) {
  DrawElementText(r, *this, font, glyphFont, text, size, layoutFlags);
  DrawChildren(r);
}

// ---- Text input ------------------------------------------------------------------------------

Elem_EditText::Elem_EditText(Element* parent, GuiContext* context)
    : Element(parent, context), text(1, '\0') {}

Elem_EditText::~Elem_EditText() {
  ReleaseResource(font);
  ReleaseResource(glyphFont);
}

Elem_EditText* Elem_EditText::Create(Element* parent) {
  return parent ? new Elem_EditText(parent, parent->context) : nullptr;
}

void Elem_EditText::SetText(const char* newText) {
  // Null keeps the current text here, unlike in Elem_Text, where it clears it.
  if (!newText) return;
  // The terminating zero is stored too; the editing code keeps it at the end so that Text() can be
  // read as a C string.
  text.assign(newText, newText + std::strlen(newText) + 1);
  caret = std::clamp(caret, 0, Length());
}

// A fresh text is replaced by the first edit instead of being edited. Moving the caret counts as
// an edit, so Left on a fresh text leaves an empty line.
void Elem_EditText::ClearIfFresh() {
  if (!fresh) return;
  fresh = false;
  text.assign(1, '\0');
  caret = 0;
}

bool Elem_EditText::OnUpdate(float seconds) {
  // Counts down once per update; until it reaches 0, buttons and characters are dropped.
  if (lockFrames > 0) --lockFrames;
  blinkTime += seconds;
  return true;
}

void Elem_EditText::OnButtonDownEvent(ButtonID button, int) {
  if (lockFrames > 0) return;
  switch (button) {
    case kButtonLeft:
      ClearIfFresh();
      if (caret > 0) --caret;
      break;
    case kButtonRight:
      ClearIfFresh();
      if (caret < Length()) ++caret;
      break;
    case kButtonHome:
      ClearIfFresh();
      caret = 0;
      break;
    case kButtonEnd:
      ClearIfFresh();
      caret = Length();
      break;
    case kButtonDelete:
      ClearIfFresh();
      // The comparison with Length() keeps the terminating zero from being erased when the caret
      // is at the end.
      if (caret < Length()) text.erase(text.begin() + caret);
      break;
    default:
      break;  // swallowed: no navigation, not passed on
  }
}

void Elem_EditText::OnCharEvent(uint8_t c) {
  if (lockFrames > 0) return;
  // The control characters are Escape (27), Enter (13) and Backspace (8). They are handled before
  // the glyph test, which is meant for characters to insert.
  switch (c) {
    case 27:
      if (observer) observer->OnTextCanceled();
      return;
    case 13:
      // Enter on an empty line does nothing. A fresh text is handed over as it stands, because
      // ClearIfFresh is not called here.
      if (observer && Length() > 0) observer->OnTextEntered(Text());
      return;
    case 8:
      ClearIfFresh();
      if (caret > 0) {
        text.erase(text.begin() + caret - 1);
        --caret;
      }
      return;
    default:
      break;
  }
  // Tested before ClearIfFresh, so a character the font cannot show does not wipe a fresh text.
  if (!HasGlyph(font, c)) return;
  ClearIfFresh();
  std::string candidate(Text());
  candidate.insert(size_t(caret), 1, char(c));
  // The character is tried in a copy first and taken only when the whole line still fits at the
  // drawn size: in a box 200 wide, a line that would measure 205 is refused and the caret stays.
  if (width >= LaidOutWidth(font, glyphFont, size * textScale, candidate.c_str())) {
    text.insert(text.begin() + caret, char(c));
    ++caret;
  }
}

void Elem_EditText::Draw(IRenderer* r) {
  DrawElementText(r, *this, font, glyphFont, Text(), size, layoutFlags);
  // The caret is hidden and shown for about 0.28 s each: at 0.3 s the product is 1.08, odd after
  // truncation, so it shows; at 0.6 s it is 2.16 and it is hidden.
  if (font && int(blinkTime * 3.6f) % 2 == 1) {
    // The part before the caret (all of a fresh text), at most 255 characters.
    char prefix[kCaretMeasure + 1];
    const size_t n = std::min<size_t>(fresh ? size_t(Length()) : size_t(caret), kCaretMeasure);
    std::memcpy(prefix, Text(), n);
    prefix[n] = 0;
    const float scaled = size * textScale;
    const float whole = LaidOutWidth(font, glyphFont, scaled, Text());
    const float before = LaidOutWidth(font, glyphFont, scaled, prefix);
    const uint32_t h = layoutFlags & kAlignHorizontalMask;
    const float k = h == kAlignCentre ? 0.5f : h == kAlignRight ? 1.0f : 0.0f;
    // The free space is split by the alignment, then the width before the caret is added. With x
    // 100, width 200, a text 80 wide and 30 of it before the caret, left gives 130, centred 190
    // and right 250.
    const float cx = x + (width - whole) * k + before;
    r->DrawRect({cx, y - scaled, cx + 2, y + 2}, 0, 0, 0, 0, 0x80FFFFFFu);
  }
  DrawChildren(r);
}

// ---- Box -------------------------------------------------------------------------------------

void Elem_Box::Draw(IRenderer* r) {
  if (inverted)
    r->DrawInvertedRect(RectOf(*this), colour);
  else
    r->DrawRect(RectOf(*this), 15, cornerRadius, fadeWidth, cornerSegments, colour);
  DrawChildren(r);
}

// ---- List ------------------------------------------------------------------------------------

Elem_List1* Elem_List1::Create(Element* parent, Dlg_Params& params) {
  return parent ? new Elem_List1(parent, params) : nullptr;
}

Elem_List1::Elem_List1(Element* parent, Dlg_Params& p) : Element(parent, parent ? parent->context : nullptr) {
  idBase = p.idBase;
  // A negative count becomes 0 and there is at least one row. An empty list still has selected 0,
  // so item lookups must check the range.
  count = std::max(p.count, 0);
  rows = std::max(p.rows, 1);
  listWidth = p.width;
  rowHeight = p.rowHeight;
  listHeight = float(rows) * rowHeight;
  width = listWidth;
  height = listHeight;
  selected = std::max(0, std::min(p.selected, count - 1));
  // The window starts as low as needed to show the selected item: item 7 with 5 rows gives 3, so
  // items 3 to 7 show and the selected one is in the last row.
  firstVisible = selected >= rows ? selected - rows + 1 : 0;

  if (Scrolls()) {
    upArrow = CreateImage(this, 0, 0, 32, 32, "Icons\\Arrows.tga");
    downArrow = CreateImage(this, 0, 0, 32, 32, "Icons\\Arrows.tga");
    // Both arrows come from one picture, the up arrow from the left and the down arrow from the
    // right part of its lower half. This has to follow CreateImage, because SetImage resets uv.
    upArrow->uv = {0, 0.5f, 0.5f, 1};
    downArrow->uv = {0.5f, 0.5f, 1, 1};
    if (g_ListAnimators.arrow) {
      upArrow->AddAnimator(g_ListAnimators.arrow(firstVisible > 0));
      downArrow->AddAnimator(g_ListAnimators.arrow(firstVisible + rows < count));
    }
    track = new Elem_Box(this, context);
    track->colour = 0x80403020u;
    thumb = new Elem_Box(this, context);
    thumb->colour = 0xC0C0C0C0u;
  }

  if (p.cornerFrame) {
    // Equals the width LayoutScrollParts gives the track, so the right corners move outside the
    // scroll bar.
    const float e = Scrolls() ? 18.0f : 0.0f;
    struct Corner {
      const char* file;
      float x, y, fromX, fromY;  // fly-in start offset
    };
    // Each picture is 70 x 70 and begins 35 before its corner point, which centres it there.
    const Corner corners[4] = {{"BGrounds\\Ecke_LO.tga", -35, -35, -100, -100},
                               {"BGrounds\\Ecke_RO.tga", listWidth - 35 + e, -35, 100, -100},
                               {"BGrounds\\Ecke_RU.tga", listWidth - 35 + e, listHeight - 35, 100, 100},
                               {"BGrounds\\Ecke_LU.tga", -35, listHeight - 35, -100, 100}};
    // First the shadows, then the frame.
    for (int pass = 0; pass < 2; ++pass)
      for (const Corner& c : corners) {
        // Shadows are the same pictures, darkened and moved 8 right and 6 down; they fly in with
        // the same offsets and time, so they stay under their corners.
        const float sx = pass == 0 ? 8.0f : 0.0f, sy = pass == 0 ? 6.0f : 0.0f;
        Elem_Image* image = CreateImage(this, c.x + sx, c.y + sy, 70, 70, c.file);
        image->colour = pass == 0 ? 0xC0000000u : 0xFFC0C0C0u;
        if (p.flyIn && g_ListAnimators.flyIn)
          image->AddAnimator(g_ListAnimators.flyIn(image->x + c.fromX, image->y + c.fromY, 0.4f));
      }
  }

  // Sized before the loop, because an index whose CreateItem returns null must still have its
  // empty place. The items are created after the scroll parts and the frame and are therefore
  // drawn over them.
  items.assign(size_t(count), nullptr);
  float y = 0;
  for (int32_t i = 0; i < count; ++i) {
    Element* item = p.CreateItem(this, 0, y, listWidth, rowHeight, i);
    const bool inWindow = i >= firstVisible && i < firstVisible + rows;
    // With 5 rows and firstVisible 3, items 0 to 3 get y 0, items 4 to 7 one to four row heights,
    // and later ones stay at the last row. Hidden items get their real place when they scroll into
    // view.
    if (i >= firstVisible && i < firstVisible + rows - 1) y += rowHeight;
    if (!item) continue;
    if (inWindow)
      item->flags |= kFlagSelectable;
    else
      item->flags &= ~kFlagVisible;
    // OnFocusGained finds the selected item again through this id.
    item->id = idBase + i;
    if (g_ListAnimators.focus) item->AddAnimator(g_ListAnimators.focus());
    items[size_t(i)] = item;
  }
  LayoutScrollParts();
}

void Elem_List1::LayoutScrollParts() {
  if (!Scrolls()) return;
  // Each part is tested because OnChildRemoved clears the pointer of one that was removed.
  if (upArrow) {
    upArrow->x = listWidth - 7, upArrow->y = 0;
    upArrow->width = upArrow->height = 32;
    if (g_ListAnimators.setArrowShown) g_ListAnimators.setArrowShown(upArrow, firstVisible > 0);
  }
  if (downArrow) {
    downArrow->x = listWidth - 7, downArrow->y = listHeight - 32;
    downArrow->width = downArrow->height = 32;
    if (g_ListAnimators.setArrowShown) g_ListAnimators.setArrowShown(downArrow, firstVisible + rows < count);
  }
  if (!track) return;
  track->x = listWidth, track->y = 36;
  track->width = 18, track->height = listHeight - 72;
  if (!thumb) return;
  const float c = float(std::min(rows, count)), T = track->height;
  // The thumb takes the visible share of the track less a margin of 3 at each end. With a track of
  // 206, 5 rows and 20 items it is 5 * 200 / 20 = 50 high; firstVisible 15 puts it at 36 + 3 + 150
  // = 189, so it ends at 239, 3 above the track's end. The lower bound of 1 avoids dividing by
  // zero.
  const float thumbHeight = c * (T - 6) / float(count);
  thumb->height = thumbHeight;
  thumb->y =
      track->y + 3 + (T - 6 - thumbHeight) * float(firstVisible) / float(std::max(count - int32_t(c), 1));
  thumb->x = track->x + 3;
  thumb->width = track->width - 6;
}

// Only the items in the window are moved: with firstVisible 4 and a row height of 30, item 6 goes
// to y 60.
void Elem_List1::PlaceVisibleItems() {
  for (int32_t i = firstVisible; i < firstVisible + rows && i < count; ++i)
    if (Element* item = items[size_t(i)]) item->y = float(i - firstVisible) * rowHeight;
}

void Elem_List1::OnButtonDownEvent(ButtonID button, int pad) {
  constexpr uint32_t kShown = kFlagVisible | kFlagSelectable | kFlagFocusColour;
  // Gives null outside the list, so the code below may ask for the item just beyond either end.
  auto item = [&](int32_t i) { return i >= 0 && i < count ? items[size_t(i)] : nullptr; };
  Controller_PC* controller = context ? context->controller : nullptr;
  bool scrolled = false;
  if (button == kButtonUp && selected > 0) {
    PlaySound(1);
    --selected;
    SetFocus(item(selected), controller, -1);
    // The window moves by one only when the selection leaves it: with 5 rows from item 3, going up
    // from 3 to 2 shows item 2 and hides item 7.
    if (selected < firstVisible) {
      firstVisible = selected;
      if (Element* e = item(firstVisible)) e->flags |= kShown;
      if (Element* e = item(firstVisible + rows)) e->flags &= ~kShown;
      scrolled = true;
    }
  } else if (button == kButtonDown && selected < count - 1) {
    PlaySound(1);
    ++selected;
    SetFocus(item(selected), controller, -1);
    // The mirror case: with items 3 to 7 visible, going down from 7 to 8 makes firstVisible 4,
    // shows item 8 and hides item 3.
    if (selected >= firstVisible + rows) {
      firstVisible = selected - rows + 1;
      if (Element* e = item(selected)) e->flags |= kShown;
      if (Element* e = item(firstVisible - 1)) e->flags &= ~kShown;
      scrolled = true;
    }
  } else {
    // Also reached by Up on the first and Down on the last item, which is how the focus can leave
    // the list. The parent is read first because a focus change may remove the list.
    Element* up = parent;
    if (!NavigateFocus(button) && up) up->OnButtonDownEvent(button, pad);
    return;
  }
  LayoutScrollParts();
  if (scrolled) PlaceVisibleItems();
}

void Elem_List1::OnFocusGained(Element* oldFocus, Element* newFocus, int pad) {
  // An item got the focus: the message goes on upwards, so that a dialog above can remember the
  // item.
  if (newFocus != this) {
    Element::OnFocusGained(oldFocus, newFocus, pad);
    return;
  }
  // The item is searched from the first item on: searched from the list
  // itself, a list whose id equals the item's would find itself and hand
  // itself the focus without end, and the scroll parts before the items
  // (id 0) would take it from item 0.
  Element* firstItem = nullptr;
  // The assignment inside the condition stops at the first place that is not null; places may be
  // empty.
  for (Element* item : items)
    if ((firstItem = item)) break;
  if (selected >= 0 && firstItem)
    if (Element* target = FindById(idBase + selected, firstItem))
      SetFocus(target, context ? context->controller : nullptr, -1);
}

void Elem_List1::OnChildRemoved(Element* child) {
  // The place is emptied, not erased, so the index of every other item still matches its id.
  // Removals deeper inside an item arrive here too and match nothing.
  std::replace(items.begin(), items.end(), child, static_cast<Element*>(nullptr));
  if (child == track) track = nullptr;
  if (child == thumb) thumb = nullptr;
  if (child == upArrow) upArrow = nullptr;
  if (child == downArrow) downArrow = nullptr;
  Element::OnChildRemoved(child);
}

// ---- Cache -------------------------------------------------------------------------------------

Elem_Cache1::Elem_Cache1(Element* parent) : Element(parent, parent ? parent->context : nullptr) {
  // Never drawn; the element exists to hold one reference to each of these resources for as long
  // as it lives.
  flags &= ~kFlagVisible;
  static const char* const kFiles[kResources] = {
      "BGrounds\\BoxLeftTop.tga", "BGrounds\\BoxRightBott.tga", "BGrounds\\Fleck.tga",
      "Fonts\\VecFont.vtf",       "Fonts\\VecFont_B.vtf",       "Fonts\\BmpFont.btf",
      "Fonts\\Glyphs.btf",        "Sounds\\MenuClick.wav",      "Sounds\\MenuStep.wav",
      "Sounds\\MenuCancel.wav",   "Sounds\\MenuScroll.wav"};
  if (!context || !context->resourceManager) return;
  for (int i = 0; i < kResources; ++i)
    resources[i] = context->resourceManager->GetResource(kFiles[i], nullptr);
}

Elem_Cache1::~Elem_Cache1() {
  for (Resource* r : resources) ReleaseResource(r);
}

Elem_Cache1* Elem_Cache1::Create(Element* parent) {
  return parent ? new Elem_Cache1(parent) : nullptr;
}

// ---- Factories ---------------------------------------------------------------------------------

Elem_Image* CreateImage(Element* parent, float x, float y, float w, float h, const char* imageFile) {
  Elem_Image* e = Elem_Image::Create(parent);
  if (!e) return nullptr;
  e->x = x, e->y = y, e->width = w, e->height = h;
  if (auto* image = GetTyped<Rsc_Image>(e->context, imageFile, "RscImage")) {
    e->SetImage(image);
    // SetImage took a reference of its own, so the one from GetTyped is given back. When the file
    // is missing or of another type, the element is still returned, without a picture.
    ReleaseResource(image);
  }
  return e;
}

namespace {

template <class T>
void SetUpText(T* e, float x, float y, float w, float h, const char* fontFile, uint32_t colour) {
  e->x = x, e->y = y, e->width = w, e->height = h;
  e->colour = colour;
  // The references from GetTyped are kept without another AddRef, and the element's destructor
  // releases them. This is meant for new elements only, since an earlier font would not be
  // released.
  e->font = GetTyped<Rsc_Font>(e->context, fontFile, "RscFont");
  e->glyphFont = GetTyped<Rsc_Font>(e->context, "Fonts\\Glyphs.btf", "RscFont");
  // Needs the font loaded above, as the box height is converted with the font's height.
  e->size = TextSizeFor(e->font, h);
}

// Without a data set the text is used as it was passed; SetText copies the result in either case.
const char* TextRef(GuiContext* context, const char* text) {
  return context && context->dataSet && text ? context->dataSet->GetTextRef(text) : text;
}

}  // namespace

Elem_Text* CreateText(Element* parent, float x, float y, float w, float h, const char* fontFile,
                      const char* text, uint32_t colour) {
  Elem_Text* e = Elem_Text::Create(parent);
  if (!e) return nullptr;
  e->SetText(TextRef(e->context, text));
  SetUpText(e, x, y, w, h, fontFile, colour);
  return e;
}

Elem_EditText* CreateEditText(Element* parent, float x, float y, float w, float h, const char* text) {
  Elem_EditText* e = Elem_EditText::Create(parent);
  if (!e) return nullptr;
  e->SetText(TextRef(e->context, text));
  SetUpText(e, x, y, w, h, "Fonts\\VecFont.vtf", 0xFFE0E020u);
  return e;
}

}  // namespace QorGui
