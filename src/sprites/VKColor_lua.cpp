// What scripts see of colour-table entries and tints. Tables are Lua arrays
// of VKColor; the operations that may replace or fill a table return it.
#include "lua/binding/Binding.h"
#include "sprites/VKColor.h"

namespace qz {

void RegisterVKColorBindings(BindingRegistry& registry) {
  registry.Class<VKColor>("VKColor")
      .Constructor<>()
      .Constructor<int, int, int>()
      .PlainProperty("r", &VKColor::r, &VKColor::set_r)
      .PlainProperty("g", &VKColor::g, &VKColor::set_g)
      .PlainProperty("b", &VKColor::b, &VKColor::set_b)
      .Property("data", [](const VKColor& c) { return Bytes(c.data.begin(), c.data.end()); })
      .Method("Copy", [](const ColorTable& source, std::optional<ColorTable> dest) {
        ColorTable table = dest ? std::move(*dest) : ColorTable{};
        VKColor::Copy(source, table);
        return table;
      })
      .Method(
          "Tint",
          [](ColorTable dest, const ColorTable& source, int part, int tintR, int tintG, int tintB) {
            VKColor::Tint(dest, source, part, tintR, tintG, tintB);
            return dest;
          },
          [](ColorTable table, int part, int tint1, int tint2, int tint3, int tint4, int tint5) {
            VKColor::Tint(table, part, tint1, tint2, tint3, tint4, tint5);
            return table;
          });
}

}  // namespace qz
