/*
 * Builds a character picture from nine layers, has the atlas maker turn it into a texture and
 * plays its frames on a raw image. GenerateAndDraw composes and tints the layers; AtlasCallback
 * later receives pixels and rectangles and starts the animation, which Update advances through
 * Draw. Rectangles from DrawSpecial take precedence over the drawer's own until DrawDefault or
 * Disable drops them. Disable also clears the request key, so the same character is built again
 * when next asked for.
 */
#include "sprites/JmpDrawer.h"

#include <cmath>

#include "engine/Debug.h"
#include "engine/GameObject.h"
#include "engine/SceneManager.h"
#include "engine/Texture2D.h"
#include "engine/Time.h"
#include "engine/Transform.h"
#include "engine/ui/RawImage.h"
#include "sprites/Jmp.h"
#include "sprites/JmpAtlasMaker.h"
#include "sprites/RawImageSize.h"
#include "sprites/RolePicManager.h"
#include "textures/TexturePool.h"

namespace qz {

void JmpDrawer::RegisterComponentType() {
  engine::ComponentRegistry::Register("JmpDrawer", [](engine::GameObject& object, const nlohmann::json& properties) {
    auto* drawer = object.AddComponent<JmpDrawer>();
    drawer->offsetX = engine::ComponentRegistry::IntProperty(properties, "offsetX", 0);
    drawer->offsetY = engine::ComponentRegistry::IntProperty(properties, "offsetY", 0);
  });
}

// Hides the widget until Draw shows a frame. Without a raw image on the object at this point, one
// has to be given through set_rawImage.
void JmpDrawer::Awake() {
  engine::GameObject* object = gameObject();
  if (!object) return;
  if (auto* widget = object->GetComponent<engine::ui::RawImage>()) {
    rawImage_ = std::static_pointer_cast<engine::ui::RawImage>(object->SharedComponent(widget));
    widget->set_enabled(false);
  }
  rectTransform_ = object->rectTransform();
}

void JmpDrawer::Update() {
  if (!active()) return;
  if (engine::Time::time() < animationTime_) return;
  Step();
}

// Draw returns the frame it really showed, so running past the end wraps round: with frames 0-3
// stored, asking for 4 draws 0 and leaves 1 for the next step.
void JmpDrawer::Step() {
  animationTime_ = engine::Time::time() + frameInterval;
  animationFrame_ = Draw(animationId_, animationFrame_, false) + 1;
}

void JmpDrawer::OnDisable() { Disable(); }

// A destroyed widget may still be held in memory elsewhere, hence the second check. The result
// does not keep the widget alive; ask again at each use.
engine::ui::RawImage* JmpDrawer::rawImage() const {
  auto widget = rawImage_.lock();
  return widget && !widget->destroyed() ? widget.get() : nullptr;
}

void JmpDrawer::set_rawImage(engine::ui::RawImage* widget) {
  rawImage_.reset();
  if (!widget || !widget->gameObject()) return;
  rawImage_ = std::static_pointer_cast<engine::ui::RawImage>(widget->gameObject()->SharedComponent(widget));
}

engine::Color JmpDrawer::color() const {
  auto* widget = rawImage();
  return widget ? widget->color() : engine::Color{};
}

void JmpDrawer::set_color(engine::Color color) {
  if (auto* widget = rawImage()) widget->set_color(color);
}

int JmpDrawer::Draw(int animationId, int frame, bool mirror) {
  engine::ui::RawImage* widget = rawImage();
  const AtlasRectTable* table = specialRects_ ? specialRects_.get() : atlasRects_.get();
  if (table && widget) {
    if (!table->Contains(AtlasRectTable::Key(animationId, frame))) frame = 0;
    if (const AtlasRect* rect = table->Find(AtlasRectTable::Key(animationId, frame))) {
      if (rectTransform_) {
        engine::Vector3 scale = rectTransform_->localScale();
        // fabs makes the sign depend on mirror alone, so repeated mirrored draws do not flip back
        // and forth. The position below needs the signed scale: rectangle offset 10 at scale 2
        // with offsetX 5 gives x = 25, mirrored -15.
        scale.x = mirror ? -std::fabs(scale.x) : std::fabs(scale.x);
        rectTransform_->set_localScale(scale);
        rectTransform_->set_anchoredPosition({rect->offset.x * scale.x + static_cast<float>(offsetX),
                                              static_cast<float>(offsetY) - rect->offset.y * scale.y});
      }
      widget->set_uvRect(rect->uvRect);
      SetNativeSize(*widget);
      widget->set_enabled(true);
      return frame;
    }
  }
  if (!mirror) {
    if (widget) widget->set_enabled(false);
    return 0;
  }
  // Passing mirror as false ends the recursion after one step and gives the counterpart a positive
  // x scale. If that is missing too, the widget is hidden and 0 returned.
  return Draw(Jmp::GetAnimationMirrorId(animationId, true), frame, false);
}

void JmpDrawer::DrawSpecial(std::shared_ptr<engine::Texture2D> texture, int, int, std::shared_ptr<const AtlasRectTable> rects) {
  if (auto* widget = rawImage()) widget->set_texture(std::move(texture));
  specialRects_ = std::move(rects);
}

void JmpDrawer::DrawDefault() {
  if (auto* widget = rawImage()) widget->set_texture(atlas_);
  specialRects_.reset();
}

// Ids {1, 2}, tints {3} and actions {4} give 1_2_3_4. Absent and empty actions give the same key.
std::string JmpDrawer::AtlasKey(const std::vector<int>& picIds, const std::vector<int>& tints,
                                const std::optional<std::vector<int>>& actions) {
  std::string key;
  auto append = [&](int value) {
    if (!key.empty()) key += '_';
    key += std::to_string(value);
  };
  for (int id : picIds) append(id);
  for (int tint : tints) append(tint);
  if (actions)
    for (int action : *actions) append(action);
  return key;
}

void JmpDrawer::GenerateAndDraw(std::uint16_t bodyPicId, std::uint16_t hairPicId, std::uint16_t helmPicId,
                                std::uint16_t wristPicId, std::uint16_t bootsPicId, std::uint16_t clothesPicId,
                                std::uint16_t equipPicId, std::uint16_t weaponPicId, std::uint16_t capePicId,
                                int colorTint1, int colorTint2, int colorTint3, int colorTint4, int colorTint5,
                                const std::optional<std::vector<int>>& actions) {
  const std::string key = AtlasKey({bodyPicId, hairPicId, helmPicId, wristPicId, bootsPicId, clothesPicId, equipPicId,
                                    weaponPicId, capePicId},
                                   {colorTint1, colorTint2, colorTint3, colorTint4, colorTint5}, actions);
  if (atlasKey_ == key) {
    CallListener();
    return;
  }
  atlasKey_ = key;
  try {
    const std::vector<std::shared_ptr<Jmp>> layers = {
        RolePicManager::Get(ERolePart::Body, bodyPicId, actions),     RolePicManager::Get(ERolePart::Hair, hairPicId, actions),
        RolePicManager::Get(ERolePart::Helm, helmPicId, actions),     RolePicManager::Get(ERolePart::Wrist, wristPicId, actions),
        RolePicManager::Get(ERolePart::Boots, bootsPicId, actions),   RolePicManager::Get(ERolePart::Clothes, clothesPicId, actions),
        RolePicManager::Get(ERolePart::Clothes, equipPicId, actions), RolePicManager::Get(ERolePart::Weapon, weaponPicId, actions),
        RolePicManager::Get(ERolePart::Cape, capePicId, actions)};
    std::shared_ptr<Jmp> composite = Jmp::Combine(layers);
    if (!composite) {
      Disable();
      CallListener();
      return;
    }
    // Tinting changes the composite's own table, so it must be finished before GenerateAtlas: the
    // picture may not change from then until the callback.
    for (int part = 1; part <= 14; ++part)
      if (part != static_cast<int>(EColorPart::Eye))
        VKColor::Tint(composite->colorTable, part, colorTint1, colorTint2, colorTint3, colorTint4, colorTint5);
    // Unless special rectangles are set, this stops Update until the new atlas arrives. atlas_
    // stays, to be passed to the texture pool then.
    atlasRects_.reset();
    animationId_ = actions && !actions->empty() ? actions->front() : 0;
    // The request can outlive this drawer, so the callback holds a weak pointer and drops the
    // result once the drawer is gone. Without a scene object the pointer stays empty, with the
    // same effect.
    std::weak_ptr<JmpDrawer> self;
    if (engine::GameObject* object = gameObject())
      self = std::static_pointer_cast<JmpDrawer>(object->SharedComponent(this));
    JmpAtlasMaker::GenerateAtlas(
        composite, composite->colorTable,
        [self](int width, int height, int format, const std::vector<std::uint8_t>& rawData,
               std::shared_ptr<const AtlasRectTable> rects) {
          if (auto drawer = self.lock(); drawer && !drawer->destroyed())
            drawer->AtlasCallback(width, height, format, rawData, std::move(rects));
        },
        actions);
  } catch (const std::exception& failure) {
    engine::Debug::LogError(std::string("Generate Atlas Error !! ") + failure.what());
  }
}

void JmpDrawer::AtlasCallback(int width, int height, int format, const std::vector<std::uint8_t>& rawData,
                              std::shared_ptr<const AtlasRectTable> rects) {
  const auto textureFormat = engine::TextureFormats::FromCode(format);
  if (!textureFormat) throw std::runtime_error("JmpDrawer: unknown atlas format " + std::to_string(format));
  atlas_ = TexturePool::Get(atlas_, width, height, *textureFormat);
  atlas_->LoadRawTextureData(rawData);
  atlas_->Apply();
  atlasRects_ = std::move(rects);
  if (auto* widget = rawImage()) widget->set_texture(atlas_);
  // The listener runs with the new texture and rectangles in place, but before the first frame is
  // drawn. If it calls Disable, the Update below finds no rectangles and draws nothing.
  CallListener();
  if (isActiveAndEnabled()) {
    animationTime_ = 0;
    Update();
  }
}

// Takes the highest frame index plus one, so gaps count: keys 300, 301 and 304 give 5 for
// animation 3.
int JmpDrawer::GetFrameCount(int animationId) const {
  const AtlasRectTable* table = specialRects_ ? specialRects_.get() : atlasRects_.get();
  if (!table) return 0;
  int count = 0;
  for (const auto& [key, rect] : table->entries())
    if (key / 100 == animationId) count = std::max(count, key % 100 + 1);
  return count;
}

int JmpDrawer::GetHeight(int animationId) const {
  // The first non-empty table decides: its frame 0 of the animation, or else its first entry. The
  // drawer's own table is reached only if the special one is null or empty.
  for (const AtlasRectTable* table : {specialRects_.get(), atlasRects_.get()}) {
    if (!table || table->empty()) continue;
    if (const AtlasRect* rect = table->Find(AtlasRectTable::Key(animationId, 0))) return rect->height;
    return table->entries().front().second.height;
  }
  return 0;
}

bool JmpDrawer::Disable() {
  const bool recycled = atlas_ != nullptr;
  if (atlas_) TexturePool::Recycle(atlas_);
  if (auto* widget = rawImage()) {
    widget->set_enabled(false);
    widget->set_texture(nullptr);
  }
  atlasKey_.reset();
  atlas_.reset();
  atlasRects_.reset();
  specialRects_.reset();
  return recycled;
}

// Exceptions stop here, so a failing script does not keep AtlasCallback from drawing the first
// frame.
void JmpDrawer::CallListener() {
  if (!luaListener) return;
  try {
    luaListener();
  } catch (const std::exception& failure) {
    engine::Debug::LogError(std::string("JmpDrawer listener failed: ") + failure.what());
  }
}

}  // namespace qz
