// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// The browser build's memcmp (compat/memcmp_words.hpp) in place of the C
// library's byte-by-byte one: the linker takes a program's own definition
// before the library's. Built with -fno-builtin (cmake/web.cmake), so that
// the compiler never turns its body back into a call to memcmp.
#include "web/compat/memcmp_words.hpp"

extern "C" int memcmp(const void* a, const void* b, std::size_t n) { return tq::compat::memcmp_words(a, b, n); }
