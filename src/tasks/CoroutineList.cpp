/*
 * Keeps registered records packed in slots 0 to count_ - 1 and stores each one's slot in its
 * index_, so that Remove and Exist look at one slot instead of searching.
 */
#include "tasks/CoroutineList.h"

#include "tasks/Coroutines.h"

namespace qz {

CoroutineList::CoroutineList(int capacity) : coroutineInfos_(static_cast<std::size_t>(capacity)) {}

void CoroutineList::Add(const std::shared_ptr<CoroutineInfo>& coroutineInfo) {
  if (count_ == capacity()) coroutineInfos_.resize(coroutineInfos_.size() + Coroutines::CAPACITY_ADD_SIZE);
  coroutineInfos_[static_cast<std::size_t>(count_)] = coroutineInfo;
  coroutineInfo->index_ = count_;
  ++count_;
}

void CoroutineList::Remove(CoroutineInfo* coroutineInfo) {
  if (!Exist(coroutineInfo)) return;
  auto slot = static_cast<std::size_t>(coroutineInfo->index_);
  auto last = static_cast<std::size_t>(count_ - 1);
  // Set before the slot is overwritten or reset, because that may drop the last reference and
  // destroy the record.
  coroutineInfo->index_ = -1;
  if (slot != last) {
    coroutineInfos_[slot] = std::move(coroutineInfos_[last]);
    coroutineInfos_[slot]->index_ = static_cast<int>(slot);
  }
  coroutineInfos_[last].reset();
  --count_;
}

bool CoroutineList::Exist(const CoroutineInfo* coroutineInfo) const {
  if (coroutineInfo == nullptr) return false;
  int index = coroutineInfo->index_;
  // Slots from count_ up are null, so capacity() is a sufficient bound.
  return index >= 0 && index < capacity() && coroutineInfos_[static_cast<std::size_t>(index)].get() == coroutineInfo;
}

}  // namespace qz
