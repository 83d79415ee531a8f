// Composition: the layers of a character into one picture.
#include "sprites/Jmp.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace qz {

namespace {

// The frame's rectangle after re-centring in a W x H frame.
struct Placed {
  int x, y, width, height;
};
Placed Recentred(const Bmp& frame, int W, int H) {
  return {frame.dataOffsetX + (frame.width < W ? (W - frame.width) / 2 : 0),
          frame.dataOffsetY + (frame.height < H ? (H - frame.height) / 2 : 0), frame.dataWidth, frame.dataHeight};
}

struct Point {
  int x, y;
};

const Bmp* LayerFrame(const Jmp& layer, std::size_t a, std::size_t f) {
  if (a >= layer.bmps.size() || !layer.bmps[a] || f >= layer.bmps[a]->size()) return nullptr;
  return (*layer.bmps[a])[f].get();
}

// One layer as composition takes it; isFirstJmp for the first combined.
struct CombineStep {
  const Jmp* layer;
  bool isFirstJmp;
};

// How a layer's pixels go into a composite frame: every byte (the first
// layer), only into transparent bytes (a shadow), or only bytes 16-239.
enum class RowRule { All, IntoEmpty, Ink };

RowRule RuleOf(const CombineStep& step) {
  if (step.isFirstJmp) return RowRule::All;
  return step.layer->rolePart() == ERolePart::Shadow ? RowRule::IntoEmpty : RowRule::Ink;
}

bool Writes(RowRule rule, std::size_t index) { return rule != RowRule::Ink || (index >= 16 && index <= 239); }

// Whether a layer's colour of this index goes into the composite when used:
// skin and eye colours (48-61, 208-223) come only from the body.
bool BringsColour(const Jmp& layer, std::size_t index) {
  const bool skin = (index >= 48 && index <= 61) || (index >= 208 && index <= 223);
  return (!skin || layer.rolePart() == ERolePart::Body) && index < layer.colorTable.size() && layer.colorTable[index];
}

// The colour indices one layer writes (used), among those composition has
// to watch (wanted, of which `remaining` are not seen yet).
struct ColourUse {
  std::array<std::uint8_t, 256> wanted{};
  std::array<std::uint8_t, 256> used{};
  int remaining = 0;

  void Mark(std::uint8_t index) {
    if (!wanted[index]) return;
    wanted[index] = 0;
    used[index] = 1;
    --remaining;
  }
};

// An index whose colour is the same in every layer that may write and bring
// it, and in the composite's starting table, ends the same whoever writes
// it: only the other indices are watched.
std::vector<ColourUse> WantedColours(const ColorTable& start, const std::vector<CombineStep>& steps) {
  std::vector<ColourUse> uses(steps.size());
  auto counts = [&](std::size_t k, std::size_t i) { return Writes(RuleOf(steps[k]), i) && BringsColour(*steps[k].layer, i); };
  for (std::size_t i = 0; i < start.size() && i < 256; ++i) {
    bool differs = false;
    for (std::size_t k = 0; k < steps.size() && !differs; ++k)
      differs = counts(k, i) && steps[k].layer->colorTable[i]->data != start[i]->data;
    if (!differs) continue;
    for (std::size_t k = 0; k < steps.size(); ++k)
      if (counts(k, i)) {
        uses[k].wanted[i] = 1;
        ++uses[k].remaining;
      }
  }
  return uses;
}

void MergeColours(ColorTable& combined, const Jmp& layer, const ColourUse& use) {
  for (std::size_t i = 0; i < use.used.size(); ++i) {
    if (!use.used[i] || !BringsColour(layer, i)) continue;
    if (!combined[i]) combined[i] = std::make_shared<VKColor>();
    combined[i]->data = layer.colorTable[i]->data;
  }
}

// Sixteen bytes handled at once (the compilers' vector extension: SIMD
// registers where the target has them).
using Block = std::uint8_t __attribute__((vector_size(16)));
constexpr int kBlock = sizeof(Block);

template <RowRule rule>
Block Apply(Block value, Block old) {
  Block take;
  if constexpr (rule == RowRule::IntoEmpty)
    take = reinterpret_cast<Block>(old == std::uint8_t{0});
  else
    take = reinterpret_cast<Block>(static_cast<Block>(value - std::uint8_t{16}) <= std::uint8_t{239 - 16});
  return (value & take) | (old & ~take);
}

template <RowRule rule>
std::uint8_t Apply(std::uint8_t value, std::uint8_t old) {
  if constexpr (rule == RowRule::IntoEmpty) return old == 0 ? value : old;
  else return static_cast<std::uint8_t>(value - 16) <= 239 - 16 ? value : old;
}

// One row by a rule, a block at a time. Both rules give the same byte when
// applied twice, so a row's last block may overlap the one before it.
template <RowRule rule>
void CopyRow(const std::uint8_t* in, std::uint8_t* out, int width) {
  if (width < kBlock) {
    for (int j = 0; j < width; ++j) out[j] = Apply<rule>(in[j], out[j]);
    return;
  }
  auto block = [&](int j) {
    Block value, old;
    std::memcpy(&value, in + j, kBlock);
    std::memcpy(&old, out + j, kBlock);
    old = Apply<rule>(value, old);
    std::memcpy(out + j, &old, kBlock);
  };
  for (int j = 0; j + kBlock <= width; j += kBlock) block(j);
  if (width % kBlock != 0) block(width - kBlock);
}

// Writes a frame's stored rectangle at (x, y) of a buffer `stride` bytes wide.
void CopyRows(const Bmp& source, std::uint8_t* out, int stride, int x, int y, RowRule rule) {
  const auto width = static_cast<std::size_t>(source.dataWidth);
  for (int row = 0; row < source.dataHeight; ++row) {
    const std::uint8_t* in = source.data.data() + static_cast<std::size_t>(row) * width;
    std::uint8_t* to = out + static_cast<std::size_t>(y + row) * static_cast<std::size_t>(stride) + static_cast<std::size_t>(x);
    switch (rule) {
      case RowRule::All: std::memcpy(to, in, width); break;
      case RowRule::IntoEmpty: CopyRow<RowRule::IntoEmpty>(in, to, source.dataWidth); break;
      case RowRule::Ink: CopyRow<RowRule::Ink>(in, to, source.dataWidth); break;
    }
  }
}

// Marks the watched indices a layer writes with the All or Ink rule: those
// of its stored bytes (the rule is already in what is watched).
void MarkWritten(const Bmp& source, ColourUse& use) {
  const std::size_t size = static_cast<std::size_t>(source.dataWidth) * static_cast<std::size_t>(source.dataHeight);
  for (std::size_t i = 0; i < size && use.remaining > 0; ++i) use.Mark(source.data[i]);
}

// A shadow writes only into transparent bytes, so what it writes depends on
// the frame: copied and marked together.
void CopyShadowMarking(const Bmp& source, std::uint8_t* out, int stride, int x, int y, ColourUse& use) {
  for (int row = 0; row < source.dataHeight; ++row) {
    const std::uint8_t* in = source.data.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(source.dataWidth);
    std::uint8_t* to = out + static_cast<std::size_t>(y + row) * static_cast<std::size_t>(stride) + static_cast<std::size_t>(x);
    for (int j = 0; j < source.dataWidth; ++j)
      if (to[j] == 0) to[j] = in[j], use.Mark(in[j]);
  }
}

// One layer frame of a composite frame, at (x, y) of its final rectangle.
struct FramePart {
  const Bmp* source;
  std::size_t step;
  int x, y;
};

// Composes a new frame from its parts in step order. The rectangle grows
// with each part (both re-centred on the larger frame) and what is already
// in it moves as a whole, so each part's final place is known before any
// pixel is written: the pixels go into the final rectangle once.
void ComposeFrame(Bmp& target, const std::vector<CombineStep>& steps, std::vector<FramePart>& parts,
                  std::vector<ColourUse>& uses, std::vector<Point>& shifts) {
  shifts.resize(parts.size());
  for (std::size_t p = 0; p < parts.size(); ++p) {
    const Bmp& source = *parts[p].source;
    const int W = std::max(target.width, source.width);
    const int H = std::max(target.height, source.height);
    const Placed old = Recentred(target, W, H);
    const Placed from = Recentred(source, W, H);
    const int x = std::min(old.x, from.x);
    const int y = std::min(old.y, from.y);
    target.dataWidth = std::max(old.x + old.width, from.x + from.width) - x;
    target.dataHeight = std::max(old.y + old.height, from.y + from.height) - y;
    target.width = W, target.height = H;
    target.dataOffsetX = x, target.dataOffsetY = y;
    parts[p].x = from.x - x, parts[p].y = from.y - y;
    shifts[p] = {old.x - x, old.y - y};
  }
  Point later{0, 0};
  for (std::size_t p = parts.size(); p-- > 0;) {
    parts[p].x += later.x, parts[p].y += later.y;
    later.x += shifts[p].x, later.y += shifts[p].y;
  }
  target.data.assign(static_cast<std::size_t>(target.dataWidth) * static_cast<std::size_t>(target.dataHeight), 0);

  for (const FramePart& part : parts) {
    ColourUse& use = uses[part.step];
    const RowRule rule = RuleOf(steps[part.step]);
    if (rule == RowRule::IntoEmpty && use.remaining > 0) {
      CopyShadowMarking(*part.source, target.data.data(), target.dataWidth, part.x, part.y, use);
      continue;
    }
    CopyRows(*part.source, target.data.data(), target.dataWidth, part.x, part.y, rule);
    if (use.remaining > 0) MarkWritten(*part.source, use);
  }
}

// Every frame slot of the composite from the layer frames that reach it.
void ComposeFrames(std::vector<std::shared_ptr<BmpArray>>& bmps, const std::vector<CombineStep>& steps,
                   const std::vector<std::size_t>& animationStep, std::vector<ColourUse>& uses) {
  std::vector<FramePart> parts;
  std::vector<Point> shifts;
  parts.reserve(steps.size());
  for (std::size_t a = 0; a < bmps.size(); ++a) {
    if (!bmps[a]) continue;
    BmpArray& frames = *bmps[a];
    for (std::size_t f = 0; f < frames.size(); ++f) {
      parts.clear();
      for (std::size_t k = animationStep[a]; k < steps.size(); ++k) {
        const Jmp& layer = *steps[k].layer;
        const Bmp* source = layer.rolePart() == ERolePart::Shadow ? LayerFrame(layer, 0, 0) : LayerFrame(layer, a, f);
        if (!source || source->empty()) continue;
        if (layer.rolePart() == ERolePart::Cape &&
            Jmp::IsCapeOnBottom(layer.picId(), static_cast<int>(a), static_cast<int>(f)) != steps[k].isFirstJmp)
          continue;
        parts.push_back({source, k, 0, 0});
      }
      if (parts.empty()) continue;
      if (!frames[f]) frames[f] = std::make_shared<Bmp>();
      ComposeFrame(*frames[f], steps, parts, uses, shifts);
    }
  }
}

}  // namespace

bool Jmp::IsCapeOnBottom(int picId, int animationId, int frame) {
  switch (animationId) {
    case 11: case 12: case 13: case 17: case 21: case 22: case 23: case 29: case 31: case 33: case 45: case 47: case 48:
      return true;
    default: break;
  }
  if (picId == 2324) {
    switch (animationId) {
      case 39: case 41: return true;
      case 27: return frame < 3;
      case 35: case 37: case 43: return frame < 2;
      default: break;
    }
  } else {
    switch (animationId) {
      case 43: return true;
      case 27: return frame < 2;
      case 35: case 37: return frame < 1;
      case 39: case 41: return frame == 0 || frame == 2;
      default: break;
    }
  }
  switch (animationId) {
    case 3: case 4: case 5: case 53: case 54: case 55: return true;
    default: return false;
  }
}

std::shared_ptr<Jmp> Jmp::Combine(const std::vector<std::shared_ptr<Jmp>>& jmps) {
  // The layers in composition order: the cape first where it lies under the
  // body, then every layer of the list (the cape again, for where it lies on top).
  std::vector<CombineStep> steps;
  steps.reserve(jmps.size() + 1);
  auto cape = std::find_if(jmps.begin(), jmps.end(), [](const auto& j) { return j && j->rolePart() == ERolePart::Cape; });
  if (cape != jmps.end()) steps.push_back({cape->get(), true});
  for (const auto& layer : jmps)
    if (layer) steps.push_back({layer.get(), steps.empty()});

  auto combined = std::make_shared<Jmp>();
  // A frame slot exists from the step that made its animation on; a shadow
  // combined before that does not reach it.
  std::vector<std::size_t> animationStep;
  for (std::size_t k = 0; k < steps.size(); ++k) AddLayerShape(*combined, *steps[k].layer, k, animationStep);
  if (!steps.empty()) combined->colorTable = VKColor::NewTable();

  std::vector<ColourUse> uses = WantedColours(combined->colorTable, steps);
  ComposeFrames(combined->bmps, steps, animationStep, uses);
  for (std::size_t k = 0; k < steps.size(); ++k) MergeColours(combined->colorTable, *steps[k].layer, uses[k]);

  if (!combined->HasAnimations()) return nullptr;
  for (const auto& frames : combined->bmps) {
    if (!frames) continue;
    for (const auto& frame : *frames) {
      if (!frame) continue;
      if (frame->width != combined->width_) {
        frame->dataOffsetX += (combined->width_ - frame->width) / 2;
        frame->width = combined->width_;
      }
      if (frame->height != combined->height_) {
        frame->dataOffsetY += (combined->height_ - frame->height) / 2;
        frame->height = combined->height_;
      }
    }
  }
  return combined;
}

void Jmp::AddLayerShape(Jmp& combined, const Jmp& layer, std::size_t step, std::vector<std::size_t>& animationStep) {
  combined.GrowTo(layer.width_, layer.height_);
  if (layer.rolePart_ == ERolePart::Shadow) return;
  if (combined.bmps.empty()) {
    combined.bmps.resize(layer.bmps.size());
    animationStep.assign(layer.bmps.size(), 0);
  }
  for (std::size_t a = 0; a < std::min(combined.bmps.size(), layer.bmps.size()); ++a)
    if (layer.bmps[a] && !combined.bmps[a]) {
      combined.bmps[a] = std::make_shared<BmpArray>(layer.bmps[a]->size());
      animationStep[a] = step;
    }
}

}  // namespace qz
