/*
 * Packs a picture's frames into one atlas on worker threads and hands the result to a callback.
 * GenerateAtlas queues a request, a worker is started for it once a place is free, and Pack leaves
 * the pixels and rectangles in the request. Update then completes requests in queue order, at most
 * one per call. The queue, the worker count and the spare pixel memory have no lock, so
 * GenerateAtlas belongs on the thread that runs Update.
 */
#include "sprites/JmpAtlasMaker.h"

#include <algorithm>

#include "engine/Debug.h"
#include "engine/GameObject.h"
#include "sprites/Jmp.h"

namespace qz {

JmpAtlasMaker::AtlasRequest::AtlasRequest(std::shared_ptr<const Jmp> jmp, ColorTable colorTable, AtlasCallback callback,
                                          std::optional<std::vector<int>> actions)
    : jmp(std::move(jmp)), colorTable(std::move(colorTable)), actions(std::move(actions)), callback(std::move(callback)) {}

// Destroying a joinable std::thread ends the program, and the worker still uses this request.
JmpAtlasMaker::AtlasRequest::~AtlasRequest() {
  if (worker.joinable()) worker.join();
}

void JmpAtlasMaker::AtlasRequest::Start() {
  worker = std::thread([this] { Pack(); });
}

void JmpAtlasMaker::AtlasRequest::Pack() {
  try {
    // Plain pointers suffice because the request shares ownership of jmp; its bmps must not change
    // while the worker reads them.
    std::vector<const Bmp*> frames;
    std::vector<int> keys;
    for (std::size_t a = 0; a < jmp->bmps.size(); ++a) {
      const auto& animation = jmp->bmps[a];
      if (!animation || (actions && !CheckShowAction(static_cast<int>(a), *actions))) continue;
      for (std::size_t f = 0; f < animation->size(); ++f)
        if (const Bmp* frame = (*animation)[f].get()) {
          // Both lists grow together, so index n also names the packed rectangle. Keys are
          // distinct only for frame indices below 100: (1, 100) and (2, 0) both give 200.
          frames.push_back(frame);
          keys.push_back(AtlasRectTable::Key(static_cast<int>(a), static_cast<int>(f)));
        }
    }
    atlaspack::ImagePacker packer;
    const atlaspack::FailCode result =
        packer.PackImage(frames, colorTable, requirePOT, requireSquare, 4096, 4096, 0, format, outputAtlas);
    if (result != atlaspack::FailCode::Success) {
      engine::Debug::LogError("There was an error making the image sheet: " + std::string(atlaspack::FailCodeName(result)));
    } else {
      auto rects = std::make_shared<AtlasRectTable>();
      rects->reserve(frames.size());
      for (std::size_t n = 0; n < frames.size(); ++n) rects->Add(keys[n], AtlasRect(*frames[n], outputAtlas->rects[n]));
      atlasRects = std::move(rects);
    }
  } catch (const std::exception& failure) {
    engine::Debug::LogError(std::string("GenerateRawData Exception !! ") + failure.what());
  }
  // Set after a caught failure too, or the request would hold up the queue for good. Release order
  // publishes the results written before it.
  done.store(true, std::memory_order_release);
}

void JmpAtlasMaker::AtlasRequest::Complete() {
  try {
    // outputAtlas alone proves nothing, as StartWaitingWorkers may have made it to hold spare
    // memory; atlasRects is set only after a successful pack.
    if (!outputAtlas || !atlasRects) throw std::runtime_error("no atlas was made for the request");
    callback(outputAtlas->width, outputAtlas->height, format, outputAtlas->rawData, atlasRects);
  } catch (const std::exception& failure) {
    engine::Debug::LogError(std::string("GenerateAtlas Exception !! ") + failure.what());
  }
}

JmpAtlasMaker* JmpAtlasMaker::instance() {
  if (auto existing = instance_.lock(); existing && !existing->destroyed()) return existing.get();
  auto object = engine::GameObject::Create("JmpAtlasMaker");
  engine::GameObject::DontDestroyOnLoad(object.get());
  auto* maker = object->AddComponent<JmpAtlasMaker>();
  instance_ = std::static_pointer_cast<JmpAtlasMaker>(object->SharedComponent(maker));
  return maker;
}

void JmpAtlasMaker::GenerateAtlas(std::shared_ptr<const Jmp> jmp, const std::optional<ColorTable>& colorTable,
                                  AtlasCallback callback, const std::optional<std::vector<int>>& actions) {
  if (!jmp || jmp->bmps.empty() || !callback) return;
  ColorTable table = colorTable ? *colorTable : jmp->colorTable;
  instance()->Queue(std::make_unique<AtlasRequest>(std::move(jmp), std::move(table), std::move(callback), actions));
}

// Unlike ShouldLoadAnimation, this keeps mirrored ids: action 0 covers 0 to 7, and an action
// without a span covers itself.
bool JmpAtlasMaker::CheckShowAction(int animationId, const std::vector<int>& actions) {
  return std::any_of(actions.begin(), actions.end(), [&](int action) {
    return action <= animationId && animationId < action + std::max(1, Jmp::ActionSpan(action));
  });
}

// hardware_concurrency may return 0, and then no worker would ever start.
int JmpAtlasMaker::MaxRunningWorkers() { return static_cast<int>(std::max(1u, std::thread::hardware_concurrency())); }

void JmpAtlasMaker::Queue(std::unique_ptr<AtlasRequest> request) {
  atlasRequests.push_back(std::move(request));
  StartWaitingWorkers();
}

// Frees the places of workers that end out of turn; their requests stay queued until they reach
// the front.
void JmpAtlasMaker::JoinFinishedWorkers() {
  for (auto& request : atlasRequests)
    if (request->worker.joinable() && request->isDone()) {
      request->worker.join();
      request->finished = true;
      --runningWorkers_;
    }
}

void JmpAtlasMaker::StartWaitingWorkers() {
  for (auto& request : atlasRequests) {
    if (runningWorkers_ >= MaxRunningWorkers()) return;
    if (request->started()) continue;
    if (!spareAtlasMemory_.empty()) {
      request->outputAtlas.emplace().rawData = std::move(spareAtlasMemory_);
      spareAtlasMemory_ = {};
    }
    request->Start();
    ++runningWorkers_;
  }
}

void JmpAtlasMaker::Update() {
  try {
    JoinFinishedWorkers();
    StartWaitingWorkers();
    if (atlasRequests.empty() || !atlasRequests.front()->isDone()) return;
    std::unique_ptr<AtlasRequest> request = std::move(atlasRequests.front());
    atlasRequests.pop_front();
    // The worker may have ended after JoinFinishedWorkers looked. A joined thread is no longer
    // joinable, so the count drops once per worker.
    if (request->worker.joinable()) {
      request->worker.join();
      --runningWorkers_;
    }
    request->Complete();
    // The pixels have been handed on: their memory serves the next atlas.
    if (request->outputAtlas && request->outputAtlas->rawData.capacity() > spareAtlasMemory_.capacity())
      spareAtlasMemory_ = std::move(request->outputAtlas->rawData);
  } catch (const std::exception& failure) {
    engine::Debug::LogError(failure.what());
  }
}

// Blocks until running packs end; requests still queued are dropped without their callbacks.
void JmpAtlasMaker::OnDestroy() {
  atlasRequests.clear();  // each request waits for its worker
  runningWorkers_ = 0;
  spareAtlasMemory_ = {};
}

}  // namespace qz
