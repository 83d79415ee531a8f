#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/FrameLoop.h"
#include "engine/Time.h"
#include "tasks/Coroutines.h"

namespace qz::testing {

// Frame numbers at which a body ran a slice.
using Trace = std::vector<int>;

inline int Frame() { return engine::Time::frameCount(); }

// Runs `slices` slices, one per frame, noting the frame of each.
inline TaskBody Slices(Trace& trace, int slices) {
  for (int i = 0; i < slices; ++i) {
    trace.push_back(Frame());
    if (i + 1 < slices) co_yield nullptr;
  }
}

// Never ends on its own.
inline TaskBody Forever(Trace& trace) {
  for (;;) {
    trace.push_back(Frame());
    co_yield nullptr;
  }
}

inline TaskBody Throwing(int slicesBefore, std::string message) {
  for (int i = 0; i < slicesBefore; ++i) co_yield nullptr;
  throw std::runtime_error(message);
}

// A scheduler on a fresh engine, with a handler that notes every notice.
class TaskTest : public ::testing::Test {
 protected:
  struct Notice {
    std::shared_ptr<CoroutineInfo> info;
    ENotifyCause cause;
    int frame;
  };

  ~TaskTest() override { Coroutines::SetRandomSource(nullptr); }

  CoroutineNotify Note() {
    return [this](const std::shared_ptr<CoroutineInfo>& info, ENotifyCause cause) {
      notices.push_back({info, cause, Frame()});
    };
  }
  std::vector<ENotifyCause> Causes() const {
    std::vector<ENotifyCause> causes;
    for (auto& notice : notices) causes.push_back(notice.cause);
    return causes;
  }
  void Steps(int frames) {
    for (int i = 0; i < frames; ++i) loop.Step();
  }

  engine::FrameLoop loop;
  std::vector<Notice> notices;
};

}  // namespace qz::testing
