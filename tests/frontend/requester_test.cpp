// The requester's two forms: the message, the button layout, the focus and
// the answers; the requester is gone before its answer runs.
#include "frontend/dialogs/fe_animators.h"
#include "frontend/dialogs/fe_requester.h"
#include "frontend_fixture.h"

namespace {

using namespace fe_fixture;
using QorGui::Elem_Text;

struct Answer : FE_Requester1::Dlg_Params {
  static std::vector<int>& Results() {
    static std::vector<int> results;
    return results;
  }
  void OnAction(int result, QorGui::Element* owner) override {
    Results().push_back(result);
    // The requester has removed itself already: the owner has no child left.
    ownerHadChildren = owner->firstChild != nullptr;
    if (removeOwner) owner->Remove();
  }
  Dlg_Params* Clone() const override { return new Answer(*this); }
  static inline bool ownerHadChildren = false;
  bool removeOwner = false;
};

class RequesterTest : public FrontEndTest {
 protected:
  RequesterTest() {
    Make();
    owner_ = new QorGui::Dialog(fe_->root, fe_->context);
    Answer::Results().clear();
  }
  FE_Requester1* Open(std::vector<const char*> texts, int focusButton, int port = 0) {
    Answer a;
    for (size_t i = 0; i < texts.size(); ++i) a.texts[i] = texts[i];
    a.count = int32_t(texts.size()) - 1;
    a.focusButton = focusButton;
    a.port = port;
    return FE_Requester1::Create(a, owner_);
  }
  void Press(QorGui::ButtonID button, int port) { PressButton(fe_->controller, button, port); }
  // The buttons (texts with an id) and the centre of each.
  struct Button {
    int32_t id;
    float cx, cy;
  };
  static std::vector<Button> Buttons(FE_Requester1* r) {
    std::vector<Button> out;
    for (Elem_Text* t : All<Elem_Text>(r))
      if (t->id > 0) out.push_back({t->id, t->x + t->width * 0.5f, t->y + t->height * 0.5f});
    return out;
  }
  QorGui::Element* owner_ = nullptr;
};

TEST_F(RequesterTest, ANoticeJoinsItsLinesAndAnswersConfirmAndBack) {
  FE_Requester1* r = Open({"[79]", "first", "second"}, 0);
  auto texts = All<Elem_Text>(r);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_STREQ(texts[0]->text, "en79\n\nfirst\nsecond");
  EXPECT_EQ(texts[0]->layoutFlags, 0x321u);
  EXPECT_EQ(fe_->controller->focus[0], r);
  Press(QorGui::kButtonLeft, 1);
  EXPECT_TRUE(Answer::Results().empty());
  Press(QorGui::kButtonBack, 1);
  EXPECT_EQ(Answer::Results(), std::vector<int>{2});
  EXPECT_FALSE(Answer::ownerHadChildren);
  Open({"[79]"}, 0);
  Press(QorGui::kButtonConfirm, 1);
  EXPECT_EQ(Answer::Results(), (std::vector<int>{2, 1}));
}

TEST_F(RequesterTest, AWrappingMessageAlsoBreaksAtLineFeeds) {
  Answer a;
  a.texts[0] = "x";
  a.alignment = 0x200;
  auto texts = All<Elem_Text>(FE_Requester1::Create(a, owner_));
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0]->layoutFlags, 0x300u);
}

TEST_F(RequesterTest, ButtonLayouts) {
  struct Case {
    std::vector<const char*> texts;
    std::vector<Button> buttons;  // centres in the background
  };
  const Case cases[] = {
      // Up to two share the 510 units side by side.
      {{"?", "Yes"}, {{1, 455, 421}}},
      {{"?", "Yes", "No"}, {{1, 327.5f, 421}, {2, 582.5f, 421}}},
      // Three or more stand in a column starting 54 units above 400.
      {{"?", "A", "B", "C"}, {{1, 455, 367}, {2, 455, 403}, {3, 455, 439}}},
      // An empty text leaves a gap and uses up no number.
      {{"?", "", "A", "B"}, {{1, 455, 403}, {2, 455, 439}}},
  };
  for (const Case& c : cases) {
    FE_Requester1* r = Open(c.texts, 1);
    const std::vector<Button> got = Buttons(r);
    ASSERT_EQ(got.size(), c.buttons.size()) << c.texts.size();
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].id, c.buttons[i].id);
      EXPECT_FLOAT_EQ(got[i].cx, c.buttons[i].cx) << i;
      EXPECT_FLOAT_EQ(got[i].cy, c.buttons[i].cy) << i;
    }
    r->Remove();
  }
}

TEST_F(RequesterTest, ButtonsFormAnswersTheFocusedButtonAndIgnoresBack) {
  FE_Requester1* r = Open({"?", "A", "B", "C"}, 2);
  QorGui::Element* focused = fe_->controller->focus[0];
  ASSERT_NE(focused, nullptr);
  EXPECT_EQ(focused->id, 2);
  EXPECT_NE(dynamic_cast<FE_FocusAnim*>(focused->firstAnimator), nullptr);
  Press(QorGui::kButtonBack, 1);
  EXPECT_TRUE(Answer::Results().empty());
  Press(QorGui::kButtonDown, 1);  // the focus moves to the next button
  EXPECT_EQ(fe_->controller->focus[0]->id, 3);
  Press(QorGui::kButtonConfirm, 1);
  EXPECT_EQ(Answer::Results(), std::vector<int>{3});
  EXPECT_TRUE(All<FE_Requester1>(fe_->root).empty());
  (void)r;
}

TEST_F(RequesterTest, TheAnswerMayRemoveTheOwner) {
  Answer a;
  a.texts[0] = "?";
  a.removeOwner = true;
  FE_Requester1::Create(a, owner_);
  Press(QorGui::kButtonConfirm, 1);
  EXPECT_EQ(Answer::Results(), std::vector<int>{1});
  EXPECT_TRUE(All<QorGui::Dialog>(fe_->root).empty());  // neither the requester nor its owner is left
}

TEST_F(RequesterTest, APortOutsideTheControllersListensToEveryPort) {
  FE_Requester1* r = Open({"?"}, 0, 9);
  EXPECT_EQ(r->pad, 0);
  Press(QorGui::kButtonConfirm, 4);
  EXPECT_EQ(Answer::Results(), std::vector<int>{1});
}

}  // namespace
