#include "engine/SystemInfo.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <thread>

namespace engine {
namespace {

int MemTotalMegabytes() {
  std::ifstream meminfo("/proc/meminfo");
  std::string key;
  long long kilobytes = 0;
  while (meminfo >> key >> kilobytes) {
    if (key == "MemTotal:") return static_cast<int>(kilobytes / 1024);
    meminfo.ignore(256, '\n');
  }
  return 0;
}

std::string CpuModelName() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpuinfo, line)) {
    if (line.rfind("model name", 0) == 0) {
      auto colon = line.find(':');
      if (colon != std::string::npos) return line.substr(line.find_first_not_of(' ', colon + 1));
    }
  }
  return {};
}

SystemInfo ReadMachine() {
  SystemInfo info;
  info.systemMemorySize = MemTotalMegabytes();
  info.processorCount = static_cast<int>(std::thread::hardware_concurrency());
  info.processorType = CpuModelName();
  utsname names{};
  if (uname(&names) == 0) {
    info.operatingSystem = std::string(names.sysname) + " " + names.release;
    info.deviceName = names.nodename;
    info.deviceModel = names.machine;
  }
  return info;
}

}  // namespace

SystemInfo& SystemInfo::Current() {
  static SystemInfo info = ReadMachine();
  return info;
}

}  // namespace engine
