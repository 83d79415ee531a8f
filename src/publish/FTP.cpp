/*
 * Runs each FTP operation as one or more blocking libcurl requests. A method builds its URL below
 * ftpPath_, creates a Transfer for it, sets the options it needs and hands it to Perform, which
 * logs a failure and records it in lastError_. Replies collect in the Transfer's received text or
 * go to its sink, and listings are then cut into lines. A Transfer serves a single request, so the
 * account and the last error are what calls share. Local file errors are thrown instead of being
 * recorded.
 */
#include "publish/FTP.h"

#include <curl/curl.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string_view>

#include "engine/TextTools.h"
#include "engine/WholeFile.h"
#include "publish/CryptUtils.h"
#include "engine/CurlGlobal.h"
#include "engine/Debug.h"
#include "engine/FileError.h"

namespace qz {
namespace {

// Limits the whole request, not just the connecting; Rename, MakeDirectory and ListDirectory set
// it.
constexpr long kLongOperationTimeoutMs = 60000;

// "dir/sub/name" -> {"dir/sub/", "name"}; no "/" -> {"", whole}.
std::pair<std::string, std::string> SplitAtLastSlash(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return {"", path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

std::string WithTrailingSlash(const std::string& url) {
  return !url.empty() && url.back() == '/' ? url : url + "/";
}

// The lines of a listing; an unfinished last line only when the listing completed.
std::vector<std::string> SplitLines(std::string_view text, bool complete) {
  // With "a\r\nb" received, a completed listing gives "a" and "b", a broken one just "a", since
  // "b" may be the start of a longer name.
  std::vector<std::string_view> pieces = engine::TextTools::SplitLines(text);
  // The piece after the last line feed is unfinished (empty when the text ends with one).
  if (!complete || pieces.back().empty()) pieces.pop_back();
  std::vector<std::string> lines;
  for (std::string_view line : pieces) {
    // FTP servers end lines with CR LF; a CR left in place would make the name comparisons in
    // AnyLastWordIs fail.
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.emplace_back(line);
  }
  return lines;
}

// The text after a listing line's last space (the whole line without one).
std::string_view LastWord(std::string_view line) {
  // A LIST line carries its name at the end, after columns such as rights, size and date, so
  // "drwxr-xr-x 2 u g 0 Jan 1 00:00 Lua" gives "Lua".
  auto space = line.rfind(' ');
  return space == std::string_view::npos ? line : line.substr(space + 1);
}

bool AnyLastWordIs(const std::vector<std::string>& lines, std::string_view word) {
  for (const auto& line : lines)
    if (LastWord(line) == word) return true;
  return false;
}

// Loads the whole file into memory, so Upload knows the exact size, and can encrypt it, before a
// request starts.
std::vector<std::uint8_t> ReadLocalFile(const std::string& path) {
  std::error_code error;
  auto bytes = engine::WholeFile::TryRead(path, engine::WholeFile::kNoLimit, error);
  if (!bytes) throw std::runtime_error("FTP: cannot read local file " + path + ": " + engine::FileError::Reason(error.value()));
  return std::move(*bytes);
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

// One libcurl request with the account's login.
struct FTP::Transfer {
  // libcurl keeps the raw pointers to errorText and to this object, so a Transfer must stay where
  // it was constructed until its request is done. String options such as the URL and login are
  // copied by libcurl.
  Transfer(const Account& account, std::string targetUrl) : url(std::move(targetUrl)) {
    engine::CurlGlobal::Initialize();
    handle.reset(curl_easy_init());
    if (!handle) throw std::runtime_error("libcurl: cannot create a transfer for " + url);
    Set(CURLOPT_URL, url.c_str());
    Set(CURLOPT_PROTOCOLS_STR, "ftp");
    Set(CURLOPT_USERNAME, account.userName.c_str());
    Set(CURLOPT_PASSWORD, account.password.c_str());
    Set(CURLOPT_ERRORBUFFER, errorText);
    // Keeps libcurl from using signals for its timeouts, which would affect the whole process.
    Set(CURLOPT_NOSIGNAL, 1L);
    Set(CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
    Set(CURLOPT_WRITEDATA, this);
  }

  template <typename Value>
  void Set(CURLoption option, Value value) {
    // curl_easy_setopt is variadic and converts nothing, so numbers must arrive with the exact
    // type the option expects: hence 1L for switches and the curl_off_t cast for the upload size.
    curl_easy_setopt(handle.get(), option, value);
  }

  // Commands sent after changing into the URL's folder, without a transfer.
  void CommandsInFolder(const std::vector<std::string>& commands) {
    for (const auto& command : commands) {
      // On failure this returns null and leaves the old list intact, still owned by commandList.
      curl_slist* grown = curl_slist_append(commandList.get(), command.c_str());
      if (!grown) throw std::runtime_error("libcurl: out of memory for the commands to " + url);
      (void)commandList.release();
      // The returned head is normally the same pointer as before. Ownership was released first
      // because reset would otherwise free the list that has just grown.
      commandList.reset(grown);
    }
    // Without a body libcurl fetches no listing. It doesn't copy the command list either, so
    // commandList has to live until the request has run.
    Set(CURLOPT_NOBODY, 1L);
    Set(CURLOPT_POSTQUOTE, commandList.get());
  }

  // Keeps just a pointer to bytes; the caller's vector must stay alive and unchanged until Perform
  // returns.
  void UploadFrom(const std::vector<std::uint8_t>& bytes) {
    upload = &bytes;
    Set(CURLOPT_UPLOAD, 1L);
    Set(CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(bytes.size()));
    Set(CURLOPT_READFUNCTION, &Transfer::OnUploadRead);
    Set(CURLOPT_READDATA, this);
  }

  // Passive mode (libcurl's default), ASCII type, a fresh connection.
  void AsTextDownload() {
    Set(CURLOPT_TRANSFERTEXT, 1L);
    Set(CURLOPT_FORBID_REUSE, 1L);
  }

  static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* self) {
    auto& transfer = *static_cast<Transfer*>(self);
    std::size_t length = size * count;
    // Returning a count other than length makes libcurl abort the transfer, so a sink that returns
    // false turns into a failed Perform.
    if (transfer.sink) return transfer.sink(data, length) ? length : 0;
    transfer.received.append(data, length);
    return length;
  }

  static std::size_t OnUploadRead(char* buffer, std::size_t size, std::size_t count, void* self) {
    auto& transfer = *static_cast<Transfer*>(self);
    // Hands out what is left, up to the buffer size. With a 16384-byte buffer, 20000 bytes go as
    // 16384, then 3616, then 0, which tells libcurl that the upload is complete.
    std::size_t length = std::min(size * count, transfer.upload->size() - transfer.uploadOffset);
    std::copy_n(transfer.upload->data() + transfer.uploadOffset, length, buffer);
    transfer.uploadOffset += length;
    return length;
  }

  struct EasyCleanup {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
  };
  struct ListFree {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
  };

  std::string url;
  std::unique_ptr<CURL, EasyCleanup> handle;
  std::unique_ptr<curl_slist, ListFree> commandList;
  // Starts out zeroed, so Perform can tell whether libcurl wrote a message.
  char errorText[CURL_ERROR_SIZE] = {};
  std::string received;
  std::function<bool(const char*, std::size_t)> sink;  // instead of received
  const std::vector<std::uint8_t>* upload = nullptr;
  std::size_t uploadOffset = 0;
};

FTP::FTP()
    : FTP(Account{ProjectSetting::Project_FTP_Address(), ProjectSetting::Project_FTP_Account(),
                  ProjectSetting::Project_FTP_Password(), ProjectSetting::Project_EnCrypt_Key(),
                  ProjectSetting::Project_EnCrypt_IV()}) {}

// The path is built from account_, not from the parameter, which has been moved from by then. This
// relies on account_ being declared before ftpPath_ in the class.
FTP::FTP(Account account)
    : account_(std::move(account)),
      ftpPath_("ftp://" + account_.host + "//" + std::string(ToString(ProjectSetting::Area)) + "//") {}

// Every request passes through here, and its outcome replaces the previous one in lastError_.
// After an operation with two requests, such as MakeDirectory, the second one's result is what
// remains.
bool FTP::Perform(Transfer& transfer, const std::string& operation) {
  CURLcode result = curl_easy_perform(transfer.handle.get());
  if (result == CURLE_OK) {
    lastError_.clear();
    return true;
  }
  // libcurl's own message is more specific than the general text for the result code, which is the
  // fallback.
  std::string reason = transfer.errorText[0] ? transfer.errorText : curl_easy_strerror(result);
  lastError_ = "FTP " + operation + " " + transfer.url + " failed: " + reason;
  engine::Debug::LogException(lastError_);
  return false;
}

void FTP::Upload(const std::string& localDirectoryPath, const std::string& fileName,
                 const std::string& ftpDirectoryPath, bool encrypt) {
  std::string target = ftpPath_ + ftpDirectoryPath + fileName;
  engine::Debug::Log("FTP UploadFile " + target);
  // Reading and encrypting come before the Transfer, so a missing file or a wrong key size throws
  // without contacting the server. The content is also declared first so that it outlives the
  // Transfer pointing to it.
  std::vector<std::uint8_t> content = ReadLocalFile(localDirectoryPath + fileName);
  if (encrypt) content = CryptUtils::EnCrypt(content, account_.key, account_.iv);

  Transfer transfer(account_, target);
  transfer.UploadFrom(content);
  Perform(transfer, "UploadFile");
}

void FTP::Rename(const std::string& originPath, const std::string& renameToPath) {
  std::string target = ftpPath_ + originPath;
  engine::Debug::Log("FTP Rename " + target);
  auto [folder, name] = SplitAtLastSlash(originPath);
  Transfer transfer(account_, ftpPath_ + folder);
  // For "a/b.txt" the request changes into "a/" and sends RNFR with "b.txt". RNTO must follow
  // directly, and its path is resolved from that same folder.
  transfer.CommandsInFolder({"RNFR " + name, "RNTO " + renameToPath});
  transfer.Set(CURLOPT_TIMEOUT_MS, kLongOperationTimeoutMs);
  Perform(transfer, "Rename");
}

void FTP::MakeDirectory(const std::string& directoryPath) {
  // A listing that fails usually counts as absent, so MKD is then tried anyway and its result
  // decides LastError().
  if (DirectoryExist(directoryPath)) return;
  std::string target = ftpPath_ + directoryPath;
  engine::Debug::Log("FTP MakeDirectory " + target);
  // Creates the last level alone, so the parent must exist. A trailing slash would leave an empty
  // name here.
  auto [parent, name] = SplitAtLastSlash(directoryPath);
  Transfer transfer(account_, ftpPath_ + parent);
  transfer.CommandsInFolder({"MKD " + name});
  transfer.Set(CURLOPT_TIMEOUT_MS, kLongOperationTimeoutMs);
  Perform(transfer, "MakeDirectory");
}

bool FTP::DirectoryExist(const std::string& directoryPath) {
  // For "a/b" this lists "a/" and looks for "b"; a path without a slash is looked up directly in
  // FTP_PATH(). Files and folders match alike.
  auto [parent, name] = SplitAtLastSlash(directoryPath);
  std::string target = ftpPath_ + parent;
  engine::Debug::Log("FTP DirectoryExist " + target);
  return AnyLastWordIs(ListDetails(target), name);
}

bool FTP::FileExist(const std::string& directoryPath, const std::string& fileName) {
  std::string target = ftpPath_ + directoryPath;
  engine::Debug::Log("FTP FileExist " + target);
  return AnyLastWordIs(ListDetails(target), fileName);
}

std::vector<std::string> FTP::ListDetails(const std::string& url) {
  // A URL that does not end in "/" would name a file to fetch, not a folder to list.
  Transfer transfer(account_, WithTrailingSlash(url));
  bool completed = Perform(transfer, "LIST");
  return SplitLines(transfer.received, completed);
}

std::vector<std::string> FTP::ListDirectory(const std::string& directoryPath) {
  std::string target = ftpPath_ + directoryPath + "//";
  engine::Debug::Log("FTP ListDirectory " + target);
  Transfer transfer(account_, target);
  // Asks for bare names (NLST), so the lines need no LastWord step. The "//" at the end of the URL
  // marks it as a folder to list.
  transfer.Set(CURLOPT_DIRLISTONLY, 1L);
  transfer.Set(CURLOPT_TIMEOUT_MS, kLongOperationTimeoutMs);
  bool completed = Perform(transfer, "ListDirectory");
  return SplitLines(transfer.received, completed);
}

void FTP::DownloadFile(const std::string& ftpDirectoryPath, const std::string& fileName,
                       const std::string& localDirectoryPath) {
  std::string target = ftpPath_ + ftpDirectoryPath + "//" + fileName;
  engine::Debug::Log("FTP DownloadFile " + target);
  std::filesystem::path local = localDirectoryPath + "/" + fileName;
  // Written under a temporary name, so a broken transfer leaves no half file behind.
  std::filesystem::path partial = local;
  partial += ".part";
  FileHandle file(std::fopen(partial.c_str(), "wb"));
  if (!file) throw std::runtime_error("FTP DownloadFile: cannot create " + engine::FileError::Describe(errno, partial));

  int writeError = 0;
  Transfer transfer(account_, target);
  transfer.AsTextDownload();
  // Streams the body straight to disk. writeError remembers a local failure, because Perform
  // reports just a failed transfer in that case.
  transfer.sink = [&](const char* data, std::size_t length) {
    if (std::fwrite(data, 1, length, file.get()) == length) return true;
    writeError = errno;
    return false;
  };
  bool completed = Perform(transfer, "DownloadFile");
  // Closing flushes buffered data, so a full disk may show up here first. release() hands the file
  // over, which keeps the handle from closing it twice.
  if (completed && std::fclose(file.release()) != 0) writeError = errno;
  // Closes the file after a failed transfer; does nothing if it was closed above.
  file.reset();
  // Checked before completed, since a failed disk write also aborts the transfer: local errors
  // throw, while server errors return quietly with LastError() set.
  if (writeError != 0) {
    std::filesystem::remove(partial);
    throw std::runtime_error("FTP DownloadFile: cannot write " + engine::FileError::Describe(writeError, partial));
  }
  if (!completed) {
    std::filesystem::remove(partial);
    return;
  }
  // An earlier local file stays untouched until this point, when the finished download replaces
  // it.
  std::filesystem::rename(partial, local);
}

std::optional<std::string> FTP::DownloadText(const std::string& filePath) {
  std::string target = ftpPath_ + filePath;
  engine::Debug::Log("FTP DownloadFile " + target);
  Transfer transfer(account_, target);
  transfer.AsTextDownload();
  // Text received before a failure is dropped, so the JSON parser doesn't see a truncated
  // document.
  if (!Perform(transfer, "DownloadFile")) return std::nullopt;
  return std::move(transfer.received);
}

}  // namespace qz
