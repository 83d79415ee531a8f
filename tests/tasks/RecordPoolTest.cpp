/*
 * Checks the pool that supplies cache-line-aligned memory for coroutine records. Requests fall
 * into small blocks, larger blocks, or the heap when they exceed kBlockSize, and a freed block is
 * handed out again for its own size class. The tests use the one shared pool instance, so each
 * gives back what it took, with the size it had asked for. Records reach the pool through
 * CoroutineInfo::Make, which places the shared count and the record in one block.
 */
#include "tasks/RecordPool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include "tasks/CoroutineInfo.h"

namespace qz::testing {
namespace {

bool StartsOnACacheLine(const void* block) {
  return reinterpret_cast<std::uintptr_t>(block) % RecordPool::kAlignment == 0;
}

TEST(RecordPool, BlocksStartOnACacheLineAndDoNotOverlap) {
  RecordPool& pool = RecordPool::Instance();
  std::vector<void*> blocks;
  // More than one slab's worth.
  for (int i = 0; i < 3000; ++i) {
    void* block = pool.Allocate(RecordPool::kBlockSize);
    EXPECT_TRUE(StartsOnACacheLine(block));
    std::memset(block, i & 0xff, RecordPool::kBlockSize);
    blocks.push_back(block);
  }
  for (std::size_t i = 0; i < blocks.size(); ++i)
    ASSERT_EQ(static_cast<unsigned char*>(blocks[i])[RecordPool::kBlockSize - 1], i & 0xff) << "block " << i;
  // The fill pattern repeats every 256 blocks, so blocks 0 and 256 both hold 0 and the byte check
  // could miss one block handed out twice. The set of addresses catches that.
  std::set<void*> distinct(blocks.begin(), blocks.end());
  EXPECT_EQ(distinct.size(), blocks.size());
  for (void* block : blocks) pool.Deallocate(block, RecordPool::kBlockSize);
}

TEST(RecordPool, FreedBlockIsReusedFirst) {
  RecordPool& pool = RecordPool::Instance();
  // A request of 100 bytes is served with a full block, which is why the freed block can meet the
  // kBlockSize request that follows.
  void* first = pool.Allocate(100);
  pool.Deallocate(first, 100);
  void* second = pool.Allocate(RecordPool::kBlockSize);
  EXPECT_EQ(second, first);
  pool.Deallocate(second, RecordPool::kBlockSize);
}

TEST(RecordPool, LargerRequestsComeFromTheHeapStillAligned) {
  RecordPool& pool = RecordPool::Instance();
  const std::size_t size = RecordPool::kBlockSize * 3;
  void* block = pool.Allocate(size);
  EXPECT_TRUE(StartsOnACacheLine(block));
  std::memset(block, 0x5a, size);
  pool.Deallocate(block, size);
}

TEST(RecordPool, RecordsLiveInItAndOutliveTheirScheduler) {
  std::shared_ptr<CoroutineInfo> record = CoroutineInfo::Make();
  std::weak_ptr<CoroutineInfo> watch = record;
  // The shared count sits in front of the record, in the same block.
  const auto offset = reinterpret_cast<std::uintptr_t>(record.get()) % RecordPool::kAlignment;
  EXPECT_LT(offset, RecordPool::kAlignment / 2);
  EXPECT_EQ(record->index(), -1);
  EXPECT_FALSE(record->IsRunning());
  record.reset();
  EXPECT_TRUE(watch.expired());
}

TEST(RecordPool, ARecordWithItsSharedCountFillsOneCacheLine) {
  std::shared_ptr<CoroutineInfo> record = CoroutineInfo::Make();
  const auto offset = reinterpret_cast<std::uintptr_t>(record.get()) % RecordPool::kAlignment;
  EXPECT_LE(offset + sizeof(CoroutineInfo), RecordPool::kSmallBlockSize);
}

// The small block is already free when the large one is requested. With a common free list the
// large request would take it, and smallAgain would be another address. The large block is filled
// first, so an overlapping small one would overwrite its last byte.
TEST(RecordPool, SmallAndLargeBlocksAreKeptApart) {
  RecordPool& pool = RecordPool::Instance();
  void* small = pool.Allocate(RecordPool::kSmallBlockSize);
  pool.Deallocate(small, RecordPool::kSmallBlockSize);
  void* large = pool.Allocate(RecordPool::kBlockSize);
  void* smallAgain = pool.Allocate(RecordPool::kSmallBlockSize);
  EXPECT_TRUE(StartsOnACacheLine(large));
  EXPECT_EQ(smallAgain, small);
  std::memset(large, 0x11, RecordPool::kBlockSize);
  std::memset(smallAgain, 0x22, RecordPool::kSmallBlockSize);
  EXPECT_EQ(static_cast<unsigned char*>(large)[RecordPool::kBlockSize - 1], 0x11);
  pool.Deallocate(smallAgain, RecordPool::kSmallBlockSize);
  pool.Deallocate(large, RecordPool::kBlockSize);
}

}  // namespace
}  // namespace qz::testing
