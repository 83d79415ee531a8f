/*
 * Serves small and large blocks from separate free lists, cutting a new block from the newest slab
 * only when the matching list is empty. Requests above kBlockSize bypass the lists and the mutex,
 * so the size given to Deallocate decides where the memory goes back.
 */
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
  return BlocksFor(size).Take();
}

void RecordPool::Deallocate(void* block, std::size_t size) {
  if (size > kBlockSize) {
    ::operator delete(block, std::align_val_t{kAlignment});
    return;
  }
  std::lock_guard lock(mutex_);
  BlocksFor(size).freeBlocks.push_back(block);
}

void* RecordPool::Blocks::Take() {
  if (freeBlocks.empty()) return Carve();
  void* block = freeBlocks.back();
  freeBlocks.pop_back();
  return block;
}

void* RecordPool::Blocks::Carve() {
  // carvedInLastSlab starts at kSlabSize, so the first call makes a slab; 64-byte blocks fill it
  // after 4096 calls.
  if (carvedInLastSlab + blockSize > kSlabSize) {
    slabs.push_back(std::make_unique<Slab>());
    carvedInLastSlab = 0;
  }
  void* block = slabs.back()->bytes + carvedInLastSlab;
  carvedInLastSlab += blockSize;
  return block;
}

}  // namespace qz
