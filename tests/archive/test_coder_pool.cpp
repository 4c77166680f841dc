// Packing snippet texts on worker threads gives what packing them one by one
// on the caller's thread gives.
#include "archive/coder_pool.h"
#include "archive/packed_entry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <random>
#include <thread>

namespace morv {
namespace {

std::vector<std::uint8_t> Text(std::mt19937& rng, std::size_t size, bool random) {
  std::vector<std::uint8_t> t(size);
  const char* words[] = {"begin ", "end;\r\n", "procedure ", "var i: integer;\r\n", "writeln(i);\r\n"};
  std::size_t i = 0;
  while (i < size) {
    if (random) {
      t[i++] = static_cast<std::uint8_t>(rng());
    } else {
      for (const char* w = words[rng() % 5]; *w != '\0' && i < size; ++w) t[i++] = static_cast<std::uint8_t>(*w);
    }
  }
  return t;
}

// Queues the packing of a text.
std::size_t SubmitText(CoderPool<PackedContent>& pool, std::vector<std::uint8_t> text) {
  return pool.Submit([t = std::move(text)](PoolCoders& coders) { return PackContent(coders.packer, t); });
}

TEST(CoderPool, AnyWorkerCountGivesTheBytesOfPackingOneByOne) {
  std::mt19937 rng(7);
  std::vector<std::vector<std::uint8_t>> texts;
  texts.push_back({});                         // empty: stored, CRC 0
  texts.push_back(Text(rng, 3000, true));      // incompressible: stored as it is
  for (int i = 0; i < 40; ++i) texts.push_back(Text(rng, 100 + rng() % 20000, false));
  Mv1Compressor coder;
  std::vector<PackedContent> expected;
  for (const auto& t : texts) expected.push_back(PackContent(coder, t));
  EXPECT_EQ(expected[0].method, kMethodStored);
  EXPECT_TRUE(expected[0].bytes.empty());
  EXPECT_EQ(expected[1].method, kMethodStored);
  EXPECT_EQ(expected[1].bytes, texts[1]);
  EXPECT_EQ(expected[2].method, kMethodCompressed);
  EXPECT_LT(expected[2].bytes.size(), texts[2].size());

  for (const unsigned workers : {0u, 1u, 4u}) {
    CoderPool<PackedContent> pool(workers);
    // Two rounds: tickets go on after Clear; the second round is waited for
    // from the last ticket back, before the workers can have reached it.
    for (int round = 0; round < 2; ++round) {
      std::vector<std::size_t> tickets;
      for (const auto& t : texts) tickets.push_back(SubmitText(pool, t));
      for (std::size_t k = 0; k < texts.size(); ++k) {
        const std::size_t i = round == 0 ? k : texts.size() - 1 - k;
        const PackedContent& got = pool.Wait(tickets[i]);
        EXPECT_EQ(got.bytes, expected[i].bytes) << workers << " workers, text " << i;
        EXPECT_EQ(got.crc16, expected[i].crc16);
        EXPECT_EQ(got.method, expected[i].method);
        EXPECT_EQ(got.originalSize, static_cast<std::int32_t>(texts[i].size()));
        EXPECT_EQ(got.code, 0);
      }
      pool.Clear();
    }
  }
}

TEST(CoderPool, ClearAndTheEndDropWhatNoWorkerStarted) {
  std::mt19937 rng(11);
  const std::vector<std::uint8_t> text = Text(rng, 30000, false);
  Mv1Compressor coder;
  const PackedContent expected = PackContent(coder, text);
  CoderPool<PackedContent> pool(2);
  for (int i = 0; i < 50; ++i) SubmitText(pool, text);
  pool.Clear();  // nothing waited for: started jobs finish, the rest are dropped
  const std::size_t ticket = SubmitText(pool, text);
  EXPECT_EQ(pool.Wait(ticket).bytes, expected.bytes);
  pool.Clear();
  for (int i = 0; i < 50; ++i) SubmitText(pool, text);
  // The pool goes with jobs still queued.
}

// Clear with a job still in a worker's hands (one no one waited for) keeps
// its record until the worker is done with it, and drops the jobs no worker
// has taken yet.
TEST(CoderPool, ClearWaitsForAJobAWorkerIsPacking) {
  CoderPool<PackedContent> pool(1);
  std::atomic<bool> started{false}, release{false}, finished{false}, secondRan{false};
  pool.Submit([&](PoolCoders&) {
    started = true;
    while (!release) std::this_thread::yield();
    PackedContent c;
    c.bytes.assign(4096, 7);  // written into the job's record after the wait
    finished = true;
    return c;
  });
  pool.Submit([&](PoolCoders&) {
    secondRan = true;
    return PackedContent{};
  });
  while (!started) std::this_thread::yield();
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    release = true;
  });
  pool.Clear();
  EXPECT_TRUE(finished);
  releaser.join();
  const std::size_t next = SubmitText(pool, std::vector<std::uint8_t>{'a', 'b'});
  EXPECT_EQ(pool.Wait(next).originalSize, 2);
  EXPECT_FALSE(secondRan);
}

// A caller that takes each result in its turn and drops those it does not
// want keeps only what is in flight: a taken or dropped ticket has no result
// any more, a dropped job no worker has started never runs, and one a
// worker is running ends there, unwaited, while the pool goes on.
TEST(CoderPool, TakenAndDroppedTicketsLeaveOnlyWhatIsInFlight) {
  std::atomic<int> ran[4] = {0, 0, 0, 0};
  {
    CoderPool<PackedContent> pool(0);  // every job runs in Wait or Take
    std::vector<std::size_t> tickets;
    for (int i = 0; i < 4; ++i) {
      tickets.push_back(pool.Submit([&ran, i](PoolCoders&) {
        ++ran[i];
        PackedContent c;
        c.originalSize = i;
        return c;
      }));
    }
    pool.Drop(tickets[1]);
    EXPECT_EQ(pool.Take(tickets[2]).originalSize, 2);
    EXPECT_EQ(pool.Wait(tickets[2]).code, dos::kInvalidHandle);
    EXPECT_EQ(pool.Wait(tickets[1]).code, dos::kInvalidHandle);
    EXPECT_EQ(pool.Take(tickets[0]).originalSize, 0);
    EXPECT_EQ(pool.Wait(tickets[3]).originalSize, 3);
    EXPECT_EQ(ran[1], 0);
    EXPECT_EQ(ran[0] + ran[2] + ran[3], 3);
  }

  std::mt19937 rng(5);
  std::vector<std::vector<std::uint8_t>> texts;
  for (int i = 0; i < 200; ++i) texts.push_back(Text(rng, 50 + rng() % 3000, false));
  Mv1Compressor coder;
  CoderPool<PackedContent> pool(3);
  std::atomic<bool> release{false}, started{false};
  // A job still at work when its ticket is dropped: its record outlives
  // the drop until the job is done.
  const std::size_t slow = pool.Submit([&](PoolCoders&) {
    started = true;
    while (!release) std::this_thread::yield();
    PackedContent c;
    c.bytes.assign(1 << 16, 1);
    return c;
  });
  while (!started) std::this_thread::yield();
  pool.Drop(slow);
  std::deque<std::size_t> window;
  std::size_t next = 0, taken = 0;
  while (taken < texts.size()) {
    while (next < texts.size() && window.size() < 8) window.push_back(SubmitText(pool, texts[next++]));
    const std::size_t ticket = window.front();
    window.pop_front();
    if (taken % 5 == 4) {
      pool.Drop(ticket);
    } else {
      EXPECT_EQ(pool.Take(ticket).bytes, PackContent(coder, texts[taken]).bytes) << taken;
    }
    if (taken == 100) release = true;
    ++taken;
  }
}

// What the pool holds of a ticket goes as soon as it is of no more use,
// even behind a job still queued: the job's captures once it has run, its
// result once it is taken or dropped, a dropped job that never ran whole.
TEST(CoderPool, ATakenOrDroppedTicketHoldsNothingBehindTheFront) {
  struct Held {
    std::shared_ptr<int> token;
    MessageCode code = 0;
  };
  const auto token = std::make_shared<int>(0);
  CoderPool<Held> pool(0);  // nothing runs but what is waited for
  auto submit = [&] { return pool.Submit([t = token](PoolCoders&) { return Held{t}; }); };
  const std::size_t first = submit(), second = submit(), third = submit();
  EXPECT_EQ(token.use_count(), 4);
  EXPECT_EQ(pool.Wait(second).token, token);  // its capture gone, its result holds the token
  EXPECT_EQ(token.use_count(), 4);
  pool.Drop(second);
  EXPECT_EQ(token.use_count(), 3);
  pool.Drop(third);
  EXPECT_EQ(token.use_count(), 2);
  EXPECT_EQ(pool.Take(first).token, token);
  EXPECT_EQ(token.use_count(), 1);
}

}  // namespace
}  // namespace morv
