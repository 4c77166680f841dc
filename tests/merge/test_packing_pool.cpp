// Packing snippet texts on worker threads gives what packing them one by one
// on the caller's thread gives.
#include "merge/packing_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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
std::size_t SubmitText(PackingPool& pool, std::vector<std::uint8_t> text) {
  return pool.Submit([t = std::move(text)](PackingCoders& coders) { return PackContent(coders.packer, t); });
}

TEST(PackingPool, AnyWorkerCountGivesTheBytesOfPackingOneByOne) {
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
    PackingPool pool(workers);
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

TEST(PackingPool, ClearAndTheEndDropWhatNoWorkerStarted) {
  std::mt19937 rng(11);
  const std::vector<std::uint8_t> text = Text(rng, 30000, false);
  Mv1Compressor coder;
  const PackedContent expected = PackContent(coder, text);
  PackingPool pool(2);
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
TEST(PackingPool, ClearWaitsForAJobAWorkerIsPacking) {
  PackingPool pool(1);
  std::atomic<bool> started{false}, release{false}, finished{false}, secondRan{false};
  pool.Submit([&](PackingCoders&) {
    started = true;
    while (!release) std::this_thread::yield();
    PackedContent c;
    c.bytes.assign(4096, 7);  // written into the job's record after the wait
    finished = true;
    return c;
  });
  pool.Submit([&](PackingCoders&) {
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

}  // namespace
}  // namespace morv
