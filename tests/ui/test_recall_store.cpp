// The recall store: lists newest first in one block of 1024 bytes, repeated
// texts moved to the front, the oldest entries of any list forgotten when
// the block is full.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/recall_store.h"

namespace morv {
namespace {

std::vector<std::string> List(int listNo) {
  std::vector<std::string> v;
  for (int i = 0; i < RecallCount(listNo); ++i) v.push_back(RecallItem(listNo, i).str());
  return v;
}

class RecallStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { RecallInit(); }
};

TEST_F(RecallStoreTest, ListsAreNewestFirstAndKeptApart) {
  EXPECT_EQ(RecallCount(1), 0);
  EXPECT_EQ(RecallItem(1, 0), "");
  RecallAdd(1, "alpha");
  RecallAdd(2, "other");
  RecallAdd(1, "beta");
  RecallAdd(1, "gamma");
  EXPECT_EQ(List(1), (std::vector<std::string>{"gamma", "beta", "alpha"}));
  EXPECT_EQ(List(2), (std::vector<std::string>{"other"}));
  EXPECT_EQ(RecallItem(1, 3), "");
  EXPECT_EQ(RecallItem(1, -1), "");
  EXPECT_EQ(RecallCount(3), 0);
  // The block: the start byte, then marker, list number, length and text.
  const auto& b = RecallStore.block;
  EXPECT_EQ(b[0], 0);
  EXPECT_EQ(b[1], 0);
  EXPECT_EQ(b[2], 1);
  EXPECT_EQ(b[3], 5);
  EXPECT_EQ(std::string(b.begin() + 4, b.begin() + 9), "gamma");
  EXPECT_EQ(RecallStore.used, 1u + 8 + 7 + 8 + 8);
}

TEST_F(RecallStoreTest, ARepeatedTextMovesToTheFrontOfItsOwnListOnly) {
  RecallAdd(1, "one");
  RecallAdd(1, "two");
  RecallAdd(2, "one");
  RecallAdd(1, "ONE");  // letter case counts
  RecallAdd(1, "one");
  EXPECT_EQ(List(1), (std::vector<std::string>{"one", "ONE", "two"}));
  EXPECT_EQ(List(2), (std::vector<std::string>{"one"}));
}

TEST_F(RecallStoreTest, EmptyTextsAndBadListNumbersAreIgnored) {
  RecallAdd(1, "");
  RecallAdd(0, "zero");
  RecallAdd(-1, "minus");
  RecallAdd(256, "too high");
  EXPECT_EQ(RecallStore.used, 1u);
  RecallAdd(255, "last list");
  EXPECT_EQ(List(255), (std::vector<std::string>{"last list"}));
}

TEST_F(RecallStoreTest, AFullBlockForgetsTheOldestEntriesOfAnyList) {
  RecallAdd(2, "oldest of list 2");
  RecallAdd(1, "old of list 1");
  std::vector<std::string> added;
  for (int i = 0; i < 8; ++i) {
    added.push_back(std::string(200, static_cast<char>('a' + i)));
    RecallAdd(3, added.back());
    EXPECT_LT(RecallStore.used, kRecallBlockBytes);
  }
  // 1 + 5 * 203 = 1016 bytes hold five texts of 200; a sixth would reach 1024.
  EXPECT_EQ(RecallCount(1), 0);
  EXPECT_EQ(RecallCount(2), 0);
  EXPECT_EQ(List(3), (std::vector<std::string>{added[7], added[6], added[5], added[4], added[3]}));
  EXPECT_EQ(RecallStore.used, 1016u);
  // 103 more bytes: the oldest text of 200 goes.
  RecallAdd(1, std::string(100, 'z'));
  EXPECT_EQ(List(3), (std::vector<std::string>{added[7], added[6], added[5], added[4]}));
  EXPECT_EQ(RecallStore.used, 916u);
  // Texts of 255, 254, ... 236 characters: the newest four (963 bytes with
  // the start byte) stay, everything older goes.
  for (int i = 0; i < 20; ++i) {
    RecallAdd(4, std::string(static_cast<std::size_t>(255 - i), static_cast<char>('A' + i)));
    EXPECT_LT(RecallStore.used, kRecallBlockBytes);
  }
  EXPECT_EQ(List(4), (std::vector<std::string>{std::string(236, 'T'), std::string(237, 'S'), std::string(238, 'R'),
                                               std::string(239, 'Q')}));
  EXPECT_EQ(RecallCount(1) + RecallCount(3), 0);
  EXPECT_EQ(RecallStore.used, 963u);
}

TEST_F(RecallStoreTest, ALongerTextIsCutTo255Characters) {
  RecallAdd(1, std::string(300, 'q'));
  EXPECT_EQ(RecallItem(1, 0), std::string(255, 'q'));
  RecallAdd(1, std::string(255, 'q'));  // the same text: moved, not doubled
  EXPECT_EQ(RecallCount(1), 1);
}

TEST_F(RecallStoreTest, InitEmptiesTheStore) {
  RecallAdd(1, "x");
  RecallInit();
  EXPECT_EQ(RecallCount(1), 0);
  EXPECT_EQ(RecallStore.used, 1u);
}

}  // namespace
}  // namespace morv
