#include "boot/GameManager.h"

#include "boot/AppConst.h"
#include "engine/Application.h"
#include "engine/GameObject.h"
#include "engine/Screen.h"

namespace qz {

void GameManager::Awake() {
  engine::GameObject::DontDestroyOnLoad(gameObject());
  engine::Screen::set_sleepTimeout(engine::Screen::NeverSleep);
  engine::Application::set_targetFrameRate(AppConst::GameFrameRate);
  Init();
}

void GameManager::Init() { initialize = true; }

}  // namespace qz
