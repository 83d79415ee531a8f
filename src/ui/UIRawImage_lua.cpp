// What scripts see of the raw image widgets: the two flip-books, the mask
// touch test and the spotlight.
#include "engine/GameObject.h"
#include "engine/Material.h"
#include "lua/binding/Binding.h"
#include "lua/binding/ComponentTypes.h"
#include "ui/UIFocusEffect.h"
#include "ui/UIRawImage.h"
#include "ui/UIRawImageEx.h"
#include "ui/UIRawImageRaycastMask.h"

namespace qz {

// The frame counters and loop counts are not registered as fields; scripts set them through the
// start methods, or the frame alone through ChangeOrder.
void RegisterUIRawImageBindings(BindingRegistry& registry) {
  // ShiftUV leaves the loop-end callback alone, so one set earlier also fires for later runs.
  // Setting shiftUV to true resumes from the current frame with the loop count as it stands.
  registry.Class<UIRawImage, engine::ui::RawImage>("UIRawImage")
      .Method("ShiftUV", &UIRawImage::ShiftUV)
      .Method("SetLoopEndCallBack", &UIRawImage::SetLoopEndCallBack)
      .Method("StopShiftUV", &UIRawImage::StopShiftUV)
      .Method("ClearUV", &UIRawImage::ClearUV)
      .Method("ChangeUV", &UIRawImage::ChangeUV)
      .Method("ChangeOrder", &UIRawImage::ChangeOrder)
      .Field("shiftUV", &UIRawImage::shiftUV, Access::ReadWrite)
      .Field("shiftCount", &UIRawImage::shiftCount, Access::ReadWrite)
      .Field("shiftInterval", &UIRawImage::shiftInterval, Access::ReadWrite);
  // ChangeTexture and ChangeOrder end in the virtual LoadPicture, so a subclass's way of loading
  // applies to script calls too; LoadPicture itself is protected and not registered.
  registry.Class<UIRawImageEx, engine::ui::RawImage>("UIRawImageEx")
      .Method("ContinuedPlay", &UIRawImageEx::ContinuedPlay)
      .Method("SetLoopEndCallBack", &UIRawImageEx::SetLoopEndCallBack)
      .Method("StopChangeTexture", &UIRawImageEx::StopChangeTexture)
      .Method("ChangeTexture", &UIRawImageEx::ChangeTexture)
      .Method("ChangeOrder", &UIRawImageEx::ChangeOrder)
      .Field("isContinued", &UIRawImageEx::isContinued, Access::ReadWrite)
      .Field("TextureCount", &UIRawImageEx::TextureCount, Access::ReadWrite)
      .Field("changeInterval", &UIRawImageEx::changeInterval, Access::ReadWrite);
  // The wrapper takes two plain numbers, so a script need not build a vector for the test.
  registry.Class<UIRawImageRaycastMask, engine::Behaviour>("UIRawImageRaycastMask")
      .Method("IsRaycastLocationValid", [](const UIRawImageRaycastMask& mask, float x, float y) {
        return mask.IsRaycastLocationValid({x, y});
      });
  registry.Class<UIFocusEffect, engine::Behaviour>("UIFocusEffect")
      .Method("Play", &UIFocusEffect::Play)
      .Method("Reset", &UIFocusEffect::Reset)
      .Field("focusMaterial", &UIFocusEffect::focusMaterial, Access::ReadWrite);
  // These names repeat the class names above, so a rename touches both places.
  ComponentTypes::Register<UIRawImage>("UIRawImage");
  ComponentTypes::Register<UIRawImageEx>("UIRawImageEx");
  ComponentTypes::Register<UIRawImageRaycastMask>("UIRawImageRaycastMask");
  ComponentTypes::Register<UIFocusEffect>("UIFocusEffect");
}

}  // namespace qz
