// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// A game killed in the middle of saving must never lose what it had already
// saved, nor leave a file that does not read back. A child process saves an
// ever-growing counter; the test kills it at random moments and reads the
// store back after every kill.
//
// TQ_PREFS_KILLS raises the number of kills for a soak run; TQ_PREFS_SEED
// replays a particular run.

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "services/prefs.hpp"

namespace {

namespace fs = std::filesystem;
using tq::FilePreferences;

constexpr int kDefaultKills = 1000;
constexpr std::uint32_t kDefaultSeed = 0x7a9e5eed;
constexpr int kFillerLevels = 40;
// The longest a child is left running before it is killed.
constexpr double kMaxRunMicros = 20000.0;

long env_number(const char* name, long fallback) {
    const char* v = std::getenv(name);
    if (!v || !*v) return fallback;
    char* end = nullptr;
    long n = std::strtol(v, &end, 10);
    return (*end == '\0' && n > 0) ? n : fallback;
}

// What the child tells the parent, one whole record per write (pipe writes
// this small are atomic, so a kill never tears one).
struct Report {
    enum Kind : std::int32_t { ready = 1, attempt = 2, done = 3 } kind;
    std::int32_t value;
};

void send(int fd, Report r) {
    while (::write(fd, &r, sizeof r) < 0 && errno == EINTR) {
    }
}

// Opens the store and saves counter+1, counter+2, ... until killed.
[[noreturn]] void run_saver(const std::string& path, int fd) {
    auto opened = FilePreferences::open(path, [](const std::string&) { ::_exit(3); });
    if (!opened) ::_exit(2);
    FilePreferences& prefs = opened.value();
    std::int32_t value = prefs.get_int("Counter", 0);
    send(fd, {Report::ready, value});
    for (;;) {
        ++value;
        send(fd, {Report::attempt, value});
        if (!prefs.set_int("Counter", value).ok()) ::_exit(4);
        send(fd, {Report::done, value});
    }
}

// Reads one report; false at end of input.
bool receive(int fd, Report& r) {
    char* p = reinterpret_cast<char*>(&r);
    std::size_t got = 0;
    while (got < sizeof r) {
        ssize_t n = ::read(fd, p + got, sizeof r - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

void sleep_micros(double us) {
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(us / 1e6);
    ts.tv_nsec = static_cast<long>(std::fmod(us, 1e6) * 1000.0);
    while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

std::string level_key(int i) { return "Level-" + std::to_string(i) + "-Stars"; }

TEST(PrefsCrash, KilledWhileSavingKeepsEverySavedValue) {
    const long kills = env_number("TQ_PREFS_KILLS", kDefaultKills);
    const auto seed = static_cast<std::uint32_t>(env_number("TQ_PREFS_SEED", kDefaultSeed));
    SCOPED_TRACE("TQ_PREFS_SEED=" + std::to_string(seed) + " TQ_PREFS_KILLS=" + std::to_string(kills));
    std::mt19937 rng(seed);
    // Spread over orders of magnitude, so that kills land in every step of a save.
    std::uniform_real_distribution<double> log_delay(0.0, std::log(kMaxRunMicros));
    std::uniform_int_distribution<int> pick(0, 9);

    std::string dir = testing::TempDir() + "tq-prefs-crash-XXXXXX";
    ASSERT_NE(::mkdtemp(dir.data()), nullptr) << std::strerror(errno);
    struct RemoveAfter {
        std::string dir;
        ~RemoveAfter() {
            std::error_code ec;
            fs::remove_all(dir, ec);
        }
    } remove_after{dir};
    const std::string path = dir + "/prefs.json";
    {
        // Other values in the file make each save longer, and must come through untouched.
        auto prefs = FilePreferences::open(path, [](const std::string& w) { ADD_FAILURE() << w; });
        ASSERT_TRUE(prefs.ok()) << prefs.error().message;
        for (int i = 0; i < kFillerLevels; ++i) ASSERT_TRUE(prefs.value().set_int(level_key(i), i * 7 - 100).ok());
    }

    std::int32_t stored = 0;
    long waited_for_a_save = 0;
    for (long round = 0; round < kills; ++round) {
        SCOPED_TRACE("kill " + std::to_string(round));
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(fds[0]);
            run_saver(path, fds[1]);
        }
        ::close(fds[1]);

        std::optional<std::int32_t> ready;
        std::int32_t last_attempt = stored, last_done = stored;
        auto take = [&](const Report& r) {
            if (r.kind == Report::ready) ready = r.value;
            if (r.kind == Report::attempt) last_attempt = r.value;
            if (r.kind == Report::done) last_done = r.value;
        };
        // Mostly kill while it saves; now and then while it is still opening the
        // store, and now and then only after a save went through, so the counter moves on.
        const int kind = pick(rng);
        const double delay = std::exp(log_delay(rng));
        Report r{};
        if (kind == 0) {
            sleep_micros(delay / 10);
        } else {
            bool need_done = kind == 1;
            while (receive(fds[0], r)) {
                take(r);
                if (need_done ? r.kind == Report::done : r.kind == Report::ready) break;
            }
            waited_for_a_save += need_done;
            sleep_micros(delay);
        }
        ::kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        while (receive(fds[0], r)) take(r);
        ::close(fds[0]);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the saver stopped by itself, status " << status << " (exit 3: warning, 4: failed save)";
        if (ready) {
            ASSERT_EQ(*ready, stored) << "the saver read a different counter";
        }

        // The file on disk reads back as it is, before the store gets to look at it.
        std::ifstream in(path, std::ios::binary);
        ASSERT_TRUE(in) << "the file is gone";
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto parsed = tq::parse_prefs(bytes, path);
        ASSERT_TRUE(parsed.ok()) << parsed.error().message;

        std::vector<std::string> warnings;
        auto prefs = FilePreferences::open(path, [&](const std::string& w) { warnings.push_back(w); });
        ASSERT_TRUE(prefs.ok()) << prefs.error().message;
        ASSERT_TRUE(warnings.empty()) << warnings.front();
        const std::int32_t now = prefs.value().get_int("Counter", 0);
        auto on_disk = parsed.value().find("Counter");
        ASSERT_EQ(on_disk == parsed.value().end() ? 0 : on_disk->second, now);
        // Every save that returned is there; nothing that was never saved is.
        ASSERT_GE(now, last_done) << "a save that had returned ok was lost";
        ASSERT_LE(now, last_attempt) << "the store holds a value nobody saved";
        for (int i = 0; i < kFillerLevels; ++i) ASSERT_EQ(prefs.value().get_int(level_key(i), 1000), i * 7 - 100) << i;
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        ASSERT_EQ(names, (std::vector<std::string>{"prefs.json", "prefs.json.lock"}))
            << "left-over temp files must go on open";
        stored = now;
    }
    // A run in which no save ever completed would have proved little.
    EXPECT_GE(stored, waited_for_a_save);
    RecordProperty("final_counter", stored);
}

}  // namespace
