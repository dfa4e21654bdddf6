#pragma once

// Shared set-up of the GUI tests: a context with a controller and a
// recording renderer, and elements and animators that log what happens to
// them.

#include <functional>
#include <string>
#include <vector>

#include "gui/controller_pc.h"
#include "gui/element.h"
#include "gui/gui_context.h"
#include "platform/gfx/null_device.h"
#include "render/renderer.h"
#include "support/gui_recording_renderer.h"

namespace gui_fixture {

using Log = std::vector<std::string>;

// Logs its events as "<name>:<event>" and can run code in its handlers.
class Probe : public QorGui::Dialog {
 public:
  Probe(QorGui::Element* parent, QorGui::GuiContext* context, std::string name, Log* log, bool dialog = false)
      : Dialog(parent, context), name_(std::move(name)), log_(log), dialog_(dialog) {}
  ~Probe() override { Add("deleted"); }

  // Handlers run from a copy: they may remove this element.
  bool OnUpdate(float) override {
    if (logUpdates) Add("update");
    if (auto f = onUpdate) return f();
    return keep;
  }
  void OnRemove() override { Add("OnRemove"); }
  void OnChildRemoved(QorGui::Element* child) override {
    Add("OnChildRemoved(" + NameOf(child) + ")");
    if (dialog_)
      Dialog::OnChildRemoved(child);
    else
      Element::OnChildRemoved(child);
  }
  void OnButtonDownEvent(QorGui::ButtonID b, int pad) override {
    Add("button " + std::to_string(int(b)) + " pad " + std::to_string(pad));
    const bool passOn = !dialog_ && !swallow;
    if (auto f = onButton) f(b);
    if (passOn) Element::OnButtonDownEvent(b, pad);
  }
  void OnCharEvent(uint8_t c) override { Add(std::string("char ") + char(c)); }
  void OnFocusLost(QorGui::Element* o, QorGui::Element* n, int pad) override {
    Add("lost(" + NameOf(o) + "," + NameOf(n) + "," + std::to_string(pad) + ")");
    if (!dialog_) Element::OnFocusLost(o, n, pad);
  }
  void OnFocusGained(QorGui::Element* o, QorGui::Element* n, int pad) override {
    Add("gained(" + NameOf(o) + "," + NameOf(n) + "," + std::to_string(pad) + ")");
    if (dialog_)
      Dialog::OnFocusGained(o, n, pad);
    else
      Element::OnFocusGained(o, n, pad);
  }
  void PlaySound(int index) override { Add("sound " + std::to_string(index)); }

  static std::string NameOf(QorGui::Element* e) {
    auto* p = dynamic_cast<Probe*>(e);
    return p ? p->name_ : e ? "?" : "null";
  }

  bool keep = true;
  bool swallow = false;  // buttons stop here
  bool logUpdates = true;
  std::function<bool()> onUpdate;
  std::function<void(QorGui::ButtonID)> onButton;

 private:
  void Add(const std::string& what) {
    if (log_) log_->push_back(name_ + ":" + what);
  }
  std::string name_;
  Log* log_;
  bool dialog_;
};

// Counts its updates; runs code in them.
class CountingAnimator : public QorGui::IAnimator {
 public:
  explicit CountingAnimator(int* updates = nullptr, int* deletions = nullptr)
      : updates_(updates), deletions_(deletions) {}
  ~CountingAnimator() override {
    if (deletions_) ++*deletions_;
  }
  void Update(float) override {
    if (updates_) ++*updates_;
    if (auto f = onUpdate) f();  // from a copy: it may delete this animator
  }
  std::function<void()> onUpdate;

 private:
  int* updates_;
  int* deletions_;
};

struct Gui {
  Gui() {
    context.SetController(&controller);
    context.SetRenderer(&renderer);
  }
  // Members go in reverse order: the context removes the tree while the
  // services still exist.
  QorGui::Controller_PC controller;
  testsupport::RecordingRenderer renderer;
  QorGui::GuiContext context;
};

// A null graphics device as the program's device for the scope, inside a
// scene (draws count only there).
class NullDeviceScope {
 public:
  explicit NullDeviceScope(uint32_t width = 640, uint32_t height = 480) {
    platform::gfx::D3DPRESENT_PARAMETERS params;
    params.BackBufferWidth = width;
    params.BackBufferHeight = height;
    platform::gfx::NullDevice::Create(params, 0, &device_);
    DeviceD3D = device_;
    device_->BeginScene();
  }
  ~NullDeviceScope() {
    DeviceD3D = nullptr;
    device_->Release();
  }
  NullDeviceScope(const NullDeviceScope&) = delete;
  NullDeviceScope& operator=(const NullDeviceScope&) = delete;
  platform::gfx::NullDevice* operator->() const { return device_; }
  platform::gfx::NullDevice* get() const { return device_; }

 private:
  platform::gfx::NullDevice* device_ = nullptr;
};

}  // namespace gui_fixture
