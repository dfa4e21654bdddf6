#pragma once

#include <cstdint>
#include <vector>

#include "gui/element.h"
#include "gui/renderer.h"

// The GUI's ready-made elements: images, texts, a one-line text input,
// boxes, a scrolling list and an invisible element that keeps the front
// end's shared resources loaded, with the factories that create and set
// them up in one call. Every element releases the resources it holds when it
// is deleted.

namespace QorGui {

class Rsc_Image;
class Rsc_Font;
class Resource;

class Elem_Image : public Element {
 public:
  Elem_Image(Element* parent, GuiContext* context) : Element(parent, context) {}
  ~Elem_Image() override;
  // Under `parent`, with its context; null without a parent.
  static Elem_Image* Create(Element* parent);

  // Holds a reference to the new image, lets go of the old one; the texture
  // rectangle becomes (0, 0, 1, 1) and wrapping goes off.
  void SetImage(Rsc_Image* newImage);
  void Draw(IRenderer* renderer) override;

  Rsc_Image* image = nullptr;
  GuiRect uv = {0, 0, 1, 1};
  bool wrap = false;
};

class Elem_Text : public Element {
 public:
  Elem_Text(Element* parent, GuiContext* context) : Element(parent, context) {}
  ~Elem_Text() override;
  static Elem_Text* Create(Element* parent);

  // Keeps a copy of the text (null: none).
  void SetText(const char* newText);
  // Shrinks or grows the element to its text as the font lays it out at the
  // element's text size (wrapping at the element's width, negative counting
  // as 0, with word wrap), keeping the text where its alignment put it: a
  // centred text stays centred on the old box, a right-aligned one keeps its
  // right edge, and likewise vertically. With word wrap the width stays.
  void FitToText();
  void Draw(IRenderer* renderer) override;

  Rsc_Font* font = nullptr;
  Rsc_Font* glyphFont = nullptr;
  uint32_t layoutFlags = 0x10;
  float size = 10.0f;  // times the element's text scale
  char* text = nullptr;
};

// What a text input reports to (the front end's name entry).
class Elem_EditTextObserver {
 public:
  virtual ~Elem_EditTextObserver() = default;
  virtual void OnTextEntered(const char* text) = 0;
  virtual void OnTextCanceled() = 0;
};

// A one-line text input: typed characters the font has go in at the caret
// while the text fits the element's width; left, right, home, end and
// delete move and edit; Backspace deletes, Enter reports the text, Escape
// cancels. While the text is fresh (an initial suggestion) the first edit
// replaces it. The first three frames ignore keys, so the key that opened
// the input does not reach it.
class Elem_EditText : public Element {
 public:
  static constexpr int kLockFrames = 3;
  static constexpr int kCaretMeasure = 255;  // characters before the caret that are measured

  Elem_EditText(Element* parent, GuiContext* context);
  ~Elem_EditText() override;
  static Elem_EditText* Create(Element* parent);

  // Nothing for null; caret (kept within the text) and the fresh flag stay.
  void SetText(const char* newText);
  // Fits the field to its text as Elem_Text::FitToText does, in height only:
  // the box takes the height of its text's lines and keeps the line where
  // its vertical alignment put it (an empty field keeps its box). The width
  // stays, as typed text goes in only while it fits the width.
  void FitToText();
  const char* Text() const { return text.data(); }
  int32_t Length() const { return int32_t(text.size()) - 1; }

  void Draw(IRenderer* renderer) override;
  bool OnUpdate(float seconds) override;
  void OnButtonDownEvent(ButtonID button, int pad) override;
  void OnCharEvent(uint8_t character) override;

  Rsc_Font* font = nullptr;
  Rsc_Font* glyphFont = nullptr;
  uint32_t layoutFlags = 0;
  float size = 10.0f;
  std::vector<char> text;  // always ends with a zero
  int32_t caret = 0;
  bool fresh = true;
  int32_t lockFrames = kLockFrames;
  float blinkTime = 0;
  Elem_EditTextObserver* observer = nullptr;

 private:
  void ClearIfFresh();
};

class Elem_Box : public Element {
 public:
  Elem_Box(Element* parent, GuiContext* context) : Element(parent, context) { colour = 0x80202020u; }
  void Draw(IRenderer* renderer) override;

  float cornerRadius = 0;
  float fadeWidth = 0;
  int32_t cornerSegments = 0;
  bool inverted = false;
};

// An empty container.
class Elem_Ghost : public Element {
 public:
  Elem_Ghost(Element* parent, GuiContext* context) : Element(parent, context) {}
};

// A scrolling list of items that the front end makes (Dlg_Params::CreateItem)
// with a window of `rows` visible items, scroll arrows and a scroll bar when
// there are more items than rows, and optional corner frames that fly in.
class Elem_List1 : public Element {
 public:
  class Dlg_Params {
   public:
    virtual ~Dlg_Params() = default;
    // The item element of `index`, created as a child of the list.
    virtual Element* CreateItem(Elem_List1* list, float x, float y, float w, float h, int32_t index) = 0;

    int32_t count = 0;
    int32_t rows = 1;
    int32_t idBase = 0;
    int32_t selected = 0;
    float width = 0;
    float rowHeight = 0;
    bool flyIn = false;
    bool cornerFrame = false;
  };

  Elem_List1(Element* parent, Dlg_Params& params);
  // Under `parent`; null without a parent.
  static Elem_List1* Create(Element* parent, Dlg_Params& params);

  void OnButtonDownEvent(ButtonID button, int pad) override;
  void OnFocusGained(Element* oldFocus, Element* newFocus, int pad) override;
  // Forgets an item or a scroll part that is removed, then passes the event
  // on as every element does.
  void OnChildRemoved(Element* child) override;

  bool Scrolls() const { return count > rows; }

  int32_t idBase = 0;
  int32_t selected = 0;
  int32_t firstVisible = 0;
  int32_t count = 0;
  int32_t rows = 0;
  float rowHeight = 0;
  float listWidth = 0, listHeight = 0;
  std::vector<Element*> items;  // null where an item is gone
  Elem_Box* track = nullptr;
  Elem_Box* thumb = nullptr;
  Elem_Image* upArrow = nullptr;
  Elem_Image* downArrow = nullptr;

 private:
  void LayoutScrollParts();
  void PlaceVisibleItems();
};

// Keeps the front end's shared pictures, fonts and menu sounds loaded while
// screens come and go; never drawn.
class Elem_Cache1 : public Element {
 public:
  static constexpr int kResources = 11;
  explicit Elem_Cache1(Element* parent);
  ~Elem_Cache1() override;
  static Elem_Cache1* Create(Element* parent);

  Resource* resources[kResources] = {};
};

Elem_Image* CreateImage(Element* parent, float x, float y, float w, float h, const char* imageFile);
// The text may be a reference "[n]" to text n of the data set. The size
// follows the element's height and the font's height (10 when the font does
// not load).
Elem_Text* CreateText(Element* parent, float x, float y, float w, float h, const char* fontFile,
                      const char* text, uint32_t colour);
// Font "Fonts\VecFont.vtf", colour 0xFFE0E020.
Elem_EditText* CreateEditText(Element* parent, float x, float y, float w, float h, const char* text);

// The animators the list gives its parts belong to the front end, which
// installs their makers at start-up; until it does, the list has none.
struct ListAnimatorMakers {
  IAnimator* (*arrow)(bool shown) = nullptr;  // a pulsing scroll arrow
  void (*setArrowShown)(Elem_Image* arrow, bool shown) = nullptr;
  // Flies its element in from (x, y) over `seconds`.
  IAnimator* (*flyIn)(float startX, float startY, float seconds) = nullptr;
  IAnimator* (*focus)() = nullptr;  // the highlight of a focusable text
};
void SetListAnimatorMakers(const ListAnimatorMakers& makers);

}  // namespace QorGui
