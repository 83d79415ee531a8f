/*
 * Reads and writes message fields on a memory or file stream. The owning pointers stream and fs
 * hold the data, and the raw pointers writer and reader select the permitted direction: a
 * constructor sets just one of them, and using the other throws DataBufferError. Typed writes turn
 * the value into bytes and pass them to WriteRaw, while reads check what remains and then go
 * through ReadExactly. Both directions use the position of the underlying stream, so fields must
 * be read in the order in which they were written.
 */
#include "compression/DataBuffer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <type_traits>

namespace qz {
namespace {

template <class T>
std::array<std::uint8_t, sizeof(T)> BigEndianBytes(T value) {
  // Reversing yields big-endian order only on a little-endian host, so other hosts are refused at
  // build time. For example 1.0f is 0x3F800000, stored as 00 00 80 3F and returned as 3F 80 00 00.
  static_assert(std::endian::native == std::endian::little);
  auto bytes = std::bit_cast<std::array<std::uint8_t, sizeof(T)>>(value);
  std::reverse(bytes.begin(), bytes.end());
  return bytes;
}

template <class T>
T FromBigEndian(std::array<std::uint8_t, sizeof(T)> bytes) {
  std::reverse(bytes.begin(), bytes.end());
  return std::bit_cast<T>(bytes);
}

}  // namespace

DataBuffer::DataBuffer() : stream(std::make_unique<MemoryStream>()) { writer = stream.get(); }

DataBuffer::DataBuffer(std::vector<std::uint8_t> data) : stream(std::make_unique<MemoryStream>(std::move(data))) {
  reader = stream.get();
}

// Write mode creates only fs, so operations that need the memory stream, such as length and
// ToBytes, throw. Read mode has an empty memory stream, so length is 0.
DataBuffer::DataBuffer(const std::filesystem::path& fileName, bool isWrite) {
  if (isWrite) {
    fs = std::make_unique<FileStream>(fileName);
    writer = fs.get();
  } else {
    stream = std::make_unique<MemoryStream>();
    reader = stream.get();
  }
}

Stream& DataBuffer::Writer(const char* operation) {
  if (!writer) throw DataBufferError(std::string("DataBuffer.") + operation + ": the buffer has no writer");
  return *writer;
}

Stream& DataBuffer::Reader(const char* operation) {
  if (!reader) throw DataBufferError(std::string("DataBuffer.") + operation + ": the buffer has no reader");
  return *reader;
}

MemoryStream& DataBuffer::MemoryOf(const char* operation) const {
  if (!stream) throw DataBufferError(std::string("DataBuffer.") + operation + ": the buffer has no memory stream");
  return *stream;
}

// The signed subtraction goes negative if the position is past the end, which still compares as
// too few bytes. Nothing is consumed, so callers can test first and leave the position alone on
// failure.
bool DataBuffer::Remains(const char* operation, std::int64_t count) {
  Stream& in = Reader(operation);
  return in.Length() - in.Position() >= count;
}

// The size is checked before the read so that a failure leaves the position unchanged. With 8
// bytes in the stream and the position at 6, asking for 4 reports that 2 remain.
void DataBuffer::ReadExactly(std::span<std::uint8_t> out, const char* operation) {
  Stream& in = Reader(operation);
  std::int64_t position = in.Position();
  if (in.Length() - position < static_cast<std::int64_t>(out.size())) {
    throw DataBufferError(std::string("DataBuffer.") + operation + ": " + std::to_string(out.size()) +
                          " bytes needed at position " + std::to_string(position) + ", " +
                          std::to_string(std::max<std::int64_t>(0, in.Length() - position)) + " remain");
  }
  in.Read(out);
}

void DataBuffer::WriteRaw(std::span<const std::uint8_t> bytes, const char* operation) {
  Writer(operation).Write(bytes);
}

template <class T>
void DataBuffer::WriteLittleEndian(T value, const char* operation) {
  static_assert(std::endian::native == std::endian::little);
  auto bytes = std::bit_cast<std::array<std::uint8_t, sizeof(T)>>(value);
  WriteRaw(bytes, operation);
}

template <class T>
T DataBuffer::ReadLittleEndian(const char* operation) {
  // A short buffer yields zero, which the caller cannot tell from a stored zero. A missing reader
  // still throws, because Remains asks for it.
  if (!Remains(operation, sizeof(T))) return T{};
  std::array<std::uint8_t, sizeof(T)> bytes{};
  ReadExactly(bytes, operation);
  return std::bit_cast<T>(bytes);
}

// The explicit type keeps this to one byte; deduced from the int literals, it would be four. The
// integer writers below take their width from the parameter type.
void DataBuffer::WriteBoolean(bool v) { WriteLittleEndian<std::uint8_t>(v ? 1 : 0, "WriteBoolean"); }
void DataBuffer::WriteByte(std::uint8_t v) { WriteLittleEndian(v, "WriteByte"); }
void DataBuffer::WriteUInt16(std::uint16_t v) { WriteLittleEndian(v, "WriteUInt16"); }
void DataBuffer::WriteUInt32(std::uint32_t v) { WriteLittleEndian(v, "WriteUInt32"); }
void DataBuffer::WriteInt32(std::int32_t v) { WriteLittleEndian(v, "WriteInt32"); }
void DataBuffer::WriteInt64(std::int64_t v) { WriteLittleEndian(v, "WriteInt64"); }
void DataBuffer::WriteFloat(float v) { WriteRaw(BigEndianBytes(v), "WriteFloat"); }
void DataBuffer::WriteDouble(double v) { WriteRaw(BigEndianBytes(v), "WriteDouble"); }
// Only the encoded bytes are written, so whoever reads them back must learn the Big5 byte count
// some other way.
void DataBuffer::WriteString(std::string_view v) { WriteRaw(BIG5Encoding().GetBytes(v), "WriteString"); }
void DataBuffer::WriteBytes(std::span<const std::uint8_t> v) { WriteRaw(v, "WriteBytes"); }

void DataBuffer::WriteBuffer(std::string_view strBuffer) {
  if (strBuffer.size() > static_cast<std::size_t>(INT32_MAX)) {
    throw DataBufferError("DataBuffer.WriteBuffer: " + std::to_string(strBuffer.size()) + " bytes do not fit an Int32");
  }
  // Fetching the writer after the size check but before the prefix means that neither refusal
  // leaves a partial record. The text is copied without conversion: "abc" becomes 03 00 00 00 61
  // 62 63.
  Stream& out = Writer("WriteBuffer");
  WriteInt32(static_cast<std::int32_t>(strBuffer.size()));
  out.Write(std::span(reinterpret_cast<const std::uint8_t*>(strBuffer.data()), strBuffer.size()));
}

void DataBuffer::Flush() { Writer("Flush").Flush(); }

std::vector<std::uint8_t> DataBuffer::ToBytes() {
  // Going through Writer makes this throw on a buffer built for reading.
  Writer("ToBytes").Flush();
  return MemoryOf("ToBytes").bytes();
}

bool DataBuffer::ReadBoolean() { return ReadLittleEndian<std::uint8_t>("ReadBoolean") != 0; }
std::uint8_t DataBuffer::ReadByte() { return ReadLittleEndian<std::uint8_t>("ReadByte"); }
std::uint16_t DataBuffer::ReadUInt16() { return ReadLittleEndian<std::uint16_t>("ReadUInt16"); }
std::uint32_t DataBuffer::ReadUInt32() { return ReadLittleEndian<std::uint32_t>("ReadUInt32"); }
std::int32_t DataBuffer::ReadInt32() { return ReadLittleEndian<std::int32_t>("ReadInt32"); }
// A short buffer gives "0", the text of the default value.
std::string DataBuffer::ReadInt64() { return std::to_string(ReadLittleEndian<std::int64_t>("ReadInt64")); }

double DataBuffer::ReadDouble() {
  if (!Remains("ReadDouble", 8)) return 0.0;
  std::array<std::uint8_t, 8> bytes{};
  ReadExactly(bytes, "ReadDouble");
  return FromBigEndian<double>(bytes);
}

// There is no Remains test here, so too few bytes reach ReadExactly and throw instead of giving 0.
float DataBuffer::ReadFloat() {
  std::array<std::uint8_t, 4> bytes{};
  ReadExactly(bytes, "ReadFloat");
  return FromBigEndian<float>(bytes);
}

// The length counts encoded bytes, not characters: two double-byte Big5 characters need 4.
// Checking what remains before allocating keeps an oversized length from reserving memory.
std::string DataBuffer::ReadString(std::int32_t length) {
  if (length <= 0 || !Remains("ReadString", length)) return {};
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
  ReadExactly(bytes, "ReadString");
  return BIG5Encoding().GetString(bytes);
}

// A length of 0 gives an empty vector, not nullopt, as long as there is a reader.
std::optional<std::vector<std::uint8_t>> DataBuffer::ReadBytes(std::int32_t length) {
  if (length < 0 || !Remains("ReadBytes", length)) return std::nullopt;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
  ReadExactly(bytes, "ReadBytes");
  return bytes;
}

std::string DataBuffer::ReadBuffer() {
  std::array<std::uint8_t, 4> prefix{};
  ReadExactly(prefix, "ReadBuffer");
  auto length = std::bit_cast<std::int32_t>(prefix);
  if (length < 0) {
    // The prefix has already been consumed, so subtracting 4 reports where it began.
    throw DataBufferError("DataBuffer.ReadBuffer: negative length " + std::to_string(length) + " at position " +
                          std::to_string(Reader("ReadBuffer").Position() - 4));
  }
  // Tested before the string is allocated, so a huge prefix costs no memory. A prefix of 5
  // followed by 3 bytes throws and leaves the position just after the prefix.
  if (!Remains("ReadBuffer", length)) {
    Stream& in = Reader("ReadBuffer");
    throw DataBufferError("DataBuffer.ReadBuffer: " + std::to_string(length) + " bytes needed at position " +
                          std::to_string(in.Position()) + ", " + std::to_string(in.Length() - in.Position()) +
                          " remain");
  }
  std::string bytes(static_cast<std::size_t>(length), '\0');
  ReadExactly(std::span(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()), "ReadBuffer");
  return bytes;
}

std::int64_t DataBuffer::length() const {
  const MemoryStream& memory = MemoryOf("length");
  // Counts from the current position, not the total size: 10 bytes with the position at 4 give 6.
  return std::max<std::int64_t>(0, memory.Length() - memory.Position());
}

void DataBuffer::Seek(std::int64_t position) {
  if (position < 0) throw DataBufferError("DataBuffer.Seek: negative position " + std::to_string(position));
  MemoryStream& memory = MemoryOf("Seek");
  if (writer) {
    // The end itself is not a valid target: with 8 bytes, Seek(7) moves and Seek(8) is ignored.
    if (position >= writer->Length()) return;
    writer->Seek(position);
  }
  if (position < memory.Length()) memory.Seek(position);
}

// The stream object is kept, so writer or reader stays valid and the buffer can be used again.
void DataBuffer::Clear() { MemoryOf("Clear").SetLength(0); }

void DataBuffer::Close() {
  // The raw pointers do not own the streams and must be cleared with them. Later calls to Writer,
  // Reader or MemoryOf then throw instead of touching freed memory, and a second Close does
  // nothing.
  writer = nullptr;
  reader = nullptr;
  stream.reset();
  fs.reset();
}

}  // namespace qz
