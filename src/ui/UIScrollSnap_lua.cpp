// What scripts see of the pager and the page-centring companion of lists.
#include "engine/GameObject.h"
#include "lua/binding/Binding.h"
#include "lua/binding/ComponentTypes.h"
#include "ui/UIScrollOnCenter.h"
#include "ui/UIScrollSnap.h"

namespace qz {

void RegisterUIScrollSnapBindings(BindingRegistry& registry) {
  registry.Class<UIScrollSnap, engine::Behaviour>("UIScrollSnap")
      .Method("PushLayoutElement", &UIScrollSnap::PushLayoutElement)
      .Method("PopLayoutElement", &UIScrollSnap::PopLayoutElement)
      .Method("UnshiftLayoutElement", &UIScrollSnap::UnshiftLayoutElement)
      .Method("ShiftLayoutElement", &UIScrollSnap::ShiftLayoutElement)
      .Method("LayoutElementCount", &UIScrollSnap::LayoutElementCount)
      .Method("OnDrag", [](UIScrollSnap& snap, std::shared_ptr<engine::ui::PointerEventData> data) { snap.OnDrag(data); })
      .Method("OnEndDrag",
              [](UIScrollSnap& snap, std::shared_ptr<engine::ui::PointerEventData> data) { snap.OnEndDrag(data); })
      .Method("SnapToNext", &UIScrollSnap::SnapToNext)
      .Method("SnapToPrev", &UIScrollSnap::SnapToPrev)
      .Method("SnapToIndex", &UIScrollSnap::SnapToIndex)
      .Method("MoveToIndex", &UIScrollSnap::MoveToIndex)
      .Method("SetOnLerpComplete", &UIScrollSnap::SetOnLerpComplete)
      .Method("ScrollRectEnable", &UIScrollSnap::ScrollRectEnable)
      .Method("LockedScroll", &UIScrollSnap::LockedScroll)
      .Field("startingIndex", &UIScrollSnap::startingIndex, Access::ReadWrite)
      .Field("wrapAround", &UIScrollSnap::wrapAround, Access::ReadWrite)
      .Field("lerpTimeMilliSeconds", &UIScrollSnap::lerpTimeMilliSeconds, Access::ReadWrite)
      .Field("triggerPercent", &UIScrollSnap::triggerPercent, Access::ReadWrite)
      .Field("triggerAcceleration", &UIScrollSnap::triggerAcceleration, Access::ReadWrite)
      .Property("CurrentIndex", &UIScrollSnap::CurrentIndex);
  registry.Class<UIScrollOnCenter, engine::Behaviour>("UIScrollOnCenter")
      .Method("Initialize", &UIScrollOnCenter::Initialize)
      .Method("SetCurrentPage", &UIScrollOnCenter::SetCurrentPage)
      .Method("MoveToNext", &UIScrollOnCenter::MoveToNext)
      .Method("MoveToPrev", &UIScrollOnCenter::MoveToPrev)
      .Property("pagePoint", &UIScrollOnCenter::pagePoint, &UIScrollOnCenter::set_pagePoint)
      .Property("pageSwitch", &UIScrollOnCenter::pageSwitch, &UIScrollOnCenter::set_pageSwitch);
  ComponentTypes::Register<UIScrollSnap>("UIScrollSnap");
  ComponentTypes::Register<UIScrollOnCenter>("UIScrollOnCenter");
}

}  // namespace qz
