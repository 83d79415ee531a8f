// Device grading: memory levels, the capability score and its boundaries.
#include "services/DeviceInfo.h"

#include <gtest/gtest.h>

#include "engine/SystemInfo.h"
#include "support/TestSupport.h"

namespace {

using engine::SystemInfo;
using Level = qz::DeviceInfo::Level;

// Figures that score 1 point each (14 in all).
SystemInfo Weakest() {
  // Only the version text and the texture support are set; the remaining figures keep SystemInfo's
  // defaults, which must score 1 point each for the total to be 14.
  SystemInfo info;
  info.graphicsDeviceVersion = "OpenGL 1.1";
  info.npotSupport = engine::NPOTSupport::None;
  return info;
}

// SystemInfo::Current() and deviceScore are shared by the whole process. SetUp saves the machine's
// figures and TearDown puts them back, so tests may overwrite Current() freely. A deviceScore of 0
// means not yet computed; without the reset, CalScore would return a score cached by another test.
class DeviceInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = SystemInfo::Current();
    qz::DeviceInfo::deviceScore = 0;
  }
  void TearDown() override {
    SystemInfo::Current() = saved_;
    qz::DeviceInfo::deviceScore = 0;
  }
  SystemInfo saved_;
};

// One figure changed by set and the points it should then earn. set is a plain function pointer,
// so the table's lambdas cannot capture anything.
struct PointsCase {
  const char* figure;
  void (*set)(SystemInfo&);
  int points;
};

class FigurePoints : public DeviceInfoTest, public ::testing::WithParamInterface<PointsCase> {};

// The changed figure replaces its single point in the weakest score, leaving 13 from the others.
// For "ES 3.0" the score becomes 13 + 8 = 21, and 21 - 13 gives the 8 points expected.
TEST_P(FigurePoints, EachFigureAddsItsPointsToTheWeakestScore) {
  SystemInfo info = Weakest();
  // The subtraction below holds only if the starting score is 14, so another value stops the test
  // here.
  ASSERT_EQ(qz::DeviceInfo::ScoreOf(info), 14);
  GetParam().set(info);
  EXPECT_EQ(qz::DeviceInfo::ScoreOf(info) - 13, GetParam().points) << GetParam().figure;
}

INSTANTIATE_TEST_SUITE_P(
    Table, FigurePoints,
    ::testing::Values(
        PointsCase{"ES 3.0", [](SystemInfo& i) { i.graphicsDeviceVersion = "OpenGL ES 3.0 Mesa"; }, 8},
        PointsCase{"ES 3.2 is not 3.0", [](SystemInfo& i) { i.graphicsDeviceVersion = "OpenGL ES 3.2 Mesa 22.3.6"; }, 1},
        PointsCase{"ES 2.0", [](SystemInfo& i) { i.graphicsDeviceVersion = "OpenGL ES 2.0"; }, 5},
        PointsCase{"gmem 299", [](SystemInfo& i) { i.graphicsMemorySize = 299; }, 1},
        PointsCase{"gmem 300", [](SystemInfo& i) { i.graphicsMemorySize = 300; }, 3},
        PointsCase{"gmem 500", [](SystemInfo& i) { i.graphicsMemorySize = 500; }, 5},
        PointsCase{"gmem 900", [](SystemInfo& i) { i.graphicsMemorySize = 900; }, 8},
        PointsCase{"shader 29", [](SystemInfo& i) { i.graphicsShaderLevel = 29; }, 1},
        PointsCase{"shader 30", [](SystemInfo& i) { i.graphicsShaderLevel = 30; }, 3},
        PointsCase{"texture 8191", [](SystemInfo& i) { i.maxTextureSize = 8191; }, 1},
        PointsCase{"texture 8192", [](SystemInfo& i) { i.maxTextureSize = 8192; }, 8},
        PointsCase{"npot restricted", [](SystemInfo& i) { i.npotSupport = engine::NPOTSupport::Restricted; }, 2},
        PointsCase{"npot full", [](SystemInfo& i) { i.npotSupport = engine::NPOTSupport::Full; }, 3},
        PointsCase{"cpu 3", [](SystemInfo& i) { i.processorCount = 3; }, 1},
        PointsCase{"cpu 4", [](SystemInfo& i) { i.processorCount = 4; }, 5},
        PointsCase{"mem 799", [](SystemInfo& i) { i.systemMemorySize = 799; }, 1},
        PointsCase{"mem 800", [](SystemInfo& i) { i.systemMemorySize = 800; }, 2},
        PointsCase{"mem 1500", [](SystemInfo& i) { i.systemMemorySize = 1500; }, 3},
        PointsCase{"mem 2000", [](SystemInfo& i) { i.systemMemorySize = 2000; }, 5},
        PointsCase{"mem 7999", [](SystemInfo& i) { i.systemMemorySize = 7999; }, 6},
        PointsCase{"mem 8000", [](SystemInfo& i) { i.systemMemorySize = 8000; }, 8},
        PointsCase{"targets 1", [](SystemInfo& i) { i.supportedRenderTargetCount = 1; }, 5},
        PointsCase{"3D textures", [](SystemInfo& i) { i.supports3DTextures = true; }, 3},
        PointsCase{"compute", [](SystemInfo& i) { i.supportsComputeShaders = true; }, 3},
        PointsCase{"image effects", [](SystemInfo& i) { i.supportsImageEffects = true; }, 3},
        PointsCase{"instancing", [](SystemInfo& i) { i.supportsInstancing = true; }, 3},
        PointsCase{"cube maps", [](SystemInfo& i) { i.supportsRenderToCubemap = true; }, 3},
        PointsCase{"shadows", [](SystemInfo& i) { i.supportsShadows = true; }, 3}));

// The maximum is 8 for the version, 8 for graphics memory, 3 for the shader level, 8 for texture
// size, 3 for NPOT, 5 for the CPU, 8 for system memory, 5 for render targets and 6 x 3 for the
// flags, together 66.
TEST_F(DeviceInfoTest, TheStrongestDeviceScores66) {
  SystemInfo& info = SystemInfo::Current();
  // Clears the real machine's figures first, so that the result depends only on the values set
  // below.
  info = {};
  info.graphicsDeviceVersion = "OpenGL ES 3.0";
  info.graphicsMemorySize = 2048;
  info.graphicsShaderLevel = 50;
  info.maxTextureSize = 16384;
  info.npotSupport = engine::NPOTSupport::Full;
  info.processorCount = 8;
  info.systemMemorySize = 16000;
  info.supportedRenderTargetCount = 8;
  info.supports3DTextures = info.supportsComputeShaders = info.supportsImageEffects = true;
  info.supportsInstancing = info.supportsRenderToCubemap = info.supportsShadows = true;
  EXPECT_EQ(qz::DeviceInfo::CalScore(), 66);
}

// Scores from the weakest 14 up, by adding shader, flag and CPU points.
struct LevelCase {
  // A total score with the level and the summary text it should lead to.
  int score;
  Level level;
  const char* summary;
};

class DeviceLevels : public DeviceInfoTest, public ::testing::WithParamInterface<LevelCase> {};

// No device figures are set here: a nonzero deviceScore is taken as already computed, so the real
// machine has no influence. A score of 60 or more is HIGH, 50 to 59 is MIDDLE, and less is LOW;
// the pairs 60/59 and 50/49 pin both borders.
TEST_P(DeviceLevels, TheScoreBoundariesGiveTheLevel) {
  qz::DeviceInfo::deviceScore = GetParam().score;  // as cached by an earlier CalScore
  testsupport::LogCapture log;
  EXPECT_EQ(qz::DeviceInfo::GetDeviecLevel(), GetParam().level);
  EXPECT_TRUE(log.Contains("System Score : " + std::to_string(GetParam().score)));
  EXPECT_EQ(qz::DeviceInfo::GetDeviceSummary(), GetParam().summary);
}

INSTANTIATE_TEST_SUITE_P(Table, DeviceLevels,
                         ::testing::Values(LevelCase{66, Level::HIGH, "高端設備"}, LevelCase{60, Level::HIGH, "高端設備"},
                                           LevelCase{59, Level::MIDDLE, "中端設備"}, LevelCase{50, Level::MIDDLE, "中端設備"},
                                           LevelCase{49, Level::LOW, "低端設備"}, LevelCase{14, Level::LOW, "低端設備"}));

// One amount of memory, graded once as system memory and once as graphics memory.
struct MemoryCase {
  int megabytes;
  Level system, graphics;
};

class MemoryLevels : public DeviceInfoTest, public ::testing::WithParamInterface<MemoryCase> {};

// System memory becomes MIDDLE at 900 and HIGH at 1800, graphics memory at 500 and 900. The same
// 900 megabytes are therefore MIDDLE for the system but HIGH for graphics.
TEST_P(MemoryLevels, SystemAndGraphicsMemoryHaveTheirOwnBoundaries) {
  SystemInfo::Current().systemMemorySize = GetParam().megabytes;
  SystemInfo::Current().graphicsMemorySize = GetParam().megabytes;
  EXPECT_EQ(qz::DeviceInfo::GetSystemMemoryLv(), GetParam().system);
  EXPECT_EQ(qz::DeviceInfo::GetGraphicsMemoryLv(), GetParam().graphics);
}

INSTANTIATE_TEST_SUITE_P(Table, MemoryLevels,
                         ::testing::Values(MemoryCase{0, Level::LOW, Level::LOW}, MemoryCase{499, Level::LOW, Level::LOW},
                                           MemoryCase{500, Level::LOW, Level::MIDDLE},
                                           MemoryCase{899, Level::LOW, Level::MIDDLE},
                                           MemoryCase{900, Level::MIDDLE, Level::HIGH},
                                           MemoryCase{1799, Level::MIDDLE, Level::HIGH},
                                           MemoryCase{1800, Level::HIGH, Level::HIGH}));

// CalScore keeps its first result, so the added processors do not show in it. ScoreOf grades the
// figures it is given without the cache: the CPU's 1 point becomes 5, and 14 + 4 = 18.
TEST_F(DeviceInfoTest, TheScoreIsComputedOncePerProcess) {
  SystemInfo::Current() = Weakest();
  EXPECT_EQ(qz::DeviceInfo::CalScore(), 14);
  SystemInfo::Current().processorCount = 16;
  EXPECT_EQ(qz::DeviceInfo::CalScore(), 14);
  EXPECT_EQ(qz::DeviceInfo::ScoreOf(SystemInfo::Current()), 18);
}

// Despite their names, these two methods return points and not megabytes: 500 of graphics memory
// gives 5 and 4000 of system memory gives 6.
TEST_F(DeviceInfoTest, ThePointsOfTheMemoryFigures) {
  SystemInfo::Current().graphicsMemorySize = 500;
  SystemInfo::Current().systemMemorySize = 4000;
  EXPECT_EQ(qz::DeviceInfo::GetGraphicsMemorySize(), 5);
  EXPECT_EQ(qz::DeviceInfo::GetSystemMemorySize(), 6);
}

TEST_F(DeviceInfoTest, TheDetailTextHasOneLinePerFigureInOrder) {
  SystemInfo info;
  info.deviceModel = "x86_64";
  info.graphicsMemorySize = 512;
  info.npotSupport = engine::NPOTSupport::Restricted;
  info.supportsShadows = true;
  info.systemMemorySize = 7000;
  const std::string text = qz::DeviceInfo::DetailOf(info);
  // rfind starting at position 0 can only match at the start of the text, so this pins the first
  // line.
  EXPECT_EQ(text.rfind("deviceModel : x86_64\n", 0), 0u);
  // The line breaks on both sides make the search match a whole line, so a longer number such as
  // 5120 would not pass.
  EXPECT_NE(text.find("\ngraphicsMemorySize 顯卡記憶體: 512\n"), std::string::npos);
  EXPECT_NE(text.find("\nnpotSupport 支持NPOT: Restricted\n"), std::string::npos);
  EXPECT_NE(text.find("\nsupportsShadows 陰影支持: True\n"), std::string::npos);
  EXPECT_NE(text.find("\nsupportsSparseTextures 稀疏紋理: False\n"), std::string::npos);
  EXPECT_TRUE(text.ends_with("\nsystemMemorySize 系統記憶體: 7000"));
  // 26 line breaks separate 27 lines; the last line has no break after it.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 26);
}

// Whatever machine runs the tests, its score must lie between the lowest and highest totals, 14
// and 66, and CalScore must agree with ScoreOf for the same figures.
TEST_F(DeviceInfoTest, ThisMachineIsGradedFromItsOwnFigures) {
  SystemInfo::Current() = saved_;
  const int score = qz::DeviceInfo::CalScore();
  EXPECT_GE(score, 14);
  EXPECT_LE(score, 66);
  EXPECT_EQ(score, qz::DeviceInfo::ScoreOf(saved_));
}

}  // namespace
