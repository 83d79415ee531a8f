/*
 * Implements the serve command: it turns the arguments into server options, binds the server,
 * prints its URL and serves until a signal arrives or serving fails. Wrong arguments raise
 * UsageError, while unreadable files and failed serving raise runtime_error. SIGINT and SIGTERM
 * are not handled in a signal handler but collected by a waiting thread, which then stops the
 * server. That thread has to exist before the server runs and end before the server is destroyed.
 */
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <iostream>
#include <thread>

#include "StaticFileServer.h"
#include "engine/CertificateAuthority.h"
#include "engine/CommandLine.h"
#include "engine/WholeFile.h"

namespace qz {
namespace {

const char* const kUsage = "qzclient serve --root DIR [--host 127.0.0.1] [--port N] "
                           "[--tls-self-signed CA_OUT | --tls-cert CERT --tls-key KEY] [--log FILE] [--delay MS]";

const char* const kHelp =
    "Serves the files below DIR over HTTP, or HTTPS, as a development update server.\n"
    "\n"
    "  --root DIR               folder to serve (required)\n"
    "  --host HOST              address to bind (default 127.0.0.1)\n"
    "  --port N                 port; 0 or none picks a free one; a port that another\n"
    "                           program holds fails with \"port N is in use\" (status 1)\n"
    "  --tls-self-signed CA_OUT HTTPS with a certificate for 127.0.0.1 and localhost, signed\n"
    "                           by a CA made for this run, whose certificate goes to CA_OUT\n"
    "  --tls-cert CERT          HTTPS with this PEM certificate ...\n"
    "  --tls-key KEY            ... and this PEM private key\n"
    "  --log FILE               request log (default: standard error)\n"
    "  --delay MS               wait MS milliseconds (0 to 10000, default 0) before answering\n"
    "                           each request, to watch a slow update\n"
    "\n"
    "The first line on standard output is \"Serving URL\". Missing files give 404, paths\n"
    "outside DIR 403; single byte ranges are honoured. SIGINT or SIGTERM stops it.\n";

constexpr int kMaxDelayMs = 10000;

int ParseDelay(const std::string& text) {
  // Starts out of range, so text without a number is refused as well.
  int delay = -1;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), delay);
  // The end check refuses trailing characters: "250ms" parses as 250 but stops before "ms".
  // from_chars also takes no leading blank or plus sign.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || delay < 0 || delay > kMaxDelayMs)
    throw engine::UsageError("--delay must be 0 to " + std::to_string(kMaxDelayMs) + " milliseconds, got " + text);
  return delay;
}

// A certificate or key file is a few KiB; anything past this is not one.
constexpr std::uint64_t kMaxPemBytes = 1 << 20;

// The parameter what names the file's role in the error message, such as "private key". The
// content is not checked here; the server parses the PEM text when it is constructed.
std::string ReadPemFile(const std::string& path, const std::string& what) {
  std::error_code error;
  auto text = engine::WholeFile::TryReadText(path, kMaxPemBytes, error);
  if (!text) throw std::runtime_error("cannot read " + what + " " + path + ": " + error.message());
  return std::move(*text);
}

int ParsePort(const std::string& text) {
  std::size_t used = 0;
  int port = -1;
  try {
    port = std::stoi(text, &used);
  } catch (const std::exception&) {
    // stoi throws when there is no number or it overflows an int. Zero then differs from the
    // length of the text, and for empty text the port of -1 causes the refusal. For "80x" stoi
    // succeeds but used is 2 of 3 characters.
    used = 0;
  }
  if (used != text.size() || port < 0 || port > 65535) throw engine::UsageError("--port must be 0 to 65535, got " + text);
  return port;
}

std::optional<StaticFileServer::Tls> TlsFromArguments(const engine::ArgParser& args) {
  bool selfSigned = args.Has("tls-self-signed");
  // Either option alone counts as a given certificate, so that a missing partner is reported below
  // instead of silently serving plain HTTP.
  bool givenCert = args.Has("tls-cert") || args.Has("tls-key");
  if (selfSigned && givenCert) throw engine::UsageError("--tls-self-signed and --tls-cert/--tls-key exclude each other");
  if (selfSigned) {
    auto authority = engine::CertificateAuthority::Generate();
    auto server = authority.IssueServerCertificate();
    // Only the authority's certificate is written, for clients to trust; the server's own
    // certificate and key stay in memory.
    engine::CertificateAuthority::WritePem(*args.Value("tls-self-signed"), authority.certificatePem(), false);
    return StaticFileServer::Tls{server.certificatePem, server.privateKeyPem};
  }
  if (givenCert) {
    if (!args.Has("tls-cert") || !args.Has("tls-key")) throw engine::UsageError("--tls-cert and --tls-key go together");
    return StaticFileServer::Tls{ReadPemFile(*args.Value("tls-cert"), "certificate"),
                                 ReadPemFile(*args.Value("tls-key"), "private key")};
  }
  return std::nullopt;
}

// Blocks SIGINT and SIGTERM in every thread (call before any thread starts)
// and stops the server from a thread of its own when one arrives.
class StopOnSignal {
 public:
  explicit StopOnSignal(StaticFileServer& server) : server_(server) {
    sigemptyset(&signals_);
    sigaddset(&signals_, SIGINT);
    sigaddset(&signals_, SIGTERM);
    // New threads inherit this mask, so it has to be set before the waiter and the server's
    // threads start. In a thread that left the signals unblocked, SIGTERM would end the process by
    // its default action instead of reaching sigwait.
    pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
    waiter_ = std::thread([this] { WaitAndStop(); });
  }

  // After Run() has returned, for whatever reason.
  ~StopOnSignal() {
    // Set before the waiter is woken, so that it skips the stop loop and returns at once.
    finished_ = true;
    // With no signal so far the waiter still sits in sigwait and join would hang, so it is sent
    // one itself. If a signal did come, the waiter is in its loop and sees finished_ within about
    // 20 ms.
    if (!signalled_) pthread_kill(waiter_.native_handle(), SIGTERM);
    waiter_.join();
  }

 private:
  void WaitAndStop() {
    int signal = 0;
    sigwait(&signals_, &signal);
    signalled_ = true;
    // The signal may come before the server has started listening: keep
    // asking until Run() has returned.
    while (!finished_) {
      server_.Stop();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  StaticFileServer& server_;
  sigset_t signals_;
  std::atomic<bool> signalled_{false};
  std::atomic<bool> finished_{false};
  std::thread waiter_;
};

int RunServe(const std::vector<std::string>& rawArgs) {
  engine::ArgParser args(rawArgs, {"root", "host", "port", "tls-self-signed", "tls-cert", "tls-key", "log", "delay"}, {"help"});
  // Answered before the other checks, so --help works without --root.
  if (args.Has("help")) {
    std::cout << "Usage: " << kUsage << "\n\n" << kHelp;
    return 0;
  }
  args.ExpectPositional(0, 0, kUsage);
  if (!args.Has("root")) throw engine::UsageError("--root DIR is required; usage: " + std::string(kUsage));

  StaticFileServer::Options options;
  options.root = *args.Value("root");
  options.host = args.ValueOr("host", "127.0.0.1");
  options.port = ParsePort(args.ValueOr("port", "0"));
  options.tls = TlsFromArguments(args);
  options.logFile = args.ValueOr("log", "");
  options.delay = std::chrono::milliseconds(ParseDelay(args.ValueOr("delay", "0")));

  // Construction already binds the port, so BaseUrl below shows the real number even when port 0
  // asked for a free one.
  StaticFileServer server(std::move(options));
  bool served = false;
  {
    // The inner scope joins the waiter before the result is looked at. Being declared after the
    // server, this object also goes first when an exception is thrown, so the waiter's reference
    // stays valid.
    StopOnSignal stopOnSignal(server);
    // endl flushes, so a program reading the output through a pipe gets the URL before Run blocks.
    std::cout << "Serving " << server.BaseUrl() << std::endl;
    served = server.Run();
  }
  if (!served) throw std::runtime_error("serving " + server.BaseUrl() + " failed");
  return 0;
}

// Nothing here calls RunServe directly; constructing this object at program start hands it over
// under the name "serve".
engine::CommandTable::Registration reg("qzclient", {"serve", "serve a folder over HTTP(S) as a development update server",
                                                    RunServe});

}  // namespace
}  // namespace qz
