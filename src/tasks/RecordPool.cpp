#include "tasks/RecordPool.h"

#include <new>

namespace qz {

RecordPool& RecordPool::Instance() {
  // Built in static storage and never destroyed.
  alignas(RecordPool) static std::byte storage[sizeof(RecordPool)];
  static RecordPool* const pool = ::new (storage) RecordPool();
  return *pool;
}

void* RecordPool::Allocate(std::size_t size) {
  if (size > kBlockSize) return ::operator new(size, std::align_val_t{kAlignment});
  std::lock_guard lock(mutex_);
  if (freeBlocks_.empty()) return Carve();
  void* block = freeBlocks_.back();
  freeBlocks_.pop_back();
  return block;
}

void RecordPool::Deallocate(void* block, std::size_t size) {
  if (size > kBlockSize) {
    ::operator delete(block, std::align_val_t{kAlignment});
    return;
  }
  std::lock_guard lock(mutex_);
  freeBlocks_.push_back(block);
}

void* RecordPool::Carve() {
  if (carvedInLastSlab_ == kBlocksPerSlab) {
    slabs_.push_back(std::make_unique<Slab>());
    carvedInLastSlab_ = 0;
  }
  return slabs_.back()->bytes + kBlockSize * carvedInLastSlab_++;
}

}  // namespace qz
