/*
 * Drives JmpAtlasMaker::GenerateAtlas with generated characters and checks what reaches its
 * callbacks and when. The tests that expect a callback step a FrameLoop until their log of
 * Completion entries has the wanted length, so the log's order is the order in which callbacks
 * ran. The maker is one shared instance, which is why the queue length is compared with a reading
 * taken beforehand.
 */
#include <gtest/gtest.h>

#include "SpriteFixtures.h"
#include "engine/FrameLoop.h"
#include "engine/Time.h"
#include "sprites/JmpAtlasMaker.h"
#include "support/TestSupport.h"

namespace {

using namespace spritetest;
using qz::AtlasRectTable;
using qz::JmpAtlasMaker;

struct Completion {
  int request;
  int frame;
  int width, height, format;
  std::size_t bytes;
  std::shared_ptr<const AtlasRectTable> rects;
};

// The log is captured by reference and must outlive the callbacks that may still run, while the
// request number is copied. Only the size of the raw bytes is kept, but the rectangle table is
// shared, so it can still be read after the callback returns.
JmpAtlasMaker::AtlasCallback Recorder(std::vector<Completion>& log, int request) {
  return [&log, request](int width, int height, int format, const std::vector<std::uint8_t>& raw,
                         std::shared_ptr<const AtlasRectTable> rects) {
    log.push_back({request, engine::Time::frameCount(), width, height, format, raw.size(), std::move(rects)});
  };
}

// Builds five animations whose rectangles shrink with the frame number, so an 8 x 8 character has
// a 7 x 7 rectangle in frame 1. With seven or more frames the width must exceed 6, and with five
// or more the height must exceed 4, or a rectangle would become empty.
std::shared_ptr<Jmp> Character(int framesPerAnimation, int width, int height) {
  std::map<int, qz::BmpArray> animations;
  for (int id : {0, 8, 9, 15, 16}) {
    qz::BmpArray frames;
    for (int f = 0; f < framesPerAnimation; ++f)
      frames.push_back(Frame(width, height, 0, 0, width - f % 7, height - f % 5, static_cast<std::uint8_t>(id + 1)));
    animations[id] = frames;
  }
  return Picture(ERolePart::Body, 1, animations);
}

TEST(JmpAtlasMaker, CompletionsComeOnePerFrameInRequestOrder) {
  engine::FrameLoop loop;
  std::vector<Completion> log;
  // The first request packs far more than the second, so it finishes later.
  JmpAtlasMaker::GenerateAtlas(Character(60, 90, 120), std::nullopt, Recorder(log, 1), std::nullopt);
  JmpAtlasMaker::GenerateAtlas(Character(1, 4, 4), std::nullopt, Recorder(log, 2), std::nullopt);
  ASSERT_TRUE(loop.StepUntil([&] { return log.size() == 2; }, 60));
  EXPECT_EQ(log[0].request, 1);
  EXPECT_EQ(log[1].request, 2);
  EXPECT_EQ(log[1].frame, log[0].frame + 1) << "the finished second request waited behind the first, then came next frame";
  EXPECT_EQ(log[0].format, 7);
  EXPECT_EQ(log[0].bytes, static_cast<std::size_t>(log[0].width * log[0].height * 2));
  // Without actions every animation is packed: 5 animations of 60 frames give 300 rectangles.
  EXPECT_EQ(log[0].rects->size(), 300u);
}

TEST(JmpAtlasMaker, ActionsChooseTheAnimationsAndKeysAreIdTimes100PlusFrame) {
  engine::FrameLoop loop;
  std::vector<Completion> log;
  // Action 8 takes in animations 8, 9 and 15 of the character but neither 0 nor 16.
  JmpAtlasMaker::GenerateAtlas(Character(3, 8, 8), std::nullopt, Recorder(log, 1), std::vector<int>{8});
  ASSERT_TRUE(loop.StepUntil([&] { return log.size() == 1; }, 30));
  std::vector<int> keys;
  for (const auto& [key, rect] : log[0].rects->entries()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<int>{800, 801, 802, 900, 901, 902, 1500, 1501, 1502}));
  // Key 801 is animation 8, frame 1: a 7 x 7 rectangle in an 8 x 8 picture, hence (7 - 8) / 2 + 0
  // = -0.5.
  const auto* first = log[0].rects->Find(801);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->height, 7);
  EXPECT_EQ(first->offset.x, -0.5f) << "(dataWidth - width) / 2 + dataOffsetX";
  EXPECT_EQ(first->offset.y, -0.5f);
}

TEST(JmpAtlasMaker, APackingFailureIsLoggedAndNeverCallsBack) {
  engine::FrameLoop loop;
  testsupport::LogCapture capture;
  std::vector<Completion> log;
  auto tooWide = Picture(ERolePart::Body, 1, {{0, {Frame(5000, 1, 0, 0, 5000, 1, 3)}}});
  JmpAtlasMaker::GenerateAtlas(tooWide, std::nullopt, Recorder(log, 1), std::nullopt);
  // Queued behind the failing request, so its completion also proves that a failure does not block
  // the queue.
  JmpAtlasMaker::GenerateAtlas(Character(1, 4, 4), std::nullopt, Recorder(log, 2), std::nullopt);
  ASSERT_TRUE(loop.StepUntil([&] { return log.size() == 1; }, 30));
  EXPECT_EQ(log[0].request, 2);
  EXPECT_TRUE(capture.Contains(engine::LogType::Error, "There was an error making the image sheet: FailedToPackImage"));
  EXPECT_TRUE(capture.Contains(engine::LogType::Error, "GenerateAtlas Exception !! "));
}

TEST(JmpAtlasMaker, MissingPictureOrCallbackQueuesNothing) {
  engine::FrameLoop loop;
  std::vector<Completion> log;
  const std::size_t before = JmpAtlasMaker::instance()->pendingCount();
  JmpAtlasMaker::GenerateAtlas(nullptr, std::nullopt, Recorder(log, 1), std::nullopt);
  // A picture without any animations counts as missing, just like a null one.
  JmpAtlasMaker::GenerateAtlas(std::make_shared<Jmp>(), std::nullopt, Recorder(log, 1), std::nullopt);
  JmpAtlasMaker::GenerateAtlas(Character(1, 4, 4), std::nullopt, nullptr, std::nullopt);
  EXPECT_EQ(JmpAtlasMaker::instance()->pendingCount(), before);
}

TEST(JmpAtlasMaker, ABurstRunsAtMostOneWorkerPerProcessorAndStillCompletesInOrder) {
  engine::FrameLoop loop;
  std::vector<Completion> log;
  // More requests than can run together: with a limit of 4 this makes 14.
  const int burst = 3 * JmpAtlasMaker::MaxRunningWorkers() + 2;
  JmpAtlasMaker* maker = JmpAtlasMaker::instance();
  int most = 0;
  for (int i = 0; i < burst; ++i) {
    JmpAtlasMaker::GenerateAtlas(Character(8, 30, 30), std::nullopt, Recorder(log, i), std::nullopt);
    most = std::max(most, maker->runningWorkers());
  }
  ASSERT_TRUE(loop.StepUntil(
      [&] {
        // Sampled here on each check of the condition and above after each request; a peak between
        // two samples goes unseen.
        most = std::max(most, maker->runningWorkers());
        return static_cast<int>(log.size()) == burst;
      },
      60));
  EXPECT_LE(most, JmpAtlasMaker::MaxRunningWorkers());
  for (int i = 0; i < burst; ++i) EXPECT_EQ(log[static_cast<std::size_t>(i)].request, i);
  EXPECT_EQ(maker->runningWorkers(), 0);
}

TEST(JmpAtlasMaker, CheckShowActionSpans) {
  struct Case {
    std::vector<int> actions;
    int id;
    bool shown;
  };
  // An action covers a run of ids that starts at its own: 8 reaches 15, 3 reaches 7 and 46 reaches
  // 49, while 44 stops before 46 and 58 covers itself alone. One matching action is enough, as 16
  // is for 17, and an empty list shows nothing.
  const Case cases[] = {{{8}, 15, true}, {{8}, 16, false}, {{3}, 7, true},   {{3}, 8, false}, {{46}, 49, true},
                        {{44}, 46, false}, {{58}, 58, true}, {{58}, 59, false}, {{}, 0, false},  {{1, 16}, 17, true}};
  for (const Case& c : cases) EXPECT_EQ(JmpAtlasMaker::CheckShowAction(c.id, c.actions), c.shown) << c.id;
}

}  // namespace
