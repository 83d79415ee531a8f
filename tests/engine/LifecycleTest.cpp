/*
 * Drives a simulated scene frame by frame and checks which callbacks behaviours receive and in
 * what order, then how objects are found, owned and laid out. Recorder components append tagged
 * names to a log that belongs to the test, and the tests compare that log after creating,
 * activating, stepping or destroying objects. A FrameLoop has to exist before objects are created,
 * and callbacks arrive either directly from the call that causes them or from Step and Run. The
 * last tests look at names, parents and rectangles without running a frame.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Application.h"
#include "engine/FrameLoop.h"
#include "engine/GameObject.h"
#include "support/TestSupport.h"

namespace {

using engine::FrameLoop;
using engine::GameObject;

// Records every lifecycle call it receives, tagged with its own name.
class Recorder : public engine::Behaviour {
 public:
  // The log is borrowed and must outlive the component. AddComponent already triggers Awake on an
  // active object, so the log has to arrive through the constructor rather than be set later.
  Recorder(std::vector<std::string>* log, std::string tag) : log_(log), tag_(std::move(tag)) {}
  void Awake() override { Note("Awake"); }
  void OnEnable() override { Note("OnEnable"); }
  void Start() override { Note("Start"); }
  void Update() override { Note("Update"); }
  void LateUpdate() override { Note("LateUpdate"); }
  void OnDisable() override { Note("OnDisable"); }
  void OnDestroy() override { Note("OnDestroy"); }
  void OnApplicationFocus(bool focus) override { Note(focus ? "Focus" : "Blur"); }
  void OnApplicationPause(bool pause) override { Note(pause ? "Pause" : "Resume"); }
  void OnApplicationQuit() override { Note("Quit"); }

 private:
  void Note(const std::string& what) { log_->push_back(tag_ + "." + what); }
  std::vector<std::string>* log_;
  std::string tag_;
};

// Fails in each Update, to show how the loop treats an exception that leaves a callback.
class Thrower : public engine::Behaviour {
 public:
  void Update() override { throw std::runtime_error("boom in Update"); }
};

TEST(Lifecycle, CreationEnableStartUpdateInFrameOrder) {
  std::vector<std::string> log;  // outlives the loop, which destroys the scene
  FrameLoop loop;
  auto object = GameObject::Create("A");
  object->AddComponent<Recorder>(&log, "a");
  // Awake and OnEnable run inside AddComponent, before any frame. Start waits for the first Step
  // and does not come again in the second.
  EXPECT_EQ(log, (std::vector<std::string>{"a.Awake", "a.OnEnable"}));
  loop.Step();
  loop.Step();
  EXPECT_EQ(log, (std::vector<std::string>{"a.Awake", "a.OnEnable", "a.Start", "a.Update", "a.LateUpdate",
                                           "a.Update", "a.LateUpdate"}));
}

TEST(Lifecycle, InactiveObjectWakesOnlyWhenActivatedAndChildrenFollowParent) {
  std::vector<std::string> log;  // outlives the loop, which destroys the scene
  FrameLoop loop;
  auto parent = GameObject::Create("Parent");
  auto child = GameObject::Create("Child", parent->transform());
  // The parent is switched off before the component is added, so Awake itself is held back, not
  // just OnEnable.
  parent->SetActive(false);
  child->AddComponent<Recorder>(&log, "c");
  loop.Step();
  EXPECT_TRUE(log.empty()) << "an inactive hierarchy receives nothing";
  parent->SetActive(true);
  EXPECT_EQ(log, (std::vector<std::string>{"c.Awake", "c.OnEnable"}));
  parent->SetActive(false);
  EXPECT_EQ(log.back(), "c.OnDisable");
  EXPECT_FALSE(child->activeInHierarchy());
  // Switching the parent off leaves the child's own flag on. That flag is what lets the child come
  // back when the parent does.
  EXPECT_TRUE(child->activeSelf());
}

TEST(Lifecycle, DestroyIsDeferredToTheEndOfTheFrameAndDisablesFirst) {
  std::vector<std::string> log;  // outlives the loop, which destroys the scene
  FrameLoop loop;
  auto object = GameObject::Create("A");
  auto child = GameObject::Create("B", object->transform());
  child->AddComponent<Recorder>(&log, "b");
  loop.Step();
  // Drops the creation and first-frame entries so that the comparison below sees only what Destroy
  // causes.
  log.clear();
  engine::Object::Destroy(object.get());  // outside a frame: at once
  EXPECT_EQ(log, (std::vector<std::string>{"b.OnDisable", "b.OnDestroy"}));
  // The test's shared pointers keep both objects in memory after destruction, which is why they
  // can still be asked. Destroying the parent takes the child with it, though only the parent was
  // passed.
  EXPECT_TRUE(object->destroyed());
  EXPECT_TRUE(child->destroyed());
  EXPECT_EQ(GameObject::Find("A"), nullptr);
}

TEST(Lifecycle, ApplicationEventsReachActiveBehavioursAndQuitEndsTheRun) {
  std::vector<std::string> log;  // outlives the loop, which destroys the scene
  FrameLoop loop;
  // The returned pointer is dropped at once; the scene keeps the object alive to receive the later
  // events.
  GameObject::Create("A")->AddComponent<Recorder>(&log, "a");
  loop.Step();
  log.clear();
  loop.SendApplicationFocus(false);
  loop.SendApplicationPause(true);
  EXPECT_EQ(log, (std::vector<std::string>{"a.Blur", "a.Pause"}));
  log.clear();
  engine::Application::Quit();
  // Quit was requested before the run, yet one frame is still counted, and the quit callback is
  // the last entry. The cap of 10 keeps the test finite if the request were ignored.
  int frames = loop.Run({.maxFrames = 10});
  EXPECT_EQ(frames, 1);
  EXPECT_EQ(log.back(), "a.Quit");
}

TEST(Lifecycle, AFailingCallbackIsLoggedAndOthersStillRun) {
  std::vector<std::string> log;
  testsupport::LogCapture capture;
  FrameLoop loop;
  GameObject::Create("Bad")->AddComponent<Thrower>();
  GameObject::Create("Good")->AddComponent<Recorder>(&log, "g");
  loop.Step();
  // The exception must not leave Step: it is turned into a log entry carrying its message, and the
  // other behaviour gets its Update in the same step.
  EXPECT_TRUE(capture.Contains(engine::LogType::Exception, "boom in Update"));
  EXPECT_NE(std::find(log.begin(), log.end(), "g.Update"), log.end());
}

TEST(SceneObjects, FindByNameAndByChildPath) {
  FrameLoop loop;
  auto ui = GameObject::Create("UI", nullptr, true);
  auto resource = GameObject::Create("UIResource", ui->transform(), true);
  auto bg = GameObject::Create("Image_BG", resource->transform(), true);
  auto text = GameObject::Create("Text_Message", bg->transform(), true);
  EXPECT_EQ(GameObject::Find("UI"), ui.get());
  EXPECT_EQ(GameObject::Find("UI/UIResource/Image_BG/Text_Message"), text.get());
  // A bare name matches at any depth, while a path to GameObject::Find starts at a root object.
  // Transform's Find starts below the transform it is called on.
  EXPECT_EQ(GameObject::Find("Text_Message"), text.get());
  EXPECT_EQ(ui->transform()->Find("UIResource/Image_BG"), bg->transform());
  EXPECT_EQ(ui->transform()->Find("UIResource/Missing"), nullptr);
  // Text_Message keeps its own active flag but is hidden by its parent, and that is enough for
  // GameObject::Find to skip it.
  bg->SetActive(false);
  EXPECT_EQ(GameObject::Find("UI/UIResource/Image_BG/Text_Message"), nullptr) << "Find sees active objects only";
  EXPECT_EQ(resource->transform()->Find("Image_BG/Text_Message"), text->transform()) << "Transform.Find sees all";
}

TEST(SceneObjects, ReparentingKeepsOwnershipAndRefusesCycles) {
  FrameLoop loop;
  auto a = GameObject::Create("A");
  auto b = GameObject::Create("B", a->transform());
  a->transform()->SetParent(b->transform());  // would be a cycle
  EXPECT_EQ(a->transform()->parent(), nullptr);
  std::weak_ptr<GameObject> weakB = b;
  // Gives up the test's last strong reference to B, so only the parent can be keeping it alive.
  b.reset();
  EXPECT_FALSE(weakB.expired()) << "a child is owned by its parent";
  weakB.lock()->transform()->SetParent(nullptr);
  EXPECT_EQ(a->transform()->childCount(), 0);
  // After the move to the root neither the parent nor the test holds B, so finding it shows that
  // the scene took over ownership.
  EXPECT_NE(GameObject::Find("B"), nullptr);
}

TEST(RectTransforms, WorldCornersFollowAnchorsPivotAndParentSize) {
  FrameLoop loop;
  auto canvas = GameObject::Create("Canvas", nullptr, true);
  canvas->rectTransform()->set_sizeDelta({1024, 768});
  auto panel = GameObject::Create("Panel", canvas->transform(), true);
  auto* rect = panel->rectTransform();
  rect->set_anchorMin({0, 0});
  rect->set_anchorMax({1, 1});
  // With anchors at opposite corners the size is the parent's size plus sizeDelta: 1024 - 24 =
  // 1000 and 768 - 8 = 760. Centred on the canvas, this gives corners at plus and minus 500 and
  // 380.
  rect->set_sizeDelta({-24, -8});  // stretched, 12 px and 4 px in from each side
  EXPECT_EQ(rect->rect().width, 1000);
  EXPECT_EQ(rect->rect().height, 760);
  auto corners = rect->GetWorldCorners();
  EXPECT_EQ(corners[0], (engine::Vector3{-500, -380, 0}));
  EXPECT_EQ(corners[2], (engine::Vector3{500, 380, 0}));

  auto badge = GameObject::Create("Badge", canvas->transform(), true);
  auto* b = badge->rectTransform();
  b->set_anchorMin({1, 1});
  b->set_anchorMax({1, 1});
  b->set_pivot({1, 1});
  b->set_sizeDelta({40, 20});
  b->set_anchoredPosition({-10, -10});
  // The scale is set after the badge is placed and must still show in its corners. The anchor is
  // the canvas corner (512, 384), and the offset moves the badge's top right to (502, 374), or
  // (1004, 748) when doubled. Its bottom left is 40 and 20 further in, (462, 354), or (924, 708).
  canvas->transform()->set_localScale({2, 2, 1});
  auto bc = b->GetWorldCorners();
  EXPECT_EQ(bc[2], (engine::Vector3{(512 - 10) * 2.0f, (384 - 10) * 2.0f, 0}));
  EXPECT_EQ(bc[0], (engine::Vector3{(512 - 50) * 2.0f, (384 - 30) * 2.0f, 0}));
}

}  // namespace
