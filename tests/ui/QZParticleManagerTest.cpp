/*
 * Checks how particle effects are loaded, spawned, stopped and expired, with a loader that answers
 * on demand. A request is recorded and queued until Answer() runs its callback, so a test can look
 * at the state both before and after a load completes. The manager is reached through static
 * calls, so its state outlives a test and TearDown has to put it back. Effects are counted as
 * children of the parent they were played under, and a Stop is followed by a frame step before the
 * count is read.
 */
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/GameObject.h"
#include "engine/Material.h"
#include "engine/Prefab.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/ui/UITestScene.h"
#include "ui/QZParticleManager.h"

namespace {

using engine::GameObject;
using qz::QZParticleManager;

// Effects served by a loader of our own: the template of effect 42 has one
// system with start delay 0.5 and duration 2; requests wait until answered.
class QZParticleManagerTest : public uitest::UITestScene {
 protected:
  void SetUp() override {
    UITestScene::SetUp();
    engine::ParticleSystem::RegisterComponentType();
    // The lambda captures this fixture, so the loader must be replaced before the fixture is
    // destroyed; TearDown does that.
    QZParticleManager::SetLoader([this](const std::string& name, qz::QZResourceLoadCallback callback) {
      requests_.push_back(name);
      // The template is looked up when the request is answered. For a name not in the map,
      // operator[] adds a null pointer, which is how a test gets a missing asset.
      pending_.push_back([this, name, callback] { callback(name, templates_[name], {}); });
    });
    templates_["Particle_00042"] = std::make_shared<engine::Prefab>(
        "Particle_00042", nlohmann::json{{"name", "Spark"},
                                         {"components", {{{"type", "ParticleSystem"}, {"duration", 2}, {"loop", false},
                                                          {"startDelay", 0.5}, {"seed", 3}}}}});
    parent_ = Add("Hero", 0, 0, 10, 10);
    other_ = Add("Monster", 0, 0, 10, 10);
  }
  // Switches particles back on and stops what is left, so that a test that ends switched off or
  // with live effects does not affect the next one. This comes before the base class takes the
  // scene down.
  void TearDown() override {
    QZParticleManager::SwitchParticle(true);
    QZParticleManager::Stop();
    QZParticleManager::SetLoader(nullptr);
    UITestScene::TearDown();
  }
  void Answer() {
    // The queue is moved out before the callbacks run, so a callback that asks for another load
    // adds to a fresh pending_ and does not disturb this loop.
    auto answers = std::move(pending_);
    pending_.clear();
    for (auto& answer : answers) answer();
  }
  int EffectsUnder(GameObject* parent) const {
    int count = 0;
    for (const auto& child : parent->transform()->children())
      if (!child->destroyed() && child->name() == "Particle_00042") ++count;
    return count;
  }

  std::map<std::string, std::shared_ptr<engine::Object>> templates_;
  std::vector<std::string> requests_;
  std::vector<std::function<void()>> pending_;
  GameObject* parent_ = nullptr;
  GameObject* other_ = nullptr;
};

TEST_F(QZParticleManagerTest, TwoPlaysUnderAParentAreStoppedByThatParentOnly) {
  QZParticleManager::Play(42, parent_->transform());
  QZParticleManager::Play(42, parent_->transform());
  EXPECT_EQ(EffectsUnder(parent_), 0) << "the template is still loading";
  Answer();
  EXPECT_EQ(EffectsUnder(parent_), 2);
  EXPECT_EQ(QZParticleManager::LiveEffects(42).size(), 2u);
  // Stopping the same id under another parent must leave both effects in place; the frame step
  // gives a wrong removal time to show.
  QZParticleManager::Stop(42, other_->transform());
  loop_->Step();
  EXPECT_EQ(EffectsUnder(parent_), 2);
  QZParticleManager::Stop(42, parent_->transform());
  loop_->Step();
  EXPECT_EQ(EffectsUnder(parent_), 0);
  EXPECT_TRUE(QZParticleManager::LiveEffects(42).empty());
}

TEST_F(QZParticleManagerTest, ANonLoopingEffectGoesAfterItsStartDelayAndDuration) {
  QZParticleManager::PreLoad(42);
  Answer();
  ASSERT_TRUE(QZParticleManager::IsCached(42));
  loop_->Step();
  QZParticleManager::Play(42, parent_->transform(), {5, 6, 0});
  ASSERT_EQ(EffectsUnder(parent_), 1) << "a cached template spawns at once";
  GameObject* effect = parent_->transform()->GetChild(0)->gameObject();
  EXPECT_EQ(effect->transform()->localPosition().x, 5);
  // The lifetime is 0.5 + 2 = 2.5 s, or 75 frames of 1/30 s. The checks sit at frames 74 and 76,
  // one on each side of that limit, so rounding in the summed time cannot decide the result.
  for (int frame = 0; frame < 74; ++frame) loop_->Step();  // 2.47 s
  EXPECT_EQ(EffectsUnder(parent_), 1);
  for (int frame = 0; frame < 2; ++frame) loop_->Step();
  EXPECT_EQ(EffectsUnder(parent_), 0);
  EXPECT_TRUE(QZParticleManager::LiveEffects(42).empty());
}

TEST_F(QZParticleManagerTest, ALoopingEffectStaysAndItsInstanceMaterialsGoWithIt) {
  QZParticleManager::PlayLoop(42, nullptr);
  Answer();
  GameObject* root = QZParticleManager::particleRoot();
  EXPECT_EQ(root->name(), "QZParticleManager");
  ASSERT_EQ(EffectsUnder(root), 1);
  auto* system = root->transform()->GetChild(0)->gameObject()->GetComponent<engine::ParticleSystem>();
  auto shared = engine::Material::Create();
  system->set_sharedMaterial(shared);
  // Reading material() gives the system an instance of its own. That instance must die with the
  // effect, while the shared material, which others may use, must survive it.
  auto instance = system->material();
  // 120 frames are 4 s, well past the 2.5 s after which the same template would end if it did not
  // loop.
  for (int frame = 0; frame < 120; ++frame) loop_->Step();
  EXPECT_EQ(EffectsUnder(root), 1);
  QZParticleManager::Stop(42);
  loop_->Step();
  EXPECT_EQ(EffectsUnder(root), 0);
  EXPECT_TRUE(instance->destroyed());
  EXPECT_FALSE(shared->destroyed());
}

TEST_F(QZParticleManagerTest, SwitchedOffNothingSpawnsAndLiveEffectsGo) {
  QZParticleManager::PlayLoop(42, parent_->transform());
  Answer();
  QZParticleManager::SwitchParticle(false);
  loop_->Step();
  EXPECT_EQ(EffectsUnder(parent_), 0);
  // The template is already cached by now, so a zero count here comes from the switch and not from
  // a load still waiting.
  QZParticleManager::Play(42, parent_->transform());
  EXPECT_EQ(EffectsUnder(parent_), 0);
  QZParticleManager::SwitchParticle(true);
  QZParticleManager::Play(42, parent_->transform());
  EXPECT_EQ(EffectsUnder(parent_), 1);
}

TEST_F(QZParticleManagerTest, LoadAnswersACachedIdAtOnceAndRemembersAMissingAsset) {
  std::vector<std::string> answers;
  auto record = [&](const std::string& name, std::shared_ptr<engine::Object> asset) {
    answers.push_back(name + (asset ? " found" : " missing"));
  };
  QZParticleManager::Load(7, record);
  EXPECT_TRUE(answers.empty());
  Answer();
  // No Answer() follows this call: the second "missing" has to come from what the manager
  // remembered.
  QZParticleManager::Load(7, record);
  EXPECT_EQ(answers, (std::vector<std::string>{"Particle_00007 missing", "Particle_00007 missing"}));
  EXPECT_EQ(requests_.size(), 1u) << "the missing asset is not asked for again";
  QZParticleManager::Play(7, parent_->transform());
  EXPECT_EQ(parent_->transform()->childCount(), 0);
  EXPECT_EQ(QZParticleManager::AssetName(65535), "Particle_65535");
}

}  // namespace
