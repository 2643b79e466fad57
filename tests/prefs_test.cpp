// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// The preferences store: keys and values, the file store's durability and
// privacy, what happens to damaged files, and failed writes.

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "services/prefs.hpp"

namespace {

namespace fs = std::filesystem;
using tq::FilePreferences;
using tq::MemoryPreferences;
using PrefMap = std::map<std::string, std::int32_t, std::less<>>;

// A fresh folder for one test, removed (permissions restored first) afterwards.
class ScratchDir {
public:
    // mkdtemp writes the generated name over the six X characters, so it needs a writable string,
    // and path_ is taken from it afterwards. A failure is recorded with ADD_FAILURE because the
    // ASSERT macros return from the function, which a constructor does not allow.
    ScratchDir() {
        std::string tmpl = testing::TempDir() + "tq-prefs-XXXXXX";
        if (!::mkdtemp(tmpl.data())) ADD_FAILURE() << "mkdtemp " << tmpl << ": " << std::strerror(errno);
        path_ = tmpl;
    }
    ~ScratchDir() {
        // Every filesystem call here takes an error code, since an exception leaving a destructor
        // would end the whole test program.
        std::error_code ec;
        ::chmod(path_.c_str(), 0700);
        // Some tests take permissions away from folders. Each folder is opened up when it is
        // reached, before increment steps into it, so its contents can then be listed and deleted.
        for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::end(it); it.increment(ec)) {
            if (it->is_directory(ec)) ::chmod(it->path().c_str(), 0700);
        }
        fs::remove_all(path_, ec);
    }
    // A copy would delete the same folder a second time, possibly while the first object is still
    // in use.
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return path_; }
    // Plain joining of text with nothing tidied up, so a trailing slash as in dir / "sub/" reaches
    // the store unchanged.
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// A file that cannot be opened gives no value, while an empty file gives an empty string. Tests
// comparing the result with expected bytes therefore fail if the file is missing.
std::optional<std::string> read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_bytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    // ASSERT returns from this helper only; the calling test carries on with the failure recorded.
    ASSERT_TRUE(out.good()) << path;
}

// Lists hidden names too, so left-over temp files beginning with a dot show up. It is sorted
// because a folder is listed in no fixed order.
std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

mode_t mode_of(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    // The mask drops the file type bits and keeps the permission bits: a regular file's 0100600
    // becomes 0600.
    return st.st_mode & 07777;
}

// Collects what a store reports. The sink holds a pointer to this object, so it must stay in place
// and outlive the store that was given the sink.
struct Warnings {
    std::vector<std::string> lines;
    std::function<void(const std::string&)> sink() {
        return [this](const std::string& w) { lines.push_back(w); };
    }
};

FilePreferences open_store(const std::string& path, Warnings& warnings) {
    auto r = FilePreferences::open(path, warnings.sink());
    // Thrown so that the test stops here and the others still run.
    if (!r) throw std::runtime_error("open " + path + ": " + r.error().message);
    // Calling value() on the moved result lets the store be moved out instead of copied.
    return std::move(r).value();
}

// A store that says nothing, at open or later.
FilePreferences open_quietly(const std::string& path) {
    // The callback captures nothing, so it can go on being called after this function has returned
    // the store, and any later warning still fails the test.
    auto r = FilePreferences::open(path, [](const std::string& w) { ADD_FAILURE() << "unexpected warning: " << w; });
    if (!r) throw std::runtime_error("open " + path + ": " + r.error().message);
    return std::move(r).value();
}

// Runs `body` in a child process that holds no root powers over files, so
// that permission bits apply even when the tests run as root. The body gets
// a folder of its own and reports failures as text.
void run_unprivileged(const std::function<void(const ScratchDir&, std::vector<std::string>&)>& body) {
    // Made by the parent, which also removes it when this function returns, after the child has
    // ended.
    ScratchDir dir;
    const bool root = ::geteuid() == 0;
    const uid_t nobody = 65534;
    // The folder belongs to root at this point, so it is handed to the user the child will become;
    // otherwise the child could not create files in it.
    if (root && ::chown(dir.path().c_str(), nobody, nobody) != 0) GTEST_SKIP() << "cannot chown to nobody";
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(fds[0]);
        // The child has its own copy of the test framework's state, so a failure recorded there
        // would not reach the parent. Failures are gathered as text and sent through the pipe.
        std::vector<std::string> failures;
        // The order matters: groups are given up first and the user last, because after setuid the
        // process no longer has the right to change its groups. setuid called by root also
        // replaces the saved user, so there is no way back.
        if (root && (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)) {
            failures.push_back("SKIP");
        } else if (::access(dir.path().c_str(), W_OK | X_OK) != 0) {
            failures.push_back("SKIP");  // the temp folder is out of nobody's reach
        } else {
            body(dir, failures);
        }
        std::string out;
        for (const auto& f : failures) out += f + '\n';
        ssize_t ignored = ::write(fds[1], out.data(), out.size());
        (void)ignored;
        ::_exit(0);
    }
    ::close(fds[1]);
    // Reads to the end before waiting for the child. The other way round, a child with more text
    // than the pipe holds would block in write while the parent waited for it. The end comes only
    // because the parent has closed its own writing end.
    std::string got;
    char buf[4096];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        got.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // A child that crashes or is killed may have sent nothing, which would look like a pass, so a
    // normal exit with status 0 is required as well.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    // The whole text must be the marker alone. Otherwise each line received becomes one failure,
    // so a message holding line breaks is reported as several.
    if (got == "SKIP\n") GTEST_SKIP() << "cannot run without root privileges here";
    std::istringstream lines(got);
    for (std::string line; std::getline(lines, line);) ADD_FAILURE() << line;
}

// Records a failure and goes on, like EXPECT. The text argument is evaluated only when the
// condition is false, and the do-while makes the macro act as one statement before a semicolon.
#define CHILD_EXPECT(failures, cond, what)                                         \
    do {                                                                           \
        if (!(cond)) (failures).push_back(std::string(#cond) + ": " + (what));     \
    } while (0)

// ---- keys ------------------------------------------------------------------

TEST(PrefKeys, OnlyOneTo64PrintableAsciiCharacters) {
    // Tests both sides of each limit: space (0x20) and ~ (0x7e) pass, 0x1f and 0x7f do not; 64
    // characters pass, 65 do not. The key with a NUL is given its length of 8, because a plain
    // literal would end at "nul".
    struct Case {
        std::string key;
        bool valid;
    } cases[] = {
        {"", false},
        {"a", true},
        {" ", true},
        {"~", true},
        {"HighScore", true},
        {"a\"b\\c/d~e", true},
        {std::string(64, 'k'), true},
        {std::string(65, 'k'), false},
        {"tab\there", false},
        {"new\nline", false},
        {std::string("nul\0byte", 8), false},
        {"del\x7f", false},
        {"\x1f", false},
        {"caf\xc3\xa9", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tq::valid_pref_key(c.key), c.valid) << '"' << c.key << '"';
    }
}

// A key that must be refused and the exact text of the refusal, shared by the tests of both stores
// so that they keep the same wording.
struct BadKeyCase {
    std::string key;
    std::string message;
};

const std::vector<BadKeyCase>& bad_key_cases() {
    // The message names the first offending byte, with its offset counted from 0 in bytes. In
    // "caf\xc3\xa9" that is 0xc3 at offset 3, though both bytes are shown escaped. A key that is
    // too long is shown by its first 64 characters and "...".
    static const std::vector<BadKeyCase> cases = {
        {"", "preference key \"\" is empty"},
        {"a\x01", "preference key \"a\\x01\" has byte 0x01 at offset 1 (only printable ASCII is allowed)"},
        {"new\nline", "preference key \"new\\x0aline\" has byte 0x0a at offset 3 (only printable ASCII is allowed)"},
        {"caf\xc3\xa9", "preference key \"caf\\xc3\\xa9\" has byte 0xc3 at offset 3 (only printable ASCII is allowed)"},
        {"\"q\"\x7f", "preference key \"\\\"q\\\"\\x7f\" has byte 0x7f at offset 3 (only printable ASCII is allowed)"},
        {std::string(65, 'k'), "preference key \"" + std::string(64, 'k') + "...\" is 65 characters long (at most 64)"},
    };
    return cases;
}

TEST(PrefKeys, MemoryStoreRejectsBadKeysNamingThem) {
    for (const auto& c : bad_key_cases()) {
        // A new store for each key, so an empty value map proves that this very key left nothing
        // behind.
        MemoryPreferences prefs;
        tq::Status st = prefs.set_int(c.key, 7);
        ASSERT_FALSE(st.ok()) << c.message;
        EXPECT_EQ(st.message(), c.message);
        EXPECT_TRUE(prefs.values().empty());
        EXPECT_FALSE(prefs.has(c.key));
    }
}

TEST(PrefKeys, FileStoreRejectsBadKeysWithoutTouchingTheFile) {
    ScratchDir dir;
    const std::string path = dir / "prefs.json";
    FilePreferences prefs = open_quietly(path);
    ASSERT_TRUE(prefs.set_int("Coins", 3).ok());
    // The exact bytes are kept for comparison, so even a rewrite with the same values in another
    // layout would be noticed.
    const auto before = read_bytes(path);
    for (const auto& c : bad_key_cases()) {
        tq::Status st = prefs.set_int(c.key, 7);
        ASSERT_FALSE(st.ok()) << c.message;
        EXPECT_EQ(st.message(), c.message);
        EXPECT_FALSE(prefs.has(c.key));
    }
    EXPECT_EQ(read_bytes(path), before);
    // Opened while the first store is still alive, so it shows what is on disk and not what that
    // store holds in memory.
    EXPECT_EQ(open_quietly(path).get_int("Coins", 0), 3);
}

// ---- the in-memory store -----------------------------------------------------

TEST(MemoryPrefs, StoresValuesAndFallsBack) {
    MemoryPreferences prefs;
    EXPECT_FALSE(prefs.has("Muted"));
    EXPECT_EQ(prefs.get_int("Muted", -5), -5);
    ASSERT_TRUE(prefs.set_int("Muted", 1).ok());
    ASSERT_TRUE(prefs.set_int("Min", INT32_MIN).ok());
    ASSERT_TRUE(prefs.set_int("Max", INT32_MAX).ok());
    // Zero is a stored value and not the same as absent: afterwards has() is true and get_int
    // gives 0 instead of the fallback -5.
    ASSERT_TRUE(prefs.set_int("Muted", 0).ok());
    EXPECT_TRUE(prefs.has("Muted"));
    EXPECT_EQ(prefs.get_int("Muted", -5), 0);
    EXPECT_EQ(prefs.get_int("Min", 0), INT32_MIN);
    EXPECT_EQ(prefs.get_int("Max", 0), INT32_MAX);
    // Comparing the whole map also shows that the failed lookup at the start did not insert its
    // fallback.
    EXPECT_EQ(prefs.values(), (PrefMap{{"Max", INT32_MAX}, {"Min", INT32_MIN}, {"Muted", 0}}));
}

// ---- the file store ------------------------------------------------------------

TEST(FilePrefs, ValuesSurviveReopening) {
    ScratchDir dir;
    const std::string path = dir / "prefs.json";
    // Besides both ends of the integer range, the keys cover what the file format could upset:
    // quotes and backslashes that JSON must escape, a slash and a tilde, a lone space, and the
    // longest length allowed.
    const PrefMap values = {
        {"HighScore", 123456}, {"Min", INT32_MIN}, {"Max", INT32_MAX}, {"Zero", 0}, {"Minus", -1},
        {"quote\"back\\slash", 2}, {"a/b~c", 3}, {" ", 4}, {std::string(64, 'z'), 5},
    };
    {
        // The inner scope closes this store before the next one opens, so the second can know the
        // values only from the file.
        FilePreferences prefs = open_quietly(path);
        for (const auto& [k, v] : values) ASSERT_TRUE(prefs.set_int(k, v).ok()) << k;
        ASSERT_TRUE(prefs.set_int("HighScore", 1).ok());  // last write wins
        ASSERT_TRUE(prefs.set_int("HighScore", 654321).ok());
    }
    PrefMap expected = values;
    expected["HighScore"] = 654321;
    FilePreferences again = open_quietly(path);
    for (const auto& [k, v] : expected) {
        // has() is asked separately, because get_int alone cannot tell a stored value from a
        // fallback that happens to be equal.
        EXPECT_TRUE(again.has(k)) << k;
        EXPECT_EQ(again.get_int(k, 99), v) << k;
    }
    EXPECT_FALSE(again.has("Other"));
    // The file is the plain JSON object that parse_prefs reads, and nothing else is left about.
    auto parsed = tq::parse_prefs(read_bytes(path).value_or(""), "prefs.json");
    ASSERT_TRUE(parsed.ok()) << parsed.error().message;
    // Equality with the full expected map rules out extra entries as well as missing ones.
    EXPECT_EQ(parsed.value(), expected);
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"prefs.json", "prefs.json.lock"}));
}

struct UmaskGuard {
    // umask sets the new mask and returns the old one, so a single call does both. The mask
    // belongs to the whole process, which is why it has to be put back even when a test returns
    // early.
    explicit UmaskGuard(mode_t m) : old(::umask(m)) {}
    ~UmaskGuard() { ::umask(old); }
    mode_t old;
};

TEST(FilePrefs, FileAndNewFoldersArePrivateWhateverTheUmask) {
    // Mask 0 removes nothing, so modes left to the default would be too open. Mask 0277 removes
    // too much: 0700 would become 0500 and 0600 would become 0400. The expected modes therefore
    // need the store to set them itself.
    for (mode_t mask : {mode_t{0}, mode_t{022}, mode_t{0277}}) {
        SCOPED_TRACE("umask " + std::to_string(mask));
        // Made before the mask changes, since 0277 would leave this folder unwritable. The guard
        // is destroyed first, so the cleanup runs under the normal mask.
        ScratchDir dir;
        UmaskGuard guard(mask);
        const std::string path = dir / "a/b/c/prefs.json";
        FilePreferences prefs = open_quietly(path);
        for (const char* folder : {"a", "a/b", "a/b/c"}) EXPECT_EQ(mode_of(dir / folder), 0700u) << folder;
        EXPECT_FALSE(fs::exists(path)) << "open alone writes nothing";
        ASSERT_TRUE(prefs.set_int("Coins", 1).ok());
        EXPECT_EQ(mode_of(path), 0600u);
        // The mode is checked after a second save too, because a save that replaces the file gives
        // it the mode of the replacement.
        ASSERT_TRUE(prefs.set_int("Coins", 2).ok());
        EXPECT_EQ(mode_of(path), 0600u);
    }
}

TEST(FilePrefs, OpenLeavesAnExistingFolderAlone) {
    ScratchDir dir;
    // Set explicitly because mkdtemp makes folders with mode 0700, which would not show whether
    // the store had tightened them.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    FilePreferences prefs = open_quietly(dir / "prefs.json");
    ASSERT_TRUE(prefs.set_int("Coins", 1).ok());
    EXPECT_EQ(mode_of(dir.path()), 0755u);
}

TEST(FilePrefs, ALooserFileBecomesPrivateOnTheNextWrite) {
    ScratchDir dir;
    const std::string path = dir / "prefs.json";
    write_bytes(path, "{\"Coins\": 4}");
    // chmod is not subject to the umask, so the file is 0644 whatever mask the tests are run
    // under.
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    FilePreferences prefs = open_quietly(path);
    EXPECT_EQ(prefs.get_int("Coins", 0), 4);
    ASSERT_TRUE(prefs.set_int("Coins", 5).ok());
    EXPECT_EQ(mode_of(path), 0600u);
}

TEST(FilePrefs, MissingFileIsAnEmptyStore) {
    ScratchDir dir;
    Warnings warnings;
    // The recording sink is used so that silence can be checked: a first start without a file is
    // normal and must not warn.
    FilePreferences prefs = open_store(dir / "prefs.json", warnings);
    EXPECT_TRUE(warnings.lines.empty());
    EXPECT_FALSE(prefs.has("HighScore"));
    EXPECT_EQ(prefs.get_int("HighScore", 17), 17);
    // The path comes back just as it was given.
    EXPECT_EQ(prefs.path(), dir / "prefs.json");
    // Only the lock file the copies of the game share.
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"prefs.json.lock"});
}

TEST(FilePrefs, OpenFailsOnlyWhenTheFolderCannotBeMade) {
    ScratchDir dir;
    // A regular file stands where the store needs a folder.
    write_bytes(dir / "file", "not a folder");
    struct Case {
        std::string path;
        std::string needle;
    } cases[] = {
        {dir / "file/prefs.json", dir / "file: Not a directory"},
        {dir / "file/deeper/prefs.json", dir / "file: Not a directory"},
        {dir / "sub/", "names a folder"},
        {"", "empty"},
    };
    for (const auto& c : cases) {
        auto r = FilePreferences::open(c.path, [](const std::string& w) { ADD_FAILURE() << w; });
        ASSERT_FALSE(r.ok()) << c.path;
        EXPECT_NE(r.error().message.find(c.needle), std::string::npos) << r.error().message;
        // The message must also quote the path that was asked for. For the empty path this holds
        // by itself, since empty text is found in any string.
        EXPECT_NE(r.error().message.find(c.path), std::string::npos) << r.error().message;
    }
    EXPECT_EQ(read_bytes(dir / "file"), "not a folder");
}

// A process that has ended: its pid names nobody (until reused, long after).
pid_t ended_process() {
    // The child leaves through _exit, so none of the test program's exit handlers or buffered
    // output run a second time.
    pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    // Until it has been waited for, an ended child still occupies its pid, so the wait is what
    // makes the number name no process.
    int status = 0;
    ::waitpid(pid, &status, 0);
    return pid;
}

TEST(FilePrefs, TempFilesLeftByACrashAreRemovedOnOpen) {
    ScratchDir dir;
    write_bytes(dir / "prefs.json", "{\"Coins\": 9}");
    const std::string dead = std::to_string(ended_process());
    // Temp names carry a process number and a counter. Those of an ended process go, and so do
    // names with no readable number, such as the bare prefix and "x-1". Their contents are cut-off
    // JSON with another value, so reading one by mistake would show.
    for (std::string name : {".prefs.json.tmp-" + dead + "-0", std::string(".prefs.json.tmp-"),
                             ".prefs.json.tmp-" + dead + "-12", std::string(".prefs.json.tmp-x-1")}) {
        write_bytes(dir / name, "{\"Coins\": 1");
    }
    // Not ours: another store's temp file, a backup, a look-alike; and the
    // temp file of a copy of the game still running (this test's parent
    // stands in for it), which may be in the middle of its write.
    const std::string live = ".prefs.json.tmp-" + std::to_string(::getppid()) + "-3";
    // Every name here has to survive: the first three do not have this store's exact prefix, and
    // the last one does but names a living process.
    for (std::string name : {std::string(".other.json.tmp-1-1"), std::string("prefs.json.bak"),
                             std::string(".prefs.json.tmq-1"), live})
        write_bytes(dir / name, "x");
    FilePreferences prefs = open_quietly(dir / "prefs.json");
    EXPECT_EQ(prefs.get_int("Coins", 0), 9);
    std::vector<std::string> kept = {".other.json.tmp-1-1", ".prefs.json.tmq-1", live, "prefs.json", "prefs.json.bak",
                                     "prefs.json.lock"};
    // Sorted here because names_in returns sorted names and the process number in `live` varies
    // from run to run.
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(names_in(dir.path()), kept);
}

// ---- damaged files -------------------------------------------------------------

struct DamageCase {
    const char* name;
    // Held as a string with its own length, since some cases contain NUL bytes.
    std::string bytes;
    std::string reason;  // ends in '*' when only the start is fixed
};

bool reason_matches(const std::string& got, const std::string& want) {
    // With a final '*' only the part before it must match, from the first character on: "not valid
    // JSON (*" accepts any text that starts with the 16 characters "not valid JSON (". This leaves
    // the parser's own wording open.
    if (!want.empty() && want.back() == '*') return got.rfind(want.substr(0, want.size() - 1), 0) == 0;
    return got == want;
}

// What the warning says between "is damaged (" and "); moved aside".
std::string reason_in(const std::string& warning) {
    auto open = warning.find(" is damaged (");
    // Searched from the end, because the reason may contain closing brackets of its own, as in
    // "not valid JSON (...)".
    auto close = warning.rfind("); moved aside to ");
    // The text returned here includes the whole warning and equals none of the reasons wanted, so
    // the test fails and shows what was said.
    if (open == std::string::npos || close == std::string::npos || close < open) return "<no reason in: " + warning + ">";
    // 13 is the length of " is damaged (", so the reason starts right after the opening bracket.
    return warning.substr(open + 13, close - open - 13);
}

TEST(FilePrefs, DamagedFileIsMovedAsideNeverOverwritten) {
    // Each row is refused as a whole. In the last one Coins and Muted are valid, yet neither is
    // kept, since a partly read file would pass for real progress. Integers are judged as written,
    // so 1e3 is refused although its value is whole. The NUL after {"HighScore": 12} is at column
    // 18, because the object takes up 17 characters.
    const DamageCase cases[] = {
        {"empty", "", "empty"},
        {"truncated", "{\"HighScore\": 12", "not valid JSON (*"},
        {"binary junk", std::string("\0\x01\xff\xfe junk", 9), "not valid JSON (*"},
        {"text after the object", "{\"HighScore\": 1} x", "not valid JSON (*"},
        {"NUL byte after the object", std::string("{\"HighScore\": 12}") + '\0' + "{\"Coins\": 1}",
         "not valid JSON (parse error at line 1, column 18: a NUL byte)"},
        {"NUL byte inside", std::string("{\"High\0Score\": 12}", 19), "not valid JSON (parse error at line 1, column 7: a NUL byte)"},
        {"invalid UTF-8", "{\"Coins\": 1, \"\xff\": 2}", "not valid JSON (*"},
        {"array", "[1, 2]", "expected an object, found a list"},
        {"number", "42", "expected an object, found an integer"},
        {"string", "\"HighScore\"", "expected an object, found text"},
        {"null", "null", "expected an object, found null"},
        {"above int32", "{\"HighScore\": 3000000000}", "/HighScore: value 3000000000 is out of range"},
        {"just above int32", "{\"HighScore\": 2147483648}", "/HighScore: value 2147483648 is out of range"},
        {"below int32", "{\"HighScore\": -2147483649}", "/HighScore: value -2147483649 is out of range"},
        {"beyond 64 bits", "{\"HighScore\": 123456789012345678901234567890}",
         "/HighScore: value 123456789012345678901234567890 is out of range"},
        {"fraction", "{\"HighScore\": 1.5}", "/HighScore: expected an integer, found 1.5"},
        {"exponent", "{\"HighScore\": 1e3}", "/HighScore: expected an integer, found 1e3"},
        {"string value", "{\"Muted\": \"yes\"}", "/Muted: expected an integer, found \"yes\""},
        {"boolean value", "{\"Muted\": true}", "/Muted: expected an integer, found true"},
        {"null value", "{\"Muted\": null}", "/Muted: expected an integer, found null"},
        {"object value", "{\"Level\": {\"Stars\": 3}}", "/Level: expected an integer, found an object"},
        {"array value", "{\"Level\": [3]}", "/Level: expected an integer, found a list"},
        {"empty key", "{\"\": 1}", "/: key is empty"},
        {"control byte in key", "{\"Coins\": 5, \"a\\u0001\": 1}",
         "/a\\x01: key has byte 0x01 at offset 1 (only printable ASCII is allowed)"},
        {"long key", "{\"" + std::string(65, 'k') + "\": 1}",
         "/" + std::string(64, 'k') + "...: key is 65 characters long (at most 64)"},
        {"duplicate key", "{\"HighScore\": 1, \"HighScore\": 2}", "/HighScore: key appears twice"},
        {"bad entry after good ones", "{\"Coins\": 5, \"Muted\": 1, \"HighScore\": \"x\"}",
         "/HighScore: expected an integer, found \"x\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const std::string path = dir / "prefs.json";
        // The second round damages the file again in the same folder, so it needs a new aside name
        // and must leave the first aside file untouched.
        for (int round = 1; round <= 2; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            write_bytes(path, c.bytes);
            Warnings warnings;
            FilePreferences prefs = open_store(path, warnings);
            const std::string aside = path + ".damaged-" + std::to_string(round);
            ASSERT_EQ(warnings.lines.size(), 1u);
            const std::string& w = warnings.lines[0];
            EXPECT_EQ(w.rfind("preferences file " + path + " is damaged (", 0), 0u) << w;
            EXPECT_TRUE(reason_matches(reason_in(w), c.reason)) << w << "\nwanted reason: " << c.reason;
            const std::string tail = "; moved aside to " + aside + "; starting empty";
            // Taking the smaller of the two lengths keeps the start position from wrapping below
            // zero when a warning is shorter than the expected ending.
            EXPECT_EQ(w.substr(w.size() - std::min(w.size(), tail.size())), tail) << w;
            for (const char* key : {"HighScore", "Coins", "Muted", "Level"}) EXPECT_FALSE(prefs.has(key)) << key;
            // Opening leaves the name free; a new file appears only with the first save.
            EXPECT_FALSE(fs::exists(path));
            EXPECT_EQ(read_bytes(aside), c.bytes);
            if (round == 2) {
                EXPECT_EQ(read_bytes(path + ".damaged-1"), c.bytes) << "first aside file kept";
            }
        }
        // The store works on from empty, and the aside files stay as they were.
        {
            // Opens without a warning, since the damaged file is gone from this path and a missing
            // file is an empty store. The scope closes the store before the file is read again.
            FilePreferences prefs = open_quietly(path);
            ASSERT_TRUE(prefs.set_int("HighScore", 10).ok());
        }
        EXPECT_EQ(open_quietly(path).get_int("HighScore", 0), 10);
        EXPECT_EQ(names_in(dir.path()),
                  (std::vector<std::string>{"prefs.json", "prefs.json.damaged-1", "prefs.json.damaged-2",
                                            "prefs.json.lock"}));
    }
}

TEST(FilePrefs, AsideNameSkipsNamesAlreadyTaken) {
    ScratchDir dir;
    const std::string path = dir / "prefs.json";
    write_bytes(path + ".damaged-1", "one");
    write_bytes(path + ".damaged-3", "three");
    write_bytes(path, "[]");
    // With 1 and 3 taken, the first damaged file gets 2 and the next one 4. The lowest free number
    // is used, and an existing name is stepped over and not replaced.
    for (const char* expected : {".damaged-2", ".damaged-4"}) {
        write_bytes(path, "[]");
        Warnings warnings;
        FilePreferences prefs = open_store(path, warnings);
        ASSERT_EQ(warnings.lines.size(), 1u);
        EXPECT_NE(warnings.lines[0].find("moved aside to " + path + expected + ";"), std::string::npos)
            << warnings.lines[0];
        EXPECT_EQ(read_bytes(path + expected), "[]");
    }
    EXPECT_EQ(read_bytes(path + ".damaged-1"), "one");
    EXPECT_EQ(read_bytes(path + ".damaged-3"), "three");
}

// Something at the path that cannot be read may be the player's progress
// (or somebody's folder, from a mistyped --prefs): it is never moved aside
// or replaced. The game plays on with progress in memory and says so once.
std::string memory_only_warning(const std::string& path, const std::string& reason) {
    // The full sentence is built here and compared exactly, in this process and in the
    // unprivileged child, so a change of wording in the store has to be made here too.
    return "progress will not be kept this time: the preferences file " + path + " cannot be read (" + reason +
           "), so it is left as it is and nothing is saved until the game is started again";
}

void expect_plays_in_memory(FilePreferences& prefs, const Warnings& warnings, const std::string& path,
                            const std::string& reason) {
    ASSERT_EQ(warnings.lines.size(), 1u);
    EXPECT_EQ(warnings.lines[0], memory_only_warning(path, reason));
    // saving() is how a caller can learn that nothing reaches the disk, because set_int still
    // returns ok in this state.
    EXPECT_FALSE(prefs.saving());
    // Three changes give a store that warns on each write the chance to do so; the count must
    // still be 1 afterwards.
    for (int i = 1; i <= 3; ++i) ASSERT_TRUE(prefs.set_int("Coins", i).ok());
    EXPECT_EQ(prefs.get_int("Coins", 0), 3);
    EXPECT_EQ(warnings.lines.size(), 1u) << "said once";
    EXPECT_FALSE(fs::exists(path + ".damaged-1"));
}

TEST(FilePrefs, SomethingThatCannotBeReadIsLeftAloneAndTheGamePlaysInMemory) {
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
        std::string reason;
    } cases[] = {
        {"folder",
         [](const std::string& p) {
             // The file inside shows later that the folder was neither emptied nor replaced by a
             // new one.
             ASSERT_EQ(::mkdir(p.c_str(), 0700), 0);
             write_bytes(p + "/inside", "kept");
         },
         "it is a folder"},
        // Opening a FIFO for reading would wait for a writer forever.
        {"fifo", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "it is not a regular file"},
    };
    // A store that hangs on the FIFO ends the run here instead of holding it up.
    struct Watchdog {
        // An alarm that is not cancelled ends the process by default, so 30 seconds is the limit
        // for both cases together. The destructor cancels it, so that it cannot strike a later
        // test.
        Watchdog() { ::alarm(30); }
        ~Watchdog() { ::alarm(0); }
    } watchdog;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const std::string path = dir / "prefs.json";
        c.make(path);
        // symlink_status looks at the entry without opening it, so it does not block on the FIFO,
        // and it would report a link as a link.
        const auto type = fs::symlink_status(path).type();
        Warnings warnings;
        FilePreferences prefs = open_store(path, warnings);
        expect_plays_in_memory(prefs, warnings, path, c.reason);
        EXPECT_EQ(fs::symlink_status(path).type(), type) << "left where it was";
        if (type == fs::file_type::directory) {
            EXPECT_EQ(read_bytes(path + "/inside"), "kept");
        }
    }
}

TEST(FilePrefs, UnreadableFileIsLeftAloneAndTheGamePlaysInMemory) {
    run_unprivileged([](const ScratchDir& dir, std::vector<std::string>& failures) {
        // Needs a child without root powers, because root could read the file in spite of mode 0.
        const std::string path = dir / "prefs.json";
        write_bytes(path, "{\"Coins\": 3}");
        ::chmod(path.c_str(), 0);
        std::vector<std::string> warnings;
        auto r = FilePreferences::open(path, [&](const std::string& w) { warnings.push_back(w); });
        if (!r.ok()) {
            failures.push_back("open: " + r.error().message);
            return;
        }
        FilePreferences& prefs = r.value();
        // The system's own text for the error is looked up here, so the test does not depend on
        // its wording.
        const std::string want = memory_only_warning(path, std::strerror(EACCES));
        CHILD_EXPECT(failures, warnings.size() == 1 && warnings[0] == want,
                     warnings.empty() ? "no warning" : warnings[0]);
        CHILD_EXPECT(failures, !prefs.saving(), "saving");
        // In contrast to a failed save, this succeeds and the new value can be read back, although
        // the file on disk stays as it was.
        CHILD_EXPECT(failures, prefs.set_int("Coins", 4).ok() && prefs.get_int("Coins", 0) == 4, "in memory");
        CHILD_EXPECT(failures, warnings.size() == 1, "warned again");
        CHILD_EXPECT(failures, !fs::exists(path + ".damaged-1"), "moved aside");
        ::chmod(path.c_str(), 0600);
        // Read permission had to be given back first, or this comparison would fail for want of
        // access and not because of a change.
        CHILD_EXPECT(failures, read_bytes(path) == "{\"Coins\": 3}", "file changed");
    });
}

TEST(FilePrefs, DamagedFileThatCannotBeMovedAsideIsNotSavedOver) {
    run_unprivileged([](const ScratchDir& dir, std::vector<std::string>& failures) {
        const std::string path = dir / "prefs.json";
        const std::string damaged = "{\"HighScore\": \"lots\"}";
        // Once the folder is 0500 the file can still be read and found damaged, but renaming it
        // needs write permission on the folder, so moving it aside fails.
        write_bytes(path, damaged);
        ::chmod(dir.path().c_str(), 0500);
        std::vector<std::string> warnings;
        auto r = FilePreferences::open(path, [&](const std::string& w) { warnings.push_back(w); });
        if (!r.ok()) {
            failures.push_back("open: " + r.error().message);
            return;
        }
        FilePreferences& prefs = r.value();
        const std::string want = "preferences file " + path +
                                 " is damaged (/HighScore: expected an integer, found \"lots\"); could not move it aside (" +
                                 std::strerror(EACCES) + "); starting empty and not saving over it";
        CHILD_EXPECT(failures, warnings.size() == 1 && warnings[0] == want,
                     warnings.empty() ? "no warning" : warnings[0]);
        // The damaged bytes may still be worth recovering, so the save is refused and says so,
        // while the value lives on in memory for the session.
        tq::Status st = prefs.set_int("HighScore", 5);
        CHILD_EXPECT(failures, !st.ok(), "set_int succeeded over a damaged file");
        CHILD_EXPECT(failures, st.message().find("could not be moved aside") != std::string::npos, st.message());
        CHILD_EXPECT(failures, st.message().find(path) != std::string::npos, st.message());
        CHILD_EXPECT(failures, prefs.get_int("HighScore", 0) == 5, "the value is not kept for the session");
        CHILD_EXPECT(failures, read_bytes(path) == damaged, "damaged file changed");
        // Once the folder can be written, the next write first moves the damaged file aside.
        ::chmod(dir.path().c_str(), 0700);
        // The store tries the move again at each save instead of remembering the first failure, so
        // it recovers without being reopened.
        st = prefs.set_int("HighScore", 6);
        CHILD_EXPECT(failures, st.ok(), st.message());
        CHILD_EXPECT(failures, read_bytes(path + ".damaged-1") == damaged, "damaged file not moved aside");
        auto again = FilePreferences::open(path, [&](const std::string& w) { failures.push_back("warning: " + w); });
        CHILD_EXPECT(failures, again.ok() && again.value().get_int("HighScore", 0) == 6, "value not saved");
    });
}

// ---- the lock ----------------------------------------------------------------------

TEST(FilePrefs, NoLockAtAllIsSaidOnceAndSavesStillMergeSoNothingIsLowered) {
    run_unprivileged([](const ScratchDir& dir, std::vector<std::string>& failures) {
        const std::string path = dir / "prefs.json";
        const std::string lock = path + ".lock";
        // The lock file exists already but nobody may open it, so the store cannot take the lock
        // and cannot make a new one under that name.
        write_bytes(lock, "");
        ::chmod(lock.c_str(), 0);  // not even for reading
        std::vector<std::string> said;
        auto opened = [&] {
            // The last argument lists keys whose stored value must not go down. Both stores report
            // into the same list, which is counted at the end.
            auto r = FilePreferences::open(path, [&](const std::string& w) { said.push_back(w); }, {"HighScore"});
            if (!r) throw std::runtime_error(r.error().message);
            return std::move(r).value();
        };
        FilePreferences a = opened();
        FilePreferences b = opened();  // knows nothing of what `a` saves
        // The store `a` saves 8 and later Muted. `b` was opened before either and then saves 3.
        // Had it written just its own view of the values, Muted would vanish and HighScore would
        // fall to 3; merging with the file keeps 8 and 1.
        CHILD_EXPECT(failures, a.set_int("HighScore", 8).ok(), "first save");
        CHILD_EXPECT(failures, a.set_int("Muted", 1).ok(), "second save");
        CHILD_EXPECT(failures, b.set_int("HighScore", 3).ok(), "the other copy's save");
        // No sink is passed, so whatever this third store might say is not added to the count
        // below.
        auto again = FilePreferences::open(path, nullptr, {"HighScore"});
        CHILD_EXPECT(failures, again.ok() && again.value().get_int("HighScore", 0) == 8, "HighScore lowered");
        CHILD_EXPECT(failures, again.ok() && again.value().get_int("Muted", 0) == 1, "the other copy's value lost");
        // Once per store, naming the lock and why.
        CHILD_EXPECT(failures, said.size() == 2, std::to_string(said.size()) + " warnings");
        for (const auto& w : said) {
            CHILD_EXPECT(failures, w.find("the lock " + lock + " cannot be opened (" + std::strerror(EACCES) + ")") == 0, w);
        }
        ::chmod(lock.c_str(), 0600);
    });
}

// ---- failed writes ---------------------------------------------------------------

// Each fault makes the next write fail somewhere between creating the temp
// file and renaming it, and is undone by the returned function.
struct WriteFault {
    const char* name;
    // Called with the path of the store's file, which the size limit needs to work out half its
    // length.
    std::function<std::function<void()>(const std::string& path)> inject;
    std::string errno_text;
};

std::function<void()> lower_limit(int resource, rlim_t value) {
    rlimit old{};
    EXPECT_EQ(::getrlimit(resource, &old), 0);
    // Only the soft limit is lowered. The hard limit stays as it was, so a process without special
    // rights may raise the soft one again when undoing this.
    rlimit low = old;
    low.rlim_cur = value;
    EXPECT_EQ(::setrlimit(resource, &low), 0);
    return [resource, old] { EXPECT_EQ(::setrlimit(resource, &old), 0); };
}

TEST(FilePrefs, FailedWriteLeavesTheFileAndKeepsTheValuesForTheNextWrite) {
    const WriteFault faults[] = {
        // Half the file fits: the first write() is short, the next one fails.
        {"file size limit",
         [](const std::string& path) {
             // Going past the file size limit raises SIGXFSZ, which ends the process by default.
             // Ignored, it leaves the write to fail with EFBIG, which the store can report.
             auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
             auto undo = lower_limit(RLIMIT_FSIZE, static_cast<rlim_t>(fs::file_size(path) / 2));
             return std::function<void()>([undo, old_handler] {
                 // The limit is lifted before the signal gets its old handling back, so no write
                 // in between can end the process.
                 undo();
                 ::signal(SIGXFSZ, old_handler);
             });
         },
         std::strerror(EFBIG)},
        {"no file descriptors left",
         [](const std::string&) {
             // open returns the lowest free number, so every number below it is in use. The limit
             // allows only numbers below its value: if 5 comes back, the limit becomes 5, and the
             // next open fails with EMFILE.
             int lowest = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
             EXPECT_GE(lowest, 0);
             ::close(lowest);
             return lower_limit(RLIMIT_NOFILE, static_cast<rlim_t>(std::max(lowest, 0)));
         },
         std::strerror(EMFILE)},
    };
    for (const auto& f : faults) {
        SCOPED_TRACE(f.name);
        ScratchDir dir;
        const std::string path = dir / "prefs.json";
        FilePreferences prefs = open_quietly(path);
        // Thirty entries give the file enough length for half of it to be a real part of the
        // content.
        for (int level = 1; level <= 30; ++level) ASSERT_TRUE(prefs.set_int("Level-" + std::to_string(level), level).ok());
        ASSERT_TRUE(prefs.set_int("Coins", 5).ok());
        const auto before = read_bytes(path);

        auto undo = f.inject(path);
        // One change to an existing key and one new key, because both kinds of refused value have
        // to be kept for later.
        tq::Status changed = prefs.set_int("Coins", 6);
        tq::Status added = prefs.set_int("New", 1);
        // Undone before anything is checked: reading files needs a descriptor, and an ASSERT that
        // returned early would leave the limit in force for the tests that follow.
        undo();

        for (const tq::Status* st : {&changed, &added}) {
            ASSERT_FALSE(st->ok());
            EXPECT_NE(st->message().find(path), std::string::npos) << st->message();
            EXPECT_NE(st->message().find(f.errno_text), std::string::npos) << st->message();
        }
        // The game goes on with what it wrote; the file is as it was.
        EXPECT_EQ(prefs.get_int("Coins", 0), 6);
        EXPECT_EQ(prefs.get_int("New", 0), 1);
        // Only the presence of trouble is checked here, as the two faults stop the save at
        // different points.
        EXPECT_NE(prefs.save_trouble(), tq::SaveTrouble::none);
        EXPECT_EQ(read_bytes(path), before);
        EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"prefs.json", "prefs.json.lock"}))
            << "temp file left behind";

        // The next change saves the refused ones with it.
        ASSERT_TRUE(prefs.set_int("Coins", 7).ok());
        EXPECT_EQ(prefs.save_trouble(), tq::SaveTrouble::none);
        // New was not set again, so finding it here proves that the save of Coins carried it
        // along. Level-30 shows that the older values were written too.
        FilePreferences again = open_quietly(path);
        EXPECT_EQ(again.get_int("Coins", 0), 7);
        EXPECT_EQ(again.get_int("New", 0), 1);
        EXPECT_EQ(again.get_int("Level-30", 0), 30);
    }
}

TEST(FilePrefs, FailedWriteInAReadOnlyFolderLeavesTheOldFile) {
    run_unprivileged([](const ScratchDir& dir, std::vector<std::string>& failures) {
        const std::string path = dir / "prefs.json";
        auto r = FilePreferences::open(path, [&](const std::string& w) { failures.push_back("warning: " + w); });
        if (!r.ok()) {
            failures.push_back("open: " + r.error().message);
            return;
        }
        FilePreferences& prefs = r.value();
        CHILD_EXPECT(failures, prefs.set_int("Coins", 5).ok(), "first write");
        // Read while the folder is still writable and the store in order, as the state that the
        // failed save must leave behind.
        const auto before = read_bytes(path);
        ::chmod(dir.path().c_str(), 0500);
        // The file itself keeps its write permission. What 0500 takes away is creating and
        // renaming entries in the folder, so a store that wrote over the file in place would
        // succeed here and fail the check.
        tq::Status st = prefs.set_int("Coins", 6);
        ::chmod(dir.path().c_str(), 0700);
        CHILD_EXPECT(failures, !st.ok(), "write into a read-only folder succeeded");
        CHILD_EXPECT(failures, st.message().find(path) != std::string::npos, st.message());
        CHILD_EXPECT(failures, st.message().find(std::strerror(EACCES)) != std::string::npos, st.message());
        CHILD_EXPECT(failures, prefs.get_int("Coins", 0) == 6, "the refused value is not kept for the session");
        // The kind of trouble is kept apart from the message, so a caller can act on it without
        // reading text.
        CHILD_EXPECT(failures, prefs.save_trouble() == tq::SaveTrouble::cannot_write, "no trouble reported");
        CHILD_EXPECT(failures, read_bytes(path) == before, "old file changed");
        CHILD_EXPECT(failures, names_in(dir.path()) == (std::vector<std::string>{"prefs.json", "prefs.json.lock"}),
                     "stray files");
        // Sets another key on purpose: Coins must reach the disk as 6 without being set a second
        // time.
        CHILD_EXPECT(failures, prefs.set_int("Other", 1).ok(), "write once the folder is writable again");
        auto again = FilePreferences::open(path, [&](const std::string& w) { failures.push_back("warning: " + w); });
        CHILD_EXPECT(failures, again.ok() && again.value().get_int("Coins", 0) == 6,
                     "the refused value was not saved with the next change");
    });
}

TEST(FilePrefs, WriteFailsWhenTheFolderIsGone) {
    ScratchDir dir;
    const std::string path = dir / "store/prefs.json";
    // Opening makes the folder "store", so the rename below has something to move.
    FilePreferences prefs = open_quietly(path);
    ASSERT_TRUE(prefs.set_int("Coins", 5).ok());
    // The folder is replaced by a file while the game runs.
    fs::rename(dir / "store", dir / "moved");
    write_bytes(dir / "store", "a file now");
    // The path now leads through a regular file, so the system answers ENOTDIR. The store must
    // report that and leave the file in the way alone.
    tq::Status st = prefs.set_int("Coins", 6);
    ASSERT_FALSE(st.ok());
    EXPECT_NE(st.message().find(path), std::string::npos) << st.message();
    EXPECT_NE(st.message().find(std::strerror(ENOTDIR)), std::string::npos) << st.message();
    EXPECT_EQ(prefs.get_int("Coins", 0), 6) << "kept for the session";
    EXPECT_EQ(read_bytes(dir / "store"), "a file now");
    // The moved folder still holds the last good save, 5; the refused 6 exists only in memory.
    EXPECT_EQ(open_quietly(dir / "moved/prefs.json").get_int("Coins", 0), 5);
}

// ---- parse_prefs -------------------------------------------------------------------

TEST(ParsePrefs, ReadsWellFormedText) {
    struct Case {
        std::string text;
        PrefMap values;
    } cases[] = {
        {"{}", {}},
        {" \n\t{ } \n", {}},
        {"{\"HighScore\": 10, \"Muted\": 0}", {{"HighScore", 10}, {"Muted", 0}}},
        {"{\"Min\":-2147483648,\"Max\":2147483647}", {{"Min", INT32_MIN}, {"Max", INT32_MAX}}},
        {"{\"Z\": -0}", {{"Z", 0}}},
        {"{\"\\u0041\\\"\": 1}", {{"A\"", 1}}},
        {"{\n  \"a/b~c\": 3\n}\n", {{"a/b~c", 3}}},
    };
    for (const auto& c : cases) {
        auto r = tq::parse_prefs(c.text, "prefs.json");
        ASSERT_TRUE(r.ok()) << c.text << ": " << r.error().message;
        EXPECT_EQ(r.value(), c.values) << c.text;
    }
}

TEST(ParsePrefs, ErrorsNameTheOriginAndTheJsonPointer) {
    struct Case {
        std::string text;
        std::string message;  // ends in '*' when only the start is fixed
    } cases[] = {
        {"{\"HighScore\": 3000000000}", "prefs.json /HighScore: value 3000000000 is out of range"},
        {"{\"a/b~c\": \"x\"}", "prefs.json /a~1b~0c: expected an integer, found \"x\""},
        {"{\"a\\\\b\": 1.0}", "prefs.json /a\\\\b: expected an integer, found 1.0"},
        {"{\"ok\": 1, \"bad\": null}", "prefs.json /bad: expected an integer, found null"},
        {"{\"s\": \"" + std::string(100, 'x') + "\"}", "prefs.json /s: expected an integer, found \"" + std::string(63, 'x') + "..."},
        {"{\"tab\\there\": 1}", "prefs.json /tab\\x09here: key has byte 0x09 at offset 3 (only printable ASCII is allowed)"},
        {"[]", "prefs.json /: expected an object, found a list"},
        {"true", "prefs.json /: expected an object, found true or false"},
        {"", "prefs.json /: empty"},
        {"{\"x\": 1", "prefs.json /: not valid JSON (*"},
        {"{\"x\": 1,}", "prefs.json /: not valid JSON (*"},
        // Deep nesting is refused where it starts, before it can cost anything.
        {"{\"deep\": " + std::string(200000, '['), "prefs.json /deep: expected an integer, found a list"},
    };
    for (const auto& c : cases) {
        auto r = tq::parse_prefs(c.text, "prefs.json");
        // Shows at most 80 characters, since one input is more than 200,000 long.
        ASSERT_FALSE(r.ok()) << c.text.substr(0, 80);
        EXPECT_TRUE(reason_matches(r.error().message, c.message)) << r.error().message << "\nwanted: " << c.message;
    }
}

TEST(ParsePrefs, MessagesStayPrintableAndShort) {
    // Each input tries to get raw or very long content into the message: through a key, a value,
    // the text as a whole, or a bad byte after thousands of spaces.
    const std::string inputs[] = {
        std::string("{\"\x01\x02\": 1}"),
        std::string("\x00\x01\x02\xff", 4),
        "{\"k\": \"" + std::string(10000, '\x7f') + "\"}",
        "{\"" + std::string(5000, '\x05') + "\": 1}",
        "{\"k\": 1" + std::string(5000, ' ') + std::string(1, '\x01'),
    };
    for (const auto& text : inputs) {
        auto r = tq::parse_prefs(text, "fuzz");
        ASSERT_FALSE(r.ok());
        const std::string& m = r.error().message;
        // The limit is far below the 5000 and 10000 characters of the long inputs, so a message
        // that quoted one in full would fail.
        EXPECT_LT(m.size(), 500u) << m;
        // Bytes above 0x7f fail this range too, whether char is signed or not: they are either
        // negative or larger than 0x7e.
        EXPECT_TRUE(std::all_of(m.begin(), m.end(), [](char ch) { return ch >= 0x20 && ch <= 0x7e; })) << m;
        // Even for unreadable input the message has to start with the origin it was given.
        EXPECT_EQ(m.rfind("fuzz", 0), 0u) << m;
    }
}

// ---- default path ------------------------------------------------------------------

class EnvGuard {
public:
    // Only the pointer to the name is kept, so pass a literal or something that outlives the
    // guard. The old value is copied, because later changes to the environment may overwrite what
    // getenv points to.
    explicit EnvGuard(const char* name) : name_(name) {
        if (const char* v = std::getenv(name)) old_ = v;
    }
    ~EnvGuard() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    // Changes the variable without touching the saved value, so it can be called for any number of
    // rows and the destructor still restores the original.
    void set(const std::optional<std::string>& v) {
        if (v) {
            ::setenv(name_, v->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(DefaultPrefsPath, UsesXdgDataHomeOnlyWhenAbsolute) {
    struct Case {
        std::optional<std::string> xdg, home;
        std::string expected;
    } cases[] = {
        {"/data/xdg", "/home/pat", "/data/xdg/tapquest/prefs.json"},
        {"/data/xdg/", "/home/pat", "/data/xdg/tapquest/prefs.json"},
        {"relative/xdg", "/home/pat", "/home/pat/.local/share/tapquest/prefs.json"},
        {"", "/home/pat", "/home/pat/.local/share/tapquest/prefs.json"},
        {std::nullopt, "/home/pat", "/home/pat/.local/share/tapquest/prefs.json"},
        {std::nullopt, "/home/pat/", "/home/pat/.local/share/tapquest/prefs.json"},
        {std::nullopt, "/", "/.local/share/tapquest/prefs.json"},
    };
    // Both guards stand outside the loop, because every row sets both variables anyway and one
    // restore at the end is enough.
    EnvGuard xdg("XDG_DATA_HOME"), home("HOME");
    for (const auto& c : cases) {
        xdg.set(c.xdg);
        home.set(c.home);
        EXPECT_EQ(tq::default_prefs_path(), c.expected) << c.xdg.value_or("<unset>") << " " << c.home.value_or("<unset>");
    }
    // Without HOME it still names an absolute place from the user database.
    xdg.set(std::nullopt);
    home.set(std::nullopt);
    const std::string p = tq::default_prefs_path();
    // The home folder differs from one machine to the next, so only the ending is compared. The
    // smaller length keeps substr within bounds if the path is unexpectedly short.
    EXPECT_EQ(p.substr(p.size() - std::min(p.size(), std::string("/.local/share/tapquest/prefs.json").size())),
              "/.local/share/tapquest/prefs.json");
}

}  // namespace
