#pragma once

#include <cstdint>

#include "gui/controller_pc.h"

// The element tree of the GUI: every screen is a tree of elements, each
// positioned relative to its parent (in design units) and drawn after it, so
// later children lie on top. Animators attached to elements change them over
// time. Main thread only.
//
// Ownership: the tree owns its elements. An element is created with `new`
// under a parent (or as a root of a context) and linked at once; it is
// deleted only through Remove, which takes its whole subtree with it.

namespace QorGui {

class GuiContext;
class IRenderer;
class IAnimator;
struct AnimatorWaitLink;

// Element flags.
constexpr uint32_t kFlagVisible = 0x0001;      // drawn, with its subtree
constexpr uint32_t kFlagDefault = 0x0002;      // set by default; nothing reads it
constexpr uint32_t kFlagSelectable = 0x0004;   // a target of focus navigation
constexpr uint32_t kFlagFocused = 0x0008;      // set and cleared only by SetFocus
constexpr uint32_t kFlagFocusable = 0x0010;    // takes part in focus navigation
constexpr uint32_t kFlagHorizontal = 0x0020;   // siblings are left and right of each other
constexpr uint32_t kFlagFocusColour = 0x0040;  // texts use the focus colour while focused
constexpr uint32_t kFlagTextShadow = 0x0080;   // texts draw a shadow first
constexpr uint32_t kFlagNoHit = 0x1000;        // HitTest always answers false
constexpr uint32_t kDefaultElementFlags = kFlagVisible | kFlagDefault | kFlagTextShadow;

class Element {
 public:
  // Links the new element as the last child of `parent`, or as the last
  // root of `context` when there is no parent.
  Element(Element* parent, GuiContext* context);
  // Frees the element; it does not unlink it (only Remove does).
  virtual ~Element();
  Element(const Element&) = delete;
  Element& operator=(const Element&) = delete;

  // ---- Operations the elements override ------------------------------------
  // The defaults pass events up to the parent; a root drops them.
  virtual void Draw(IRenderer* renderer);  // DrawChildren
  virtual bool OnUpdate(float seconds);    // false: remove the element
  virtual void OnRemove();
  virtual void OnChildRemoved(Element* child);
  // Point in the element's own coordinates.
  virtual bool HitTest(float px, float py);
  virtual void OnPointerEvent(int kind, float px, float py, float value, int pad);
  // NavigateFocus, else the parent's.
  virtual void OnButtonDownEvent(ButtonID button, int pad);
  virtual void OnButtonUpEvent(ButtonID button, int pad);
  virtual void OnCharEvent(uint8_t character);
  virtual void OnFocusLost(Element* oldFocus, Element* newFocus, int pad);
  virtual void OnFocusGained(Element* oldFocus, Element* newFocus, int pad);
  // 0 click, 1 step, 2 cancel, 3 scroll: the context's menu sound at its
  // volume; other indices play nothing.
  virtual void PlaySound(int index);
  virtual void OnNotify(int value);

  // ---- Tree operations --------------------------------------------------------
  // OnRemove, the children (last first, each with its subtree), unlink, the
  // animators, the parent's OnChildRemoved, the controller's ForgetElement,
  // delete. Safe while a frame step walks the tree or the element's own
  // handler runs (the walk moves on; the handler must not touch the element
  // afterwards).
  void Remove();
  // The visible children with the renderer's origin moved by x and y.
  void DrawChildren(IRenderer* renderer);
  // Attaches an animator that has no element yet (others come back
  // unchanged) at the end of the list, then calls its OnAttach.
  IAnimator* AddAnimator(IAnimator* animator);
  // Deletes every animator of the element, the last first.
  void RemoveAnimators();
  // Moves the focus to the nearest previous or next sibling that is
  // selectable and focusable (left/right with kFlagHorizontal, else up/down);
  // false when the button is not one of those, this element lacks the focus
  // or no sibling qualifies.
  bool NavigateFocus(ButtonID button);
  // Depth first, parents before children, from `start` (this element when
  // null) through its subtree and then its following siblings with theirs.
  Element* FindById(int32_t id, Element* start = nullptr);

  // ---- Fields -------------------------------------------------------------------
  GuiContext* context;
  Element* previousSibling = nullptr;
  Element* nextSibling = nullptr;
  Element* firstChild = nullptr;
  Element* lastChild = nullptr;
  Element* parent;
  IAnimator* firstAnimator = nullptr;
  IAnimator* lastAnimator = nullptr;
  int32_t id = 0;
  uint32_t flags = kDefaultElementFlags;
  int32_t pad = 0;  // controller slot used by SetFocus with slot -1; the parent's
  float x = 0, y = 0;
  float width = 20, height = 20;
  float shadowOffsetX = 2.0f, shadowOffsetY = 1.5f;
  uint32_t colour = 0xFFFFFFFFu;
  uint32_t focusColour = 0xFFFFFFFFu;
  uint32_t shadowColour = 0xFF000000u;
  float textScale = 1.0f;
  bool removing = false;  // Remove has begun
};

// The first element of type T, depth first, parents before children, from
// `e` through its subtree and then its following siblings with theirs; null
// when there is none.
template <class T>
T* FindInTree(Element* e) {
  for (; e; e = e->nextSibling) {
    if (auto* t = dynamic_cast<T*>(e)) return t;
    if (T* t = FindInTree<T>(e->firstChild)) return t;
  }
  return nullptr;
}

// An element that remembers which of its descendants had the focus last and
// hands the focus back to it when it gets the focus itself. The base of every
// screen. Pointer and button events stop here.
class Dialog : public Element {
 public:
  Dialog(Element* parent, GuiContext* context) : Element(parent, context) {}

  void OnChildRemoved(Element* child) override;
  void OnPointerEvent(int kind, float px, float py, float value, int pad) override;
  void OnButtonDownEvent(ButtonID button, int pad) override;
  void OnButtonUpEvent(ButtonID button, int pad) override;
  void OnFocusLost(Element* oldFocus, Element* newFocus, int pad) override;
  void OnFocusGained(Element* oldFocus, Element* newFocus, int pad) override;

  Element* focusChild = nullptr;  // the remembered focus
};

// The front end's single root: draws its children in a virtual screen of
// virtualWidth x virtualHeight units that covers the viewport.
class Elem_Project : public Dialog {
 public:
  // A new root at (0, 0), 640 x 480.
  static Elem_Project* Create(GuiContext* context);
  // Fits a 1280 x 720 design area into a virtual screen of the display's
  // aspect (width over height): 1280 wide and taller when the display is at
  // most 16:9, else 720 high and wider; the element becomes the 1280 x 720
  // area, centred in it (4:3 gives 1280 x 960 with the area 120 down).
  void FitToAspect(float aspect);

  void Draw(IRenderer* renderer) override;

  float virtualWidth = 0, virtualHeight = 0;

 protected:
  explicit Elem_Project(GuiContext* context) : Dialog(nullptr, context) {}
};

// Base of every animator. Attached to one element with AddAnimator; deleted
// by itself, when its duration has run out, by RemoveAnimators or with its
// element. The destructor unlinks it from its element and frees its wait
// links.
class IAnimator {
 public:
  IAnimator() = default;
  virtual ~IAnimator();
  IAnimator(const IAnimator&) = delete;
  IAnimator& operator=(const IAnimator&) = delete;

  virtual void Update(float seconds) = 0;
  virtual void OnAttach() {}
  virtual void Refresh() {}

  IAnimator* previous = nullptr;
  IAnimator* next = nullptr;
  Element* element = nullptr;                // null while not attached
  AnimatorWaitLink* waitList = nullptr;      // links this animator waits on
  AnimatorWaitLink* waitedByList = nullptr;  // links of animators waiting for it
  float elapsed = 0;
  float duration = 0;  // 0 or less: unlimited
};

// Makes one animator wait until another one is deleted; while an animator
// waits on anything, the frame step neither updates it nor advances its time.
struct AnimatorWaitLink {
  IAnimator* awaited;
  IAnimator* waiting;
  AnimatorWaitLink* nextInWaitList;      // of `waiting`
  AnimatorWaitLink* nextInWaitedByList;  // of `awaited`
};
// Pushes a new link at the head of both lists; null when either is null or
// they are the same animator.
AnimatorWaitLink* AddAnimatorWaitLink(IAnimator* waiting, IAnimator* awaited);

}  // namespace QorGui
