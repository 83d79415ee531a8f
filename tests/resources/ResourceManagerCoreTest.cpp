/*
 * Exercises the resource manager without a version listing: its screens, states, messages, loading
 * text and memory clearing. The tests set the manager's static counters or call its static
 * methods, step the frame loop where work is spread over frames, and then read the widgets. The
 * message panel holds one message and one confirm action at a time, so several tests check what a
 * later call leaves of an earlier one. The last test repeats the updates with parts of the screens
 * destroyed.
 */
#include <gtest/gtest.h>

#include "engine/Time.h"
#include "engine/ui/Image.h"
#include "engine/ui/RawImage.h"
#include "ResourceFixture.h"

namespace qztest {
namespace {

using EState = qz::QZResourceManager::EState;

class ResourceManagerCoreTest : public ResourceFixture {};

TEST_F(ResourceManagerCoreTest, CreationFindsBothScreensAndShowsTheLoadingScreen) {
  RM& rm = manager();
  ASSERT_NE(rm.uiResource, nullptr);
  EXPECT_EQ(rm.uiResource->name(), "UIResource");
  EXPECT_NE(rm.text_Content, nullptr);
  EXPECT_NE(rm.event_Check, nullptr);
  EXPECT_NE(rm.loadingText_Loading, nullptr);
  EXPECT_NE(rm.loadingSlider, nullptr);
  ASSERT_NE(rm.logoBG, nullptr);
  EXPECT_NE(rm.logo, nullptr);
  EXPECT_TRUE(rm.uiLoading->activeInHierarchy());
  EXPECT_TRUE(rm.logoBG->gameObject()->activeInHierarchy());
  EXPECT_FALSE(messageVisible());
  // The first refresh shows dotCount dots before advancing it, so a start at 1 gives a single dot.
  EXPECT_EQ(rm.dotCount, 1);
}

// The backdrop must still be there after one frame. With the 95 further frames the loop has run 96
// / 30 = 3.2 s, just past the limit, and then only the logo is gone while the loading screen
// stays.
TEST_F(ResourceManagerCoreTest, LogoBackdropGoesAfterThreeSeconds) {
  RM& rm = manager();
  loop_.Step();
  EXPECT_TRUE(rm.logoBG->gameObject()->activeSelf());
  // 3 s at 30 frames per second, and a frame or two for the task's turns.
  for (int frame = 0; frame < 95; ++frame) loop_.Step();
  EXPECT_FALSE(rm.logoBG->gameObject()->activeSelf());
  EXPECT_EQ(rm.logo->texture(), nullptr);
  EXPECT_TRUE(rm.uiLoading->activeInHierarchy());
}

// Of the states tried here, the four error states open the panel with their own text, while
// Normal, Downloading and Downloaded leave it closed. Each state is logged by name.
TEST_F(ResourceManagerCoreTest, SettingAStateShowsItsMessageAndLogs) {
  struct Case {
    EState state;
    const char* name;
    std::string message;  // empty: no panel
  };
  const Case cases[] = {
      {EState::Normal, "Normal", ""},
      {EState::Downloading, "Downloading", ""},
      {EState::Downloaded, "Downloaded", ""},
      {EState::LoadCheckError, "LoadCheckError", RM::ERRORTEXT_CHECK_DATA},
      {EState::LoadDataError, "LoadDataError", RM::ERRORTEXT_DATA},
      {EState::DepressError, "DepressError", RM::ERRORTEXT_DEPRESS_DATA},
      {EState::SaveDataError, "SaveDataError", RM::ERRORTEXT_SAVE_DATA},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Hides and empties the panel left by the previous case; otherwise a state without a message
    // would seem to show the old one.
    manager().uiResource->SetActive(false);
    manager().text_Content->set_text("");
    testsupport::LogCapture log;
    RM::set_state(c.state);
    EXPECT_EQ(RM::state(), c.state);
    EXPECT_TRUE(log.Contains(std::string("Resource State : ") + c.name));
    EXPECT_EQ(messageVisible(), !c.message.empty());
    EXPECT_EQ(messageText(), c.message);
  }
}

// The text of a failure selects the state: "Disk full" or "Sharing violation" anywhere in it means
// saving failed, and other text, even an empty one, counts as a load failure. The lower-case "disk
// full" misses the match, and its result is compared as a number to pin the enumerator's value
// too.
TEST_F(ResourceManagerCoreTest, ErrorStateFollowsTheErrorWords) {
  EXPECT_EQ(RM::GetErrorState("/data/x.lz4: Disk full (No space left on device)"), EState::SaveDataError);
  EXPECT_EQ(RM::GetErrorState("Sharing violation on /data/x"), EState::SaveDataError);
  EXPECT_EQ(RM::GetErrorState("HTTP error 404"), EState::LoadDataError);
  EXPECT_EQ(RM::GetErrorState(""), EState::LoadDataError);
  EXPECT_EQ(static_cast<int>(RM::GetErrorState("disk full")), 8);  // the words are compared exactly
}

// The overload taking a failure kind must agree with the text version: a full disk and a sharing
// violation are save errors, and None falls back to the load error.
TEST_F(ResourceManagerCoreTest, ErrorStateFollowsTheFailureKind) {
  EXPECT_EQ(RM::GetErrorState(engine::EFileFailure::DiskFull), EState::SaveDataError);
  EXPECT_EQ(RM::GetErrorState(engine::EFileFailure::SharingViolation), EState::SaveDataError);
  EXPECT_EQ(RM::GetErrorState(engine::EFileFailure::None), EState::LoadDataError);
}

// Four errors in a row still leave one panel with the last text. Showing the error does not quit
// by itself; only the confirm press closes the panel and requests the quit.
TEST_F(ResourceManagerCoreTest, FatalMessageQuitsOnConfirmAndASecondOneReplacesIt) {
  RM::set_state(EState::LoadDataError);
  RM::set_state(EState::LoadDataError);
  RM::ShowErrorMsg("first");
  RM::ShowErrorMsg("second");
  EXPECT_TRUE(messageVisible());
  EXPECT_EQ(messageText(), "second");
  EXPECT_FALSE(engine::Application::isQuitRequested());
  PressConfirm();
  EXPECT_FALSE(messageVisible());
  EXPECT_TRUE(engine::Application::isQuitRequested());
}

// ShowMessage replaces both the text and the confirm action of the pending fatal error, so the
// press runs the callback once and the game goes on. With a null callback the press just closes
// the panel.
TEST_F(ResourceManagerCoreTest, MessageCallsItsCallbackOnConfirmAndKeepsRunning) {
  int fatalThenCalls = 0;
  RM::ShowErrorMsg("fatal");
  RM::ShowMessage("hello", [&] { ++fatalThenCalls; });
  EXPECT_EQ(messageText(), "hello");
  PressConfirm();
  EXPECT_EQ(fatalThenCalls, 1);
  EXPECT_FALSE(messageVisible());
  EXPECT_FALSE(engine::Application::isQuitRequested());  // the fatal action was replaced

  RM::ShowMessage("no callback", nullptr);
  PressConfirm();
  EXPECT_FALSE(messageVisible());
  EXPECT_FALSE(engine::Application::isQuitRequested());
}

// Halves go to the even neighbour: 0.125 is 12.5 and gives 12, 0.375 is 37.5 and gives 38. The
// float nearest 0.015 lies slightly below it; multiplied by 100 in float it rounds to 1.5 and
// gives 2, whereas a double product would stay under 1.5 and give 1.
TEST_F(ResourceManagerCoreTest, PercentageRoundsHalvesToEven) {
  const std::pair<float, const char*> cases[] = {
      {0.0f, " (0%)"}, {0.125f, " (12%)"}, {0.375f, " (38%)"}, {0.005f, " (0%)"},
      {0.015f, " (2%)"}, {0.5f, " (50%)"}, {1.0f, " (100%)"},
  };
  for (auto [progress, text] : cases) EXPECT_EQ(RM::PercentText(progress), text) << progress;
}

// Counts outside 1 to 6 give an empty text, as 0 and 7 show.
TEST_F(ResourceManagerCoreTest, DotTextHasOneToSixDots) {
  EXPECT_EQ(RM::DotText(0), "");
  EXPECT_EQ(RM::DotText(1), ".");
  EXPECT_EQ(RM::DotText(6), "......");
  EXPECT_EQ(RM::DotText(7), "");
}

// A refresh writes the current dots and then advances dotCount. The first call shows 1 of 8
// scripts as 12% with one dot and leaves dotCount at 2; a call before nextUpdateTime changes
// neither text nor count.
TEST_F(ResourceManagerCoreTest, LoadingRefreshIsThrottledToOncePerSecondAndCyclesTheDots) {
  RM& rm = manager();
  RM::luaScriptsDownloadCount = 8;
  RM::luaScriptsCount = 1;
  rm.UpdateUILoading();
  EXPECT_EQ(rm.loadingText_Loading->text(), "載入遊戲 (12%).");
  EXPECT_FLOAT_EQ(rm.loadingSlider->value(), 0.125f);
  RM::luaScriptsCount = 3;
  rm.UpdateUILoading();  // within the second: dropped
  EXPECT_EQ(rm.loadingText_Loading->text(), "載入遊戲 (12%).");
  EXPECT_EQ(rm.dotCount, 2);

  // Starting from 2, six accepted refreshes leave 3, 4, 5, 6, then wrap to 1, then 2. The last one
  // wrote its text while the count was still 1, hence the single dot after 38% (3 of 8 scripts).
  std::vector<int> dots;
  for (int refresh = 0; refresh < 6; ++refresh) {
    while (engine::Time::Now() < RM::nextUpdateTime) loop_.Step();
    rm.UpdateUILoading();
    dots.push_back(rm.dotCount);
  }
  EXPECT_EQ(dots, (std::vector<int>{3, 4, 5, 6, 1, 2}));
  EXPECT_EQ(rm.loadingText_Loading->text(), "載入遊戲 (38%).");
  EXPECT_FLOAT_EQ(rm.loadingSlider->value(), 0.375f);
}

// With no scripts to download the ratio would be 0 / 0, which is NaN in floating point; the
// progress must be a plain 0 instead.
TEST_F(ResourceManagerCoreTest, ProgressIsZeroWhileNothingIsListed) {
  RM::luaScriptsDownloadCount = 0;
  RM::luaScriptsCount = 0;
  EXPECT_EQ(RM::luaScriptsDownLoadProgress(), 0.0f);
  manager().UpdateUILoading();
  EXPECT_EQ(manager().loadingText_Loading->text(), "載入遊戲 (0%).");
}

// The collector runs after the first wait and the callback after the second. Even waits of zero
// are spread over frames, so nothing has been collected when ClearMemory returns.
TEST_F(ResourceManagerCoreTest, ClearMemoryWaitsTwiceThenCalls) {
  int collected = 0, called = 0;
  RM::SetLuaCollector([&] { ++collected; });
  RM::ClearMemory(0, 0, [&] { ++called; });
  EXPECT_EQ(collected, 0);
  loop_.Step();
  EXPECT_EQ(called, 0);
  for (int frame = 0; frame < 3; ++frame) loop_.Step();
  EXPECT_EQ(collected, 1);
  EXPECT_EQ(called, 1);

  // With waits of one second each, 35 frames (about 1.17 s) pass the first wait only, and the next
  // 35 pass the second.
  RM::ClearMemory(1, 1, [&] { ++called; });
  for (int frame = 0; frame < 35; ++frame) loop_.Step();
  EXPECT_EQ(collected, 2);
  EXPECT_EQ(called, 1);  // one more second to go
  for (int frame = 0; frame < 35; ++frame) loop_.Step();
  EXPECT_EQ(called, 2);
  RM::ClearMemory(0, 0, nullptr);
  for (int frame = 0; frame < 4; ++frame) loop_.Step();
  // The collector is static and its lambda refers to the local variable collected, so it has to be
  // removed before this test returns.
  RM::SetLuaCollector(nullptr);
}

// With the scene cleared, instance() creates an object with a manager on it, and a second call
// returns that same manager. HasInstance only asks and creates nothing.
TEST_F(ResourceManagerCoreTest, InstanceIsMadeWhenNoneExists) {
  engine::SceneManager::Clear();
  EXPECT_FALSE(RM::HasInstance());
  RM* made = RM::instance();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->gameObject()->name(), "QZResourceManager");
  EXPECT_EQ(RM::instance(), made);
  testsupport::LogCapture log;
  RM::ShowErrorMsg("nowhere to show");  // no panel in this scene: logged, no crash
  EXPECT_TRUE(log.Contains(engine::LogType::Error, "nowhere to show"));
}

}  // namespace
}  // namespace qztest

namespace qztest {
namespace {

// The screens' objects may be destroyed (by scripts, by a scene load) while
// the manager still names them; it must skip them, never touch freed memory.
TEST_F(ResourceManagerCoreTest, ScreensWhoseObjectsAreDestroyedAreSkipped) {
  // victim picks the object to destroy from the freshly built scene, so it must be called after
  // SetUp.
  struct Case {
    const char* name;
    std::function<engine::Object*(RM&)> victim;
  };
  const Case cases[] = {
      {"the loading screen", [](RM& rm) -> engine::Object* { return rm.uiLoading.get(); }},
      {"the slider's object", [](RM& rm) -> engine::Object* { return rm.loadingSlider->gameObject(); }},
      {"the caption's object", [](RM& rm) -> engine::Object* { return rm.loadingText_Loading->gameObject(); }},
      {"the message panel", [](RM& rm) -> engine::Object* { return rm.uiResource.get(); }},
      {"the logo backdrop", [](RM& rm) -> engine::Object* { return rm.logoBG->gameObject(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Running SetUp again loads the start scene anew, so each case loses only its own object.
    TearDown();
    SetUp();
    RM& rm = manager();
    engine::Object::DestroyImmediate(c.victim(rm));
    loop_.Step();
    RM::luaScriptsDownloadCount = 4;
    RM::luaScriptsCount = 1;
    // Clears the throttle so that this refresh really reaches the widgets rather than being
    // dropped.
    RM::nextUpdateTime = {};
    rm.UpdateUILoading();
    for (int frame = 0; frame < 100; ++frame) loop_.Step();  // the logo's three seconds
    RM::set_state(EState::LoadDataError);
    loop_.Step();
  }
  RM& rm = manager();
  // Here only the slider component is destroyed, not the object carrying it. The last case removed
  // the logo backdrop, so the slider is still alive up to this point.
  engine::Object::DestroyImmediate(rm.loadingSlider.get());
  EXPECT_EQ(rm.loadingSlider.get(), nullptr) << "a destroyed widget reads as null";
}

}  // namespace
}  // namespace qztest
