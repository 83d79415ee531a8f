#pragma once

#include <functional>
#include <string>

#include "engine/ui/RawImage.h"

namespace qz {

// A raw image that plays a flip-book of separate pictures named
// "<rootName>_<frame>", each loaded through the texture manager, one frame
// every changeInterval seconds of game time; the loop count works as in
// UIRawImage.
class UIRawImageEx : public engine::ui::RawImage {
 public:
  bool isContinued = false;
  int TextureCount = 1;
  float changeInterval = 0.5f;
  std::string rootName;
  int nowOrder = 1;
  int startOrder = 1;
  int loopTimes = -1;
  double playTime = 0;
  std::function<void()> luaCallBack;

  void ContinuedPlay(std::string root, int start, int maxOrder, float interval, int loops);
  void SetLoopEndCallBack(std::function<void()> callback) { luaCallBack = std::move(callback); }
  void StopChangeTexture() { isContinued = false; }
  // Loads frame nowOrder.
  void ChangeTexture();
  void ChangeOrder(int order);

  void Update() override;

 protected:
  // Asks the texture manager for the picture (use type None) to fill this image.
  virtual void LoadPicture(const std::string& name);
};

}  // namespace qz
