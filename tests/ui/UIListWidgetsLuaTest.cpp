/*
 * Lets Lua scripts operate list, flip-book, particle, spotlight and pager widgets through their
 * bindings, and checks the effect from C++. The fixture adds a Lua manager to the UI test scene.
 * Each test builds its objects in C++, defines global functions in a script and calls them with
 * the component or transform as argument. Script callbacks store what they got in Lua globals,
 * which a result function hands back as text. Vectors cross the border as plain tables with x, y
 * and z fields.
 */
#include <string>

#include <gtest/gtest.h>

#include "engine/GameObject.h"
#include "engine/framework/Facade.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/UITestScene.h"
#include "lua/LuaBindings.h"
#include "lua/LuaManager.h"
#include "lua/binding/Binding.h"
#include "engine/Material.h"
#include "engine/Prefab.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/ui/GridLayoutGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/LayoutElement.h"
#include "ui/QZParticleManager.h"
#include "ui/UIBindings.h"
#include "ui/UIFocusEffect.h"
#include "ui/UIRawImage.h"
#include "ui/UIScrollContent.h"
#include "ui/UIScrollSnap.h"

namespace {

using engine::GameObject;

// Scripts drive the list and the flip-book through their bindings.
class UIListWidgetsLuaTest : public uitest::UITestScene {
 protected:
  void SetUp() override {
    UITestScene::SetUp();
    engine::Facade::Instance().Reset();
    // Set before the manager is initialized, so that the scripts can reach the widget types. The
    // setting is static, which is why TearDown clears it.
    qz::LuaManager::SetBindingInstaller([](qz::BindingRegistry& registry) {
      qz::RegisterEngineBindings(registry);
      qz::RegisterUIScrollContentBindings(registry);
      qz::RegisterUIRawImageBindings(registry);
      qz::RegisterQZParticleManagerBindings(registry);
      qz::RegisterUIScrollSnapBindings(registry);
    });
    lua_ = engine::Facade::Instance().AddManager<qz::LuaManager>("LuaManager");
    lua_->Initialize();
  }
  void TearDown() override {
    qz::LuaManager::SetBindingInstaller(nullptr);
    UITestScene::TearDown();
  }
  void Lua(const std::string& code) { lua_->luaState()->DoString(code, "test"); }
  // Calls a global function without arguments, so a script must have defined it and filled the
  // globals it joins.
  std::string Result(const std::string& function) { return lua_->GetFunction(function)->Call<std::string>(); }

  qz::LuaManager* lua_ = nullptr;
};

TEST_F(UIListWidgetsLuaTest, ALuaItemCallbackFillsTheSlotsItIsGiven) {
  GameObject* view = Add("ScrollView", 0, 0, 300, 400);
  view->AddComponent<engine::ui::ScrollRect>()->horizontal = false;
  auto content = GameObject::Create("Content", view->transform(), true);
  content->rectTransform()->set_anchorMin({0, 1});
  content->rectTransform()->set_anchorMax({0, 1});
  // The list gets its item object as a child of the content before the component is added.
  GameObject::Create("ScrollItem", content->transform(), true);
  auto* list = content->AddComponent<qz::UIScrollContent>();
  // The callbacks are assigned before Initialize because onInitialize supplies slots, which
  // result() needs. Returning false for item 4 ends the filling, so items after it are never asked
  // for.
  Lua(R"(shown = {}
         function setup(list)
           list.spacing = {x = 100, y = 80}  -- the cell pitch, a vector from the script
           list.onInitialize = function(items) slots = #items end
           list.onItemChange = function(data, slot) shown[#shown + 1] = data .. ":" .. slot; return data ~= 4 end
           list:Initialize(50)
           list:Reset(50)
         end
         function result() return slots .. " " .. table.concat(shown, ",") end)");
  lua_->GetFunction("setup")->Call(list);
  // Fifty items share 21 slots. The callback ran for items 0 to 4 only, each in the slot of the
  // same index.
  EXPECT_EQ(Result("result"), "21 0:0,1:1,2:2,3:3,4:4");
  EXPECT_EQ(list->spacing, (engine::Vector2{100, 80}));
  // The slot whose callback returned false is switched off.
  EXPECT_FALSE(list->scrollItems()[4]->gameObject()->activeSelf());
}

TEST_F(UIListWidgetsLuaTest, TheFlipBookCallsTheScriptWhenItsLoopsEnd) {
  auto* image = Add("FlipBook", 0, 0, 64, 64)->AddComponent<qz::UIRawImage>();
  // Two strips of 0.1 s, played for one cycle.
  Lua(R"(ended = 0
         function setup(image)
           image:SetLoopEndCallBack(function() ended = ended + 1 end)
           image:ShiftUV(1, 2, 0.1, 1)
         end
         function result() return tostring(ended) end)");
  lua_->GetFunction("setup")->Call(image);
  // Thirty steps run well past the end of the flip-book, so a count of 1 also shows that the
  // callback does not repeat.
  for (int i = 0; i < 30; ++i) loop_->Step();
  EXPECT_EQ(Result("result"), "1");
  EXPECT_FALSE(image->enabled());
}

TEST_F(UIListWidgetsLuaTest, ScriptsPlayAndStopEffectsUnderAParent) {
  // Effect number 42 is looked up as "Particle_00042", padded to five digits. The prefab's own
  // name differs, so the child's name check below shows which of the two the instance gets.
  auto spark = std::make_shared<engine::Prefab>("Particle_00042", nlohmann::json{{"name", "Spark"}});
  // The stub answers inside the call, so both effects already hang under the parent when the
  // script reads childCount. The prefab is captured by value and lives as long as the loader does.
  qz::QZParticleManager::SetLoader(
      [spark](const std::string& name, qz::QZResourceLoadCallback callback) { callback(name, spark, {}); });
  GameObject* hero = Add("Hero", 0, 0, 10, 10);
  Lua(R"(function play(parent)
           QZParticleManager.Play(42, parent)
           QZParticleManager.Play(42, parent)
           return parent.childCount
         end
         function stop(parent) QZParticleManager.Stop(42, parent) end)");
  EXPECT_EQ(lua_->GetFunction("play")->Call<int>(hero->transform()), 2);
  EXPECT_EQ(hero->transform()->GetChild(1)->gameObject()->name(), "Particle_00042");
  // One Stop with the parent ends both effects started there. The children are counted after a
  // step, once their removal has taken effect.
  lua_->GetFunction("stop")->Call(hero->transform());
  loop_->Step();
  EXPECT_EQ(hero->transform()->childCount(), 0);
  // At a local position, and in the full form (its layer and path change nothing).
  Lua(R"(function playAt(parent)
           QZParticleManager.Play(42, parent, {x = 5, y = 6, z = 0})
           QZParticleManager.Play(42, true, parent, {x = 1, y = 2, z = 0}, {x = 0, y = 0, z = 90}, 3, {{x = 0, y = 0, z = 0}})
         end)");
  // The short form takes a position after the parent. In the full form the second vector is the
  // rotation, hence 90 degrees about z on the second child.
  lua_->GetFunction("playAt")->Call(hero->transform());
  ASSERT_EQ(hero->transform()->childCount(), 2);
  EXPECT_EQ(hero->transform()->GetChild(0)->localPosition(), (engine::Vector3{5, 6, 0}));
  EXPECT_EQ(hero->transform()->GetChild(1)->localEulerAngles(), (engine::Vector3{0, 0, 90}));
  // The manager's state is static, so the effects and the loader are cleared here to keep them
  // from later tests.
  qz::QZParticleManager::Stop(42);
  qz::QZParticleManager::SetLoader(nullptr);
}

TEST_F(UIListWidgetsLuaTest, AScriptSetsUpPlaysAndStopsAParticleSystem) {
  GameObject* spark = Add("Spark", 0, 0, 10, 10);
  // With playOnAwake off and a rate of 0, nothing is emitted until Play, and then only by bursts.
  // The fixed seed keeps the run repeatable.
  Lua(R"(function setup(object)
           local system = object:AddComponent(Engine.ParticleSystem)
           system.playOnAwake = false
           system.loop = false
           system.duration = 1
           system.rateOverTime = 0
           system.startLifetime = 0.5
           system.startSize = 4
           system.randomSeed = 7
           return system
         end
         function burst(system)
           system:Play()
           system:Simulate(0.1)
           return tostring(system.isPlaying) .. " " .. system.startLifetime .. " " .. system.duration
         end
         function stop(system)
           system:Stop()
           system:Clear()
           return tostring(system.isEmitting) .. " " .. system.particleCount
         end)");
  auto* system = lua_->GetFunction("setup")->Call<engine::ParticleSystem*>(spark);
  ASSERT_NE(system, nullptr);
  // One burst of five particles at time 0. They live 0.5 s, so all five are still there after the
  // 0.1 s that the script simulates.
  system->bursts = {{0, 5}};
  EXPECT_EQ(lua_->GetFunction("burst")->Call<std::string>(system), "true 0.5 1");
  EXPECT_EQ(system->particleCount(), 5);
  EXPECT_FLOAT_EQ(system->particles()[0].size, 4);
  // Stop ends the emission and Clear removes the particles already out, giving false and 0.
  EXPECT_EQ(lua_->GetFunction("stop")->Call<std::string>(system), "false 0");
}

TEST_F(UIListWidgetsLuaTest, AScriptPlacesTheSpotlightWithAVector) {
  GameObject* tutorial = Add("Tutorial", 0, 0, 1280, 720);
  // The material is assigned before the step that starts the focus effect, which takes its
  // focusMaterial from the image.
  tutorial->AddComponent<engine::ui::Image>()->set_material(engine::Material::Create("UI/Spotlight"));
  auto* focus = tutorial->AddComponent<qz::UIFocusEffect>();
  loop_->Step();
  Lua("function highlight(focus) focus:Play({x = 300, y = 200, z = 0}, 80) end");
  lua_->GetFunction("highlight")->Call(focus);
  // The centre is set by Play itself, with no further step. The script's three components fill the
  // vector and the fourth is 0.
  EXPECT_EQ(focus->focusMaterial->GetVector("_Center"), (engine::Vector4{300, 200, 0, 0}));
}

TEST_F(UIListWidgetsLuaTest, AScriptHearsThePagerChooseACellAndLand) {
  GameObject* view = Add("Pager", 0, 0, 300, 300);
  auto* scroll = view->AddComponent<engine::ui::ScrollRect>();
  scroll->vertical = false;
  auto content = GameObject::Create("Content", view->transform(), true);
  content->rectTransform()->set_anchorMin({0, 1});
  content->rectTransform()->set_anchorMax({0, 1});
  content->rectTransform()->set_pivot({0, 1});
  // Each cell is as wide as the 300 unit view, so one snap moves by exactly one banner.
  content->AddComponent<engine::ui::GridLayoutGroup>()->cellSize = {300, 300};
  scroll->set_content(content->rectTransform());
  for (int i = 0; i < 3; ++i)
    GameObject::Create("Banner" + std::to_string(i), content->transform(), true)->AddComponent<engine::ui::LayoutElement>();
  auto* snap = view->AddComponent<qz::UIScrollSnap>();
  loop_->Step();  // Start
  // Assigning a function to onRelease registers it, but reading the property back gives a number,
  // here 1, not the function.
  Lua(R"(heard = {}
         function listen(snap)
           snap.onRelease = function(cell) heard[#heard + 1] = "release " .. cell end
           snap.onLerpComplete = function() heard[#heard + 1] = "landed" end
           snap:SnapToNext()
           return snap.onRelease
         end
         function result() return table.concat(heard, ", ") end)");
  EXPECT_EQ(lua_->GetFunction("listen")->Call<int>(snap), 1);
  // The frame limit keeps a glide that never ends from hanging the test; the missing "landed"
  // would then fail the comparison.
  for (int frame = 0; frame < 30 && snap->isLerping; ++frame) loop_->Step();
  EXPECT_EQ(Result("result"), "release 1, landed");
}

}  // namespace
