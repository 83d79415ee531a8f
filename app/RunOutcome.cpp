/*
 * Works out how a run ended from two sources, the engine's log and the text on the message panel.
 * A log listener keeps the latest error under a mutex, while a check after each frame compares the
 * visible text with the known fatal messages. The first match is kept for good, together with the
 * error logged up to then. Exit status and reason line are built from that pair, and the time-out
 * counts only when there is no match.
 */
#include "RunOutcome.h"

#include <sstream>
#include <utility>

#include "boot/Main.h"
#include "engine/Debug.h"
#include "engine/GameObject.h"
#include "engine/ui/Text.h"
#include "resources/QZResourceManager.h"

namespace {

using qz::QZResourceManager;

// The message panel's text while the panel is on screen.
std::optional<std::string> VisibleMessage() {
  // The manager is asked for only once it exists, so frames before that simply yield nullopt.
  if (!QZResourceManager::HasInstance()) return std::nullopt;
  QZResourceManager* manager = QZResourceManager::instance();
  if (!engine::Object::IsAlive(manager->uiResource) || !manager->uiResource->activeInHierarchy()) return std::nullopt;
  if (!engine::Object::IsAlive(manager->text_Content)) return std::nullopt;
  return manager->text_Content->text();
}

std::string SecondsText(double seconds) {
  // Stream formatting drops trailing zeros: 30.0 becomes "30" and 2.5 stays "2.5", where
  // std::to_string would give "30.000000".
  std::ostringstream text;
  text << seconds;
  return text.str();
}

}  // namespace

RunOutcome::RunOutcome() {
  listener_ = engine::Debug::AddListener([this](engine::LogType type, std::string_view message) {
    if (type != engine::LogType::Error && type != engine::LogType::Exception) return;
    std::lock_guard lock(mutex_);
    lastError_ = std::string(message);
  });
}

RunOutcome::~RunOutcome() { engine::Debug::RemoveListener(listener_); }

std::optional<std::string> RunOutcome::MeaningOf(const std::string& text) {
  const std::pair<const std::string&, const char*> meanings[] = {
      {QZResourceManager::ERRORTEXT_NETWORK, "the internet is not reachable"},
      {QZResourceManager::ERRORTEXT_CONTENT_FTP, "the update server's version listing could not be fetched or read"},
      {QZResourceManager::ERRORTEXT_CONTENT_BINARY,
       "the update server lists no resource version for this application version"},
      {QZResourceManager::ERRORTEXT_APP_URL,
       "the update server lists no resource version for this application version, and no download address"},
      {QZResourceManager::ERRORTEXT_CONTENT_PACK, "a list of the update server could not be fetched"},
      {QZResourceManager::ERRORTEXT_CHECK_DATA, "the update server's resource version has changed"},
      {QZResourceManager::ERRORTEXT_DATA, "a download failed"},
      {QZResourceManager::ERRORTEXT_DEPRESS_DATA, "a decompression failed"},
      {QZResourceManager::ERRORTEXT_SAVE_DATA, "a file could not be saved"},
  };
  // The whole text must match exactly; a message with anything added to it gives nullopt and does
  // not count as fatal.
  for (const auto& [message, meaning] : meanings)
    if (text == message) return meaning;
  return std::nullopt;
}

void RunOutcome::AfterFrame() {
  // The first fatal message wins: later panel texts change neither the meaning nor the error
  // stored with it.
  if (fatalMeaning_) return;
  std::optional<std::string> text = VisibleMessage();
  if (!text) return;
  fatalMeaning_ = MeaningOf(*text);
  // Copied now because lastError_ keeps moving; errors logged after the message appeared must not
  // be reported as its cause.
  if (fatalMeaning_) errorWhenShown_ = LastError();
}

std::string RunOutcome::LastError() const {
  std::lock_guard lock(mutex_);
  return lastError_;
}

int RunOutcome::ExitStatus(bool timedOut) const {
  // Checked before the time-out, so a run that showed a fatal message and then ran out of time
  // gives 3, not 4.
  if (fatalMeaning_) return kFatalMessage;
  return timedOut ? kTimedOut : kSuccess;
}

std::string RunOutcome::StuckFrameReason(double timeoutSeconds) const {
  // The main thread is still inside its frame here, so fatalMeaning_ and the boot state, which it
  // may be changing, are left out.
  std::string line = "--timeout " + SecondsText(timeoutSeconds) + " ended the run in a frame that did not end";
  std::string error = LastError();
  return error.empty() ? line : line + "; last error: " + error;
}

std::string RunOutcome::Reason(bool timedOut, double timeoutSeconds) const {
  if (fatalMeaning_) {
    std::string line = "fatal message: " + *fatalMeaning_;
    return errorWhenShown_.empty() ? line : line + ": " + errorWhenShown_;
  }
  if (!timedOut) return {};
  std::string line = "--timeout " + SecondsText(timeoutSeconds) + " ended the run in boot state " +
                     std::string(qz::Main::StateName(qz::Main::state()));
  std::string error = LastError();
  return error.empty() ? line : line + "; last error: " + error;
}
