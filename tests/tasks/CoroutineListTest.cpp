/*
 * Tests CoroutineList, which keeps its records packed in the first count() slots and stores each
 * record's slot in its index(). Removal fills the gap with the last record, so order is not kept.
 * Most tests use bare records without a scheduler; the last one checks growth and removal through
 * running tasks.
 */
#include "tasks/CoroutineList.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tasks/Coroutines.h"
#include "tasks/TaskFixture.h"

namespace qz::testing {
namespace {

std::vector<std::shared_ptr<CoroutineInfo>> Records(int count) {
  std::vector<std::shared_ptr<CoroutineInfo>> records;
  for (int i = 0; i < count; ++i) records.push_back(std::make_shared<CoroutineInfo>());
  return records;
}

// Checks both halves of the rule: a used slot's record knows its own slot, and slots from count()
// up to capacity() are null, so a removed record isn't left behind there.
void ExpectIndexesMatchSlots(const CoroutineList& list) {
  for (int slot = 0; slot < list.count(); ++slot) EXPECT_EQ(list.at(slot)->index(), slot);
  for (int slot = list.count(); slot < list.capacity(); ++slot) EXPECT_EQ(list.at(slot), nullptr);
}

TEST(CoroutineListTest, RemovalMovesTheLastRecordIntoTheFreedSlot) {
  CoroutineList list(4);
  auto records = Records(4);
  for (auto& record : records) list.Add(record);

  // Slots go from 0 1 2 3 to 0 3 2. Removing record 3 from slot 1 then gives 0 2, and removing
  // record 2, now last, leaves 0.
  list.Remove(records[1].get());
  EXPECT_EQ(list.count(), 3);
  EXPECT_EQ(records[1]->index(), -1);
  EXPECT_EQ(list.at(1), records[3]);
  ExpectIndexesMatchSlots(list);

  list.Remove(records[3].get());  // now in the middle again
  list.Remove(records[2].get());  // the last one
  EXPECT_EQ(list.count(), 1);
  EXPECT_EQ(list.at(0), records[0]);
  ExpectIndexesMatchSlots(list);
  EXPECT_EQ(list.capacity(), 4);
}

TEST(CoroutineListTest, RemovingARecordThatIsNotInTheListDoesNothing) {
  CoroutineList list(4);
  CoroutineList other(4);
  auto records = Records(3);
  list.Add(records[0]);
  list.Add(records[1]);
  other.Add(records[2]);  // index 0 in the other list

  // This record's index is 0, but slot 0 of list holds records[0]. Going by the index alone would
  // remove the wrong record.
  list.Remove(records[2].get());
  list.Remove(records[1].get());
  // The index is already -1 from the first removal, so it must not be used as a slot.
  list.Remove(records[1].get());
  list.Remove(nullptr);
  EXPECT_EQ(list.count(), 1);
  EXPECT_EQ(list.at(0), records[0]);
  EXPECT_EQ(records[2]->index(), 0);
  EXPECT_FALSE(list.Exist(records[2].get()));
  EXPECT_TRUE(other.Exist(records[2].get()));
}

// The third record exceeds the two slots, so capacity grows by CAPACITY_ADD_SIZE and stays there
// even when the list is empty.
TEST(CoroutineListTest, NeverShrinks) {
  CoroutineList list(2);
  auto records = Records(3);
  for (auto& record : records) list.Add(record);
  EXPECT_EQ(list.capacity(), 2 + Coroutines::CAPACITY_ADD_SIZE);
  for (auto& record : records) list.Remove(record.get());
  EXPECT_EQ(list.count(), 0);
  EXPECT_EQ(list.capacity(), 2 + Coroutines::CAPACITY_ADD_SIZE);
}

TEST_F(TaskTest, The129thTaskGrowsTheListTo256Slots) {
  Trace trace;
  std::vector<std::shared_ptr<CoroutineInfo>> tasks;
  for (int i = 0; i < 128; ++i) tasks.push_back(Coroutines::Start(Forever(trace)));
  const CoroutineList& list = Coroutines::instance()->coroutineList();
  EXPECT_EQ(list.capacity(), 128);
  tasks.push_back(Coroutines::Start(Forever(trace)));
  EXPECT_EQ(list.capacity(), 256);
  EXPECT_EQ(Coroutines::coroutineCount(), 129);
  for (auto& task : tasks) EXPECT_TRUE(Coroutines::Exist(task));
  ExpectIndexesMatchSlots(list);

  // Stops the even positions 0 to 128, which are 65 of 129 tasks, so 64 remain. The step that
  // follows lets the stopped tasks end and leave the list.
  for (std::size_t i = 0; i < tasks.size(); i += 2) tasks[i]->Stop();
  loop.Step();
  EXPECT_EQ(Coroutines::coroutineCount(), 64);
  EXPECT_EQ(list.capacity(), 256);
  ExpectIndexesMatchSlots(list);
  for (std::size_t i = 0; i < tasks.size(); ++i) EXPECT_EQ(Coroutines::Exist(tasks[i]), i % 2 == 1) << i;
}

}  // namespace
}  // namespace qz::testing
