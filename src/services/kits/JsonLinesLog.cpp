/*
 * Builds one compact JSON line in memory, creates the folder if needed, then opens, writes and
 * closes the file within the same call, so no descriptor stays open between records. Failures to
 * open or write go to the debug log instead of the caller.
 */
#include "services/kits/JsonLinesLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "engine/Application.h"
#include "engine/Debug.h"
#include "engine/Time.h"

namespace qz::kits {

std::filesystem::path JsonLinesLog::path() const { return engine::Application::persistentDataPath() / fileName_; }

void JsonLinesLog::Append(const std::string& operation, nlohmann::json arguments) const {
  auto seconds = std::chrono::duration<double>(engine::Time::clock().LocalNow().time_since_epoch()).count();
  auto dump = [](const nlohmann::json& value) {
    // Invalid UTF-8 is replaced, because dump throws on it by default.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  };
  std::string text = "{\"op\":" + dump(operation) + ",\"args\":" + dump(arguments) + ",\"time\":" + dump(seconds) + "}\n";
  std::filesystem::path file = path();
  // An error here is dropped because the open below then fails and reports it.
  std::error_code ignored;
  std::filesystem::create_directories(file.parent_path(), ignored);
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    engine::Debug::LogError("Cannot record to " + file.string() + ": " + std::strerror(errno));
    return;
  }
  const char* data = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    ssize_t written = ::write(fd, data, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      engine::Debug::LogError("Cannot record to " + file.string() + ": " + std::strerror(errno));
      break;
    }
    // A write may be partial: with 60 of 100 bytes written, the loop goes on with the last 40.
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  ::close(fd);
}

}  // namespace qz::kits
