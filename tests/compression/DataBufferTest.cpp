/*
 * Fixes the byte format of DataBuffer and its behaviour at the edges. A default-constructed buffer
 * is written and handed over through ToBytes, one constructed from bytes is read and refuses
 * writes, and one constructed from a path and true writes to a file and has no memory stream to
 * read, seek or measure. Values carry no type tags, so a reader must ask for them in the order
 * they were written. Byte order is mixed, little-endian for integers and big-endian for floats and
 * doubles, and strings are stored in Big5 while callers use UTF-8.
 */
#include "compression/DataBuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace {

using qz::DataBuffer;
using qz::DataBufferError;
using Buffer = std::vector<std::uint8_t>;

TEST(DataBufferTest, WritesIntegersLittleEndianAndFloatsBigEndian) {
  struct Case {
    std::string name;
    std::function<void(DataBuffer&)> write;
    Buffer bytes;
  };
  // Each row writes to a new buffer, so bytes is its complete content. 1.0f has the bits 3F800000
  // and is stored high byte first, unlike the integers. WriteString converts UTF-8 to Big5 (E4 B8
  // AD becomes A4 A4) and stores no length; WriteBuffer puts a four-byte count in front, so a zero
  // byte inside the data survives.
  const Case cases[] = {
      {"Int32 1", [](DataBuffer& b) { b.WriteInt32(1); }, {0x01, 0x00, 0x00, 0x00}},
      {"Int32 -2", [](DataBuffer& b) { b.WriteInt32(-2); }, {0xFE, 0xFF, 0xFF, 0xFF}},
      {"UInt16", [](DataBuffer& b) { b.WriteUInt16(0x1234); }, {0x34, 0x12}},
      {"UInt32", [](DataBuffer& b) { b.WriteUInt32(0xA1B2C3D4); }, {0xD4, 0xC3, 0xB2, 0xA1}},
      {"Int64", [](DataBuffer& b) { b.WriteInt64(0x0102030405060708); }, {8, 7, 6, 5, 4, 3, 2, 1}},
      {"Byte and Booleans", [](DataBuffer& b) { b.WriteByte(0xAB); b.WriteBoolean(true); b.WriteBoolean(false); },
       {0xAB, 0x01, 0x00}},
      {"Float 1.0", [](DataBuffer& b) { b.WriteFloat(1.0f); }, {0x3F, 0x80, 0x00, 0x00}},
      {"Double 1.0", [](DataBuffer& b) { b.WriteDouble(1.0); }, {0x3F, 0xF0, 0, 0, 0, 0, 0, 0}},
      {"Big5 string", [](DataBuffer& b) { b.WriteString("A\xe4\xb8\xad\xe6\x96\x87"); }, {'A', 0xA4, 0xA4, 0xA4, 0xE5}},
      {"character outside Big5", [](DataBuffer& b) { b.WriteString("x\xF0\x9F\x98\x80y"); }, {'x', '?', 'y'}},
      {"Bytes", [](DataBuffer& b) { b.WriteBytes(Buffer{9, 8}); }, {9, 8}},
      {"Buffer", [](DataBuffer& b) { b.WriteBuffer(std::string("a\0b", 3)); }, {3, 0, 0, 0, 'a', 0, 'b'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DataBuffer buffer;
    c.write(buffer);
    EXPECT_EQ(buffer.ToBytes(), c.bytes);
  }
}

TEST(DataBufferTest, ReadsWhatItWrote) {
  DataBuffer out;
  out.WriteBoolean(true);
  out.WriteByte(200);
  out.WriteUInt16(65535);
  out.WriteUInt32(4000000000u);
  out.WriteInt32(-123456);
  out.WriteInt64(std::numeric_limits<std::int64_t>::min());
  out.WriteFloat(-2.5f);
  out.WriteDouble(3.141592653589793);
  out.WriteString("\xe9\x81\x8a\xe6\x88\xb2");  // 遊戲
  out.WriteBuffer(std::string("\x00\xff\x10", 3));

  DataBuffer in(out.ToBytes());
  EXPECT_TRUE(in.ReadBoolean());
  EXPECT_EQ(in.ReadByte(), 200);
  EXPECT_EQ(in.ReadUInt16(), 65535);
  EXPECT_EQ(in.ReadUInt32(), 4000000000u);
  EXPECT_EQ(in.ReadInt32(), -123456);
  // 64-bit values are returned as decimal text; the smallest one checks the sign and the full
  // range.
  EXPECT_EQ(in.ReadInt64(), "-9223372036854775808");
  EXPECT_EQ(in.ReadFloat(), -2.5f);
  EXPECT_EQ(in.ReadDouble(), 3.141592653589793);
  // The argument counts encoded bytes, not characters: two characters of two Big5 bytes each make
  // 4. The caller must know this count, as the string has no prefix.
  EXPECT_EQ(in.ReadString(4), "\xe9\x81\x8a\xe6\x88\xb2");
  EXPECT_EQ(in.ReadBuffer(), std::string("\x00\xff\x10", 3));
  // length() on a buffer being read is the number of bytes still unread, so 0 means that
  // everything was consumed.
  EXPECT_EQ(in.length(), 0);
}

TEST(DataBufferTest, ReadsPastTheEndGiveEmptyValuesWithoutMoving) {
  // Three bytes are too few for any of the four- and eight-byte reads below. Each must leave the
  // position alone, or the later reads of 07 and 00 02 would not match.
  DataBuffer in(Buffer{0x07, 0x00, 0x02});
  EXPECT_EQ(in.ReadInt32(), 0);
  EXPECT_EQ(in.ReadUInt32(), 0u);
  EXPECT_EQ(in.ReadInt64(), "0");
  EXPECT_EQ(in.ReadDouble(), 0.0);
  EXPECT_EQ(in.ReadString(4), "");
  EXPECT_EQ(in.ReadString(0), "");
  EXPECT_EQ(in.ReadString(-1), "");
  EXPECT_EQ(in.ReadBytes(4), std::nullopt);
  EXPECT_EQ(in.ReadBytes(-1), std::nullopt);
  EXPECT_EQ(in.length(), 3);
  EXPECT_EQ(in.ReadByte(), 0x07);  // still the first byte
  EXPECT_EQ(in.ReadUInt16(), 0x0200);
  EXPECT_FALSE(in.ReadBoolean());
  EXPECT_EQ(in.ReadByte(), 0);
  // A count of zero succeeds with an empty buffer even at the end, whereas a negative or too large
  // count gives nullopt.
  EXPECT_EQ(in.ReadBytes(0), Buffer{});
}

TEST(DataBufferTest, ReadFloatAndReadBufferFailPastTheEnd) {
  DataBuffer shortFloat(Buffer{0x3F, 0x80, 0x00});
  EXPECT_THROW(shortFloat.ReadFloat(), DataBufferError);
  // The prefix announces five bytes and only two follow.
  DataBuffer shortBuffer(Buffer{5, 0, 0, 0, 'a', 'b'});
  EXPECT_THROW(shortBuffer.ReadBuffer(), DataBufferError);
  DataBuffer shortPrefix(Buffer{5, 0});
  EXPECT_THROW(shortPrefix.ReadBuffer(), DataBufferError);
  // The count is signed, so four FF bytes mean -1, which is refused as well.
  DataBuffer negative(Buffer{0xFF, 0xFF, 0xFF, 0xFF});
  EXPECT_THROW(negative.ReadBuffer(), DataBufferError);
  DataBuffer huge(Buffer{0xFF, 0xFF, 0xFF, 0x7F, 1, 2});  // refused before allocating 2 GiB
  EXPECT_THROW(huge.ReadBuffer(), DataBufferError);
}

TEST(DataBufferTest, ReadsBytesLikeTheServerSendsThem) {
  // In order: eight bytes of FF for the integer -1, 02 for the boolean, 3F 80 00 00 for the float
  // 1.0 and A4 A4 for one Big5 character.
  DataBuffer in(Buffer{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x3F, 0x80, 0x00, 0x00, 0xA4, 0xA4});
  EXPECT_EQ(in.ReadInt64(), "-1");
  EXPECT_TRUE(in.ReadBoolean());  // any non-zero byte
  EXPECT_EQ(in.ReadFloat(), 1.0f);
  EXPECT_EQ(in.ReadString(2), "\xe4\xb8\xad");
  DataBuffer big5(Buffer{'a', 0xFF, 'b', 0xA4});  // an invalid byte and a lone lead byte
  EXPECT_EQ(big5.ReadString(4), "a?b?");
}

TEST(DataBufferTest, SeekIgnoresPositionsAtOrPastTheEnd) {
  DataBuffer out;
  out.WriteInt32(0x11223344);
  out.Seek(4);  // the length: ignored, the next write appends
  out.WriteByte(0x55);
  out.Seek(1);
  out.WriteByte(0xAA);
  EXPECT_EQ(out.ToBytes(), (Buffer{0x44, 0xAA, 0x22, 0x11, 0x55}));
  // The length is what lies after the position: the last write ended at 2, and 5 - 2 = 3.
  EXPECT_EQ(out.length(), 3);

  DataBuffer in(Buffer{1, 2, 3});
  in.ReadByte();
  // 3 equals the length, so the call changes nothing and the next read continues with the second
  // byte.
  in.Seek(3);
  EXPECT_EQ(in.ReadByte(), 2);
  in.Seek(0);
  EXPECT_EQ(in.ReadByte(), 1);
  // Positions too far ahead are ignored, but a negative one throws.
  EXPECT_THROW(in.Seek(-1), DataBufferError);
}

TEST(DataBufferTest, ClearEmptiesAndCloseDropsEverything) {
  DataBuffer out;
  out.WriteInt32(7);
  out.Clear();
  EXPECT_EQ(out.ToBytes(), Buffer{});
  // After Clear the buffer can be written again from the start; after Close it cannot be used for
  // writing or for ToBytes.
  out.WriteByte(1);
  EXPECT_EQ(out.ToBytes(), Buffer{1});
  out.Close();
  EXPECT_THROW(out.WriteByte(1), DataBufferError);
  EXPECT_THROW(out.ToBytes(), DataBufferError);

  DataBuffer in(Buffer{1, 2});
  EXPECT_THROW(in.ToBytes(), DataBufferError);
  EXPECT_THROW(in.Flush(), DataBufferError);
  EXPECT_THROW(in.WriteByte(1), DataBufferError);
  in.Clear();
  EXPECT_EQ(in.length(), 0);
  EXPECT_EQ(in.ReadByte(), 0);
}

TEST(DataBufferTest, FileBuffersWriteTheFileAndLackAMemoryStream) {
  testsupport::TempDir dir;
  {
    // The inner scope destroys the buffer before the file is read back below.
    DataBuffer file(dir / "message.bin", true);
    file.WriteInt32(1);
    file.WriteFloat(1.0f);
    file.Flush();
    EXPECT_THROW(file.length(), DataBufferError);
    EXPECT_THROW(file.Clear(), DataBufferError);
    EXPECT_THROW(file.Seek(0), DataBufferError);
    EXPECT_THROW(file.ReadByte(), DataBufferError);
  }
  EXPECT_EQ(testsupport::ReadFile(dir / "message.bin"), std::string("\x01\x00\x00\x00\x3F\x80\x00\x00", 8));

  DataBuffer reading(dir / "message.bin", false);  // does not read the file
  EXPECT_EQ(reading.length(), 0);
  EXPECT_EQ(reading.ReadInt32(), 0);
}

TEST(EncodingTest, ConvertsBig5AndUtf16) {
  EXPECT_EQ(DataBuffer::BIG5Encoding().codePage(), 950);
  EXPECT_EQ(DataBuffer::BIG5Encoding().GetBytes("\xe2\x82\xac"), (Buffer{0xA3, 0xE1}));  // the euro sign of cp950
  // U+4E2D is stored low byte first, 2D 4E.
  EXPECT_EQ(DataBuffer::UnicodeEncoding().GetBytes("A\xe4\xb8\xad"), (Buffer{'A', 0, 0x2D, 0x4E}));
  EXPECT_EQ(DataBuffer::UnicodeEncoding().GetString(Buffer{'A', 0, 0x2D, 0x4E}), "A\xe4\xb8\xad");
  // The single byte left at the end is half a UTF-16 unit and decodes to U+FFFD, which is EF BF BD
  // in UTF-8.
  EXPECT_EQ(DataBuffer::UnicodeEncoding().GetString(Buffer{'A', 0, 'B'}), "A\xEF\xBF\xBD");
}

}  // namespace
