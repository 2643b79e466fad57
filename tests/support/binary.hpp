// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// Test support: runs the real `tapquest` binary in a folder of its own and
// collects its exit status, standard output and standard error.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tqtest {

// A fresh folder for the running test.
inline std::string temp_dir(const std::string& tag = "") {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string base = ::testing::TempDir();
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    std::string dir = base + "/tq-run-" + info->name() + (tag.empty() ? "" : "-" + tag);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

struct Exit {
    int status = -1;  // exit status, or -1 when ended by a signal
    int signal = 0;
    std::string err;  // standard error
    std::string out;  // standard output
    long max_rss_kb = 0;  // the most memory it held at once

    std::string describe() const {
        return signal ? "killed by signal " + std::to_string(signal) + " (" + strsignal(signal) + ")"
                      : "exit " + std::to_string(status);
    }
};

// Runs a game binary (`tapquest` or `tapquest-headless`) in `dir` (so no
// assets folder of the working directory is picked up) and waits for it.
// `stack_bytes` limits its stack; `file_bytes` the files it writes, as a
// full disk does (a write past it fails with EFBIG, not a signal).
inline Exit run_binary(const std::string& binary, const std::vector<std::string>& args,
                       const std::string& dir, std::optional<rlim_t> stack_bytes = std::nullopt,
                       std::optional<rlim_t> file_bytes = std::nullopt) {
    std::vector<std::string> argv_s{binary};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_s) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string out_path = dir + "/child.stdout", err_path = dir + "/child.stderr";

    pid_t pid = ::fork();
    if (pid == 0) {
        // Only async-signal-safe calls from here to exec.
        if (::chdir(dir.c_str()) != 0) ::_exit(126);
        int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(126);
        if (stack_bytes) {
            rlimit rl{*stack_bytes, *stack_bytes};
            if (::setrlimit(RLIMIT_STACK, &rl) != 0) ::_exit(126);
        }
        if (file_bytes) {
            rlimit rl{*file_bytes, *file_bytes};
            if (::setrlimit(RLIMIT_FSIZE, &rl) != 0 || ::signal(SIGXFSZ, SIG_IGN) == SIG_ERR) ::_exit(126);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    Exit e;
    if (pid < 0) {
        ADD_FAILURE() << "fork failed: " << std::strerror(errno);
        return e;
    }
    int ws = 0;
    rusage use{};
    while (::wait4(pid, &ws, 0, &use) < 0 && errno == EINTR) {
    }
    e.max_rss_kb = use.ru_maxrss;
    if (WIFEXITED(ws)) e.status = WEXITSTATUS(ws);
    if (WIFSIGNALED(ws)) e.signal = WTERMSIG(ws);
    e.out = read_file(out_path);
    e.err = read_file(err_path);
    // Whatever the input, the game ends by itself with 0 or 2.
    EXPECT_TRUE(e.signal == 0 && (e.status == 0 || e.status == 2))
        << "tapquest " << ::testing::PrintToString(args) << ": " << e.describe() << "\n" << e.err;
    return e;
}

inline Exit run_tapquest(const std::vector<std::string>& args, const std::string& dir,
                         std::optional<rlim_t> stack_bytes = std::nullopt) {
    return run_binary(TQ_BINARY, args, dir, stack_bytes);
}

inline Exit run_headless_binary(const std::vector<std::string>& args, const std::string& dir,
                                std::optional<rlim_t> file_bytes = std::nullopt) {
    return run_binary(TQ_HEADLESS_BINARY, args, dir, std::nullopt, file_bytes);
}

}  // namespace tqtest
