// The front end's main loop on the manual clock: the frame time, the intro
// chain, the lost device, the notification queue and the duck level.
#include "audio/script_sound.h"
#include "frontend/dialogs/fe_requester.h"
#include "frontend_fixture.h"
#include "render/frame.h"
#include "render/render_fixture.h"

namespace {

using fe_fixture::FrontEndTest;

// Records the time step of every GUI update it sees.
class StepRecorder : public QorGui::IAnimator {
 public:
  explicit StepRecorder(std::vector<float>* steps) : steps_(steps) {}
  void Update(float seconds) override { steps_->push_back(seconds); }

 private:
  std::vector<float>* steps_;
};

class MainLoopTest : public FrontEndTest {
 protected:
  // One frame that took `ms` on the game's clock.
  void FrameOf(uint32_t ms) {
    fe_->frameReference = platform::TimeGetTime();
    clock_.AdvanceMs(ms);
    fe_->Frame();
  }
};

TEST_F(MainLoopTest, GapsAboveHalfASecondCountAsATenth) {
  FE_Interface& fe = Make();
  std::vector<float> steps;
  fe.root->AddAnimator(new StepRecorder(&steps));
  struct Case {
    uint32_t ms;
    float seconds;
  };
  for (const Case& c : {Case{800, 0.1f}, Case{500, 0.5f}, Case{501, 0.1f}, Case{20, 0.02f}, Case{0, 0.0f}}) {
    FrameOf(c.ms);
    ASSERT_FALSE(steps.empty());
    EXPECT_FLOAT_EQ(steps.back(), c.seconds) << c.ms;
    EXPECT_FLOAT_EQ(fe.frameSeconds, c.seconds) << c.ms;
  }
}

std::vector<std::string> g_Played;
int g_PlayedToEnd = 0;  // how many videos play to their end

bool FakePlayVideo(const char* file) {
  g_Played.push_back(file);
  return int(g_Played.size()) <= g_PlayedToEnd;
}

TEST(IntroVideos, ASkippedVideoEndsTheChain) {
  struct Case {
    int playedToEnd;
    int32_t language;
    std::vector<std::string> played;
  };
  const std::string qtv = "Videos\\QTV.wmv", maker = "Videos\\Quellwerk.wmv";
  for (const Case& c : {Case{0, kLanguageGerman, {qtv}}, Case{1, kLanguageEnglish, {qtv, maker}},
                        Case{2, kLanguageGerman, {qtv, maker, "Videos\\EC_Intro.wmv"}},
                        Case{3, kLanguageFrench, {qtv, maker, "Videos\\EC_IntroIntl.wmv"}}}) {
    g_Played.clear();
    g_PlayedToEnd = c.playedToEnd;
    PlayIntroVideos(c.language, FakePlayVideo);
    EXPECT_EQ(g_Played, c.played) << c.playedToEnd;
  }
}

TEST_F(MainLoopTest, NotificationsPostedWhileHandlingRunInTheSameFrame) {
  FE_Interface& fe = Make();
  // The mission a script asked for loads, and the engine reports the race
  // ready at once: the loading screen opens and closes in the one frame.
  g_CareerHooks.loadMission = [](MissionsCasesData&, bool) { PostNotification("LoadReadyRace", 0); };
  fe.career->PendingCase = fe.career->FindCase(2);
  fe.PostNotification("QuitRace", 0);
  FrameOf(10);
  EXPECT_TRUE(EngineLink.Notifications.empty());
  EXPECT_EQ(FE_OpenedScreens(), std::vector<std::string>{"FE_Loading1"});
  EXPECT_EQ(fe.root->FindById(kLoadingScreenId, fe.root), nullptr);
}

TEST_F(MainLoopTest, NotificationsAreHandledInTheOrderPosted) {
  FE_Interface& fe = Make();
  fe.raceSetup.FrontEndMode = kFrontEndSingle;
  fe.PostNotification("EngineMenu", 1);
  fe.PostNotification("quitrace", 0);
  fe.PostNotification("NoSuchThing", 5);
  fe.PostNotification("SignIn", 0);         // ignored on the initial screen
  EXPECT_TRUE(FE_OpenedScreens().empty());  // nothing before the next frame
  FrameOf(10);
  EXPECT_TRUE(EngineLink.Notifications.empty());
  EXPECT_EQ(FE_OpenedScreens(), (std::vector<std::string>{"FE_EngineMenu1", "FE_RaceResults"}));
}

// While script sounds play the other sounds fall to half within a quarter of
// a second; afterwards they stay there until the level has climbed past a
// half, and reach full volume a second later.
TEST_F(MainLoopTest, DuckLevelFallsWhileScriptSoundsPlayAndRisesAfterwards) {
  FE_Interface& fe = Make();
  const float music = fe.profile.GameOption(kGameOptionMusicVolume) * 0.01f;  // at full level
  const int32_t saved = ScriptSoundCount;
  ScriptSoundCount = 3;
  struct Step {
    int32_t sounds;
    uint32_t ms;
    float level;
    float factor;  // handed to the volumes
  };
  const Step steps[] = {{3, 100, 0.8f, 0.8f},   {3, 100, 0.6f, 0.6f},  {3, 100, 0.4f, 0.5f},
                        {3, 200, 0.0f, 0.5f},   {0, 500, 0.25f, 0.5f}, {0, 500, 0.5f, 0.5f},
                        {0, 500, 0.75f, 0.75f}, {0, 500, 1.0f, 1.0f}};
  for (const Step& s : steps) {
    ScriptSoundCount = s.sounds;
    FrameOf(s.ms);
    EXPECT_NEAR(fe.duckLevel, s.level, 1e-6f);
    EXPECT_NEAR(MusicVolume.load(), music * s.factor * s.factor, 1e-6f) << s.level;
  }
  // At rest nothing more is applied.
  MusicVolume.store(-1.0f);
  FrameOf(100);
  EXPECT_EQ(MusicVolume.load(), -1.0f);
  ScriptSoundCount = 3;
  for (int i = 0; i < 3; ++i) FrameOf(200);
  EXPECT_EQ(fe.duckLevel, 0.0f);
  MusicVolume.store(-1.0f);
  FrameOf(100);
  EXPECT_EQ(MusicVolume.load(), -1.0f);
  ScriptSoundCount = saved;
}

// While the device is lost nothing updates; the first frame after the reset
// counts a few milliseconds, not the time the device was gone.
class LostDeviceLoopTest : public render_fixture::RendererTest {};

TEST_F(LostDeviceLoopTest, LostFramesSkipTheGuiAndTheNextStepIsShort) {
  ASSERT_TRUE(Init());
  {
    FE_Interface fe;
    std::vector<float> steps;
    fe.root->AddAnimator(new StepRecorder(&steps));
    fe.frameReference = platform::TimeGetTime();
    clock_.AdvanceMs(20);
    fe.Frame();
    ASSERT_EQ(steps.size(), 1u);
    const uint32_t presented = PresentedFrameCount;
    Null()->LoseDevice();
    for (int i = 0; i < 3; ++i) {
      clock_.AdvanceMs(400);
      fe.Frame();
    }
    Null()->MakeResettable();
    clock_.AdvanceMs(400);
    fe.Frame();  // resets the device; nothing is drawn yet
    EXPECT_EQ(steps.size(), 1u);
    EXPECT_EQ(PresentedFrameCount, presented);
    clock_.AdvanceMs(5);
    fe.Frame();
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_FLOAT_EQ(steps.back(), 0.005f);
    EXPECT_EQ(PresentedFrameCount, presented + 1);
  }
}

}  // namespace
