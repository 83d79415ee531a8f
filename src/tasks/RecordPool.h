#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace qz {

// Memory for task records: blocks of two sizes, each starting on a cache
// line, carved in order from large slabs, so that the records of tasks
// started together lie together and apart from everything else (the engine
// then streams them in when it steps the tasks in order). A record is one
// small block, one cache line; larger requests up to kBlockSize get a large
// block. Freed blocks are reused, newest first. The pool lives until the
// program ends: a record may be let go of during static destruction.
class RecordPool {
 public:
  static constexpr std::size_t kSmallBlockSize = 64;
  static constexpr std::size_t kBlockSize = 256;
  static constexpr std::size_t kAlignment = 64;

  static RecordPool& Instance();

  // Larger requests are served by the general heap. Deallocate must be given
  // the size the block was asked for with.
  void* Allocate(std::size_t size);
  void Deallocate(void* block, std::size_t size);

 private:
  static constexpr std::size_t kSlabSize = 256 * 1024;
  struct Slab {
    alignas(kAlignment) std::byte bytes[kSlabSize];
  };
  // The blocks of one size.
  struct Blocks {
    std::size_t blockSize;
    std::vector<std::unique_ptr<Slab>> slabs;
    std::size_t carvedInLastSlab = 0;  // bytes
    std::vector<void*> freeBlocks;

    void* Take();
    void* Carve();
  };

  RecordPool() = default;
  Blocks& BlocksFor(std::size_t size) { return size <= kSmallBlockSize ? small_ : large_; }

  std::mutex mutex_;  // records may be let go of on any thread
  Blocks small_{kSmallBlockSize, {}, kSlabSize, {}};
  Blocks large_{kBlockSize, {}, kSlabSize, {}};
};

// Allocates from RecordPool; for std::allocate_shared.
template <class T>
struct RecordAllocator {
  using value_type = T;

  RecordAllocator() = default;
  template <class U>
  RecordAllocator(const RecordAllocator<U>& /*other*/) {}

  T* allocate(std::size_t count) { return static_cast<T*>(RecordPool::Instance().Allocate(count * sizeof(T))); }
  void deallocate(T* memory, std::size_t count) { RecordPool::Instance().Deallocate(memory, count * sizeof(T)); }
  template <class U>
  bool operator==(const RecordAllocator<U>& /*other*/) const {
    return true;
  }
};

}  // namespace qz
