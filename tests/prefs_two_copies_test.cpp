// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// Two running copies of the game on one preferences file, as real processes:
// one writes steadily the whole time; the other is started, SIGKILLed at a
// random moment of its writing, and started again, over and over. After
// every kill the file must hold every write either copy reported done (no
// lost write) and a HighScore no lower than any copy stored (no lowered
// progress), though the steady copy keeps saving small scores from its own
// memory. The copies are tests/helpers/prefs_writer.
//
// TQ_PREFS_KILLS raises the number of kills (scripts/soak-prefs); the
// default keeps the test short.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "services/prefs.hpp"

namespace {

namespace fs = std::filesystem;

struct Copy {
    pid_t pid = -1;
    int out = -1;         // its reports
    std::string pending;  // a line not yet whole
    long last_count = 0;  // the last "c N" it reported
    long best_score = 0;  // the highest "h N" it reported
    long writes = 0;      // saves reported done

    void take(const char* data, std::size_t n) {
        pending.append(data, n);
        std::size_t nl;
        while ((nl = pending.find('\n')) != std::string::npos) {
            std::istringstream line(pending.substr(0, nl));
            pending.erase(0, nl + 1);
            char kind = 0;
            long v = 0;
            line >> kind >> v;
            ++writes;
            if (kind == 'c') last_count = v;
            if (kind == 'h') best_score = std::max(best_score, v);
        }
    }
    // Everything it has reported so far (all of it, once it has ended).
    void drain(bool until_end) {
        char buf[4096];
        for (;;) {
            ssize_t n = ::read(out, buf, sizeof buf);
            if (n > 0) {
                take(buf, static_cast<std::size_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno == EAGAIN && until_end) {
                // The pipe is non-blocking; wait for the end of a dead copy's output.
                usleep(100);
                continue;
            }
            return;
        }
    }
    // Waits (up to a minute, however busy the machine) until it has reported a save.
    void wait_for_a_save() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (writes == 0 && std::chrono::steady_clock::now() < until) {
            pollfd p{out, POLLIN, 0};
            ::poll(&p, 1, 10);
            drain(false);
        }
    }
};

// A copy writing until killed, or `rounds` rounds when given; as user
// `as` when it is not 0 (this process must be root then).
Copy start(const std::string& path, const std::string& name, const char* mode, const char* rounds = nullptr,
           uid_t as = 0) {
    int fds[2];
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    Copy c;
    c.pid = ::fork();
    if (c.pid == 0) {
        ::dup2(fds[1], 1);
        if (as != 0 && (::setgroups(0, nullptr) != 0 || ::setgid(as) != 0 || ::setuid(as) != 0)) ::_exit(126);
        ::execl(TQ_PREFS_WRITER, TQ_PREFS_WRITER, path.c_str(), name.c_str(), mode, rounds, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
    c.out = fds[0];
    return c;
}

// "killed" when we killed it, else how it ended by itself.
std::string ended(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return "killed";
    return "status " + std::to_string(status) + " (exit 3: a warning, 4: a failed save)";
}

void sleep_micros(double us) {
    timespec ts{static_cast<time_t>(us / 1e6), static_cast<long>(std::fmod(us, 1e6) * 1000.0)};
    while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

TEST(PrefsTwoCopies, KillingOneWhileTheOtherWritesLosesNothingAndLowersNothing) {
    const char* env = std::getenv("TQ_PREFS_KILLS");
    const long kills = env && std::atol(env) > 0 ? std::atol(env) : 150;
    std::mt19937 rng(0x2c0b1e5);
    std::uniform_real_distribution<double> log_delay(std::log(50.0), std::log(30000.0));

    std::string dir = ::testing::TempDir() + "tq-prefs-two-XXXXXX";
    ASSERT_NE(::mkdtemp(dir.data()), nullptr) << std::strerror(errno);
    const std::string path = dir + "/prefs.json";

    Copy steady = start(path, "Steady", "--low");
    long lost = 0, lowered = 0, checked_writes = 0, kills_done = 0;
    long best = 0;
    long restarted_count = 0;
    for (long round = 0; round < kills; ++round) {
        Copy victim = start(path, "Victim", "--high");
        // Mostly killed at any moment; one time in four only once a save
        // went through, so that its progress moves on however busy the machine.
        if (round % 4 == 3) victim.wait_for_a_save();
        sleep_micros(std::exp(log_delay(rng)));
        ::kill(victim.pid, SIGKILL);
        ASSERT_EQ(ended(victim.pid), "killed");
        victim.drain(false);
        ::close(victim.out);
        steady.drain(false);
        ++kills_done;
        // The steady copy is still at it.
        int status = 0;
        ASSERT_EQ(::waitpid(steady.pid, &status, WNOHANG), 0) << "the steady copy ended, status " << status;

        std::ifstream in(path, std::ios::binary);
        if (!in) continue;  // nothing saved yet
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto parsed = tq::parse_prefs(bytes, path);
        ASSERT_TRUE(parsed.ok()) << parsed.error().message;
        auto value = [&](const char* key) {
            auto it = parsed.value().find(key);
            return it == parsed.value().end() ? 0L : static_cast<long>(it->second);
        };
        best = std::max({best, victim.best_score, steady.best_score});
        restarted_count = std::max(restarted_count, victim.last_count);
        checked_writes += victim.writes;
        // Each copy's own counter only grows; the file must hold at least
        // the last value it reported saved.
        if (value("Victim-Count") < restarted_count) ++lost;
        if (value("Steady-Count") < steady.last_count) ++lost;
        if (value("HighScore") < best) ++lowered;
    }
    ::kill(steady.pid, SIGKILL);
    ASSERT_EQ(ended(steady.pid), "killed");
    steady.drain(false);
    ::close(steady.out);
    checked_writes += steady.writes;

    std::cout << "two copies: " << kills_done << " kills, " << checked_writes << " writes reported done, " << lost
              << " lost, " << lowered << " lowered (HighScore " << best << ")\n";
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(lowered, 0);
    EXPECT_GT(restarted_count, 0) << "the killed copy never got a save through";
    EXPECT_GT(steady.last_count, 0);

    // A copy started afterwards removes what the killed ones left behind.
    {
        auto again = tq::FilePreferences::open(path, [](const std::string& w) { ADD_FAILURE() << w; }, {"HighScore"});
        ASSERT_TRUE(again.ok());
        EXPECT_GE(again.value().get_int("HighScore", 0), best);
    }
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"prefs.json", "prefs.json.lock"}));
    std::error_code ec;
    fs::remove_all(dir, ec);
}

// A lock file the copies cannot open for writing (a folder at its name, a
// file of mode 0400) is opened for reading and locked all the same: two
// copies racing from the start never lower HighScore.
TEST(PrefsTwoCopies, ALockThatCannotBeWrittenStillKeepsThemApart) {
    const bool root = ::geteuid() == 0;
    const uid_t nobody = 65534;
    struct Case {
        const char* name;
        std::function<void(const std::string& lock)> make;
        uid_t as;  // the copies' user (0: this process's)
    };
    const Case cases[] = {
        {"a folder at the lock's name", [](const std::string& lock) { fs::create_directory(lock); }, 0},
        {"a lock file of mode 0400",
         [&](const std::string& lock) {
             std::ofstream(lock).put('\n');
             ::chmod(lock.c_str(), 0400);
             if (root) {
                 EXPECT_EQ(::chown(lock.c_str(), nobody, nobody), 0);
             }
         },
         root ? nobody : 0},
    };
    const char* env = std::getenv("TQ_PREFS_RACES");
    const long races = env && std::atol(env) > 0 ? std::atol(env) : 50;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        long lowered = 0, lost = 0;
        long best = 0;
        for (long race = 0; race < races; ++race) {
            // The races are about the lock, not the disk: in memory, where
            // the system has a file system there, each save is quick.
            std::string dir = (::access("/dev/shm", W_OK) == 0 ? std::string("/dev/shm/") : ::testing::TempDir()) +
                              "tq-prefs-race-XXXXXX";
            ASSERT_NE(::mkdtemp(dir.data()), nullptr) << std::strerror(errno);
            if (c.as != 0) {
                ASSERT_EQ(::chown(dir.c_str(), c.as, c.as), 0) << std::strerror(errno);
            }
            const std::string path = dir + "/prefs.json";
            c.make(path + ".lock");
            Copy high = start(path, "High", "--high", "20", c.as);
            Copy low = start(path, "Low", "--low", "20", c.as);
            for (Copy* copy : {&high, &low}) {
                int status = 0;
                while (::waitpid(copy->pid, &status, 0) < 0 && errno == EINTR) {
                }
                ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
                    << "a copy ended with status " << status << " (exit 3: a warning, 4: a failed save, 126: no user)";
                copy->drain(true);
                ::close(copy->out);
            }
            std::ifstream in(path, std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            auto parsed = tq::parse_prefs(bytes, path);
            ASSERT_TRUE(parsed.ok()) << parsed.error().message;
            auto value = [&](const char* key) {
                auto it = parsed.value().find(key);
                return it == parsed.value().end() ? 0L : static_cast<long>(it->second);
            };
            best = high.best_score;
            if (value("HighScore") < high.best_score) ++lowered;
            if (value("High-Count") < high.last_count || value("Low-Count") < low.last_count) ++lost;
            std::error_code ec;
            fs::remove_all(dir, ec);
        }
        std::cout << "two copies, " << c.name << ": " << races << " races, " << lowered << " lowered, " << lost
                  << " lost (HighScore " << best << ")\n";
        EXPECT_EQ(lowered, 0);
        EXPECT_EQ(lost, 0);
    }
}

}  // namespace
