// What scripts see of JMP pictures, their frames and role parts.
#include "engine/Texture2D.h"
#include "engine/ui/RawImage.h"
#include "lua/binding/Binding.h"
#include "sprites/AtlasRect.h"
#include "sprites/Jmp.h"

namespace qz {

namespace {

using Animations = std::vector<std::optional<BmpArray>>;

// Copies each animation's frame list by value, so adding or removing entries in the result leaves
// the picture's own lists as they were. The Bmp objects in the lists stay shared, so a change to a
// frame's fields still reaches the picture. A null animation becomes an empty optional, which
// keeps the later animations at their index.
Animations AnimationsOf(const Jmp& jmp) {
  Animations animations;
  for (const auto& frames : jmp.bmps) animations.push_back(frames ? std::optional<BmpArray>(*frames) : std::nullopt);
  return animations;
}

// Replaces the whole list and gives each animation a new array, so the picture does not share its
// lists with the argument, though it does share the frames in them. An empty optional becomes a
// null slot, because the index in bmps is the animation id. Only bmps changes: the width and
// height of the picture stay as they are.
void SetAnimations(Jmp& jmp, const Animations& animations) {
  jmp.bmps.clear();
  for (const auto& frames : animations) jmp.bmps.push_back(frames ? std::make_shared<BmpArray>(*frames) : nullptr);
}

}  // namespace

void RegisterJmpBindings(BindingRegistry& registry) {
  auto roleParts = registry.Enum<ERolePart>("ERolePart");
  // Relies on the role parts being numbered from 0 to kRolePartCount - 1 without gaps.
  for (int value = 0; value < kRolePartCount; ++value)
    roleParts.Value(std::string(ERolePartName(static_cast<ERolePart>(value))), static_cast<ERolePart>(value));

  // The members are bound with no check between them. Composition reads data as dataHeight rows of
  // dataWidth bytes, so a script that changes one has to keep the others in step.
  registry.Class<Bmp>("Bmp")
      .Field("width", &Bmp::width)
      .Field("height", &Bmp::height)
      .Field("dataOffsetX", &Bmp::dataOffsetX)
      .Field("dataOffsetY", &Bmp::dataOffsetY)
      .Field("dataWidth", &Bmp::dataWidth)
      .Field("dataHeight", &Bmp::dataHeight)
      .Field("data", &Bmp::data);
  registry.Class<AtlasRectTable>("AtlasRectTable")
      .Property("Count", [](const AtlasRectTable& t) { return static_cast<int>(t.size()); })
      .Method("Keys", [](const AtlasRectTable& t) {
        std::vector<int> keys;
        for (const auto& entry : t.entries()) keys.push_back(entry.first);
        return keys;
      });

  registry.Class<Jmp>("Jmp")
      .Constructor<>()
      .Factory([](int picId, ERolePart part, const Bytes& record, const Bytes& jxtData, std::optional<std::vector<int>> actions) {
        // Tested before the cast to 16 bits, which would wrap: 65536 would become picture 0.
        if (picId < 0 || picId > 0xFFFF) throw BindingError("Jmp.New: picture id " + std::to_string(picId) + " is not 16-bit");
        return std::make_shared<Jmp>(static_cast<std::uint16_t>(picId), part, record, jxtData, actions);
      })
      .Factory([](ERolePart part, const std::shared_ptr<engine::Texture2D>& texture, int frameCount) {
        // The constructor call below dereferences the texture, so null has to be turned away
        // first.
        if (!texture) throw BindingError("Jmp.New: no texture");
        return std::make_shared<Jmp>(part, *texture, frameCount);
      })
      .Method("GetBmp", &Jmp::GetBmp)
      .Method(
          "Draw",
          [](const Jmp& jmp, engine::ui::RawImage& widget, const std::shared_ptr<AtlasRectTable>& rects, int a, int f,
             int offsetX, int offsetY) { return rects && jmp.Draw(widget, *rects, a, f, offsetX, offsetY); },
          [](Jmp& jmp, engine::Texture2D& texture, const ColorTable& table, int a, int f) {
            return jmp.Draw(texture, table, a, f);
          },
          [](Jmp& jmp, engine::Texture2D& texture, const ColorTable& table, int a, int f, const std::shared_ptr<Jmp>& shadow,
             int shadowDirection, int shadowOffset) {
            return jmp.Draw(texture, table, a, f, shadow.get(), shadowDirection, shadowOffset);
          })
      .Method("GetRawData",
              [](Jmp& jmp, const ColorTable& table, int a, int f) -> std::optional<Bytes> {
                // The bytes are copied into the result, so what the script gets does not depend on
                // the buffer behind the pointer. A null pointer becomes an empty optional.
                const auto* raw = jmp.GetRawData(table, a, f);
                return raw ? std::optional<Bytes>(*raw) : std::nullopt;
              })
      .Method("GetAnimationFrameHeight", &Jmp::GetAnimationFrameHeight)
      .Method("GetAnimationFrameCount", &Jmp::GetAnimationFrameCount)
      .Method("GetPoseDirCount", [](int pose) { return Jmp::GetPoseDirCount(pose); })
      .Method("GetAnimationMirrorId", [](int id, bool reverse) { return Jmp::GetAnimationMirrorId(id, reverse); })
      .Method("Combine", [](const std::vector<std::shared_ptr<Jmp>>& jmps) { return Jmp::Combine(jmps); })
      .Property("colorTable", [](const Jmp& j) { return j.colorTable; }, [](Jmp& j, ColorTable table) { j.colorTable = std::move(table); })
      .Property("bmps", [](const Jmp& j) { return AnimationsOf(j); }, [](Jmp& j, const Animations& a) { SetAnimations(j, a); })
      .PlainProperty("picId", [](const Jmp& j) { return static_cast<int>(j.picId()); })
      .PlainProperty("rolePart", [](const Jmp& j) { return j.rolePart(); })
      .PlainProperty("width", &Jmp::width)
      .PlainProperty("height", &Jmp::height);
}

}  // namespace qz
