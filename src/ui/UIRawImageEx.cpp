/*
 * Plays separate pictures in turn: the set-up call stores the name root and range, and each due
 * update requests the numbered picture and advances the counter.
 */
#include "ui/UIRawImageEx.h"

#include "engine/Time.h"
#include "textures/TextureManager.h"

namespace qz {

void UIRawImageEx::ContinuedPlay(std::string root, int start, int maxOrder, float interval, int loops) {
  rootName = std::move(root);
  nowOrder = start;
  TextureCount = maxOrder;
  changeInterval = interval;
  loopTimes = loops;
  // Zero lies in the past, so the next Update loads the first picture without waiting.
  playTime = 0;
  isContinued = maxOrder > 1;
}

void UIRawImageEx::ChangeTexture() { LoadPicture(rootName + "_" + std::to_string(nowOrder)); }

void UIRawImageEx::LoadPicture(const std::string& name) { TextureManager::SetPng(ETextureUseType::None, name, this); }

void UIRawImageEx::ChangeOrder(int order) {
  if (order < startOrder || order > TextureCount) return;
  nowOrder = order;
  ChangeTexture();
}

void UIRawImageEx::Update() {
  if (!isContinued || TextureCount <= 1) return;
  double now = engine::Time::time();
  if (now < playTime) return;
  playTime = now + changeInterval;
  // The wrap is tested one interval after the last picture was requested, so that picture keeps
  // its full time.
  if (nowOrder > TextureCount) {
    nowOrder = 1;
    if (loopTimes >= 0 && --loopTimes <= 0) {
      isContinued = false;
      set_enabled(false);
      if (luaCallBack) luaCallBack();
      return;
    }
  }
  ChangeTexture();
  ++nowOrder;
}

}  // namespace qz
