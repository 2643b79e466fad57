// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// The browser build's operator new and delete: small blocks by size class
// (block_pool.hpp) over the C library's malloc. In the browser a malloc and a
// free cost several times what they cost natively against the rest of the
// game's work, and the core makes many small blocks (each scene load builds
// and drops a tree of strings and JSON values); a free list per size makes
// most of them a few loads and stores. The over-aligned forms of new keep
// the library's own (they pair with their own delete).
#include <cstdlib>
#include <new>

#include "web/block_pool.hpp"

#if defined(__EMSCRIPTEN_PTHREADS__) || defined(_REENTRANT)
#error "the block pool is single-threaded"
#endif

namespace {

struct Malloc {
    static void* allocate(std::size_t n) { return std::malloc(n); }
    static void release(void* p) { std::free(p); }
};

constinit tq::web::BlockPool<Malloc, __STDCPP_DEFAULT_NEW_ALIGNMENT__> pool;

void* allocate(std::size_t n) {
    for (;;) {
        if (void* p = pool.take(n)) return p;
        std::new_handler h = std::get_new_handler();
        if (!h) throw std::bad_alloc();
        h();
    }
}

void* allocate_nothrow(std::size_t n) noexcept {
    try {
        return allocate(n);
    } catch (...) {
        return nullptr;
    }
}

}  // namespace

void* operator new(std::size_t n) { return allocate(n); }
void* operator new[](std::size_t n) { return allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return allocate_nothrow(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return allocate_nothrow(n); }
void operator delete(void* p) noexcept { pool.give(p); }
void operator delete[](void* p) noexcept { pool.give(p); }
void operator delete(void* p, std::size_t) noexcept { pool.give(p); }
void operator delete[](void* p, std::size_t) noexcept { pool.give(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { pool.give(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { pool.give(p); }
