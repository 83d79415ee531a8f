#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "compression/Encoding.h"
#include "compression/FileStream.h"
#include "compression/MemoryStream.h"

namespace qz {

// A read past the end where that is an error, or an operation on a buffer
// that lacks what it needs (a writer, a reader, a memory stream).
class DataBufferError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The body of a game-server message, read and written by the scripts.
// Integers are little-endian; floats and written doubles are big-endian;
// strings are Big5 without length or terminator; 64-bit integers are read as
// decimal text. Reads that find too few bytes return an empty value and do
// not move, except ReadFloat and ReadBuffer, which throw DataBufferError.
class DataBuffer {
 public:
  // An empty buffer for building a message.
  DataBuffer();
  // A buffer for parsing data, positioned at 0.
  explicit DataBuffer(std::vector<std::uint8_t> data);
  // isWrite: the file opened for reading and writing (created if missing)
  // with a writer at 0. Otherwise an empty reading buffer; the file is not read.
  DataBuffer(const std::filesystem::path& fileName, bool isWrite);

  static const Encoding& BIG5Encoding() { return Encoding::Big5(); }
  static const Encoding& UnicodeEncoding() { return Encoding::Unicode(); }

  void WriteBoolean(bool v);
  void WriteByte(std::uint8_t v);
  void WriteUInt16(std::uint16_t v);
  void WriteUInt32(std::uint32_t v);
  void WriteInt32(std::int32_t v);
  void WriteInt64(std::int64_t v);
  void WriteFloat(float v);
  void WriteDouble(double v);
  void WriteString(std::string_view v);  // UTF-8 text, written as Big5
  void WriteBytes(std::span<const std::uint8_t> v);
  // Int32 byte count, then the bytes.
  void WriteBuffer(std::string_view strBuffer);
  void Flush();
  // Every byte of the memory stream, whatever the position.
  std::vector<std::uint8_t> ToBytes();

  bool ReadBoolean();
  std::uint8_t ReadByte();
  std::uint16_t ReadUInt16();
  std::uint32_t ReadUInt32();
  std::int32_t ReadInt32();
  std::string ReadInt64();
  double ReadDouble();  // big-endian, as WriteDouble writes it
  float ReadFloat();
  // length bytes decoded from Big5 to UTF-8; empty if length < 1 or too few remain.
  std::string ReadString(std::int32_t length);
  // None if too few bytes remain (or length is negative).
  std::optional<std::vector<std::uint8_t>> ReadBytes(std::int32_t length);
  std::string ReadBuffer();

  // Bytes of the memory stream after the position.
  std::int64_t length() const;
  // Moves to position unless it is at or past the end.
  void Seek(std::int64_t position);
  // Empties the memory stream.
  void Clear();
  // Drops the writer, the reader and both streams.
  void Close();

 private:
  Stream& Writer(const char* operation);
  Stream& Reader(const char* operation);
  MemoryStream& MemoryOf(const char* operation) const;
  // True if count bytes remain after the reader's position.
  bool Remains(const char* operation, std::int64_t count);
  void WriteRaw(std::span<const std::uint8_t> bytes, const char* operation);
  template <class T>
  T ReadLittleEndian(const char* operation);
  template <class T>
  void WriteLittleEndian(T value, const char* operation);
  void ReadExactly(std::span<std::uint8_t> out, const char* operation);

  std::unique_ptr<MemoryStream> stream;
  std::unique_ptr<FileStream> fs;
  Stream* writer = nullptr;
  Stream* reader = nullptr;
};

}  // namespace qz
