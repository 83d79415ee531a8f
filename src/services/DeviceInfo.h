#pragma once

#include <string>

namespace engine {
struct SystemInfo;
}

namespace qz {

// Grades the device from the figures the engine reports (engine::SystemInfo):
// levels for system and graphics memory, a capability score with an overall
// level and a one-line summary, and a detail text for diagnostics.
class DeviceInfo {
 public:
  enum class Level { NONE = 0, LOW = 1, MIDDLE = 2, HIGH = 3 };

  static constexpr int SCORE_1 = 1;
  static constexpr int SCORE_2 = 2;
  static constexpr int SCORE_3 = 3;
  static constexpr int SCORE_4 = 4;
  static constexpr int SCORE_5 = 5;
  static constexpr int SCORE_6 = 6;
  static constexpr int SCORE_7 = 7;
  static constexpr int SCORE_8 = 8;

  // The cached score; 0 until CalScore has run.
  static inline int deviceScore = 0;

  static Level GetSystemMemoryLv();
  static Level GetGraphicsMemoryLv();
  // The sum of the points of fourteen figures (14 to 66), computed once.
  static int CalScore();
  static Level GetDeviecLevel();
  static std::string GetDeviceSummary();
  static int GetGraphicsMemorySize();
  static int GetSystemMemorySize();
  static std::string ShowDetail();

  // The same grading of given figures (the score uncached).
  static int ScoreOf(const engine::SystemInfo& info);
  static std::string DetailOf(const engine::SystemInfo& info);
};

}  // namespace qz
