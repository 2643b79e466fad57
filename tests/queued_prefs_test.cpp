// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// The window's preferences store (the file store behind a writer thread): a
// change is the game's at once and saved in order; a lock another program
// holds never holds up the game, is named once, and what was queued is saved
// once it frees; quitting waits a bounded time and says what it leaves; a
// full disk (a real tmpfs) keeps the win for the session, shows the notice,
// and saves with the next change once there is room. The trace is the same
// whatever the writer meets.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/view.hpp"
#include "services/queued_prefs.hpp"
#include "support/headless.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using tq::QueuedPreferences;
using tq::SaveTrouble;

// Runs a preferences store in an ordinary folder, against a lock held through another descriptor
// and on a filled-up tmpfs, and checks what the game reads, what the file holds and what is said.
// The writer works on its own thread, so a test changes a value, then waits through wait_saved, a
// polled condition or the store's destruction before it reads the file back. Warnings gather in a
// list under a mutex. Folder or disk comes first, then the list, then the store, so that the store
// is destroyed while both still exist. The last two tests drive a whole session and whole
// autoplayed runs instead of a bare store.
class ScratchDir {
public:
    ScratchDir() {
        // mkdtemp writes the chosen name over the six X's in place, so it needs a writable string
        // and the result is read from that same string.
        std::string tmpl = testing::TempDir() + "tq-queued-XXXXXX";
        if (!::mkdtemp(tmpl.data())) ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
        path_ = tmpl;
    }
    ~ScratchDir() {
        // With an error_code remove_all reports failure there instead of throwing, which a
        // destructor must not do.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Warnings from whichever thread says them.
struct Said {
    std::mutex m;
    std::vector<std::string> lines;
    // The returned function keeps a pointer to this object, so a Said has to outlive the store it
    // is given to; the store may still warn while it is being destroyed.
    std::function<void(const std::string&)> sink() {
        return [this](const std::string& w) {
            std::lock_guard lk(m);
            lines.push_back(w);
        };
    }
    std::size_t count(const std::string& part) {
        std::lock_guard lk(m);
        std::size_t n = 0;
        // Adds 0 or 1 for each line, so a line that holds the part twice still counts once.
        for (const auto& l : lines) n += l.find(part) != std::string::npos;
        return n;
    }
    std::string all() {
        std::lock_guard lk(m);
        std::string out;
        for (const auto& l : lines) out += l + "\n";
        return out;
    }
};

// The store's lock, held the way another copy holds it (flock on an open
// file description of its own conflicts even within this process).
class HeldLock {
public:
    explicit HeldLock(const std::string& store) {
        // O_CREAT lets the lock be taken before a store has ever made the file, as the trace test
        // does.
        fd_ = ::open((store + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        EXPECT_GE(fd_, 0) << std::strerror(errno);
        // LOCK_NB fails at once instead of waiting, so a test must take this lock at a time when
        // the store is not saving.
        EXPECT_EQ(::flock(fd_, LOCK_EX | LOCK_NB), 0) << std::strerror(errno);
    }
    ~HeldLock() { release(); }
    void release() {
        // This is the only descriptor of its open file description, so closing it drops the flock.
        // Setting -1 afterwards makes the destructor's second call do nothing when a test released
        // early.
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

// A real tmpfs of 64 KiB, filled up; make_room() frees it again.
class FullTmpfs {
public:
    FullTmpfs() {
        // Mounting needs privileges the test run may not have; the reason is then kept for the
        // tests to skip with, and nothing is unmounted later.
        if (::mount("tmpfs", dir_.path().c_str(), "tmpfs", 0, "size=64k,mode=0700") != 0) {
            why_ = std::string("cannot mount a tmpfs here: ") + std::strerror(errno);
            return;
        }
        mounted_ = true;
        std::ofstream filler(dir_ / "filler", std::ios::binary);
        const std::string block(4096, 'x');
        // 64 blocks of 4096 bytes are 256 KiB, four times what the file system holds, so the
        // stream fails well before the count runs out and ends the loop. The flush after each
        // block makes the failure show at that block.
        for (int i = 0; i < 64 && filler; ++i) filler << block << std::flush;
    }
    ~FullTmpfs() {
        // MNT_DETACH unmounts even if something in it is still open. This body runs before the
        // member dir_ is destroyed, so the folder is a plain one again when it is removed.
        if (mounted_) ::umount2(dir_.path().c_str(), MNT_DETACH);
    }
    const std::string& skip_reason() const { return why_; }
    std::string operator/(const std::string& name) const { return dir_ / name; }
    void make_room() { fs::remove(dir_ / "filler"); }

private:
    ScratchDir dir_;
    bool mounted_ = false;
    std::string why_;
};

// Waits short enough to test in fractions of a second. The time limits in the tests rest on them:
// a change that waited for the lock would cost 50 ms, and quitting should take about 300 ms plus
// one try. Raising a value here means checking those limits too.
QueuedPreferences::Timing quick() {
    QueuedPreferences::Timing t;
    t.lock_wait = 50ms;
    t.retry_every = 50ms;
    t.say_after = 300ms;
    t.quit_wait = 300ms;
    return t;
}

std::unique_ptr<QueuedPreferences> open_queued(const std::string& path, Said& said,
                                               QueuedPreferences::Timing t = quick()) {
    auto r = QueuedPreferences::open(path, said.sink(), {"HighScore"}, t);
    // ASSERT macros cannot be used in a function that returns a value, so a failed open throws,
    // and GoogleTest reports that as the test's failure.
    if (!r) throw std::runtime_error(r.error().message);
    return std::move(r).value();
}

// Reads the file directly, without the store or its lock, so it shows what is really on disk and
// not what the store remembers. A missing file, a text that does not parse and an absent key all
// give -1, a value the tests never store.
std::int32_t stored(const std::string& path, const char* key) {
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    auto parsed = tq::parse_prefs(text, path);
    if (!parsed) return -1;
    auto it = parsed.value().find(key);
    return it == parsed.value().end() ? -1 : it->second;
}

// Polls `cond` for up to `limit`.
template <class F>
bool within(std::chrono::milliseconds limit, F cond) {
    // The condition is tested before the clock, so it is tried at least once and one that already
    // holds returns without sleeping.
    const auto until = Clock::now() + limit;
    while (!cond()) {
        if (Clock::now() > until) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

TEST(QueuedPrefs, ChangesAreTheGamesAtOnceAndSavedInOrder) {
    ScratchDir dir;
    const std::string path = dir / "prefs.json";
    Said said;
    {
        auto prefs = open_queued(path, said);
        for (int i = 1; i <= 300; ++i) {
            ASSERT_TRUE(prefs->set_int("Count", i).ok());
            ASSERT_EQ(prefs->get_int("Count", 0), i);
            // Odd rounds set 8 and even ones 4. Round 1 sets 8 first, so from then on each 4 must
            // leave the value alone.
            ASSERT_TRUE(prefs->set_int("HighScore", i % 2 ? 8 : 4).ok());
            ASSERT_EQ(prefs->get_int("HighScore", 0), 8) << "progress went down in memory";
        }
        // An empty key is refused, and the refusal must not stop the changes queued before it from
        // being saved.
        EXPECT_FALSE(prefs->set_int("", 1).ok());
        EXPECT_TRUE(prefs->wait_saved(10s));
        EXPECT_EQ(stored(path, "Count"), 300);
        // Nothing waits for this change: the end of the block destroys the store, which has to
        // write it out first.
        ASSERT_TRUE(prefs->set_int("Count", 301).ok());
    }
    // The last change is saved on the way out.
    EXPECT_EQ(stored(path, "Count"), 301);
    // The last value set was 4, in round 300, so the file keeps the highest value just as memory
    // does.
    EXPECT_EQ(stored(path, "HighScore"), 8);
    EXPECT_EQ(said.all(), "");
}

TEST(QueuedPrefs, AHeldLockNeverHoldsUpTheGameIsNamedOnceAndTheQueueIsSavedWhenItFrees) {
    ScratchDir dir;
    const std::string path = dir / "prefs.json";
    Said said;
    auto prefs = open_queued(path, said);
    ASSERT_TRUE(prefs->set_int("Count", 1).ok());
    // The queue must be empty before HeldLock below asks for the lock without waiting, and the
    // saved 1 is what the file must still show while the lock is held.
    ASSERT_TRUE(prefs->wait_saved(5s));

    HeldLock lock(path);
    const auto start = Clock::now();
    for (int i = 2; i <= 40; ++i) ASSERT_TRUE(prefs->set_int("Count", i).ok());
    // Each try for the lock alone waits 50 ms: forty of them would be two seconds.
    EXPECT_LT(Clock::now() - start, 500ms);
    EXPECT_EQ(prefs->get_int("Count", 0), 40);

    ASSERT_TRUE(within(5s, [&] { return prefs->save_trouble() == SaveTrouble::lock_busy; }));
    // The lock is held by this very process through another descriptor, so the holder named is our
    // own pid.
    const std::string holder = "process " + std::to_string(::getpid());
    EXPECT_EQ(said.count("progress is not saved yet: " + holder), 1u) << said.all();
    EXPECT_EQ(said.count("holds the lock " + path + ".lock; trying again"), 1u) << said.all();
    // Long enough for a few more tries at 50 ms of waiting and 50 ms between them, each a chance
    // to repeat the warning.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(said.lines.size(), 1u) << "said more than once:\n" << said.all();
    EXPECT_EQ(stored(path, "Count"), 1);

    lock.release();
    EXPECT_TRUE(prefs->wait_saved(5s));
    EXPECT_EQ(stored(path, "Count"), 40);
    EXPECT_EQ(prefs->save_trouble(), SaveTrouble::none);
    EXPECT_EQ(said.count("progress is saved again in " + path), 1u) << said.all();
}

TEST(QueuedPrefs, StartedWhileTheLockIsHeldPlaysOnWithWhatIsStored) {
    ScratchDir dir;
    const std::string path = dir / "prefs.json";
    {
        // The block ends the first store before the lock is taken, so that 8 is in the file and
        // the lock is free.
        Said quiet;
        auto first = open_queued(path, quiet);
        ASSERT_TRUE(first->set_int("HighScore", 8).ok());
    }
    Said said;
    HeldLock lock(path);
    const auto start = Clock::now();
    auto prefs = open_queued(path, said);
    EXPECT_LT(Clock::now() - start, 2s);
    EXPECT_EQ(prefs->get_int("HighScore", 0), 8) << "read without the lock: the file is only ever replaced whole";
    ASSERT_TRUE(prefs->set_int("Muted", 1).ok());
    ASSERT_TRUE(within(5s, [&] { return prefs->save_trouble() == SaveTrouble::lock_busy; }));
    EXPECT_EQ(said.count("progress may not be kept until the lock is free: process " + std::to_string(::getpid())), 1u)
        << said.all();
    lock.release();
    EXPECT_TRUE(prefs->wait_saved(5s));
    EXPECT_EQ(stored(path, "Muted"), 1);
    EXPECT_EQ(prefs->save_trouble(), SaveTrouble::none);
}

TEST(QueuedPrefs, QuittingWaitsABoundedTimeAndSaysWhatIsNotSaved) {
    ScratchDir dir;
    const std::string path = dir / "prefs.json";
    Said said;
    auto prefs = open_queued(path, said);
    HeldLock lock(path);
    ASSERT_TRUE(prefs->set_int("HighScore", 4).ok());
    const auto start = Clock::now();
    // Destroys the store while the lock is still held, so the wait being measured is the
    // destructor's.
    prefs.reset();
    // 300 ms for the queue, then at most one try for the lock (50 ms).
    EXPECT_LT(Clock::now() - start, 3s);
    EXPECT_EQ(said.count("quitting with the latest progress not saved (process " + std::to_string(::getpid())), 1u)
        << said.all();
    // The refused change was the only one, so the key must be absent from the file.
    EXPECT_EQ(stored(path, "HighScore"), -1);
}

TEST(QueuedPrefs, AFullDiskKeepsTheValuesSaysSoOnceAndSavesWithTheNextChangeOnceThereIsRoom) {
    FullTmpfs disk;
    if (!disk.skip_reason().empty()) GTEST_SKIP() << disk.skip_reason();
    const std::string path = disk / "prefs.json";
    Said said;
    auto prefs = open_queued(path, said);
    for (int i = 1; i <= 5; ++i) ASSERT_TRUE(prefs->set_int("Count", i).ok());
    // False comes from the failed save; the store stays usable and still answers with 5.
    EXPECT_FALSE(prefs->wait_saved(5s));
    EXPECT_EQ(prefs->save_trouble(), SaveTrouble::storage_full);
    EXPECT_EQ(prefs->get_int("Count", 0), 5);
    ASSERT_TRUE(prefs->set_int("Count", 6).ok());
    EXPECT_FALSE(prefs->wait_saved(5s));
    // Two rounds of changes have failed by now, but the error is said once.
    EXPECT_EQ(said.count(std::strerror(ENOSPC)), 1u) << said.all();
    EXPECT_EQ(said.count("progress is kept for this session and saved with the next change"), 1u) << said.all();

    disk.make_room();
    // Count is not set again: this change to another key must carry the unsaved 6 into the file
    // with it.
    ASSERT_TRUE(prefs->set_int("Other", 1).ok());
    EXPECT_TRUE(prefs->wait_saved(5s));
    EXPECT_EQ(prefs->save_trouble(), SaveTrouble::none);
    EXPECT_EQ(stored(path, "Count"), 6);
    EXPECT_EQ(stored(path, "Other"), 1);
}

// ---- the session -----------------------------------------------------------

// A button the player can tap now (no ad covers the game).
tq::SceneObject* shown_button(tq::Engine& e, const char* name) {
    if (e.suspended()) return nullptr;
    tq::SceneObject* o = e.find_object(name);
    return o && o->button && o->button->enabled && o->active_in_hierarchy() ? o : nullptr;
}

// Builds the view a frame would draw, without ad screens, and copies out the text of the notice
// layer; no notice gives an empty list.
std::vector<std::string> notice_words(tq::Session& s) {
    tq::View view;
    view.build(s.engine(), tq::AdScreens{}, s.notice());
    std::vector<std::string> words;
    for (const auto& it : view.items())
        if (it.layer == tq::ViewLayer::notice && it.kind == tq::ViewKind::text) words.emplace_back(it.text);
    return words;
}

TEST(FullDisk, TheSessionKeepsTheWinAndShowsTheNoticeUntilASaveGoesThrough) {
    FullTmpfs disk;
    if (!disk.skip_reason().empty()) GTEST_SKIP() << disk.skip_reason();
    tq::RunOptions o = tqtest::headless_options("Level5");
    o.prefs_path = disk / "prefs.json";
    tq::Session s;
    ASSERT_TRUE(s.open(o, nullptr, false).ok());
    // One frame at 60 per second, in nanoseconds, so the 60 * 60 frames below allow a minute of
    // game time for each condition.
    const std::int64_t dt = 16'666'667;
    auto run_until = [&](auto cond) {
        for (int i = 0; i < 60 * 60 && !cond(); ++i) ASSERT_TRUE(s.frame(dt));
        ASSERT_TRUE(cond()) << s.engine().scene_name() << " frame " << s.engine().frame();
    };
    run_until([&] { return shown_button(s.engine(), "btnApple") != nullptr; });
    s.engine().tap_button(*shown_button(s.engine(), "btnApple"));
    run_until([&] { return s.engine().scene_name() == "Level6"; });
    EXPECT_EQ(s.prefs().get_int("HighScore", 0), 4);

    // The save fails on the writer's thread in real time, not game time, so this polls the clock
    // and runs no frames.
    ASSERT_TRUE(within(5s, [&] { return !s.notice().empty(); }));
    EXPECT_EQ(notice_words(s), (std::vector<std::string>{"Can't save progress: disk or storage full"}));

    // Home to the menu: group 2 is open, for this session at least.
    run_until([&] { return shown_button(s.engine(), "homeBtn") != nullptr; });
    s.engine().tap_button(*shown_button(s.engine(), "homeBtn"));
    run_until([&] { return s.engine().scene_name() == "Menu" && s.engine().frames_in_scene() > 2; });
    EXPECT_TRUE(shown_button(s.engine(), "btn2")) << "the menu keeps group 2 locked after level 5 was won";

    // Room again: the next change saves the win with it, and the notice goes.
    disk.make_room();
    // Muting is simply a change to store; it is what sets off the next save.
    s.set_muted(true);
    ASSERT_TRUE(s.frame(dt));
    ASSERT_TRUE(within(5s, [&] { return s.notice().empty(); }));
    EXPECT_TRUE(notice_words(s).empty());
    EXPECT_EQ(stored(disk / "prefs.json", "HighScore"), 4);
    EXPECT_EQ(stored(disk / "prefs.json", "Muted"), 1);
}

TEST(QueuedPrefs, TheTraceIsTheSameWhateverTheWriterMeets) {
    auto autoplay = [](std::optional<std::string> prefs) {
        tq::RunOptions o = tqtest::headless_options("Boot");
        o.autoplay = true;
        o.seconds = 1200;
        o.prefs_path = std::move(prefs);
        return tqtest::run(o).lines;
    };
    const auto in_memory = autoplay(std::nullopt);
    // Two empty traces would be equal, so the comparisons below mean something only if this one
    // has lines.
    ASSERT_FALSE(in_memory.empty());
    {
        ScratchDir dir;
        EXPECT_EQ(autoplay(dir / "prefs.json"), in_memory) << "a file store that saves";
    }
    {
        ScratchDir dir;
        // Taken before the run opens its store, so every save in that run meets a held lock.
        HeldLock lock(dir / "prefs.json");
        EXPECT_EQ(autoplay(dir / "prefs.json"), in_memory) << "the lock held the whole time";
    }
    FullTmpfs disk;
    // Without a tmpfs only this case is left out; the ones above have already been checked.
    if (disk.skip_reason().empty()) {
        EXPECT_EQ(autoplay(disk / "prefs.json"), in_memory) << "a full disk";
    }
}

}  // namespace
