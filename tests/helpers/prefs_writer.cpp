// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// One copy of the game's preferences writing, for the tests that run two at
// once: opens the store, then in each round N = 1, 2, 3, ... saves the
// progress key "HighScore" (rising: 100 + N with --high, a small value that
// would lower it with --low) and then "<name>-Count" = N, until killed or
// `limit` rounds are done. Each save that returned ok is reported on standard output
// as one line, "c N" or "h N", written whole (a kill never tears one).
//   prefs_writer PATH NAME --high|--low [LIMIT]
// Exit 3: the store warned; 4: a save failed; 2: bad arguments.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "services/prefs.hpp"

namespace {

void report(char kind, long n) {
    char line[32];
    int len = std::snprintf(line, sizeof line, "%c %ld\n", kind, n);
    while (::write(1, line, static_cast<std::size_t>(len)) < 0) {
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4 || (std::strcmp(argv[3], "--high") != 0 && std::strcmp(argv[3], "--low") != 0)) {
        std::fprintf(stderr, "usage: prefs_writer PATH NAME --high|--low [LIMIT]\n");
        return 2;
    }
    const bool high = std::strcmp(argv[3], "--high") == 0;
    const long limit = argc > 4 ? std::atol(argv[4]) : -1;
    auto opened = tq::FilePreferences::open(argv[1], [](const std::string& w) {
        std::fprintf(stderr, "warning: %s\n", w.c_str());
        std::_Exit(3);
    }, {"HighScore"});
    if (!opened) {
        std::fprintf(stderr, "%s\n", opened.error().message.c_str());
        return 4;
    }
    tq::FilePreferences& prefs = opened.value();
    const std::string count_key = std::string(argv[2]) + "-Count";
    std::int32_t n = prefs.get_int(count_key, 0);
    for (long round = 0; limit < 0 || round < limit; ++round) {
        ++n;
        const std::int32_t score = high ? 100 + n : n % 5;
        if (tq::Status st = prefs.set_int("HighScore", score); !st) {
            std::fprintf(stderr, "%s\n", st.message().c_str());
            return 4;
        }
        report('h', score);
        if (tq::Status st = prefs.set_int(count_key, n); !st) {
            std::fprintf(stderr, "%s\n", st.message().c_str());
            return 4;
        }
        report('c', n);
    }
    return 0;
}
