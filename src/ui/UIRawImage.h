#pragma once

#include <functional>

#include "engine/ui/RawImage.h"

namespace qz {

// A raw image that plays a flip-book stored as horizontal strips of one
// texture (frame 1 at the top) by moving its texture rectangle, one frame
// every shiftInterval seconds of game time. loopTimes N > 0 plays N cycles,
// 0 one, a negative value plays for ever; when the last cycle ends the image
// is disabled and the loop-end callback is called.
class UIRawImage : public engine::ui::RawImage {
 public:
  bool shiftUV = false;
  int shiftCount = 1;
  float shiftInterval = 0.5f;
  int nowOrder = 1;
  int startOrder = 1;
  int loopTimes = -1;
  double shiftTime = 0;
  std::function<void()> luaCallBack;

  void ShiftUV(int start, int maxOrder, float interval, int loops);
  void SetLoopEndCallBack(std::function<void()> callback) { luaCallBack = std::move(callback); }
  void StopShiftUV() { shiftUV = false; }
  void ClearUV();
  // Shows frame nowOrder.
  void ChangeUV();
  void ChangeOrder(int order);

  void Update() override;
};

}  // namespace qz
