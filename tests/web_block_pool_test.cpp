// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// The browser build's block pool (its operator new), tested natively over a
// counting upstream allocator.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "web/block_pool.hpp"

namespace {

// Counts what the pool takes and gives back; what the pool keeps (its
// slabs, by design) is freed when each test ends.
struct Counting {
    static inline int live = 0;
    static inline int calls = 0;
    static inline bool fail = false;
    static inline std::set<void*> held;
    static void* allocate(std::size_t n) {
        ++calls;
        if (fail) return nullptr;
        ++live;
        void* p = std::aligned_alloc(16, (n + 15) / 16 * 16);
        held.insert(p);
        return p;
    }
    static void release(void* p) {
        --live;
        held.erase(p);
        std::free(p);
    }
    static void free_all() {
        for (void* p : held) std::free(p);
        held.clear();
    }
};

using Pool = tq::web::BlockPool<Counting, 16>;

class BlockPoolTest : public ::testing::Test {
protected:
    void SetUp() override {
        Counting::live = Counting::calls = 0;
        Counting::fail = false;
    }
    void TearDown() override { Counting::free_all(); }
};

TEST_F(BlockPoolTest, EverySizeAlignedWritableAndReused) {
    Pool pool;
    for (std::size_t n : {0, 1, 7, 15, 16, 17, 31, 32, 100, 511, 512, 513, 4096, 70000, 300000}) {
        SCOPED_TRACE(n);
        void* p = pool.take(n);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 16, 0u);
        std::memset(p, 0xab, n);
        pool.give(p);
        // Small blocks come back from their class's list; large ones are new.
        void* q = pool.take(n);
        if (n <= Pool::max_small) {
            EXPECT_EQ(q, p);
        }
        pool.give(q);
    }
    pool.give(nullptr);
    // Only the slab stays upstream: every large block went back.
    EXPECT_EQ(Counting::live, 1);
}

TEST_F(BlockPoolTest, RandomChurnNeverOverlapsOrCorrupts) {
    Pool pool;
    std::mt19937 rng(7);
    struct Block {
        std::size_t n;
        unsigned char fill;
    };
    std::map<char*, Block> live;
    std::vector<char*> order;
    auto check = [&](char* p, const Block& b) {
        for (std::size_t i = 0; i < b.n; ++i)
            if (static_cast<unsigned char>(p[i]) != b.fill) return false;
        return true;
    };
    for (int step = 0; step < 20000; ++step) {
        if (order.empty() || rng() % 3 != 0) {
            // Mostly small, now and then larger than the small classes.
            std::size_t n = rng() % 8 == 0 ? rng() % 3000 : rng() % 600;
            char* p = static_cast<char*>(pool.take(n));
            ASSERT_NE(p, nullptr);
            ASSERT_EQ(reinterpret_cast<std::uintptr_t>(p) % 16, 0u);
            // No overlap with the blocks around it.
            auto after = live.lower_bound(p);
            if (after != live.end()) {
                ASSERT_LE(p + n, after->first);
            }
            if (after != live.begin()) {
                auto before = std::prev(after);
                ASSERT_LE(before->first + before->second.n, p);
            }
            unsigned char fill = static_cast<unsigned char>(rng());
            std::memset(p, fill, n);
            live[p] = {n, fill};
            order.push_back(p);
        } else {
            std::size_t k = rng() % order.size();
            char* p = order[k];
            order[k] = order.back();
            order.pop_back();
            ASSERT_TRUE(check(p, live[p])) << "a block was written over while live";
            live.erase(p);
            pool.give(p);
        }
    }
    for (auto& [p, b] : live) {
        ASSERT_TRUE(check(p, b));
        pool.give(p);
    }
}

TEST_F(BlockPoolTest, UpstreamOutOfMemoryIsNull) {
    Pool pool;
    Counting::fail = true;
    EXPECT_EQ(pool.take(24), nullptr);
    EXPECT_EQ(pool.take(100000), nullptr);
    EXPECT_EQ(pool.take(SIZE_MAX), nullptr);
    EXPECT_EQ(pool.take(SIZE_MAX - 8), nullptr);
    Counting::fail = false;
    // A size so large that its header would wrap never reaches upstream.
    const int before = Counting::calls;
    EXPECT_EQ(pool.take(SIZE_MAX - 8), nullptr);
    EXPECT_EQ(Counting::calls, before);
    void* p = pool.take(24);
    EXPECT_NE(p, nullptr);
    pool.give(p);
}

}  // namespace
