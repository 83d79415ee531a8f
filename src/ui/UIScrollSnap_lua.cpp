// What scripts see of the pager and the page-centring companion of lists.
#include "engine/GameObject.h"
#include "lua/binding/Binding.h"
#include "lua/binding/ComponentTypes.h"
#include "lua/binding/LuaFunctionRef.h"
#include "ui/UIScrollOnCenter.h"
#include "ui/UIScrollSnap.h"

namespace qz {

namespace {

// The two events as scripts reach them: reading one gives its number of
// listeners, assigning a function adds it as a listener (the events keep the
// pager's own listeners, such as the carousel's wrap step).
template <class... A>
std::function<void(A...)> ScriptListener(LuaFunctionRef function) {
  // The closure owns its function reference and may outlive the Lua function behind it, so it
  // checks alive() at every call and does nothing once the function is gone. Results returned by
  // the script are ignored.
  return [function = std::move(function)](A... args) {
    if (function.alive()) function.Call<void>(args...);
  };
}

}  // namespace

// The pager's settings are plain read-write fields, while its running state (cellIndex, isLerping,
// the slide's ends) is not bound. Scripts read the position through CurrentIndex, which is stable
// under wrapping.
void RegisterUIScrollSnapBindings(BindingRegistry& registry) {
  // OnDrag and OnEndDrag can be called with event data, so a script can pass on a drag received by
  // another object; both handlers return early when the data is null. A listener added through
  // onRelease receives the cell index, one added through onLerpComplete receives nothing, and no
  // binding here removes either.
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
      .Property("onRelease", [](const UIScrollSnap& snap) { return static_cast<int>(snap.onRelease.size()); },
                [](UIScrollSnap& snap, LuaFunctionRef f) { snap.onRelease.push_back(ScriptListener<int>(std::move(f))); })
      .Property("onLerpComplete", [](const UIScrollSnap& snap) { return static_cast<int>(snap.onLerpComplete.size()); },
                [](UIScrollSnap& snap, LuaFunctionRef f) { snap.onLerpComplete.push_back(ScriptListener<>(std::move(f))); })
      .Property("CurrentIndex", &UIScrollSnap::CurrentIndex);
  // Holders should be assigned before Initialize is called: the dots are built only there, while
  // assigning pageSwitch looks up its arrows at once. SetCurrentPage and the two Move methods
  // clamp to the page count, which is 0 until Initialize has run, so before that they all end on
  // page 0.
  registry.Class<UIScrollOnCenter, engine::Behaviour>("UIScrollOnCenter")
      .Method("Initialize", &UIScrollOnCenter::Initialize)
      .Method("SetCurrentPage", &UIScrollOnCenter::SetCurrentPage)
      .Method("MoveToNext", &UIScrollOnCenter::MoveToNext)
      .Method("MoveToPrev", &UIScrollOnCenter::MoveToPrev)
      .Property("pagePoint", &UIScrollOnCenter::pagePoint, &UIScrollOnCenter::set_pagePoint)
      .Property("pageSwitch", &UIScrollOnCenter::pageSwitch, &UIScrollOnCenter::set_pageSwitch);
  // Enters both classes in the component type table as well, under the names used for their Lua
  // classes.
  ComponentTypes::Register<UIScrollSnap>("UIScrollSnap");
  ComponentTypes::Register<UIScrollOnCenter>("UIScrollOnCenter");
}

}  // namespace qz
