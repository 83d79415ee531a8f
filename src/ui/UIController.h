#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/framework/FrameworkBehaviour.h"
#include "lua/binding/LuaFunctionRef.h"
#include "lua/binding/LuaValue.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "ui/UIDropdown.h"
#include "ui/UILuaEvent.h"
#include "ui/UISlider.h"
#include "ui/WidgetList.h"

namespace qz {

// The component on a panel's root object that joins the panel to its Lua
// script (the table named like the object): named widget lists the script
// searches, the script's Initialize, open, close and hide with the script's
// veto callbacks, per-frame fade callbacks, localised text tokens
// ("@1001@" through the scripts' string.Get) and atlas style swaps.
class UIController : public engine::FrameworkBehaviour {
 public:
  static constexpr const char* pattern = "@\\d+@";

  bool usePreviousStack = false;

  WidgetList<engine::GameObject> gameObjects;
  WidgetList<engine::ui::Canvas> canvases;
  WidgetList<engine::ui::Image> images;
  WidgetList<engine::ui::Text> texts;
  WidgetList<engine::ui::RawImage> rawImages;
  WidgetList<engine::ui::InputField> inputFields;
  WidgetList<UIDropdown> dropdowns;
  WidgetList<UISlider> sliders;
  // Scroll contents are any named component until the scroll widget lands.
  WidgetList<engine::Behaviour> scrollContents;
  WidgetList<UILuaEvent> events;
  WidgetList<engine::ui::Toggle> toggles;

  LuaFunctionRef onOpen, onClose, onHide, onVisible;

  float fadeInTime = -1;
  float fadeInDuration = 0;
  LuaFunctionRef fadeInFunction;
  float fadeOutTime = -1;
  float fadeOutDuration = 0;
  LuaFunctionRef fadeOutFunction;

  bool visible() const { return visible_; }
  // The canvas on the panel's own object, cached until it goes.
  engine::ui::Canvas* canvas();
  engine::GameObject* gameObjct() const { return gameObject(); }

  engine::GameObject* FindGameObject(std::string_view name) const { return gameObjects.Find(name); }
  engine::ui::Canvas* FindCanvase(std::string_view name) const { return canvases.Find(name); }
  engine::ui::Image* FindImage(std::string_view name) const { return images.Find(name); }
  engine::ui::Text* FindText(std::string_view name) const { return texts.Find(name); }
  engine::ui::RawImage* FindRawImage(std::string_view name) const { return rawImages.Find(name); }
  engine::ui::InputField* FindInputField(std::string_view name) const { return inputFields.Find(name); }
  UIDropdown* FindDropdown(std::string_view name) const { return dropdowns.Find(name); }
  UISlider* FindSlider(std::string_view name) const { return sliders.Find(name); }
  engine::Behaviour* FindScrollContent(std::string_view name) const { return scrollContents.Find(name); }
  UILuaEvent* FindEvent(std::string_view name) const { return events.Find(name); }
  engine::ui::Toggle* FindToggle(std::string_view name) const { return toggles.Find(name); }

  // Switches off the group of every toggle of that name and selects it.
  void SelectToggle(std::string_view name);
  // Replaces the text tokens, calls "<panel name>.Initialize" and hides the
  // panel. An error of string.Get is not caught.
  void Initialize(const std::string& ignored = {});
  void SetFadeIn(float duration, LuaFunctionRef function);
  void SetFadeOut(float duration, LuaFunctionRef function);
  // Shows the panel unless onOpen returns false; returns whether it is shown.
  bool Open(const std::vector<LuaValue>& values = {});
  void Close(const std::vector<LuaValue>& values = {});
  void Hide(bool value);
  // Swaps every sprite "X_rest" of the panel for "<atlasName>_rest" of that atlas.
  void ChangeStyle(const std::string& atlasName);
  void RebuilderRectTransfrom(engine::RectTransform* rect);

  // The text of a label with its tokens replaced (the replacement step).
  std::string ReplaceTokens(const std::string& text);

  void Update() override;

  // Registers "UIController" for scene templates: each list is an array of
  // paths below the panel object ("." for itself).
  static void RegisterComponentType();

 private:
  LuaManager* luaManager() const;
  void UpdateActivation();
  void FadeStep(float deltaTime);
  // Calls a script callback; errors are logged. Returns its results, or
  // nothing when it failed.
  std::optional<std::vector<LuaValue>> CallProtected(const char* what, const LuaFunctionRef& function,
                                                     const std::vector<LuaValue>& values);

  bool visible_ = false;
  std::weak_ptr<engine::ui::Canvas> canvas_;
};

}  // namespace qz
