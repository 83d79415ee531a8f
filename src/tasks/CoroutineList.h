#pragma once

#include <memory>
#include <vector>

namespace qz {

class CoroutineInfo;

// The registered tasks: an array that grows in fixed steps and never shrinks.
// Removal moves the last record into the freed slot, so adding, removing and
// the existence test take constant time. Every registered record's index
// equals its slot.
class CoroutineList {
 public:
  explicit CoroutineList(int capacity);

  int capacity() const { return static_cast<int>(coroutineInfos_.size()); }
  int count() const { return count_; }
  const std::shared_ptr<CoroutineInfo>& at(int slot) const { return coroutineInfos_[static_cast<std::size_t>(slot)]; }

  void Add(const std::shared_ptr<CoroutineInfo>& coroutineInfo);
  // Does nothing for a record that is not in this list.
  void Remove(CoroutineInfo* coroutineInfo);
  bool Exist(const CoroutineInfo* coroutineInfo) const;

 private:
  std::vector<std::shared_ptr<CoroutineInfo>> coroutineInfos_;  // length = capacity
  int count_ = 0;
};

}  // namespace qz
