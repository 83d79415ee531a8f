#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "compression/Stream.h"

namespace qz {

// Little-endian reads of numbers, bytes and length-prefixed texts from a
// stream: what the scripts receive to read a data table. Reading past the
// end throws std::runtime_error ("end of stream").
class BinaryReader {
 public:
  explicit BinaryReader(std::unique_ptr<Stream> stream, std::string origin = "stream");

  bool ReadBoolean() { return ReadByte() != 0; }
  std::uint8_t ReadByte();
  std::int16_t ReadInt16() { return static_cast<std::int16_t>(ReadUInt16()); }
  std::uint16_t ReadUInt16() { return static_cast<std::uint16_t>(ReadLittle(2)); }
  std::int32_t ReadInt32() { return static_cast<std::int32_t>(ReadUInt32()); }
  std::uint32_t ReadUInt32() { return static_cast<std::uint32_t>(ReadLittle(4)); }
  std::int64_t ReadInt64() { return static_cast<std::int64_t>(ReadLittle(8)); }
  float ReadSingle();
  double ReadDouble();
  // Up to count bytes (fewer at the end of the stream).
  std::vector<std::uint8_t> ReadBytes(int count);
  // A text preceded by its byte length as a 7-bit encoded integer (UTF-8).
  std::string ReadString();

  std::int64_t length() const;
  std::int64_t position() const;
  void Seek(std::int64_t position);
  // Releases the stream; later reads fail.
  void Close() { stream_.reset(); }

 private:
  std::uint64_t ReadLittle(int size);
  Stream& stream() const;
  void ReadExactly(std::uint8_t* out, std::size_t count);

  std::unique_ptr<Stream> stream_;
  std::string origin_;
};

}  // namespace qz
