/*
 * Supplies the update server's base address and product folder names, file checksums, wildcard
 * renaming and zlib compression. Compressing and decompressing share CopyThroughZlib, which reads
 * the input in small blocks, pushes each through a ZlibWriter and calls Finish at the end of the
 * input. The base address must be set before it is read, and the folder names follow the resource
 * version current at each call.
 */
#include "download/RMSGlobal.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

#include "engine/Debug.h"
#include "engine/FileError.h"
#include "engine/Hash.h"

namespace qz {
namespace {

constexpr std::size_t kCopyBufferSize = 2048;

std::string& HttpPathSetting() {
  static std::string address;
  return address;
}

struct FileCloser {
  // unique_ptr does not call its deleter for a null pointer, so a failed fopen never leads to
  // fclose.
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

FilePtr Open(const std::filesystem::path& path, const char* mode) {
  FilePtr file(std::fopen(path.c_str(), mode));
  if (!file) throw std::runtime_error("cannot open " + engine::FileError::Describe(errno, path));
  return file;
}

// A zlib writer: bytes written to it leave deflated (or inflated) into the output file.
class ZlibWriter {
 public:
  enum class Mode { Deflate, Inflate };

  ZlibWriter(std::FILE* output, const std::filesystem::path& outputPath, Mode mode)
      : output_(output), outputPath_(outputPath), mode_(mode) {
    int status = mode == Mode::Deflate ? deflateInit(&stream_, Z_BEST_COMPRESSION) : inflateInit(&stream_);
    // When the constructor throws, the destructor does not run, so only an initialised stream is
    // ever ended.
    if (status != Z_OK) throw std::runtime_error("zlib: cannot initialise the stream for " + outputPath.string());
  }
  ~ZlibWriter() {
    if (mode_ == Mode::Deflate) deflateEnd(&stream_);
    else inflateEnd(&stream_);
  }
  // zlib's internal state points back to its z_stream, which a copy would break, and two
  // destructors would free the same state.
  ZlibWriter(const ZlibWriter&) = delete;
  ZlibWriter& operator=(const ZlibWriter&) = delete;

  void Write(const std::uint8_t* bytes, std::size_t size) {
    // The cast only satisfies zlib's non-const field; zlib does not change its input.
    stream_.next_in = const_cast<Bytef*>(bytes);
    stream_.avail_in = static_cast<uInt>(size);
    if (mode_ == Mode::Deflate) Deflate(Z_NO_FLUSH);
    else Inflate();
  }

  // Writes what the stream still holds; an inflated stream must have ended.
  void Finish() {
    stream_.next_in = nullptr;
    stream_.avail_in = 0;
    if (mode_ == Mode::Deflate) {
      Deflate(Z_FINISH);
    } else if (!ended_) {
      // Also reached for an empty input file, which never gave inflate an end marker to see.
      throw std::runtime_error("zlib: compressed data ends early at input offset " +
                               std::to_string(stream_.total_in) + ", " + outputPath_.string() + " is incomplete");
    }
  }

 private:
  void Deflate(int flush) {
    // A completely filled buffer may mean that more output is waiting, so the loop runs until some
    // room is left. 40000 bytes of output leave as 16384, 16384 and 7232.
    do {
      stream_.next_out = out_;
      stream_.avail_out = sizeof out_;
      if (deflate(&stream_, flush) == Z_STREAM_ERROR) throw std::runtime_error("zlib: deflate stream error");
      WriteOut();
    } while (stream_.avail_out == 0);
  }

  void Inflate() {
    // Catches trailing bytes that arrive in a later block; the check after Z_STREAM_END catches
    // those in the same block.
    if (ended_ && stream_.avail_in > 0) {
      throw std::runtime_error("zlib: data after the end of the compressed stream at input offset " +
                               std::to_string(stream_.total_in));
    }
    do {
      stream_.next_out = out_;
      stream_.avail_out = sizeof out_;
      int status = inflate(&stream_, Z_NO_FLUSH);
      // Z_BUF_ERROR is no failure: it can follow a pass that filled the buffer exactly and left
      // nothing more to do.
      if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
        throw std::runtime_error(std::string("zlib: ") + (stream_.msg ? stream_.msg : "invalid data") +
                                 " at input offset " + std::to_string(stream_.total_in));
      }
      // Comes before the end test because the call that reports Z_STREAM_END can also have
      // produced the last bytes.
      WriteOut();
      if (status == Z_STREAM_END) {
        ended_ = true;
        if (stream_.avail_in > 0) {
          throw std::runtime_error("zlib: data after the end of the compressed stream at input offset " +
                                   std::to_string(stream_.total_in));
        }
        return;
      }
    } while (stream_.avail_out == 0);
  }

  void WriteOut() {
    // The space left over tells what was produced: 16000 of 16384 bytes still free means 384 to
    // write.
    std::size_t produced = sizeof out_ - stream_.avail_out;
    if (produced > 0 && std::fwrite(out_, 1, produced, output_) != produced) {
      throw std::runtime_error("cannot write " + engine::FileError::Describe(errno, outputPath_));
    }
  }

  std::uint8_t out_[16384];
  z_stream stream_{};
  std::FILE* output_;
  std::filesystem::path outputPath_;
  Mode mode_;
  bool ended_ = false;
};

void CopyThroughZlib(const std::filesystem::path& inFile, const std::filesystem::path& outFile,
                     ZlibWriter::Mode mode) {
  FilePtr input = Open(inFile, "rb");
  // Opening with "wb" empties an existing file, so the input is opened first: if that throws, the
  // old output is untouched. The two paths must name different files.
  FilePtr output = Open(outFile, "wb");
  // Both opens stay outside the try so that their errors reach the caller. Failures below are only
  // logged, and the output keeps whatever was written until then.
  try {
    ZlibWriter writer(output.get(), outFile, mode);
    std::uint8_t buffer[kCopyBufferSize];
    for (;;) {
      std::size_t got = std::fread(buffer, 1, sizeof buffer, input.get());
      if (got == 0) {
        // fread returns 0 at the end of the file as well as on an error; ferror tells the two
        // apart.
        if (std::ferror(input.get())) throw std::runtime_error("cannot read " + engine::FileError::Describe(errno, inFile));
        break;
      }
      writer.Write(buffer, got);
    }
    writer.Finish();
    // Buffered bytes may reach the file only here, and FileCloser ignores the result of fclose, so
    // a full disk has to be noticed now.
    if (std::fflush(output.get()) != 0) {
      throw std::runtime_error("cannot write " + engine::FileError::Describe(errno, outFile));
    }
  } catch (const std::exception& failure) {
    engine::Debug::LogException(failure);
  }
}

bool MatchesWildcard(std::string_view name, std::string_view pattern) {
  if (pattern.empty()) return name.empty();
  if (pattern.front() == '*') {
    // Tries every length the star can cover, from nothing to the whole rest: "*.txt" matches
    // "a.txt" once one character is skipped. Letters are compared case-sensitively.
    for (std::size_t skip = 0; skip <= name.size(); ++skip) {
      if (MatchesWildcard(name.substr(skip), pattern.substr(1))) return true;
    }
    return false;
  }
  if (name.empty()) return false;
  if (pattern.front() != '?' && pattern.front() != name.front()) return false;
  return MatchesWildcard(name.substr(1), pattern.substr(1));
}

}  // namespace

const std::string& RMSGlobal::HTTP_PATH() {
  const std::string& address = HttpPathSetting();
  if (address.empty()) {
    throw std::runtime_error("the update server's base address is not set (setting \"updateServer\")");
  }
  return address;
}

void RMSGlobal::SetHttpPath(std::string baseAddress) { HttpPathSetting() = std::move(baseAddress); }

std::string RMSGlobal::BASEPACKAGE_PRODUCT_FOLDERNAME() { return "Product_" + RESOURCES_VERSION; }

std::string RMSGlobal::BASEPACKAGE_FTP_RES_LOCATION() {
  return BASEPACKAGE_PRODUCT_FOLDERNAME() + "/Android/Resources//";
}

std::string RMSGlobal::GetFileMD5(const std::filesystem::path& filePath) {
  const char* digits = "0123456789ABCDEF";
  std::string text;
  for (std::uint8_t byte : engine::Hash::MD5File(filePath)) {
    // A zero high digit is left out, so the bytes 0A B3 become "AB3". Such a text matches only
    // checksums written the same way, not the usual 32-digit form, unless no byte is below 0x10.
    if (byte >= 0x10) text += digits[byte >> 4];
    text += digits[byte & 0x0F];
  }
  return text;
}

std::int64_t RMSGlobal::GetFileCRC(const std::filesystem::path& filePath) {
  return static_cast<std::int64_t>(engine::Hash::CRC32File(filePath));
}

std::string RMSGlobal::PadLeftZero(int num, std::uint8_t totalwidth) {
  std::string text = std::to_string(num);
  // 7 at width 3 becomes "007", while 1234 stays whole; without the test the unsigned subtraction
  // would wrap around.
  if (text.size() < totalwidth) text.insert(0, totalwidth - text.size(), '0');
  return text;
}

void RMSGlobal::FileExtensionReName(const std::string& rawPath, const std::string& rawExtension,
                                    const std::string& renameExtension) {
  std::string folder = rawPath;
  std::replace(folder.begin(), folder.end(), '\\', '/');
  // Matches are collected before the first rename, because it is unspecified whether a directory
  // iterator sees entries that change while it runs.
  std::vector<std::filesystem::path> matches;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.is_regular_file() && MatchesWildcard(entry.path().filename().string(), rawExtension)) {
      matches.push_back(entry.path());
    }
  }
  for (const auto& source : matches) {
    auto target = source;
    target.replace_extension(renameExtension);
    // A file that already has the new extension would otherwise be found by the exists test below
    // and reported as its own conflict.
    if (target == source) continue;
    // On POSIX systems rename silently replaces an existing target, so this test keeps that file.
    // Files renamed earlier in the loop keep their new names when it throws.
    if (std::filesystem::exists(target)) {
      throw std::runtime_error("cannot rename " + source.string() + ": " + target.string() + " already exists");
    }
    std::filesystem::rename(source, target);
  }
}

void RMSGlobal::CompressFile(const std::filesystem::path& inFile, const std::filesystem::path& outFile) {
  CopyThroughZlib(inFile, outFile, ZlibWriter::Mode::Deflate);
}

void RMSGlobal::DecompressFile(const std::filesystem::path& inFile, const std::filesystem::path& outFile) {
  CopyThroughZlib(inFile, outFile, ZlibWriter::Mode::Inflate);
}

}  // namespace qz
