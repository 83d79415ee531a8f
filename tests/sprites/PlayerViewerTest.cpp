// The character viewer's scene driven by scripted input, on packs made by
// qzpack jma create.
#include <gtest/gtest.h>

#include "ViewerFixture.h"
#include "engine/Application.h"
#include "engine/FrameLoop.h"
#include "engine/GameObject.h"
#include "engine/SceneManager.h"
#include "engine/Screen.h"
#include "engine/Texture2D.h"
#include "engine/Time.h"
#include "engine/Transform.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/ScriptedInput.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/WidgetTypes.h"
#include "sprites/PlayerViewer.h"
#include "sprites/RolePicManager.h"
#include "sprites/ViewerShortcuts.h"

namespace {

using qz::PlayerViewer;

// Loads the real viewer scene for each test and drives it through scripted taps and keys. The
// helpers work in terms of object paths below the scene's root; Play turns their events into
// frames, and the tests then read the widgets and the viewer's role.
class PlayerViewerTest : public ::testing::Test {
 protected:
  // The packs are made once per suite and shared by its tests, which therefore must not change
  // them. ViewerShortcutsTest inherits this function, so it runs again for that suite, after the
  // teardown has reset the pointer.
  static void SetUpTestSuite() {
    packs_ = new testsupport::TempDir;
    viewertest::MakeViewerPacks(packs_->path());
  }
  static void TearDownTestSuite() {
    delete packs_;
    packs_ = nullptr;
  }

  // The order matters: component types are registered before the scene that names them is loaded,
  // and the resolution and data path are set before the first steps start the viewer.
  void SetUp() override {
    if (HasFatalFailure()) return;
    loop_ = std::make_unique<engine::FrameLoop>();
    engine::Screen::SetResolution(1280, 720);
    engine::Application::SetPersistentDataPath(packs_->path());
    engine::ui::EventSystem::ResetInput();
    engine::ui::RegisterWidgetTypes();
    PlayerViewer::RegisterComponentType();
    qz::ViewerShortcuts::RegisterComponentType();
    engine::SceneManager::LoadSceneFile(testsupport::SourceDir() / "builtin" / "PlayerViewer.json");
    Steps(2);  // Start, the first layout
    // root_ and viewer_ are plain pointers into the loaded scene, so they may be used only while
    // it stays loaded.
    root_ = engine::SceneManager::Roots().front().get();
    viewer_ = root_->GetComponent<PlayerViewer>();
    ASSERT_NE(viewer_, nullptr);
  }
  // Input state and the picture manager are static and outlive the loop, so both are reset to keep
  // one test from affecting the next.
  void TearDown() override {
    engine::ui::EventSystem::ResetInput();
    loop_.reset();
    qz::RolePicManager::Clear();
  }

  void Steps(int frames) {
    for (int i = 0; i < frames; ++i) loop_->Step();
  }
  // Plays scripted lines whose frames count from the next frame, then steps
  // one frame more.
  void Play(const std::string& lines) {
    // Shifts each event from its relative frame to an absolute one before feeding them. At frame
    // 10, a tap with down on 1 and up on 2 lands on 11 and 12, and stepping ends at 13, when the
    // release has been handled. Without events it steps once.
    auto events = engine::ui::ScriptedInput::Parse(lines);
    const int base = engine::Time::frameCount();
    int last = base;
    for (auto& event : events) last = std::max(last, event.frame += base);
    engine::ui::ScriptedInput::Feed(events);
    while (engine::Time::frameCount() <= last) loop_->Step();
  }
  // Corners 0 and 2 lie diagonally opposite, so their mean is the middle of the rectangle, used
  // directly as the pointer position.
  static engine::Vector2 Centre(engine::Transform* transform) {
    const auto corners = transform->gameObject()->rectTransform()->GetWorldCorners();
    return {(corners[0].x + corners[2].x) / 2, (corners[0].y + corners[2].y) / 2};
  }
  // One event as a line of JSON. The closing newline lets callers join several by plain
  // concatenation.
  static std::string At(const char* type, engine::Vector2 at, int frame) {
    return "{\"frame\": " + std::to_string(frame) + ", \"type\": \"" + type + "\", \"x\": " + std::to_string(at.x) +
           ", \"y\": " + std::to_string(at.y) + "}\n";
  }
  // Press and release fall on successive frames, so the event system sees them as two separate
  // states of the pointer.
  static std::string TapLines(engine::Vector2 at) { return At("down", at, 1) + At("up", at, 2); }
  // A wrong path is reported as a failure but does not stop the test, and null is returned.
  // Callers dereference the result at once, so the path has to exist.
  engine::Transform* Find(const std::string& path) const {
    engine::Transform* found = root_->transform()->Find(path);
    EXPECT_NE(found, nullptr) << path;
    return found;
  }
  void Tap(const std::string& path) { Play(TapLines(Centre(Find(path)))); }
  // Opens a dropdown and taps its option.
  void Choose(const std::string& dropdown, int option) {
    // The open list hangs directly under the root, not under its dropdown, and its children stand
    // in option order. The ASSERT leaves only this helper; the calling test goes on.
    Tap(dropdown);
    engine::Transform* list = root_->transform()->Find("Dropdown List");
    ASSERT_NE(list, nullptr) << dropdown << " did not open";
    Play(TapLines(Centre(list->GetChild(option))));
  }
  // Types into an input field and ends the edit with return.
  void Type(const std::string& field, const std::string& text) {
    // The tap gives the field focus, ctrl+a selects the old text so that the new one replaces it,
    // and return a frame later ends the edit. The text is pasted into JSON unescaped, so it must
    // hold no quotes or backslashes.
    Tap(field);
    Play("{\"frame\": 1, \"type\": \"key\", \"key\": \"ctrl+a\"}\n{\"frame\": 1, \"type\": \"text\", \"text\": \"" + text +
         "\"}\n{\"frame\": 2, \"type\": \"key\", \"key\": \"return\"}\n");
  }
  // Taps a whole-number slider where value lies.
  void Slide(const std::string& slider, float value) {
    auto* widget = Find(slider)->gameObject()->GetComponent<engine::ui::Slider>();
    // Measures the area the handle travels in, which can be narrower than the slider itself. On a
    // range of 0 to 10, for instance, value 9 lies at nine tenths of its width. The range must not
    // be empty, as its length is the divisor.
    const auto corners = Find(slider + "/Handle Slide Area")->gameObject()->rectTransform()->GetWorldCorners();
    const float share = (value - widget->minValue()) / (widget->maxValue() - widget->minValue());
    Play(TapLines({corners[0].x + share * (corners[2].x - corners[0].x), (corners[0].y + corners[2].y) / 2}));
    // Exact comparison works because the slider rounds to whole numbers, which also absorbs small
    // errors in the tapped position.
    ASSERT_EQ(widget->value(), value) << slider;
  }
  // Steps until the controller plays animation (at most 3 s).
  bool PlaysWithin(int animation) {
    // Checks before each step and returns without stepping further, so the caller can inspect the
    // very frame on which the animation was found. An animation already playing costs no frame.
    for (int i = 0; i < 90; ++i, loop_->Step())
      if (viewer_->role().animationId() == animation) return true;
    return false;
  }
  template <class T>
  T* Widget(const std::string& path) const {
    // The result is null when the object exists but lacks a component of type T; only a missing
    // object is reported, by Find.
    return Find(path)->gameObject()->GetComponent<T>();
  }
  engine::ui::InputField* Input(PlayerViewer::Part part) const { return viewer_->input(part); }
  // The image is held weakly and the texture is returned as a plain pointer. Fetch it again after
  // anything that may compose the character anew instead of keeping it.
  engine::Texture2D* RoleTexture() const { return viewer_->rawImage_Role.lock()->texture().get(); }

  static constexpr const char* kKind = "Panel_Left/dropdown_Sex";
  static constexpr const char* kDirection = "Panel_Left/dropdown_Direction";
  static inline testsupport::TempDir* packs_ = nullptr;
  std::unique_ptr<engine::FrameLoop> loop_;
  engine::GameObject* root_ = nullptr;
  PlayerViewer* viewer_ = nullptr;
};

TEST_F(PlayerViewerTest, StartsWithTheCustomBodyStandingDown) {
  EXPECT_EQ(Input(PlayerViewer::Body)->text(), "1001");
  EXPECT_TRUE(Input(PlayerViewer::Body)->interactable());
  // The custom body takes no separate hair, so that field is locked, while the weapon field stays
  // open.
  EXPECT_FALSE(Input(PlayerViewer::Hair)->interactable());
  EXPECT_TRUE(Input(PlayerViewer::Weapon)->interactable());
  EXPECT_EQ(viewer_->role().direction(), 4);
  ASSERT_NE(RoleTexture(), nullptr);
  // The test bodies differ in size, so the texture width tells which one was composed: 16 for
  // 1001, 24 for 1002, 32 for 2000.
  EXPECT_EQ(RoleTexture()->width(), 16);
  EXPECT_EQ(Widget<engine::ui::Text>("Panel_Right/text_ColorPart")->text(), "None");
  EXPECT_FALSE(Find("Panel_Left/gameObject_Normal/toggle_IsRiding")->gameObject()->activeSelf());
}

TEST_F(PlayerViewerTest, KindOneSetsTheBodyTo2000AndLocksIt) {
  Choose(kKind, 1);
  EXPECT_EQ(Input(PlayerViewer::Body)->text(), "2000");
  EXPECT_FALSE(Input(PlayerViewer::Body)->interactable());
  for (auto part : {PlayerViewer::Hair, PlayerViewer::Clothes, PlayerViewer::Helm, PlayerViewer::Wrist,
                    PlayerViewer::Boots, PlayerViewer::Weapon}) {
    EXPECT_TRUE(Input(part)->interactable()) << part;
    EXPECT_EQ(Input(part)->text(), "0") << part;
  }
  EXPECT_EQ(viewer_->role().bodyId, 2000);
  EXPECT_EQ(RoleTexture()->width(), 32);
  for (const char* shown : {"gameObject_Normal/toggle_IsRiding", "gameObject_Normal/toggle_IsSitting", "gameObject_Normal/button_Hello"})
    EXPECT_TRUE(Find(std::string("Panel_Left/") + shown)->gameObject()->activeSelf()) << shown;

  // Back to the custom body: riding and sitting are switched off and hidden.
  Tap("Panel_Left/gameObject_Normal/toggle_IsSitting");
  ASSERT_TRUE(viewer_->role().isSitting());
  Choose(kKind, 0);
  EXPECT_FALSE(viewer_->role().isSitting());
  EXPECT_FALSE(Widget<engine::ui::Toggle>("Panel_Left/gameObject_Normal/toggle_IsSitting")->isOn());
  EXPECT_FALSE(Find("Panel_Left/gameObject_Normal/toggle_IsSitting")->gameObject()->activeSelf());
  EXPECT_EQ(Input(PlayerViewer::Body)->text(), "1001");
}

TEST_F(PlayerViewerTest, BattleGivesTheTwoSidesWithTheEnemySideSelected) {
  Tap("Panel_Left/toggle_InBattle");
  auto* direction = Widget<engine::ui::Dropdown>(kDirection);
  // The count is asserted, not merely expected, because the next lines index into the options.
  ASSERT_EQ(direction->options.size(), 2u);
  EXPECT_EQ(direction->options[0].text, "友方");
  EXPECT_EQ(direction->options[1].text, "敵方");
  // The labels mean own side and enemy side. Index 1, the enemy, is selected, and the role's
  // direction takes the same number.
  EXPECT_EQ(direction->value(), 1);
  EXPECT_TRUE(viewer_->role().inBattle());
  EXPECT_EQ(viewer_->role().direction(), 1);
  EXPECT_TRUE(Find("Panel_Left/gameObject_Battle")->gameObject()->activeSelf());
  EXPECT_FALSE(Find("Panel_Left/gameObject_Normal")->gameObject()->activeSelf());

  Tap("Panel_Left/toggle_InBattle");
  ASSERT_EQ(direction->options.size(), 8u);
  EXPECT_EQ(direction->options[2].text, "←");
  // Leaving battle selects direction 4 again, the one the viewer starts with, and does not carry
  // over the battle index 1.
  EXPECT_EQ(direction->value(), 4);
  EXPECT_EQ(viewer_->role().direction(), 4);
  EXPECT_FALSE(viewer_->role().inBattle());
  EXPECT_TRUE(Find("Panel_Left/gameObject_Normal")->gameObject()->activeSelf());
}

TEST_F(PlayerViewerTest, EndingAnEditComposesTheCharacter) {
  // Makes sure the starting width differs from the 24 expected below, so that the later check
  // proves a new composition.
  ASSERT_EQ(RoleTexture()->width(), 16);
  Type("Panel_Left/inputField_Body", "1002");
  EXPECT_EQ(viewer_->role().bodyId, 1002);
  ASSERT_NE(RoleTexture(), nullptr);
  EXPECT_EQ(RoleTexture()->width(), 24);
  EXPECT_EQ(RoleTexture()->height(), 32);
  const auto size = Find("Panel_Stage/rawImage_Role")->gameObject()->rectTransform()->sizeDelta();
  // This body fits the stage at the scene's own scale, so the image is exactly the texture size
  // times roleScale.
  EXPECT_EQ(size.x, 24 * viewer_->roleScale);
  EXPECT_EQ(size.y, 32 * viewer_->roleScale);
}

TEST_F(PlayerViewerTest, ALargeCharacterIsShownAtTheLargestWholeScaleThatFits) {
  ASSERT_GT(viewer_->roleScale, 2);
  Type("Panel_Left/inputField_Body", "1003");
  ASSERT_EQ(RoleTexture()->width(), 160);
  const engine::Rect stage = Find("Panel_Stage")->gameObject()->rectTransform()->rect();
  // Whole-number division on each axis, the smaller result winning: a stage of 500 x 500 would
  // give min(3, 2) = 2.
  const int fits = std::min(static_cast<int>(stage.width) / 160, static_cast<int>(stage.height) / 240);
  ASSERT_LT(fits, viewer_->roleScale) << "the stage must be too small for the scene's scale";
  const auto size = Find("Panel_Stage/rawImage_Role")->gameObject()->rectTransform()->sizeDelta();
  // The scale does not drop below 1, even if the stage is smaller than the character.
  EXPECT_EQ(size.x, 160 * std::max(fits, 1));
  EXPECT_EQ(size.y, 240 * std::max(fits, 1));
}

TEST_F(PlayerViewerTest, SittingWithDirectionFivePlaysAnimation48) {
  // The kind comes first because the sitting toggle is hidden for the custom body and could not be
  // tapped.
  Choose(kKind, 1);
  Choose(kDirection, 5);
  EXPECT_EQ(viewer_->role().direction(), 5);
  Tap("Panel_Left/gameObject_Normal/toggle_IsSitting");
  EXPECT_TRUE(PlaysWithin(48));
}

TEST_F(PlayerViewerTest, AHitPlaysOnceAndReturnsToStanding) {
  Choose(kKind, 1);
  Tap("Panel_Left/toggle_InBattle");
  // Waits for the battle stance before hitting, so that the second wait for 17 shows a return and
  // not the first start.
  ASSERT_TRUE(PlaysWithin(17));
  Tap("Panel_Left/gameObject_Battle/button_Hit");
  ASSERT_TRUE(PlaysWithin(31));
  EXPECT_EQ(viewer_->role().animationTrigger(), qz::EAnimationTrigger::Hit);
  ASSERT_TRUE(PlaysWithin(17)) << "the hit animation has two frames";
  // The trigger is cleared by the time the stance is back, so the hit does not repeat.
  EXPECT_EQ(viewer_->role().animationTrigger(), qz::EAnimationTrigger::None);
}

TEST_F(PlayerViewerTest, TintingTheHairChangesItsTableEntriesAndPixels) {
  Choose(kKind, 1);
  Type("Panel_Left/inputField_Hair", "3001");
  ASSERT_EQ(viewer_->role().hairId, 3001);
  Steps(8);
  const auto tableBefore = viewer_->texture_ColorTable()->GetPixels32();
  const auto pixelsBefore = RoleTexture()->GetPixels32();
  // Position 2 of the part slider is the hair. The part must be chosen before the red slider,
  // which acts on the selected part.
  Slide("Panel_Right/slider_ColorPart", 2);
  EXPECT_EQ(Widget<engine::ui::Text>("Panel_Right/text_ColorPart")->text(), "Hair");
  Slide("Panel_Right/slider_ColorR", 9);
  Steps(8);

  const auto table = viewer_->texture_ColorTable()->GetPixels32();
  for (int i = 0; i < 256; ++i) {
    const bool hair = i >= 32 && i < 48;
    // Hair owns entries 32 to 47. A red of 90 becomes 225 + 90 - 100 = 215, while 200 would give
    // 325 and is held at 250. At slider value 9 the sum is at least 125, so the lower bound 5 does
    // not come into play here.
    const int expected = hair ? std::clamp(9 * 25 + tableBefore[i].r - 100, 5, 250) : tableBefore[i].r;
    EXPECT_EQ(table[i].r, expected) << "entry " << i;
    EXPECT_EQ(table[i].g, tableBefore[i].g) << "entry " << i;
  }
  // The hair (90, 50, 20, the same in every frame) is drawn redder.
  const auto pixels = RoleTexture()->GetPixels32();
  const engine::Color32 hair{90, 50, 20, 255}, tinted{215, 50, 20, 255};
  int hairPixels = 0;
  // Both snapshots are compared index by index, which relies on the texture keeping its size while
  // only a tint changes.
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    EXPECT_NE(pixels[i], hair) << "pixel " << i;
    if (pixelsBefore[i] != hair) continue;
    ++hairPixels;
    EXPECT_EQ(pixels[i], tinted) << "pixel " << i;
  }
  // Guards against an empty check: without hair pixels in the first snapshot the loop would
  // compare no tinted pixel at all.
  EXPECT_GT(hairPixels, 0);
}

TEST_F(PlayerViewerTest, ATextThatIsNoIdIsLoggedAndChangesNothing) {
  Choose(kKind, 1);
  Type("Panel_Left/inputField_Hair", "3001");
  ASSERT_EQ(viewer_->role().hairId, 3001);
  // Kept only for comparison. The same pointer later means that no new texture was put in place,
  // even though many frames have passed.
  engine::Texture2D* composed = RoleTexture();
  // Trailing letters, a number that is too large and a negative one.
  for (const char* bad : {"12x", "70000", "-1"}) {
    // A fresh capture for each text, so that a message logged for an earlier one cannot satisfy
    // the check.
    testsupport::LogCapture log;
    Type("Panel_Left/inputField_Clothes", bad);
    EXPECT_TRUE(log.Contains(engine::LogType::Error, std::string("inputField_Clothes: '") + bad + "' is not a picture id"))
        << bad;
    EXPECT_EQ(viewer_->role().hairId, 3001) << bad;
    EXPECT_EQ(viewer_->role().clothesId, 0) << bad;
    EXPECT_EQ(RoleTexture(), composed) << bad;
  }
  // The viewer goes on: a good text afterwards is taken.
  Type("Panel_Left/inputField_Clothes", "0");
  Type("Panel_Left/inputField_Hair", "0");
  EXPECT_EQ(viewer_->role().hairId, 0);
}

}  // namespace

namespace {

class ViewerShortcutsTest : public PlayerViewerTest {
 protected:
  // An ASSERT in the base SetUp returns only from that function, so the failure has to be checked
  // here before root_ is used.
  void SetUp() override {
    PlayerViewerTest::SetUp();
    if (HasFatalFailure()) return;
    shortcuts_ = root_->GetComponent<qz::ViewerShortcuts>();
    ASSERT_NE(shortcuts_, nullptr);
  }
  qz::ViewerShortcuts* shortcuts_ = nullptr;
};

TEST_F(ViewerShortcutsTest, ArrowsTurnTheCharacterRoundTheOptions) {
  auto* direction = Widget<engine::ui::Dropdown>(kDirection);
  // Left raises the option index, from 4 to 5, and right lowers it.
  EXPECT_TRUE(shortcuts_->OnKey("left"));
  EXPECT_EQ(direction->value(), 5);
  EXPECT_EQ(viewer_->role().direction(), 5);
  // Six steps from 5 pass 4, 3, 2, 1 and 0 and end at 7.
  for (int i = 0; i < 6; ++i) shortcuts_->OnKey("right");
  EXPECT_EQ(viewer_->role().direction(), 7) << "right from 0 wraps to 7";
  Tap("Panel_Left/toggle_InBattle");
  // Battle starts on option 1 of two, so one step up wraps to 0.
  shortcuts_->OnKey("left");
  EXPECT_EQ(viewer_->role().direction(), 0) << "in battle the two sides alternate";
}

TEST_F(ViewerShortcutsTest, SpaceGreetsOnlyWhereTheHelloButtonIsShown) {
  // The key is still reported as handled although nothing is played, because space is a known
  // shortcut.
  EXPECT_TRUE(shortcuts_->OnKey("space"));
  EXPECT_EQ(viewer_->role().animationTrigger(), qz::EAnimationTrigger::None) << "the custom body has no greeting";
  Choose(kKind, 1);
  shortcuts_->OnKey("space");
  EXPECT_TRUE(PlaysWithin(54));
}

TEST_F(ViewerShortcutsTest, KeysGoToAnInputFieldBeingEdited) {
  int shots = 0;
  // Replaces the real screenshot with a counter. The lambda refers to a local variable, so it may
  // be called only while this test body runs.
  shortcuts_->screenshot = [&] { ++shots; };
  EXPECT_TRUE(shortcuts_->OnKey("s"));
  EXPECT_EQ(shots, 1);
  Tap("Panel_Left/inputField_Body");
  ASSERT_TRUE(Input(PlayerViewer::Body)->isFocused());
  // While a field has focus, shortcuts return false and do nothing, which leaves the key to the
  // text being edited.
  EXPECT_FALSE(shortcuts_->OnKey("s"));
  EXPECT_FALSE(shortcuts_->OnKey("left"));
  EXPECT_EQ(shots, 1);
  EXPECT_EQ(viewer_->role().direction(), 4);
  EXPECT_FALSE(shortcuts_->OnKey("x")) << "not a shortcut";
}

TEST_F(ViewerShortcutsTest, TheCornerLabelShowsTheAnimationAndFrame) {
  Choose(kKind, 1);
  ASSERT_TRUE(PlaysWithin(12));
  // One more frame lets the label catch up with the animation just found.
  Steps(1);
  const std::string shown = Widget<engine::ui::Text>("Panel_Stage/text_Info")->text();
  // rfind with position 0 tests for a prefix: a result of 0 means the label starts with this text.
  // The current frame number follows and is left open, since it depends on timing.
  EXPECT_EQ(shown.rfind("動畫 12  幀 ", 0), 0u) << shown;
  EXPECT_NE(shown.find("/3"), std::string::npos) << shown;
}

}  // namespace

namespace {

// A scene that names a widget wrongly fails to load, saying which one.
TEST(PlayerViewerTemplate, AMissingOrWrongWidgetFailsTheLoadNamingIt) {
  engine::FrameLoop loop;
  engine::ui::RegisterWidgetTypes();
  PlayerViewer::RegisterComponentType();
  auto scene = nlohmann::json::parse(testsupport::ReadFile(testsupport::SourceDir() / "builtin" / "PlayerViewer.json"));
  auto& components = scene["objects"][0]["components"];
  nlohmann::json* viewer = nullptr;
  for (auto& component : components)
    if (component["type"] == "PlayerViewer") viewer = &component;
  // Without this component in the scene the cases below would break nothing, and each would
  // wrongly appear to load.
  ASSERT_NE(viewer, nullptr);
  // A null path stands for a key that is removed altogether. The other two cases name an object
  // that does not exist and one that exists but carries a different kind of widget.
  const struct {
    const char* widget;
    nlohmann::json path;
    const char* message;
  } cases[] = {
      {"dropdown_Sex", nullptr, "PlayerViewer.dropdown_Sex must be the path of its widget's object"},
      {"slider_ColorB", "Panel_Right/Nowhere", "PlayerViewer.slider_ColorB must be the path of a child object; 'Panel_Right/Nowhere' was not found"},
      {"toggle_IsDead", "Panel_Left/inputField_Body", "PlayerViewer.toggle_IsDead must be an object with the right component; 'inputField_Body' has none"},
  };
  for (const auto& c : cases) {
    // A deep copy, so each case has exactly one broken widget. The viewer pointer found above
    // refers to the untouched scene, which is why the component is looked up again in the copy.
    auto broken = scene;
    for (auto& component : broken["objects"][0]["components"])
      if (component["type"] == "PlayerViewer") {
        if (c.path.is_null()) component.erase(c.widget);
        else component[c.widget] = c.path;
      }
    try {
      engine::SceneManager::LoadScene(broken);
      ADD_FAILURE() << c.widget << ": loaded";
    } catch (const std::runtime_error& failure) {
      // Looks for the message as a part of the whole text, so the loader may add its own context
      // around it.
      EXPECT_NE(std::string(failure.what()).find(c.message), std::string::npos) << failure.what();
    }
  }
  // The scene manager is static, so whatever the failed loads left behind is removed before other
  // tests run.
  engine::SceneManager::Clear();
}

}  // namespace
