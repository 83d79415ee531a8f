#pragma once

#include <mutex>
#include <optional>
#include <string>

// How a `qzclient run` ended, as an exit status and one English line:
//   0  the game quit by itself, or the frame limit was reached, and no fatal
//      message was shown;
//   3  a fatal message was shown (the host's own messages: no network, a
//      listing or list that cannot be fetched, an unlisted application
//      version, a failed download, decompression or save);
//   4  --timeout ended the run.
// The line names the logged reason (the last error of the engine's log before
// the message appeared), not the player's text. Watches the log from
// construction on; AfterFrame runs on the main thread after every frame.
class RunOutcome {
 public:
  enum ExitStatus { kSuccess = 0, kFatalMessage = 3, kTimedOut = 4 };

  RunOutcome();
  ~RunOutcome();
  RunOutcome(const RunOutcome&) = delete;
  RunOutcome& operator=(const RunOutcome&) = delete;

  // Notes a fatal message that is on screen now.
  void AfterFrame();
  bool fatalMessageShown() const { return fatalMeaning_.has_value(); }

  // The run's exit status once the loop has ended; timedOut: the loop ran out
  // of its real-time limit (rather than quitting or reaching its frame limit).
  int ExitStatus(bool timedOut) const;
  // Why the run ended with a non-zero status, one line without a newline.
  std::string Reason(bool timedOut, double timeoutSeconds) const;

  // What a fatal message text means, in English; nullopt for any other text.
  static std::optional<std::string> MeaningOf(const std::string& messageText);

  // Why the run ended when a frame outlasted the time-out (safe from any
  // thread: it reads the log's last error only).
  std::string StuckFrameReason(double timeoutSeconds) const;

 private:
  std::string LastError() const;

  int listener_ = 0;
  mutable std::mutex mutex_;  // the log may be written from the transport's threads
  std::string lastError_;
  std::optional<std::string> fatalMeaning_;
  std::string errorWhenShown_;
};
