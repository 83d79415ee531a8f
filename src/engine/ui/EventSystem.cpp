/*
 * Routes UI events to components and keeps track of the selected object. Raycasts walk the scene
 * from its roots and rank the graphics under a point; the Execute functions then deliver an event
 * to one object or to the nearest ancestor able to handle it. Handles answers by interface type
 * alone, while Deliver performs the call and also checks the data. Raw input passes through
 * InputModule: Feed queues it and ProcessInput works through it. Selection is a single
 * process-wide weak reference, changed by SetSelectedGameObject and cleared by ResetInput.
 */
#include "engine/ui/EventSystem.h"

#include <algorithm>
#include <string>

#include "engine/FrameLoop.h"
#include "engine/GameObject.h"
#include "engine/SceneManager.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/InputModule.h"

namespace engine::ui {
namespace {

// Calls the handler of kind on component; false when it does not handle it
// or the data does not fit.
bool Deliver(Component& component, EventTriggerType kind, const std::shared_ptr<BaseEventData>& data) {
  // Each cast yields null when the data is of another type, which lets the cases below pass the
  // typed pointer on without checking it.
  auto pointer = std::dynamic_pointer_cast<PointerEventData>(data);
  auto axis = std::dynamic_pointer_cast<AxisEventData>(data);
  auto call = [&](auto* handler, auto method, const auto& typedData) {
    if (handler == nullptr) return false;
    // Pointer and axis handlers are never called without matching data. Handlers taking BaseData
    // are exempt, so they can receive null.
    if constexpr (!std::is_same_v<std::decay_t<decltype(typedData)>, BaseData>) {
      if (!typedData) return false;
    }
    FrameLoop::Guarded([&] { (handler->*method)(typedData); }, "event handler");
    // Reports that a handler was found and called, not what it did.
    return true;
  };
  switch (kind) {
    case EventTriggerType::PointerEnter:
      return call(dynamic_cast<IPointerEnterHandler*>(&component), &IPointerEnterHandler::OnPointerEnter, pointer);
    case EventTriggerType::PointerExit:
      return call(dynamic_cast<IPointerExitHandler*>(&component), &IPointerExitHandler::OnPointerExit, pointer);
    case EventTriggerType::PointerDown:
      return call(dynamic_cast<IPointerDownHandler*>(&component), &IPointerDownHandler::OnPointerDown, pointer);
    case EventTriggerType::PointerUp:
      return call(dynamic_cast<IPointerUpHandler*>(&component), &IPointerUpHandler::OnPointerUp, pointer);
    case EventTriggerType::PointerClick:
      return call(dynamic_cast<IPointerClickHandler*>(&component), &IPointerClickHandler::OnPointerClick, pointer);
    case EventTriggerType::Drag:
      return call(dynamic_cast<IDragHandler*>(&component), &IDragHandler::OnDrag, pointer);
    case EventTriggerType::Drop:
      return call(dynamic_cast<IDropHandler*>(&component), &IDropHandler::OnDrop, pointer);
    case EventTriggerType::Scroll:
      return call(dynamic_cast<IScrollHandler*>(&component), &IScrollHandler::OnScroll, pointer);
    case EventTriggerType::UpdateSelected:
      return call(dynamic_cast<IUpdateSelectedHandler*>(&component), &IUpdateSelectedHandler::OnUpdateSelected, data);
    case EventTriggerType::Select:
      return call(dynamic_cast<ISelectHandler*>(&component), &ISelectHandler::OnSelect, data);
    case EventTriggerType::Deselect:
      return call(dynamic_cast<IDeselectHandler*>(&component), &IDeselectHandler::OnDeselect, data);
    case EventTriggerType::Move:
      return call(dynamic_cast<IMoveHandler*>(&component), &IMoveHandler::OnMove, axis);
    case EventTriggerType::InitializePotentialDrag:
      return call(dynamic_cast<IInitializePotentialDragHandler*>(&component),
                  &IInitializePotentialDragHandler::OnInitializePotentialDrag, pointer);
    case EventTriggerType::BeginDrag:
      return call(dynamic_cast<IBeginDragHandler*>(&component), &IBeginDragHandler::OnBeginDrag, pointer);
    case EventTriggerType::EndDrag:
      return call(dynamic_cast<IEndDragHandler*>(&component), &IEndDragHandler::OnEndDrag, pointer);
    case EventTriggerType::Submit:
      return call(dynamic_cast<ISubmitHandler*>(&component), &ISubmitHandler::OnSubmit, data);
    case EventTriggerType::Cancel:
      return call(dynamic_cast<ICancelHandler*>(&component), &ICancelHandler::OnCancel, data);
  }
  return false;
}

// Must list the same pairs of kind and interface as Deliver. It knows nothing of the data, so it
// can say true where Deliver would refuse, for example a PointerDown sent with plain
// BaseEventData.
bool Handles(const Component& component, EventTriggerType kind) {
  auto* any = dynamic_cast<const IEventSystemHandler*>(&component);
  if (any == nullptr) return false;
  switch (kind) {
    case EventTriggerType::PointerEnter: return dynamic_cast<const IPointerEnterHandler*>(any);
    case EventTriggerType::PointerExit: return dynamic_cast<const IPointerExitHandler*>(any);
    case EventTriggerType::PointerDown: return dynamic_cast<const IPointerDownHandler*>(any);
    case EventTriggerType::PointerUp: return dynamic_cast<const IPointerUpHandler*>(any);
    case EventTriggerType::PointerClick: return dynamic_cast<const IPointerClickHandler*>(any);
    case EventTriggerType::Drag: return dynamic_cast<const IDragHandler*>(any);
    case EventTriggerType::Drop: return dynamic_cast<const IDropHandler*>(any);
    case EventTriggerType::Scroll: return dynamic_cast<const IScrollHandler*>(any);
    case EventTriggerType::UpdateSelected: return dynamic_cast<const IUpdateSelectedHandler*>(any);
    case EventTriggerType::Select: return dynamic_cast<const ISelectHandler*>(any);
    case EventTriggerType::Deselect: return dynamic_cast<const IDeselectHandler*>(any);
    case EventTriggerType::Move: return dynamic_cast<const IMoveHandler*>(any);
    case EventTriggerType::InitializePotentialDrag: return dynamic_cast<const IInitializePotentialDragHandler*>(any);
    case EventTriggerType::BeginDrag: return dynamic_cast<const IBeginDragHandler*>(any);
    case EventTriggerType::EndDrag: return dynamic_cast<const IEndDragHandler*>(any);
    case EventTriggerType::Submit: return dynamic_cast<const ISubmitHandler*>(any);
    case EventTriggerType::Cancel: return dynamic_cast<const ICancelHandler*>(any);
  }
  return false;
}

bool IsLive(const Component& component) {
  if (component.destroyed()) return false;
  // Only behaviours can be switched off; other components count as live until destroyed.
  if (auto* behaviour = dynamic_cast<const Behaviour*>(&component)) return behaviour->isActiveAndEnabled();
  return true;
}

// One object under the point, with the two keys that RaycastAll sorts by.
struct Hit {
  int sortOrder;
  int order;
  GameObject* object;
};

// Walks the hierarchy parents first. The order counter is shared by the whole walk, so children
// and later siblings get larger numbers than what they cover. sortOrder is passed by value, so a
// nested canvas changes it for its own subtree only.
void CollectHits(GameObject& object, Vector2 position, int sortOrder, int& order, std::vector<Hit>& hits) {
  if (!object.activeInHierarchy()) return;
  if (auto* canvas = object.GetComponent<Canvas>(); canvas && canvas->isActiveAndEnabled())
    sortOrder = canvas->sortOrder();
  ++order;
  for (Graphic* graphic : object.GetComponents<Graphic>()) {
    if (graphic->raycastTarget() && graphic->isActiveAndEnabled() && graphic->Raycast(position)) {
      hits.push_back({sortOrder, order, &object});
      // One hit per object is enough, however many of its graphics lie under the point.
      break;
    }
  }
  auto children = object.transform()->children();
  for (auto& child : children) CollectHits(*child, position, sortOrder, order, hits);
}

// Being weak, the reference does not keep the selected object alive.
std::weak_ptr<GameObject>& Selected() {
  static std::weak_ptr<GameObject> selected;
  return selected;
}

Vector2 Centre(GameObject& target) {
  if (const RectTransform* rect = target.rectTransform()) {
    // Corners 0 and 2 are diagonal opposites, so their average is the centre even when the
    // rectangle is rotated: (10, 20) and (110, 60) give (60, 40).
    auto corners = rect->GetWorldCorners();
    return {(corners[0].x + corners[2].x) / 2, (corners[0].y + corners[2].y) / 2};
  }
  Vector3 position = target.transform()->position();
  return {position.x, position.y};
}

}  // namespace

// Offers the event to every live component on the target, without stopping at the first that
// handles it.
bool EventSystem::Execute(GameObject* target, EventTriggerType kind, const std::shared_ptr<BaseEventData>& data) {
  if (target == nullptr || !target->activeInHierarchy()) return false;
  bool handled = false;
  auto components = target->components();  // handlers may change the list
  for (auto& component : components)
    if (IsLive(*component) && Deliver(*component, kind, data)) handled = true;
  return handled;
}

bool EventSystem::CanHandle(const GameObject* target, EventTriggerType kind) {
  if (target == nullptr) return false;
  for (const auto& component : target->components())
    if (IsLive(*component) && Handles(*component, kind)) return true;
  return false;
}

// Climbs from the target to the first object with a live handler and stops there, even if Execute
// then delivers nothing because the object is inactive or the data does not fit.
GameObject* EventSystem::ExecuteHierarchy(GameObject* target, EventTriggerType kind,
                                          const std::shared_ptr<BaseEventData>& data) {
  for (GameObject* object = target; object != nullptr;) {
    if (CanHandle(object, kind)) {
      Execute(object, kind, data);
      return object;
    }
    Transform* parent = object->transform()->parent();
    object = parent ? parent->gameObject() : nullptr;
  }
  return nullptr;
}

// The same climb as ExecuteHierarchy, but without sending anything.
GameObject* EventSystem::GetEventHandler(GameObject* target, EventTriggerType kind) {
  for (GameObject* object = target; object != nullptr;) {
    if (CanHandle(object, kind)) return object;
    Transform* parent = object->transform()->parent();
    object = parent ? parent->gameObject() : nullptr;
  }
  return nullptr;
}

std::vector<RaycastResult> EventSystem::RaycastAll(Vector2 position) {
  std::vector<Hit> hits;
  int order = 0;
  auto roots = SceneManager::Roots();
  // Graphics outside any active canvas are ranked with sort order 0.
  for (auto& root : roots) CollectHits(*root, position, 0, order, hits);
  // Front-most first: the higher canvas wins, then the later object. A hit with sort order 5 and
  // order 3 comes before one with sort order 0 and order 9.
  std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) {
    return a.sortOrder != b.sortOrder ? a.sortOrder > b.sortOrder : a.order > b.order;
  });
  std::vector<RaycastResult> results;
  // Only the hierarchy order is passed on as depth, so across canvases it is the position in the
  // list that ranks the hits.
  for (const Hit& hit : hits) results.push_back({hit.object, hit.order});
  return results;
}

GameObject* EventSystem::currentSelectedGameObject() {
  auto selected = Selected().lock();
  // A destroyed object that is still referenced elsewhere reads as no selection.
  if (!selected || selected->destroyed()) return nullptr;
  return selected.get();
}

void EventSystem::SetSelectedGameObject(GameObject* selected, const std::shared_ptr<BaseEventData>& data) {
  // A Select or Deselect handler that selects again is ignored (it would recurse).
  static bool selecting = false;
  if (selecting) return;
  GameObject* previous = currentSelectedGameObject();
  // Selecting the current object again sends no events.
  if (previous == selected) return;
  selecting = true;
  // Clears the flag on every way out, including an exception; otherwise later selections would all
  // be ignored.
  struct Done {
    ~Done() { selecting = false; }
  } done;
  // Deselect and Select share one data object, so a Use() in the first is still visible in the
  // second.
  auto event = data ? data : std::make_shared<BaseEventData>();
  // Cleared before Deselect is sent, so that handler sees no selection, while the Select handler
  // already sees the new one.
  Selected().reset();
  if (previous) Execute(previous, EventTriggerType::Deselect, event);
  // shared_from_this needs the object to be owned by a shared_ptr already.
  if (selected) Selected() = std::static_pointer_cast<GameObject>(selected->shared_from_this());
  if (selected) Execute(selected, EventTriggerType::Select, event);
}

void EventSystem::Feed(const InputEvent& event) { InputModule::Instance().Enqueue(event); }
void EventSystem::ProcessInput() { InputModule::Instance().Process(); }

void EventSystem::ResetInput() {
  InputModule::Instance().Reset();
  // Drops the selection silently, without a Deselect event.
  Selected().reset();
}

// Simulates a whole tap on a known object, skipping the raycast and the input queue, so anything
// covering the target does not matter. Down, up and click each climb from the target separately
// and may end at different objects. The result says whether a click handler was found.
bool EventSystem::Tap(GameObject* target) {
  if (target == nullptr || !target->activeInHierarchy()) return false;
  auto data = std::make_shared<PointerEventData>();
  data->position = data->pressPosition = Centre(*target);
  data->pointerCurrentRaycast = {target, 0};
  data->clickCount = 1;
  // Stays null when nothing from the target upward takes the press; the up and click events are
  // still sent.
  data->pointerPress = ExecuteHierarchy(target, EventTriggerType::PointerDown, data);
  ExecuteHierarchy(target, EventTriggerType::PointerUp, data);
  return ExecuteHierarchy(target, EventTriggerType::PointerClick, data) != nullptr;
}

}  // namespace engine::ui
