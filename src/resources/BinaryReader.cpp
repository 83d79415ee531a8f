/*
 * Decodes numbers, byte runs and texts from an owned stream. Fixed-size reads go through
 * ReadExactly, which turns a short read into an exception, while ReadBytes accepts one. Every
 * access passes through stream(), so after Close reads, seeks and length queries throw, naming the
 * origin.
 */
#include "resources/BinaryReader.h"

#include <bit>
#include <stdexcept>

namespace qz {

BinaryReader::BinaryReader(std::unique_ptr<Stream> stream, std::string origin)
    : stream_(std::move(stream)), origin_(std::move(origin)) {}

Stream& BinaryReader::stream() const {
  if (!stream_) throw std::runtime_error("read from closed reader of " + origin_);
  return *stream_;
}

void BinaryReader::ReadExactly(std::uint8_t* out, std::size_t count) {
  const std::size_t read = stream().Read(std::span<std::uint8_t>(out, count));
  if (read != count)
    throw std::runtime_error("end of stream in " + origin_ + " at offset " + std::to_string(position()));
}

std::uint8_t BinaryReader::ReadByte() {
  std::uint8_t byte = 0;
  ReadExactly(&byte, 1);
  return byte;
}

// Byte i lands at bit 8 * i, so 0x34, 0x12 gives 0x1234. The buffer limits size to 8.
std::uint64_t BinaryReader::ReadLittle(int size) {
  std::uint8_t bytes[8] = {};
  ReadExactly(bytes, static_cast<std::size_t>(size));
  std::uint64_t value = 0;
  for (int i = 0; i < size; ++i) value |= std::uint64_t{bytes[i]} << (8 * i);
  return value;
}

float BinaryReader::ReadSingle() { return std::bit_cast<float>(ReadUInt32()); }

double BinaryReader::ReadDouble() { return std::bit_cast<double>(static_cast<std::uint64_t>(ReadInt64())); }

std::vector<std::uint8_t> BinaryReader::ReadBytes(int count) {
  if (count < 0) throw std::invalid_argument("negative byte count for " + origin_);
  const std::int64_t left = length() - position();
  // The size is clamped before allocating: count 10 with 4 bytes left makes 4, and a position past
  // the end makes 0.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::min<std::int64_t>(count, std::max<std::int64_t>(left, 0))));
  const std::size_t read = stream().Read(bytes);
  bytes.resize(read);
  return bytes;
}

std::string BinaryReader::ReadString() {
  std::uint32_t length = 0;
  // Each byte adds seven bits, lowest first, and its top bit announces another: 0xAC, 0x02 gives
  // 44 + 2 * 128 = 300. A sixth byte is refused.
  for (int shift = 0;; shift += 7) {
    if (shift > 28) throw std::runtime_error("bad text length in " + origin_ + " at offset " + std::to_string(position()));
    const std::uint8_t byte = ReadByte();
    length |= std::uint32_t{byte & 0x7Fu} << shift;
    if ((byte & 0x80) == 0) break;
  }
  // Compared before the text is allocated, since a damaged prefix can claim up to 4 GB.
  if (length > static_cast<std::uint64_t>(this->length() - position()))
    throw std::runtime_error("end of stream in " + origin_ + ": text of " + std::to_string(length) + " bytes");
  std::string text(length, '\0');
  ReadExactly(reinterpret_cast<std::uint8_t*>(text.data()), length);
  return text;
}

std::int64_t BinaryReader::length() const { return stream().Length(); }

std::int64_t BinaryReader::position() const { return stream().Position(); }

void BinaryReader::Seek(std::int64_t position) { stream().Seek(position); }

}  // namespace qz
