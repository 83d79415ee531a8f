/*
 * Drives the strip animation: the set-up call only stores state, and the per-frame update moves
 * the texture rectangle when its time comes.
 */
#include "ui/UIRawImage.h"

#include "engine/Time.h"

namespace qz {

void UIRawImage::ShiftUV(int start, int maxOrder, float interval, int loops) {
  nowOrder = start;
  shiftCount = maxOrder;
  shiftInterval = interval;
  loopTimes = loops;
  shiftTime = 0;
  shiftUV = maxOrder > 1;
}

void UIRawImage::ClearUV() { set_uvRect({0, 0, 1, 1}); }

void UIRawImage::ChangeUV() {
  if (shiftCount <= 0) return;
  float h = 1.0f / static_cast<float>(shiftCount);
  // Frames count from the top while texture y runs upward: with 4 frames, h is 0.25 and frame 1
  // starts at y 0.75.
  set_uvRect({0, 1 - h * static_cast<float>(nowOrder), 1, h});
}

void UIRawImage::ChangeOrder(int order) {
  if (order < startOrder || order > shiftCount) return;
  nowOrder = order;
  ChangeUV();
}

void UIRawImage::Update() {
  if (!shiftUV || shiftCount <= 1) return;
  double now = engine::Time::time();
  if (now < shiftTime) return;
  shiftTime = now + shiftInterval;
  if (nowOrder > shiftCount) {
    nowOrder = 1;
    // With loopTimes 2, the first wrap leaves 1 and play goes on; the second leaves 0 and ends it.
    if (loopTimes >= 0 && --loopTimes <= 0) {
      shiftUV = false;
      set_enabled(false);
      if (luaCallBack) luaCallBack();
      return;
    }
  }
  ChangeUV();
  ++nowOrder;
}

}  // namespace qz
