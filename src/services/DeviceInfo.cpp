/*
 * Grades a device from the engine's hardware figures. The helpers turn single figures into points,
 * ScoreOf adds them up, CalScore caches the sum in deviceScore, and GetDeviecLevel maps it to a
 * level that GetDeviceSummary puts into words. The two memory levels bypass the score and compare
 * megabytes directly. ScoreOf and DetailOf work on whatever record they are given, whereas the
 * other public functions use the engine's current one.
 */
#include "services/DeviceInfo.h"

#include "engine/Debug.h"
#include "engine/SystemInfo.h"

namespace qz {
namespace {

const engine::SystemInfo& Figures() { return engine::SystemInfo::Current(); }

int VersionPoints(const std::string& version) {
  // The version is searched for inside the driver's text, so words around it do not matter. Text
  // containing neither version gets the lowest points.
  if (version.find("OpenGL ES 3.0") != std::string::npos) return DeviceInfo::SCORE_8;
  if (version.find("OpenGL ES 2.0") != std::string::npos) return DeviceInfo::SCORE_5;
  return DeviceInfo::SCORE_1;
}

// Limits are tested from the highest down, so the first one reached decides: 512 MB fails 900,
// passes 500 and gives 5 points. The order must stay descending.
int GraphicsMemoryPoints(int megabytes) {
  if (megabytes >= 900) return DeviceInfo::SCORE_8;
  if (megabytes >= 500) return DeviceInfo::SCORE_5;
  if (megabytes >= 300) return DeviceInfo::SCORE_3;
  return DeviceInfo::SCORE_1;
}

// Works like GraphicsMemoryPoints with finer steps: 3000 MB falls short of 4000 but reaches 2000,
// giving 5 points.
int SystemMemoryPoints(int megabytes) {
  if (megabytes >= 8000) return DeviceInfo::SCORE_8;
  if (megabytes >= 4000) return DeviceInfo::SCORE_6;
  if (megabytes >= 2000) return DeviceInfo::SCORE_5;
  if (megabytes >= 1500) return DeviceInfo::SCORE_3;
  if (megabytes >= 800) return DeviceInfo::SCORE_2;
  return DeviceInfo::SCORE_1;
}

int NpotPoints(engine::NPOTSupport support) {
  switch (support) {
    case engine::NPOTSupport::Full: return DeviceInfo::SCORE_3;
    case engine::NPOTSupport::Restricted: return DeviceInfo::SCORE_2;
    default: return DeviceInfo::SCORE_1;
  }
}

// An unsupported feature still earns 1 point, which helps keep the total at 14 or more, as
// CalScore's cache test needs.
int FlagPoints(bool supported) { return supported ? DeviceInfo::SCORE_3 : DeviceInfo::SCORE_1; }

const char* Word(bool flag) { return flag ? "True" : "False"; }

const char* NpotName(engine::NPOTSupport support) {
  switch (support) {
    case engine::NPOTSupport::Full: return "Full";
    case engine::NPOTSupport::Restricted: return "Restricted";
    default: return "None";
  }
}

const char* DeviceTypeName(engine::DeviceType type) {
  switch (type) {
    case engine::DeviceType::Handheld: return "Handheld";
    case engine::DeviceType::Console: return "Console";
    case engine::DeviceType::Desktop: return "Desktop";
    default: return "Unknown";
  }
}

}  // namespace

// MIDDLE covers 900 to 1799 MB. These limits are separate from those in SystemMemoryPoints: 1800
// MB is HIGH here yet earns only 3 points there.
DeviceInfo::Level DeviceInfo::GetSystemMemoryLv() {
  int megabytes = Figures().systemMemorySize;
  if (megabytes >= 1800) return Level::HIGH;
  if (megabytes < 900) return Level::LOW;
  return Level::MIDDLE;
}

// MIDDLE covers 500 to 899 MB. The limits 900 and 500 also appear in GraphicsMemoryPoints, so HIGH
// matches 8 points and MIDDLE matches 5.
DeviceInfo::Level DeviceInfo::GetGraphicsMemoryLv() {
  int megabytes = Figures().graphicsMemorySize;
  if (megabytes >= 900) return Level::HIGH;
  if (megabytes < 500) return Level::LOW;
  return Level::MIDDLE;
}

int DeviceInfo::ScoreOf(const engine::SystemInfo& info) {
  // Example: OpenGL ES 2.0 (5), 512 MB graphics memory (5), shader level 30 (3), 4096 textures
  // (1), full NPOT (3), 4 processors (5), 2048 MB system memory (5), one render target (5) and all
  // six features (18) make 50. Changing any points or adding a figure shifts the total against the
  // fixed limits in GetDeviecLevel.
  return VersionPoints(info.graphicsDeviceVersion) + GraphicsMemoryPoints(info.graphicsMemorySize) +
         (info.graphicsShaderLevel >= 30 ? SCORE_3 : SCORE_1) + (info.maxTextureSize >= 8192 ? SCORE_8 : SCORE_1) +
         NpotPoints(info.npotSupport) + (info.processorCount >= 4 ? SCORE_5 : SCORE_1) +
         SystemMemoryPoints(info.systemMemorySize) + (info.supportedRenderTargetCount >= 1 ? SCORE_5 : SCORE_1) +
         FlagPoints(info.supports3DTextures) + FlagPoints(info.supportsComputeShaders) +
         FlagPoints(info.supportsImageEffects) + FlagPoints(info.supportsInstancing) +
         FlagPoints(info.supportsRenderToCubemap) + FlagPoints(info.supportsShadows);
}

int DeviceInfo::CalScore() {
  // Zero can mean "not computed" because a real score is at least 14. Later changes in the figures
  // are not noticed while the cached value stands.
  if (deviceScore > 0) return deviceScore;
  deviceScore = ScoreOf(Figures());
  return deviceScore;
}

DeviceInfo::Level DeviceInfo::GetDeviecLevel() {
  int score = CalScore();
  engine::Debug::Log("System Score : " + std::to_string(score));
  // Scores from 50 to 59 are MIDDLE, so the 50 of the example in ScoreOf just escapes LOW.
  if (score >= 60) return Level::HIGH;
  if (score < 50) return Level::LOW;
  return Level::MIDDLE;
}

std::string DeviceInfo::GetDeviceSummary() {
  // Asking for the level also writes the score to the log. The default branch serves LOW.
  switch (GetDeviecLevel()) {
    case Level::HIGH: return "高端設備";
    case Level::MIDDLE: return "中端設備";
    default: return "低端設備";
  }
}

// Returns points from 1 to 8, not megabytes; 512 MB gives 5. GetSystemMemorySize does likewise.
int DeviceInfo::GetGraphicsMemorySize() { return GraphicsMemoryPoints(Figures().graphicsMemorySize); }

int DeviceInfo::GetSystemMemorySize() { return SystemMemoryPoints(Figures().systemMemorySize); }

std::string DeviceInfo::ShowDetail() { return DetailOf(Figures()); }

std::string DeviceInfo::DetailOf(const engine::SystemInfo& info) {
  // The helper ends each entry with a newline; the last entry is joined without it, so the text
  // has no trailing line break.
  auto line = [](const char* label, const std::string& value) { return std::string(label) + value + "\n"; };
  auto number = [](int value) { return std::to_string(value); };
  return line("deviceModel : ", info.deviceModel) + line("deviceName : ", info.deviceName) +
         line("deviceType : ", DeviceTypeName(info.deviceType)) +
         line("deviceUniqueIdentifier : ", info.deviceUniqueIdentifier) +
         line("graphicsDeviceID : ", number(info.graphicsDeviceID)) +
         line("graphicsDeviceName : ", info.graphicsDeviceName) +
         line("graphicsDeviceVendor : ", info.graphicsDeviceVendor) +
         line("graphicsDeviceVendorID : ", number(info.graphicsDeviceVendorID)) +
         line("graphicsDeviceVersion : ", info.graphicsDeviceVersion) +
         line("graphicsMemorySize 顯卡記憶體: ", number(info.graphicsMemorySize)) +
         line("graphicsShaderLevel設備著色能力水平 : ", number(info.graphicsShaderLevel)) +
         line("maxTextureSize 最大紋理尺寸: ", number(info.maxTextureSize)) +
         line("npotSupport 支持NPOT: ", NpotName(info.npotSupport)) +
         line("operatingSystem 作業系統: ", info.operatingSystem) +
         line("processorCount 處理器數量: ", number(info.processorCount)) +
         line("processorType 處理器名稱: ", info.processorType) +
         line("supportedRenderTargetCount 有多少同時渲染目標: ", number(info.supportedRenderTargetCount)) +
         line("supports3DTextures 3D紋理: ", Word(info.supports3DTextures)) +
         line("supportsAccelerometer 加速度計: ", Word(info.supportsAccelerometer)) +
         line("supportsComputeShaders 支持計算著色器: ", Word(info.supportsComputeShaders)) +
         line("supportsImageEffects 支持圖像效果: ", Word(info.supportsImageEffects)) +
         line("supportsInstancing GPU繪製調用實例化: ", Word(info.supportsInstancing)) +
         line("supportsLocationService 設備能夠報告它的位置: ", Word(info.supportsLocationService)) +
         line("supportsRenderToCubemap 立方體渲染紋理: ", Word(info.supportsRenderToCubemap)) +
         line("supportsShadows 陰影支持: ", Word(info.supportsShadows)) +
         line("supportsSparseTextures 稀疏紋理: ", Word(info.supportsSparseTextures)) +
         "systemMemorySize 系統記憶體: " + number(info.systemMemorySize);
}

}  // namespace qz
