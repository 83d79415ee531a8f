/*
 * Round-trips packs through ZlibFilesPack::GeneratePack and the unpacking method of LZ4Compress,
 * then feeds the unpacker damaged headers and streams. WritePack turns a member list into pack
 * bytes, and Unpack spreads such bytes over the out folder, where tests compare file names and
 * contents. HeaderBuilder supplies headers whose size or count fields can contradict their
 * records. Failures are matched by a fragment of the CompressError message, so rewording a message
 * breaks these tests. The last two tests call PackMemberName and ZPackHeader directly, without
 * touching the disk.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "compression/CompressBase.h"
#include "compression/CompressError.h"
#include "compression/CompressManager.h"
#include "compression/LZ4Compress.h"
#include "compression/PackMemberName.h"
#include "compression/ZPackHeader.h"
#include "compression/ZSourceData.h"
#include "compression/ZlibFilesPack.h"
#include "compression/GameLikeData.h"
#include "support/TestSupport.h"

namespace {

using compressiontest::Bytes;
using compressiontest::GameLikeData;
using qz::CompressError;
using qz::ZlibFilesPack;
using Buffer = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

// One pack entry as a test wants it. The name is the raw member name, before
// PackMemberName::FileName adds an extension.
struct Member {
  std::string name;
  Buffer data;
};

std::vector<qz::ZSourceData> Sources(const std::vector<Member>& members) {
  std::vector<qz::ZSourceData> sources;
  for (const Member& member : members) sources.push_back({member.name, member.data, {}});
  return sources;
}

// A pack header written field by field, for packs no writer of ours makes.
class HeaderBuilder {
 public:
  // A record is a two-byte name length, the name, then the compressed and raw sizes at four bytes
  // each, so it takes 10 bytes plus the name. Nothing is checked here, which lets tests store
  // negative sizes and forbidden names.
  HeaderBuilder& Record(const std::string& name, std::int32_t cmpSize, std::int32_t rawSize) {
    ZlibFilesPack::writestr(records_, name);
    ZlibFilesPack::writeint(records_, cmpSize);
    ZlibFilesPack::writeint(records_, rawSize);
    ++count_;
    return *this;
  }
  // infosSize defaults to the true size of the header.
  Buffer Bytes(std::optional<std::int32_t> infosSize = std::nullopt, std::optional<std::int32_t> fileNum = {}) const {
    Buffer out;
    // The 8 counts the two leading integers themselves: one record named "a" gives 8 + 11 = 19. An
    // override changes only the stored number, not the bytes that follow it.
    ZlibFilesPack::writeint(out, infosSize.value_or(static_cast<std::int32_t>(8 + records_.size())));
    ZlibFilesPack::writeint(out, fileNum.value_or(count_));
    out.insert(out.end(), records_.begin(), records_.end());
    return out;
  }

 private:
  Buffer records_;
  std::int32_t count_ = 0;
};

// The message is matched as a substring, so callers pass just the telling part. Only CompressError
// is caught; an exception of another type leaves this function and fails the test through the
// framework.
void ExpectFailure(const std::function<void()>& action, const std::string& message) {
  try {
    action();
    ADD_FAILURE() << "no failure, expected " << message;
  } catch (const CompressError& failure) {
    EXPECT_NE(std::string(failure.what()).find(message), std::string::npos) << failure.what();
  }
}

std::vector<std::string> FileNames(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  // Directory iteration has no defined order. Sorting compares bytes, so upper case comes before
  // lower case and UTF-8 names come last, which is the order the expected lists use.
  std::sort(names.begin(), names.end());
  return names;
}

class PackTest : public ::testing::Test {
 protected:
  // Goes through a real file because GeneratePack writes to a path, and checks that the length it
  // returns equals the file size. The file is removed afterwards, so one test can call this again.
  Buffer WritePack(const std::vector<Member>& members) {
    std::vector<qz::ZSourceData> sources = Sources(members);
    std::int64_t length = ZlibFilesPack::GeneratePack(dir / "pack.bin", sources);
    Buffer bytes = Bytes(testsupport::ReadFile(dir / "pack.bin"));
    EXPECT_EQ(length, static_cast<std::int64_t>(bytes.size()));
    fs::remove(dir / "pack.bin");
    return bytes;
  }
  void Unpack(const Buffer& pack) { codec.DataReadAndDeCompressTest(pack, out.path().string()); }

  // The pack is written to one folder and unpacked to another, so pack.bin cannot show up when a
  // test lists the unpacked files.
  testsupport::TempDir dir;
  testsupport::TempDir out;
  // Shared by all Unpack calls of one test, so state left over from one unpacking would show in
  // the next.
  qz::LZ4Compress codec;
};

TEST_F(PackTest, RoundTripsEveryMemberUnderItsFileName) {
  // The sizes run from zero to 2.5 million bytes. Two names differ only in case, which must give
  // different extensions, and the last one is not ASCII.
  std::vector<Member> members = {{"ResourceList", Bytes("{\"bundles\":[]}")},
                                 {"ui_main", GameLikeData(2500000, 1)},
                                 {"resourcelist", GameLikeData(1000, 2)},
                                 {"empty", {}},
                                 {"\xe4\xb8\xad\xe6\x96\x87", GameLikeData(5000, 3)}};
  Buffer pack = WritePack(members);

  Unpack(pack);
  EXPECT_EQ(FileNames(out.path()),
            (std::vector<std::string>{"ResourceList.dat", "empty.unity3d", "resourcelist.unity3d", "ui_main.unity3d",
                                      "\xe4\xb8\xad\xe6\x96\x87.unity3d"}));
  for (const Member& member : members) {
    SCOPED_TRACE(member.name);
    EXPECT_EQ(Bytes(testsupport::ReadFile(out / qz::PackMemberName::FileName(member.name))), member.data);
  }
  EXPECT_EQ(codec.GetDecompressProgress(), 0.0f);  // Clear ran at the end
}

TEST_F(PackTest, WritesTheContainerLayout) {
  Buffer pack = WritePack({{"a", Bytes("xyz")}, {"bc", {}}});
  qz::ZPackHeader header;
  auto infos = header.ReadInfos(pack, 0, static_cast<int>(pack.size()));
  ASSERT_TRUE(infos.has_value());
  // The prefix takes 8 bytes, the record for "a" 2 + 1 + 8 = 11 and the record for "bc" 2 + 2 + 8
  // = 12, so the header is 31 bytes long.
  EXPECT_EQ(header.infosSize, 8 + 11 + 12);
  EXPECT_EQ(header.fileNum, 2);
  ASSERT_EQ(infos->size(), 2u);
  EXPECT_EQ((*infos)[0].name, "a");
  EXPECT_EQ((*infos)[0].rawSize, 3);
  EXPECT_EQ((*infos)[1].cmpSize, 0);  // an empty member has an empty stream
  // Streams follow the header with no padding. The second stream is empty, so only the first one
  // adds to the size.
  EXPECT_EQ(pack.size(), static_cast<std::size_t>(header.infosSize + (*infos)[0].cmpSize));
  // The first record starts right after the prefix: the name length 1 as two bytes, low byte
  // first, then the name without a terminator.
  EXPECT_EQ(Buffer(pack.begin() + 8, pack.begin() + 11), (Buffer{1, 0, 'a'}));
}

TEST_F(PackTest, APackWithoutMembersIsEightBytesAndUnpacksNothing) {
  Buffer pack = WritePack({});
  EXPECT_EQ(pack, (Buffer{8, 0, 0, 0, 0, 0, 0, 0}));
  Unpack(pack);
  EXPECT_TRUE(FileNames(out.path()).empty());
}

// Members whose records add up to a header of 10240 + extra bytes: fifty
// records of 200 bytes and one of 232 + extra (a name of 222 + extra bytes).
std::vector<Member> MembersForHeaderOf10240Plus(int extra) {
  std::vector<Member> members;
  for (int i = 0; i < 50; ++i) {
    // The number makes each name distinct and 'n' fills it up to 190 bytes, so every record is 2 +
    // 190 + 8 = 200 bytes.
    std::string name = std::to_string(i);
    members.push_back({name + std::string(190 - name.size(), 'n'), Bytes("member " + name)});
  }
  // The prefix and the fifty records make 10008 bytes; a 222-byte name adds 232 and lands on
  // 10240.
  members.push_back({std::string(222 + static_cast<std::size_t>(extra), 'z'), Bytes("last")});
  return members;
}

TEST_F(PackTest, AHeaderOfExactly10240BytesIsTheLimitForWriterAndReader) {
  std::vector<Member> fits = MembersForHeaderOf10240Plus(0);
  Buffer pack = WritePack(fits);
  EXPECT_EQ(ZlibFilesPack::readint(pack, 0), 10240);
  Unpack(pack);
  EXPECT_EQ(FileNames(out.path()).size(), fits.size());
  EXPECT_EQ(testsupport::ReadFile(out / qz::PackMemberName::FileName(fits.back().name)), "last");

  std::vector<qz::ZSourceData> tooBig = Sources(MembersForHeaderOf10240Plus(1));
  ExpectFailure([&] { ZlibFilesPack::GeneratePack(dir / "big.bin", tooBig); }, "ZlibFilesPack infos size not match");
  // A refused pack must not leave an output file behind.
  EXPECT_FALSE(fs::exists(dir / "big.bin"));

  // The same header one byte longer, written by hand, in a pack long enough
  // to fill the reader's header buffer.
  HeaderBuilder builder;
  for (const Member& member : MembersForHeaderOf10240Plus(1)) builder.Record(member.name, 0, 0);
  Buffer header = builder.Bytes();
  ASSERT_EQ(header.size(), 10241u);
  header.resize(20000);
  ExpectFailure([&] { Unpack(header); }, "ReadInfos Info Error");
}

TEST_F(PackTest, ManyMembersPushingTheHeaderPastTheLimitFail) {
  std::vector<Member> members;
  // The names have two to five characters, 4390 bytes in total. With 10 more bytes per record and
  // the prefix, the header needs 15398 bytes, so here the number of members crosses the limit, not
  // one long name.
  for (int i = 0; i < 1100; ++i) members.push_back({"m" + std::to_string(i), {}});  // about 10 + 4 bytes each
  std::vector<qz::ZSourceData> sources = Sources(members);
  ExpectFailure([&] { ZlibFilesPack::GeneratePack(dir / "many.bin", sources); }, "ZlibFilesPack infos size not match");
}

TEST_F(PackTest, RefusesMalformedPacksBeforeWritingAnything) {
  Buffer good = WritePack({{"first", GameLikeData(3000)}, {"second", GameLikeData(3000, 9)}});
  // The header stays intact and still promises the full length, but the last stream lacks its
  // final byte.
  Buffer shortData(good.begin(), good.end() - 1);
  Buffer undecodable = HeaderBuilder().Record("bad", 2, 5).Bytes();
  undecodable.insert(undecodable.end(), {0x83, 0x80});  // a truncated varint
  struct Case {
    std::string name;
    Buffer pack;
    std::string message;
  };
  // Most cases break a single field. Cutting at 20 bytes ends inside the first record, which runs
  // from 8 to 23; "abc" needs a 21-byte header but claims 12. The slash case puts an acceptable
  // member first, so it also proves that names are checked before the first file is written.
  const Case cases[] = {
      {"pack ends inside its header", Buffer(good.begin(), good.begin() + 20), "ReadInfos Info Error"},
      {"pack of fewer than eight bytes", {8, 0, 0}, "ReadInfos Info Error"},
      {"data area shorter than its members", shortData, "pack data area"},
      {"negative member length", HeaderBuilder().Record("a", -5, 0).Bytes(), "negative length"},
      {"negative member count", HeaderBuilder().Bytes(8, -1), "ReadInfos Info Error"},
      {"header size below eight", HeaderBuilder().Record("a", 0, 0).Bytes(-100), "ReadInfos Info Error"},
      {"records past the header size", HeaderBuilder().Record("abc", 0, 0).Bytes(12), "ReadInfos Info Error"},
      {"more records than bytes", HeaderBuilder().Record("a", 0, 0).Bytes(std::nullopt, 1000000),
       "ReadInfos Info Error"},
      {"member with a slash", HeaderBuilder().Record("ok", 0, 0).Record("../evil", 0, 0).Bytes(), "path separator"},
      {"member with a backslash", HeaderBuilder().Record("a\\b", 0, 0).Bytes(), "path separator"},
      {"member named ..", HeaderBuilder().Record("..", 0, 0).Bytes(), "not a file name"},
      {"member with NUL", HeaderBuilder().Record(std::string("a\0b", 3), 0, 0).Bytes(), "contains NUL"},
      {"member that does not decompress", undecodable, "Decompress Error : bad"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectFailure([&] { Unpack(c.pack); }, c.message);
    // The folder is shared by all cases, so a file written by one of them would fail the later
    // ones too.
    EXPECT_TRUE(FileNames(out.path()).empty());
    // This is where "../evil" would land if the name were joined to the output folder unchecked.
    EXPECT_FALSE(fs::exists(out.path().parent_path() / "evil.unity3d"));
  }
  // The codec is still usable after every failure.
  Unpack(good);
  EXPECT_EQ(FileNames(out.path()), (std::vector<std::string>{"first.unity3d", "second.unity3d"}));
}

TEST(PackMemberNameTest, NamesTheDestinationFile) {
  EXPECT_EQ(qz::PackMemberName::FileName("ResourceList"), "ResourceList.dat");
  EXPECT_EQ(qz::PackMemberName::FileName("ResourceLisT"), "ResourceLisT.unity3d");
  EXPECT_EQ(qz::PackMemberName::FileName("ResourceList.dat"), "ResourceList.dat.unity3d");
  EXPECT_EQ(qz::PackMemberName::FileName(""), ".unity3d");
  // An empty result means the name is accepted. Two dots inside a name are fine; only a name that
  // is nothing but ".." is refused.
  EXPECT_EQ(qz::PackMemberName::Check("a..b"), "");
}

TEST(ZPackHeaderTest, ReturnsNoneUntilTheHeaderIsComplete) {
  Buffer header = HeaderBuilder().Record("abc", 1, 2).Bytes();
  qz::ZPackHeader reader;
  struct Case {
    int off;
    int len;
    bool expected;
  };
  // The header is 21 bytes: 7 is too short for the two integers, 8 holds them but no record, and
  // 20 lacks the last byte. Offset 1 with length 21 would read past the end of the buffer, so it
  // must give no value, as must a negative offset.
  const Case cases[] = {{0, 7, false}, {0, 8, false}, {0, static_cast<int>(header.size()) - 1, false},
                        {0, static_cast<int>(header.size()), true}, {-1, 10, false},
                        {1, static_cast<int>(header.size()), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.off) + "+" + std::to_string(c.len));
    EXPECT_EQ(reader.ReadInfos(header, c.off, c.len).has_value(), c.expected);
  }
}

}  // namespace
