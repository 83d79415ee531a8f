/*
 * Runs the HTTP client against local servers, both well-behaved and hostile, and checks what
 * callers get: status, body, error text and the order of handler calls. Transfers are started with
 * a request and handlers, the handlers run away from the test's thread, and Wait comes before the
 * results are read. The blocking Get and Post calls return the whole response instead. The extra
 * CA file and the transfer limits are settings shared by the process, so tests that change them
 * put them back.
 */
#include "engine/HttpClient.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/FileError.h"
#include "support/HostileServer.h"
#include "support/LoopbackServer.h"
#include "support/TestSupport.h"

namespace {

using engine::HttpClient;
using engine::HttpHeaders;
using engine::HttpRequest;
using engine::HttpResult;
using testsupport::LoopbackServer;

// Multiplying by 131 alone would repeat every 256 bytes, so the i / 4096 term shifts each
// 4096-byte page by one more: byte 0 is 0 and byte 4096 is 1. Pages that arrive swapped or twice
// within a megabyte are then noticed.
std::string Pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 4096) % 256);
  return bytes;
}

class HttpClientTest : public ::testing::Test {
 protected:
  // The extra CA is a static setting, and an empty path clears it. Otherwise the trust given in
  // one test would carry over into the next.
  void TearDown() override { HttpClient::SetExtraCaFile({}); }
};

TEST_F(HttpClientTest, HttpsWithTheTrustedTestCaWorks) {
  LoopbackServer server(LoopbackServer::Tls::On);
  server.Get("/hello", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("hello over tls", "text/plain");
  });
  // Set before the first request, since the server's certificate is signed by a CA the system does
  // not know.
  HttpClient::SetExtraCaFile(server.caFile());
  auto response = HttpClient::Shared().Get(server.Url("/hello"));
  EXPECT_EQ(response.error, "");
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.text(), "hello over tls");
  // The server sends the name as Content-Type, so the lookup must not depend on upper or lower
  // case.
  EXPECT_EQ(engine::FindHeader(response.headers, "content-type"), "text/plain");
  // The certificate names localhost too.
  auto byName = HttpClient::Shared().Get("https://localhost:" + std::to_string(server.port()) + "/hello");
  EXPECT_EQ(byName.error, "");
  EXPECT_EQ(byName.text(), "hello over tls");
}

TEST_F(HttpClientTest, CertificateOfAnUntrustedCaIsRefused) {
  LoopbackServer trusted(LoopbackServer::Tls::On);
  LoopbackServer stranger(LoopbackServer::Tls::On);
  stranger.Get("/secret", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("must not arrive", "text/plain");
  });
  // The first round has no extra CA, the second has the other server's CA: trusting one test CA
  // must not open the door to certificates of another.
  for (bool withExtraCa : {false, true}) {
    HttpClient::SetExtraCaFile(withExtraCa ? trusted.caFile() : std::filesystem::path());
    auto response = HttpClient::Shared().Get(stranger.Url("/secret"));
    EXPECT_TRUE(response.isNetworkError()) << withExtraCa;
    EXPECT_NE(response.error.find("certificate"), std::string::npos) << response.error;
    // The handshake fails before a request is sent, so no body can have come.
    EXPECT_TRUE(response.body.empty());
  }
}

TEST_F(HttpClientTest, ExtraCaFileMustHoldACertificate) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / "junk.pem", "not a certificate");
  // A bad file is reported when it is set, not later as a puzzling certificate error in some
  // transfer.
  EXPECT_THROW(HttpClient::SetExtraCaFile(dir / "junk.pem"), std::runtime_error);
  EXPECT_THROW(HttpClient::SetExtraCaFile(dir / "missing.pem"), std::runtime_error);
}

struct StatusCase {
  int status;
};

class HttpStatuses : public ::testing::TestWithParam<int> {};

TEST_P(HttpStatuses, ErrorStatusIsAnHttpErrorNotANetworkError) {
  LoopbackServer server;
  server.RespondWithStatus("/file.dat", GetParam());
  auto response = HttpClient::Shared().Get(server.Url("/file.dat"));
  // The server did answer, so the exchange counts as complete: the status tells of the failure and
  // the network error stays unset.
  EXPECT_FALSE(response.isNetworkError()) << response.error;
  EXPECT_TRUE(response.isHttpError());
  EXPECT_EQ(response.status, GetParam());

  // Asked to, the streaming transfer fails with libcurl's words instead.
  HttpRequest request;
  request.url = server.Url("/file.dat");
  request.failOnHttpError = true;
  bool bodyArrived = false;
  HttpClient::Handlers handlers;
  // With failOnHttpError the error page must not reach onBody, or a caller that writes pieces to a
  // file would store it as content.
  handlers.onBody = [&](std::span<const std::uint8_t>) { bodyArrived = true; };
  auto transfer = HttpClient::Shared().Start(request, handlers);
  transfer->Wait();
  EXPECT_NE(transfer->result().error.find(std::to_string(GetParam())), std::string::npos) << transfer->result().error;
  EXPECT_FALSE(bodyArrived);
}

INSTANTIATE_TEST_SUITE_P(Faults, HttpStatuses, ::testing::Values(404, 500),
    [](const ::testing::TestParamInfo<int>& info) { return "Status" + std::to_string(info.param); });

// A body that breaks off must not pass for a whole one, even when a status has already arrived.
// The expected words tell a reset connection from one that closed too early.
TEST_F(HttpClientTest, ResetAndTruncatedBodiesAreNetworkErrors) {
  LoopbackServer server;
  server.ResetAfter("/reset", Pattern(1 << 20), 1000);
  server.TruncateBody("/short", "only part", 5000);
  struct Case {
    const char* path;
    const char* words;
  };
  for (auto [path, words] : {Case{"/reset", "reset"}, Case{"/short", "transfer closed"}}) {
    auto response = HttpClient::Shared().Get(server.Url(path));
    EXPECT_TRUE(response.isNetworkError()) << path << ": status " << response.status;
    EXPECT_NE(response.error.find(words), std::string::npos) << path << ": " << response.error;
  }
}

TEST_F(HttpClientTest, RefusedConnectionKeepsLibcurlsWords) {
  // The inner block ends the server and keeps its port number, so the request goes to a port where
  // nothing listens any more.
  int port;
  {
    LoopbackServer gone;
    port = gone.port();
  }
  auto response = HttpClient::Shared().Get("http://127.0.0.1:" + std::to_string(port) + "/x");
  EXPECT_TRUE(response.isNetworkError());
  // The first letter is left out so that both "connect" and "Connection" match.
  EXPECT_NE(response.error.find("onnect"), std::string::npos) << response.error;
}

// Records what the handlers see, in order.
struct StreamRecord {
  // Guards the fields below, which the handlers fill on another thread while the test holds the
  // record.
  std::mutex mutex;
  std::vector<std::string> events;
  std::string body;
  std::size_t pieces = 0;
  long status = 0;
  HttpResult result;
};

// The handlers keep a reference to the record, so it must outlive the transfer; callers declare it
// first and wait for the end.
HttpClient::Handlers Recording(StreamRecord& record) {
  HttpClient::Handlers handlers;
  handlers.onResponse = [&record](long status, const HttpHeaders&) {
    std::lock_guard lock(record.mutex);
    record.events.push_back("response");
    record.status = status;
  };
  handlers.onBody = [&record](std::span<const std::uint8_t> piece) {
    std::lock_guard lock(record.mutex);
    // Neighbouring pieces count as one event, because their number varies with the network.
    // Response, three pieces and the end give "response", "body", "complete", while a piece after
    // the end would still show up as a second "body".
    if (record.events.empty() || record.events.back() != "body") record.events.push_back("body");
    record.body.append(reinterpret_cast<const char*>(piece.data()), piece.size());
    ++record.pieces;
  };
  handlers.onComplete = [&record](const HttpResult& result) {
    std::lock_guard lock(record.mutex);
    record.events.push_back("complete");
    record.result = result;
  };
  return handlers;
}

TEST_F(HttpClientTest, StreamedBodyArrivesWholeAndInOrder) {
  testsupport::TempDir dir;
  std::string content = Pattern(5 * 1024 * 1024 + 123);
  testsupport::WriteFile(dir / "big.bin", content);
  LoopbackServer server;
  server.ServeFolder(dir.path());

  StreamRecord record;
  HttpRequest request;
  request.url = server.Url("/big.bin");
  auto transfer = HttpClient::Shared().Start(request, Recording(record));
  transfer->Wait();
  std::lock_guard lock(record.mutex);
  EXPECT_EQ(record.result.error, "");
  EXPECT_EQ(record.status, 200);
  // One single piece would mean that the body was collected first and not streamed.
  EXPECT_GT(record.pieces, 1u);
  // Compared with == inside EXPECT_TRUE, so that a failure prints the size and not 5 MiB of bytes.
  EXPECT_TRUE(record.body == content) << "body of " << record.body.size() << " bytes differs";
  EXPECT_EQ(record.events, (std::vector<std::string>{"response", "body", "complete"}));
}

TEST_F(HttpClientTest, BodyHandlerFailureBecomesTheErrorText) {
  LoopbackServer server;
  server.Get("/data", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(Pattern(256 * 1024), "application/octet-stream");
  });
  // The loaders' way of writing pieces: a full disk must say "Disk full".
  std::FILE* full = std::fopen("/dev/full", "wb");
  if (!full) GTEST_SKIP() << "/dev/full is not available";
  // Unbuffered, so that the write fails inside the handler and errno belongs to that write.
  std::setvbuf(full, nullptr, _IONBF, 0);
  HttpRequest request;
  request.url = server.Url("/data");
  HttpClient::Handlers handlers;
  handlers.onBody = [full](std::span<const std::uint8_t> piece) {
    if (std::fwrite(piece.data(), 1, piece.size(), full) != piece.size()) {
      // The exception must not escape from the transfer: its message becomes the error text, and
      // Wait still returns normally.
      throw std::runtime_error("cannot write " + engine::FileError::Describe(errno, "/dev/full"));
    }
  };
  auto transfer = HttpClient::Shared().Start(request, handlers);
  transfer->Wait();
  // Closed only after Wait, because the handler writes to it until the transfer ends.
  std::fclose(full);
  EXPECT_NE(transfer->result().error.find("Disk full"), std::string::npos) << transfer->result().error;
}

TEST_F(HttpClientTest, CancelEndsASlowTransferSoon) {
  LoopbackServer server;
  server.Get("/slow", [](const httplib::Request&, httplib::Response& response) { response.set_content("late", "text/plain"); });
  server.Delay("/slow", std::chrono::milliseconds(3000));
  StreamRecord record;
  HttpRequest request;
  request.url = server.Url("/slow");
  auto started = std::chrono::steady_clock::now();
  auto transfer = HttpClient::Shared().Start(request, Recording(record));
  // Leaves the transfer time to get under way, so that a running one is cancelled and not just a
  // queued one.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  transfer->Cancel();
  transfer->Wait();
  // The server answers only after 3000 ms, so an end within 2000 ms must come from Cancel.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(2000));
  EXPECT_EQ(transfer->result().error, "Request aborted");
  std::lock_guard lock(record.mutex);
  // No answer had arrived yet, so there is no "response" or "body", but onComplete is still called
  // once.
  EXPECT_EQ(record.events, std::vector<std::string>{"complete"});
}

TEST_F(HttpClientTest, ConcurrencyLimitRunsTransfersOneAfterAnother) {
  LoopbackServer server;
  server.Get("/item/.*", [](const httplib::Request&, httplib::Response& response) {
    // Keeps each request open for a while, so that transfers running side by side would overlap at
    // the server.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    response.set_content("x", "text/plain");
  });
  // A client of its own, so that the limit of one does not slow down the shared client used by
  // other tests.
  HttpClient client;
  client.SetMaxConcurrentTransfers(1);
  std::vector<std::shared_ptr<HttpClient::Transfer>> transfers;
  // What each transfer had seen of the others when it began (worker thread).
  std::mutex seenLock;
  std::vector<std::string> events;
  for (int i = 0; i < 5; ++i) {
    HttpRequest request;
    request.url = server.Url("/item/" + std::to_string(i));
    HttpClient::Handlers handlers;
    // The index is captured by value because the loop variable changes and is gone before later
    // transfers begin.
    handlers.onBegin = [&, i] {
      std::lock_guard guard(seenLock);
      events.push_back("begin " + std::to_string(i));
    };
    handlers.onComplete = [&, i](const engine::HttpResult&) {
      std::lock_guard guard(seenLock);
      events.push_back("end " + std::to_string(i));
    };
    transfers.push_back(client.Start(request, std::move(handlers)));
  }
  for (auto& transfer : transfers) {
    transfer->Wait();
    EXPECT_EQ(transfer->result().error, "");
  }
  // The server's count and the client's events are checked separately: the first shows no
  // overlapping requests, the second that even the handlers of two transfers do not interleave.
  EXPECT_EQ(server.maxConcurrentRequests(), 1);
  EXPECT_EQ(server.RequestedPaths(),
            (std::vector<std::string>{"/item/0", "/item/1", "/item/2", "/item/3", "/item/4"}));
  // A waiting transfer begins only once the one before it has ended.
  EXPECT_EQ(events, (std::vector<std::string>{"begin 0", "end 0", "begin 1", "end 1", "begin 2", "end 2", "begin 3",
                                              "end 3", "begin 4", "end 4"}));
}

TEST_F(HttpClientTest, BlockingPostSendsBodyAndForm) {
  LoopbackServer server;
  server.Post("/json", [](const httplib::Request& request, httplib::Response& response) {
    response.set_content(request.get_header_value("Content-Type") + "|" + request.body, "text/plain");
  });
  server.Post("/form", [](const httplib::Request& request, httplib::Response& response) {
    std::string seen = request.get_file_value("user").content + "|" + request.get_file_value("upload").filename + "|" +
                       request.get_file_value("upload").content;
    response.set_content(seen, "text/plain");
  });
  std::string json = R"({"a":1})";
  auto posted = HttpClient::Shared().Post(server.Url("/json"), std::vector<std::uint8_t>(json.begin(), json.end()),
                                          "application/json");
  EXPECT_EQ(posted.text(), "application/json|{\"a\":1}");

  auto form = std::make_shared<engine::MultipartForm>();
  form->AddField("user", "alice");
  form->AddFile("upload", {'b', 'i', 'n', 0, 1}, "data.bin");
  auto sent = HttpClient::Shared().Post(server.Url("/form"), form);
  // The length is given because the text holds a zero byte: 5 + 1 + 8 + 1 + 5 makes 20. Without it
  // the string would stop after "bin" at 18 characters, and a lost tail in the upload would go
  // unnoticed.
  EXPECT_EQ(sent.text(), std::string("alice|data.bin|bin\0\1", 20));
}

TEST_F(HttpClientTest, FileAddressesWork) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / "local.txt", "from disk");
  auto response = HttpClient::Shared().Get("file://" + (dir / "local.txt").string());
  EXPECT_TRUE(response.ok()) << response.error;
  EXPECT_EQ(response.text(), "from disk");
  auto missing = HttpClient::Shared().Get("file://" + (dir / "missing.txt").string());
  // There is no HTTP answer for a missing local file, so it has to appear as a network error and
  // not as a 404.
  EXPECT_TRUE(missing.isNetworkError());
}

TEST_F(HttpClientTest, OtherSchemesAreRefused) {
  auto response = HttpClient::Shared().Get("ftp://127.0.0.1/x");
  EXPECT_TRUE(response.isNetworkError());
}

// A handler runs as part of the transfer work, so a blocking call there could wait for work that
// it is itself holding up. The client throws a logic_error instead.
TEST_F(HttpClientTest, BlockingCallFromAHandlerIsRefused) {
  LoopbackServer server;
  server.Get("/a", [](const httplib::Request&, httplib::Response& response) { response.set_content("a", "text/plain"); });
  std::string failure;
  HttpRequest request;
  request.url = server.Url("/a");
  HttpClient::Handlers handlers;
  handlers.onComplete = [&](const HttpResult&) {
    // Caught inside the handler, so that the text can be checked and the outer transfer is not
    // affected.
    try {
      HttpClient::Shared().Get(server.Url("/a"));
    } catch (const std::logic_error& error) {
      failure = error.what();
    }
  };
  HttpClient::Shared().Start(request, handlers)->Wait();
  EXPECT_NE(failure.find("blocking"), std::string::npos);
}

}  // namespace

namespace {

// A GET through the shared client with the given bound; its result and the
// number of body bytes its handler saw.
std::pair<engine::HttpResult, std::uint64_t> BoundedGet(const std::string& url, std::optional<std::uint64_t> bound) {
  engine::HttpRequest request;
  request.url = url;
  request.maxBodyBytes = bound;
  // Shared with the handler, so that the counter lives as long as either of them needs it.
  auto received = std::make_shared<std::uint64_t>(0);
  engine::HttpClient::Handlers handlers;
  handlers.onBody = [received](std::span<const std::uint8_t> piece) { *received += piece.size(); };
  auto transfer = engine::HttpClient::Shared().Start(std::move(request), std::move(handlers));
  transfer->Wait();
  return {transfer->result(), *received};
}

TEST(HttpClientBounds, BodiesPastTheirBoundAndStalledTransfersFail) {
  testsupport::HostileServer server;
  server.Set("/exact", testsupport::HostileServer::Serve(std::string(1000, 'x')));
  server.Set("/endless", testsupport::HostileServer::Endless(0));
  server.Set("/huge", testsupport::HostileServer::Endless(1ull << 40));
  server.Set("/silent", testsupport::HostileServer::Silent());
  // The limits apply to the whole process, so the old ones are kept and set again at the end of
  // the test.
  const engine::TransferLimits before = engine::HttpClient::transferLimits();
  engine::TransferLimits limits = before;
  // One second of silence is enough to fail "/silent", which keeps the test short.
  limits.lowSpeedTime = std::chrono::seconds(1);
  engine::HttpClient::SetTransferLimits(limits);
  struct Case {
    const char* path;
    std::optional<std::uint64_t> bound;
    std::string error;  // empty: success
    // The most bytes the handler may see, also when the transfer fails: nothing past the bound may
    // be handed on.
    std::uint64_t maxReceived;
  };
  // The bound is inclusive: 1000 bytes pass with a bound of 1000 and fail with 999.
  const Case cases[] = {
      {"/exact", 1000, "", 1000},
      {"/exact", 999, "exceeds its bound of 999 bytes", 999},
      {"/endless", 100000, "exceeds its bound of 100000 bytes", 100000},
      {"/huge", 100000, "exceeds its bound of 100000 bytes", 0},  // refused from its announced length
      {"/silent", std::nullopt, "too slow", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto [result, received] = BoundedGet(server.Url(c.path), c.bound);
    // Success needs its own branch, because searching for an empty text finds a match in whatever
    // error there is.
    if (c.error.empty()) EXPECT_FALSE(result.failed()) << result.error;
    else EXPECT_NE(result.error.find(c.error), std::string::npos) << result.error;
    EXPECT_LE(received, c.maxReceived);
  }
  engine::HttpClient::SetTransferLimits(before);
}

TEST(HttpClientBounds, RedirectsAreLoggedWithTheirTarget) {
  testsupport::HostileServer server;
  server.Set("/from", testsupport::HostileServer::Redirect(server.Url("/to")));
  server.Set("/to", testsupport::HostileServer::Serve("arrived"));
  // A target with a terminal escape: logged escaped (libcurl refuses to follow it).
  server.Set("/odd", testsupport::HostileServer::Redirect(server.Url("/to\x1b[31m")));
  // Must exist before the transfers start, to catch the lines they log.
  testsupport::LogCapture log;
  auto [result, received] = BoundedGet(server.Url("/from"), std::nullopt);
  EXPECT_FALSE(result.failed()) << result.error;
  // Seven is the length of "arrived", so only the final answer's body reached the handler.
  EXPECT_EQ(received, 7u);
  EXPECT_TRUE(log.Contains("Redirect : " + server.Url("/from") + " -> " + server.Url("/to")));
  // The result is ignored, as only the log line matters here.
  BoundedGet(server.Url("/odd"), std::nullopt);
  EXPECT_TRUE(log.Contains("Redirect : " + server.Url("/odd") + " -> " + server.Url("/to\\x1b[31m")));
}

}  // namespace
