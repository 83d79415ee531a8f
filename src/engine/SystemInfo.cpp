/*
 * Collects facts about the machine from /proc and uname into one shared SystemInfo. Current runs
 * ReadMachine on its first call and afterwards returns the same object.
 */
#include "engine/SystemInfo.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <thread>

#include "engine/TextTools.h"
#include "engine/WholeFile.h"

namespace engine {
namespace {

// The system's own small text files (/proc), empty when they cannot be read.
constexpr std::uint64_t kMaxProcFileBytes = 16 * 1024 * 1024;

std::string ProcText(const char* path) {
  std::error_code error;
  // The error code is dropped, so callers see an unreadable file as empty text.
  return WholeFile::TryReadText(path, kMaxProcFileBytes, error).value_or(std::string());
}

int MemTotalMegabytes() {
  std::istringstream meminfo(ProcText("/proc/meminfo"));
  std::string key;
  long long kilobytes = 0;
  // Each pass reads a key and its number, then skips the unit and line end. "MemTotal: 16384000
  // kB" gives 16000; an empty text ends the loop at once and gives 0.
  while (meminfo >> key >> kilobytes) {
    if (key == "MemTotal:") return static_cast<int>(kilobytes / 1024);
    meminfo.ignore(256, '\n');
  }
  return 0;
}

std::string CpuModelName() {
  for (std::string_view line : TextTools::SplitLines(ProcText("/proc/cpuinfo"))) {
    if (line.rfind("model name", 0) == 0) {
      auto colon = line.find(':');
      if (colon != std::string_view::npos) return std::string(line.substr(line.find_first_not_of(' ', colon + 1)));
    }
  }
  return {};
}

SystemInfo ReadMachine() {
  SystemInfo info;
  info.systemMemorySize = MemTotalMegabytes();
  // The library returns 0 when the count is unknown.
  info.processorCount = static_cast<int>(std::thread::hardware_concurrency());
  info.processorType = CpuModelName();
  utsname names{};
  // If uname fails, these three texts stay empty.
  if (uname(&names) == 0) {
    info.operatingSystem = std::string(names.sysname) + " " + names.release;
    info.deviceName = names.nodename;
    info.deviceModel = names.machine;
  }
  return info;
}

}  // namespace

SystemInfo& SystemInfo::Current() {
  // Read once; later changes through the returned reference stay visible to all callers.
  static SystemInfo info = ReadMachine();
  return info;
}

}  // namespace engine
