#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Sprite.h"
#include "engine/Ref.h"
#include "engine/ui/Selectable.h"

namespace engine::ui {

class Text;
class Image;

// A button that shows its chosen option (caption text and image) and, when
// clicked or submitted, opens a list of every option (its image, then its
// text) below itself, drawn over the rest of its canvas, with a blocker
// behind it: a tap on an option chooses it and closes the list, a tap
// elsewhere (or cancel) just closes it. The list's objects are children of
// the root canvas named "Blocker" and "Dropdown List".
class Dropdown : public Selectable, public IPointerClickHandler, public ISubmitHandler, public ICancelHandler {
 public:
  struct OptionData {
    std::string text;
    std::shared_ptr<Sprite> image;
  };
  using ValueChanged = std::function<void(int)>;

  std::vector<OptionData> options;
  float itemHeight = 0;  // 0: the dropdown's own height
  int itemFontSize = 0;  // 0: the caption's size, else 14

  int value() const { return value_; }
  void set_value(int value) { Set(value, true); }
  void SetValueWithoutNotify(int value) { Set(value, false); }
  Text* captionText() const;
  void set_captionText(Text* text);
  Image* captionImage() const;
  void set_captionImage(Image* image);
  void AddOptions(const std::vector<std::string>& texts);
  void ClearOptions();
  // Shows the chosen option in the caption.
  void RefreshShownValue();
  void AddValueChangedListener(ValueChanged listener) { onValueChanged_.push_back(std::move(listener)); }
  void RemoveAllValueChangedListeners() { onValueChanged_.clear(); }

  void Show();
  void Hide();
  bool IsExpanded() const;
  // The open list (nullptr when closed): its children are the items, in option order.
  GameObject* list() const;

  void OnPointerClick(const PointerData& data) override;
  void OnSubmit(const BaseData& data) override;
  void OnCancel(const BaseData& data) override;
  void OnDisable() override;
  void OnDestroy() override;

  // Called by an item of the open list.
  void OnSelectItem(int index);

 private:
  void Set(int value, bool notify);

  int value_ = 0;
  Ref<Text> caption_;
  Ref<Image> captionImage_;
  std::weak_ptr<GameObject> list_, blocker_;
  std::vector<ValueChanged> onValueChanged_;
};

}  // namespace engine::ui
