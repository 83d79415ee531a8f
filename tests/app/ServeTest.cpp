/*
 * Runs the real qzclient serve on a small temporary tree and checks its answers over HTTP and
 * HTTPS with libcurl. A test first prepares files or links, then calls Start, which launches the
 * server on a free port, and sends requests through Fetch to the URL the server printed. Tests
 * that read the request log stop the server by signal first. Exit statuses for bad command lines
 * are checked by running the program to its end.
 */
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>

#include "ServeProcess.h"
#include "support/TestSupport.h"

namespace {

using testsupport::ReadFile;
using testsupport::WriteFile;

// A status of 0 means that no HTTP reply arrived, and error then holds the reason. A 404 or 416 is
// an ordinary reply with its own status.
struct Reply {
  long status = 0;
  std::string body;
  std::string contentRange;
  std::string error;  // libcurl's, when no reply came
};

// An empty member leaves libcurl's default in place. The range is written without its unit, such
// as "2-5", because libcurl adds "bytes=" itself.
struct FetchOptions {
  std::string range;
  std::filesystem::path caFile;
};

// libcurl may deliver a body in several pieces, so each one is appended. Returning any count other
// than the one received would abort the transfer.
std::size_t AppendBody(char* data, std::size_t size, std::size_t count, void* body) {
  static_cast<std::string*>(body)->append(data, size * count);
  return size * count;
}

// Called by libcurl once for each header line. Header names ignore case, so the name is matched on
// a lowercase copy while the value is cut from the original line.
std::size_t ReadContentRange(char* data, std::size_t size, std::size_t count, void* value) {
  std::string line(data, size * count);
  const std::string name = "content-range:";
  std::string lower = line;
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower.rfind(name, 0) == 0) {
    // "Content-Range: bytes 2-5/16\r\n" loses its name, then the leading space, then the line
    // ending, and "bytes 2-5/16" remains.
    auto text = line.substr(name.size());
    text.erase(0, text.find_first_not_of(' '));
    text.erase(text.find_last_not_of("\r\n") + 1);
    *static_cast<std::string*>(value) = text;
  }
  return size * count;
}

// One GET, with the path sent exactly as written (no "../" folding).
Reply Fetch(const std::string& url, const FetchOptions& options = {}) {
  Reply reply;
  // The deleter frees the handle on both return paths, including the early one after a failed
  // transfer.
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  char errorText[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_PATH_AS_IS, 1L);
  // Keeps libcurl from using signals for its timeouts, so they do not interfere with the test
  // process.
  curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 20L);
  curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &AppendBody);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &reply.body);
  curl_easy_setopt(curl.get(), CURLOPT_HEADERFUNCTION, &ReadContentRange);
  curl_easy_setopt(curl.get(), CURLOPT_HEADERDATA, &reply.contentRange);
  if (!options.range.empty()) curl_easy_setopt(curl.get(), CURLOPT_RANGE, options.range.c_str());
  if (!options.caFile.empty()) curl_easy_setopt(curl.get(), CURLOPT_CAINFO, options.caFile.c_str());
  // HTTP error statuses do not land here, because CURLOPT_FAILONERROR is not set. Only a transfer
  // that failed as a whole, such as a refused connection or a rejected certificate, does.
  if (curl_easy_perform(curl.get()) != CURLE_OK) {
    reply.error = errorText;
    return reply;
  }
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &reply.status);
  return reply;
}

// A served tree: root/a.txt, root/sub/b.dat, root/sub/empty.txt, with a secret beside the root.
class ServeTest : public ::testing::Test {
 protected:
  // The server is not started here, so a test can still add links to the tree or choose extra
  // options before calling Start.
  void SetUp() override {
    root_ = dir_ / "root";
    WriteFile(root_ / "a.txt", kAText);
    // The length is given because the text begins with a zero byte, which would end a C string at
    // once: 3 control bytes and 6 letters make 9.
    WriteFile(root_ / "sub" / "b.dat", std::string("\0\1\2binary", 9));
    WriteFile(root_ / "sub" / "empty.txt", "");
    WriteFile(dir_ / "secret.txt", kSecret);
  }

  // Port 0 lets the system choose a free port, so tests running side by side do not collide. The
  // chosen port is known only from the first line, which the ServeProcess constructor has already
  // read.
  std::unique_ptr<apptest::ServeProcess> Start(std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"--root", root_.string(), "--port", "0"};
    args.insert(args.end(), extra.begin(), extra.end());
    auto process = std::make_unique<apptest::ServeProcess>(args, dir_ / "stderr.txt");
    EXPECT_NE(process->BaseUrl(), "") << "first line: " << process->firstLine()
                                      << "\nstderr: " << ReadFile(dir_ / "stderr.txt");
    return process;
  }

  // Its 16 bytes are the basis of the range table and of the sizes expected in the request log.
  static constexpr const char* kAText = "0123456789abcdef";
  static constexpr const char* kSecret = "top secret";
  testsupport::TempDir dir_;
  std::filesystem::path root_;
};

TEST_F(ServeTest, FirstLineNamesAFreeLoopbackPort) {
  auto server = Start();
  // The port may not begin with 0, so the line must name the port actually bound rather than the 0
  // that was asked for.
  EXPECT_TRUE(std::regex_match(server->firstLine(), std::regex(R"(Serving http://127\.0\.0\.1:[1-9][0-9]*/)")))
      << server->firstLine();
}

// A port that another server holds is refused, never shared with it.
TEST_F(ServeTest, APortInUseIsRefused) {
  auto first = Start();
  const std::string url = first->BaseUrl();
  const std::string port = url.substr(url.rfind(':') + 1);
  EXPECT_EQ(apptest::RunQzclient({"serve", "--root", root_.string(), "--port", port}, dir_ / "second.txt"), 1);
  EXPECT_EQ(ReadFile(dir_ / "second.txt"), "qzclient: port " + port + " is in use\n");
  // The first one still answers every request alone.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Fetch(url + "/a.txt").body, kAText);
}

struct FileCase {
  std::string path;
  std::string expected;
};

class ServeFiles : public ServeTest, public ::testing::WithParamInterface<FileCase> {};

// Each case starts its own server. The table includes a path with a query, answered like the bare
// path, and one where %2F stands for the slash between folder and file.
TEST_P(ServeFiles, ServesTheWholeFileAndIgnoresTheQuery) {
  auto server = Start();
  Reply reply = Fetch(server->BaseUrl() + GetParam().path);
  EXPECT_EQ(reply.status, 200) << reply.error;
  EXPECT_EQ(reply.body, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, ServeFiles,
                         ::testing::Values(FileCase{"/a.txt", "0123456789abcdef"},
                                           FileCase{"/a.txt?46012.5", "0123456789abcdef"},
                                           FileCase{"/sub/b.dat", std::string("\0\1\2binary", 9)},
                                           FileCase{"/sub/empty.txt", ""}, FileCase{"/sub%2Fb.dat", std::string("\0\1\2binary", 9)}),
    [](const ::testing::TestParamInfo<FileCase>& info) { return testsupport::CaseName(info.param.path); });

// A folder gets the same answer as a missing file, with or without a closing slash, and so does
// the root itself: no listing is produced.
TEST_F(ServeTest, MissingFilesAndFoldersGive404) {
  auto server = Start();
  for (std::string path : {"/missing.txt", "/sub/missing", "/sub/", "/sub", "/"}) {
    EXPECT_EQ(Fetch(server->BaseUrl() + path).status, 404) << path;
  }
}

// The body is compared only for status 206, while the Content-Range value is compared in every
// case, 416 included.
struct RangeCase {
  std::string range;
  long status;
  std::string body;
  std::string contentRange;
};

class ServeRanges : public ServeTest, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(ServeRanges, AnswersASingleRangeWithItsBytes) {
  const auto& c = GetParam();
  auto server = Start();
  Reply reply = Fetch(server->BaseUrl() + "/a.txt", {c.range, {}});
  EXPECT_EQ(reply.status, c.status) << c.range;
  if (c.status == 206) {
    EXPECT_EQ(reply.body, c.body) << c.range;
  }
  EXPECT_EQ(reply.contentRange, c.contentRange) << c.range;
}

// Offsets run from 0 to 15. "-3" asks for the last three bytes, so it starts at 16 - 3 = 13, and
// "-999" is cut down to the whole file but is still answered with 206. "16-" starts just past the
// last byte, which makes it the smallest start that gets 416.
INSTANTIATE_TEST_SUITE_P(Table, ServeRanges,
                         ::testing::Values(RangeCase{"2-5", 206, "2345", "bytes 2-5/16"},
                                           RangeCase{"10-", 206, "abcdef", "bytes 10-15/16"},
                                           RangeCase{"-3", 206, "def", "bytes 13-15/16"},
                                           RangeCase{"14-999", 206, "ef", "bytes 14-15/16"},  // clamped to the end
                                           RangeCase{"-999", 206, "0123456789abcdef", "bytes 0-15/16"},
                                           RangeCase{"16-", 416, "", "bytes */16"},
                                           RangeCase{"100-200", 416, "", "bytes */16"}),
    [](const ::testing::TestParamInfo<RangeCase>& info) { return testsupport::CaseName("bytes " + std::regex_replace(info.param.range, std::regex("-"), " to ")); });

TEST_F(ServeTest, PathsLeavingTheRootAreRefused) {
  // One link leads straight to the file outside and the other to the folder holding it, so the
  // refusal must also cover a link in the middle of a path.
  std::filesystem::create_symlink(dir_ / "secret.txt", root_ / "link-out.txt");
  std::filesystem::create_directory_symlink(dir_.path(), root_ / "dir-out");
  auto server = Start();
  // The same escapes are written plainly, percent-encoded in either case, through the links and
  // with an encoded backslash. The last path has an encoded zero byte after an existing name and
  // must be refused rather than cut short to /a.txt.
  for (std::string path : {"/../secret.txt", "/sub/../../secret.txt", "/%2e%2e/secret.txt", "/%2E%2E%2Fsecret.txt",
                           "/sub/%2e%2e/%2e%2e/secret.txt", "/link-out.txt", "/dir-out/secret.txt",
                           "/..%5csecret.txt", "/a.txt%00"}) {
    // Fetch has to send the path untouched here, or libcurl would fold the dots away and the
    // server would not see them.
    Reply reply = Fetch(server->BaseUrl() + path);
    EXPECT_EQ(reply.status, 403) << path << " " << reply.error;
    EXPECT_EQ(reply.body.find(kSecret), std::string::npos) << path;
  }
}

// Together with the previous test this fixes the rule for links: what counts is where the target
// lies, not that the path goes through a link.
TEST_F(ServeTest, SymbolicLinksInsideTheRootAreFollowed) {
  std::filesystem::create_symlink(root_ / "a.txt", root_ / "sub" / "alias.txt");
  auto server = Start();
  EXPECT_EQ(Fetch(server->BaseUrl() + "/sub/alias.txt").body, kAText);
}

TEST_F(ServeTest, HttpsWithSelfSignedCertificateAndRequestLog) {
  auto caFile = dir_ / "ca.pem";
  auto logFile = dir_ / "requests.log";
  auto server = Start({"--tls-self-signed", caFile.string(), "--log", logFile.string()});
  ASSERT_EQ(server->BaseUrl().rfind("https://127.0.0.1:", 0), 0u) << server->firstLine();

  // The server writes its certificate to caFile at startup, and naming that file as the CA lets
  // libcurl verify the connection.
  Reply trusted = Fetch(server->BaseUrl() + "/a.txt?1", {{}, caFile});
  EXPECT_EQ(trusted.status, 200) << trusted.error;
  EXPECT_EQ(trusted.body, kAText);
  Reply missing = Fetch(server->BaseUrl() + "/none", {{}, caFile});
  EXPECT_EQ(missing.status, 404) << missing.error;

  Reply untrusted = Fetch(server->BaseUrl() + "/a.txt");  // the system's store only
  // The TLS handshake fails before any HTTP is exchanged, so status keeps its initial 0.
  EXPECT_EQ(untrusted.status, 0) << "a client without the CA must not get through";
  EXPECT_NE(untrusted.error, "");

  // The log is read after the server has exited, when nothing more can be added to it.
  EXPECT_EQ(server->SignalAndWait(SIGTERM), 0);
  std::string log = ReadFile(logFile);
  // The logged path has lost its "?1", and 16 is the size of the file. The 404 line below is
  // matched only up to its status, leaving the size open.
  EXPECT_NE(log.find("GET /a.txt 200 16\n"), std::string::npos) << log;
  EXPECT_NE(log.find("GET /none 404 "), std::string::npos) << log;
}

TEST_F(ServeTest, RequestLogGoesToStandardErrorByDefault) {
  auto server = Start();
  Fetch(server->BaseUrl() + "/a.txt", {"0-3", {}});
  EXPECT_EQ(server->SignalAndWait(SIGTERM), 0);
  // The last number counts the bytes sent, not the size of the file: range 0-3 of the 16 bytes
  // gives 4.
  EXPECT_NE(ReadFile(dir_ / "stderr.txt").find("GET /a.txt 206 4\n"), std::string::npos);
}

class ServeSignals : public ServeTest, public ::testing::WithParamInterface<int> {};

TEST_P(ServeSignals, EndsCleanlyWithStatusZero) {
  auto server = Start();
  // A completed request shows that the server is already answering before the signal is sent.
  ASSERT_EQ(Fetch(server->BaseUrl() + "/a.txt").status, 200);
  EXPECT_EQ(server->SignalAndWait(GetParam()), 0);
}

// sigabbrev_np is a glibc function that gives the name without its prefix, so SIGTERM yields
// "TERM" and the case is named "SIGTERM".
INSTANTIATE_TEST_SUITE_P(Table, ServeSignals, ::testing::Values(SIGTERM, SIGINT),
    [](const ::testing::TestParamInfo<int>& info) { return std::string("SIG") + sigabbrev_np(info.param); });

struct UsageCase {
  std::vector<std::string> args;
  int status;
};

class ServeUsage : public ServeTest, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(ServeUsage, ExitStatusTellsUsageFromFailure) {
  std::vector<std::string> args{"serve"};
  // The table is built before any fixture exists, so it cannot hold the temporary folder's path.
  // The word ROOT stands in for it and is replaced here.
  for (const auto& arg : GetParam().args) args.push_back(arg == "ROOT" ? root_.string() : arg);
  EXPECT_EQ(apptest::RunQzclient(args, dir_ / "stderr.txt"), GetParam().status) << ReadFile(dir_ / "stderr.txt");
}

// Status 2 marks a command line that is wrong in itself, such as port 70000, above the limit of
// 65535, or a certificate without its key. Status 1 marks a well-formed one whose files or folder
// do not exist, and asking for help gives 0.
INSTANTIATE_TEST_SUITE_P(
    Table, ServeUsage,
    ::testing::Values(UsageCase{{"--help"}, 0}, UsageCase{{}, 2}, UsageCase{{"--root", "ROOT", "--port", "x"}, 2},
                      UsageCase{{"--root", "ROOT", "--port", "70000"}, 2},
                      UsageCase{{"--root", "ROOT", "--tls-self-signed", "ca.pem", "--tls-cert", "c.pem"}, 2},
                      UsageCase{{"--root", "ROOT", "--tls-cert", "c.pem"}, 2},
                      UsageCase{{"--root", "/nonexistent/qz-root"}, 1},
                      UsageCase{{"--root", "ROOT", "--tls-cert", "/nonexistent/c.pem", "--tls-key", "/nonexistent/k.pem"}, 1}),
    [](const ::testing::TestParamInfo<UsageCase>& info) { std::string words; for (const auto& arg : info.param.args) words += arg + " "; return testsupport::CaseName((words.empty() ? "no arguments " : words) + "exits " + std::to_string(info.param.status)); });

}  // namespace

namespace {

// --delay makes a slow network for watching the loading screen: every answer
// comes no sooner than asked, and a bad value is a usage error.
TEST_F(ServeTest, DelayWaitsBeforeEachAnswer) {
  auto server = Start({"--delay", "300"});
  // The second round shows that the delay applies to later requests too, not just to the first.
  for (int i = 0; i < 2; ++i) {
    auto started = std::chrono::steady_clock::now();
    Reply reply = Fetch(server->BaseUrl() + "/a.txt");
    EXPECT_EQ(reply.body, kAText) << reply.error;
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(300));
  }
  // The numbers -1 and 10001 lie outside the accepted range, and "soon" is no number; each must
  // end the program with the usage status instead of starting a server.
  for (const char* bad : {"-1", "10001", "soon", ""})
    EXPECT_EQ(apptest::RunQzclient({"serve", "--root", root_.string(), "--delay", bad}, dir_ / "bad.txt"), 2) << bad;
}

}  // namespace
