// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// Small blocks by size class, for the browser build's operator new
// (src/web/heap.cpp). The core allocates and frees a great many small
// blocks (strings, map nodes, JSON values); the browser's general allocator
// costs far more per block than a free list. Each block carries a header word
// naming its class; blocks up to max_small bytes come from slabs and go back
// to their class's free list, larger ones go to the upstream allocator.
// Small blocks are never handed back upstream: they are kept for reuse.
//
// Single-threaded, like the browser build. Templated on the upstream
// allocator so that it can be tested natively.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tq::web {

// Upstream: a type with static void* allocate(std::size_t) (null when out of
// memory) and static void release(void*), whose blocks are aligned to at least
// `Align` bytes.
template <class Upstream, std::size_t Align>
class BlockPool {
    static_assert(Align >= sizeof(void*) && (Align & (Align - 1)) == 0, "alignment: a power of two, a pointer at least");

public:
    static constexpr std::size_t align = Align;
    static constexpr std::size_t max_small = 512;
    static constexpr std::size_t slab_bytes = 64 * 1024;

    // A block of at least `n` bytes aligned to `Align`, or null when upstream
    // has no memory left.
    void* take(std::size_t n) {
        if (n > max_small) {
            if (n > SIZE_MAX - 2 * Align) return nullptr;
            void* raw = Upstream::allocate(n + Align);
            if (!raw) return nullptr;
            header(raw) = large;
            return static_cast<char*>(raw) + Align;
        }
        const std::size_t c = n == 0 ? 1 : (n + Align - 1) / Align;
        if (Free* f = free_[c]) {
            free_[c] = f->next;
            return f;
        }
        const std::size_t need = (c + 1) * Align;
        if (static_cast<std::size_t>(end_ - next_) < need) {
            char* slab = static_cast<char*>(Upstream::allocate(slab_bytes));
            if (!slab) return nullptr;
            next_ = slab;
            end_ = slab + slab_bytes;
        }
        char* block = next_;
        next_ += need;
        header(block) = c;
        return block + Align;
    }

    // Gives back a block from take() (null is ignored).
    void give(void* p) {
        if (!p) return;
        char* block = static_cast<char*>(p) - Align;
        const std::size_t c = header(block);
        if (c == large) {
            Upstream::release(block);
            return;
        }
        Free* f = static_cast<Free*>(p);
        f->next = free_[c];
        free_[c] = f;
    }

private:
    struct Free {
        Free* next;
    };
    static constexpr std::size_t classes = max_small / Align;
    static constexpr std::size_t large = 0;

    static std::size_t& header(void* block) { return *static_cast<std::size_t*>(block); }

    Free* free_[classes + 1] = {};
    char* next_ = nullptr;
    char* end_ = nullptr;
};

}  // namespace tq::web
