// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// The raster cache and the rasterising workers: a picture kept on disk is
// read back only when it is exactly what was asked for (hit, miss, damaged,
// truncated, foreign, another rasteriser version); a cache that cannot be
// written is given up with one warning and nothing half-written left; a
// picture cut into bands is the picture drawn whole; a second run of the
// workers reads from the disk instead of rasterising.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include <fcntl.h>         // open (the FIFO's other end)
#include <sys/resource.h>
#include <sys/stat.h>      // mkfifo

#include <gtest/gtest.h>

#include <SDL.h>

#include "engine/letterbox.hpp"
#include "frontend/raster/disk_cache.hpp"
#include "frontend/raster/raster_file.hpp"
#include "frontend/raster/raster_jobs.hpp"
#include "frontend/raster/svg_raster.hpp"
#include "frontend/renderer.hpp"
#include "support/engine_fixture.hpp"

namespace {

namespace fs = std::filesystem;
using namespace tq::raster;

// Used by the tests of both namespaces below. It starts from the source folder, so the working
// directory does not matter.
const std::string art_dir = std::string(TQ_SOURCE_DIR) + "/assets/art";

// A folder name for one test, taken away with all its contents at the end of the scope. The folder
// itself is not created here: a test that writes into it directly creates it first. Declare it
// before the cache or workers that use it, so that they are destroyed while it still exists.
struct TempDir {
    fs::path path;
    TempDir() {
        // The process id keeps test processes running side by side apart, and the counter keeps
        // apart the folders made within one process.
        path = fs::temp_directory_path() /
               ("tq-raster-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++));
        // An earlier process with the same id may have left a folder of this name; removing a path
        // that does not exist is no error.
        fs::remove_all(path);
    }
    ~TempDir() { fs::remove_all(path); }
    static int& counter() {
        static int n = 0;
        return n;
    }
};

// The same arguments give the same pixels. The multiplier is odd, so its products modulo 2^32
// differ for different i: no two pixels of a picture are equal, and a shifted or swapped row shows
// up in a comparison.
Pixels picture(int w, int h, std::uint32_t seed) {
    Pixels p;
    p.w = w, p.h = h, p.opaque = false;
    p.argb.resize(static_cast<std::size_t>(w) * h);
    for (std::size_t i = 0; i < p.argb.size(); ++i) p.argb[i] = static_cast<std::uint32_t>(i * 2654435761u) ^ seed;
    return p;
}

// Replaces the whole file with exactly these bytes. The folder must exist already, as a stream
// creates none.
void write_all(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The key carries the size asked for, 40 by 30, while the picture stored under it in the file
// tests is 38 by 30. The reader therefore has to give back the drawn size and not the asked one.
const RasterKey key{0x1234abcdULL, 40, 30, 7};

// What is done to a good file before it is read back, and what the reader must say.
struct FileCase {
    const char* name;
    // Changes the encoded file in place; it may also change its length.
    std::function<void(std::vector<std::uint8_t>&)> damage;
    // The key given to the reader. Where it differs from the stored key, the bytes are left good
    // and the question is what is wrong.
    RasterKey asked;
    ReadFault fault;
};

// The byte offsets follow the file's header: format at 8, rasteriser version at 12, content at 16,
// asked width and height at 24 and 28. A change to the layout moves these cases with it. The
// pixels are 38 * 30 * 4 = 4560 bytes after the header, so the middle of the file lies among them.
std::vector<FileCase> file_cases() {
    RasterKey other_version = key, other_content = key, other_size = key;
    other_version.version = 8;
    other_content.content ^= 1;
    other_size.w = 41;
    return {
        {"hit", [](auto&) {}, key, ReadFault::none},
        {"empty", [](auto& b) { b.clear(); }, key, ReadFault::short_file},
        {"cut_in_header", [](auto& b) { b.resize(20); }, key, ReadFault::short_file},
        {"cut_in_pixels", [](auto& b) { b.resize(b.size() - 5); }, key, ReadFault::bad_size},
        {"longer", [](auto& b) { b.push_back(0); }, key, ReadFault::bad_size},
        {"pixel_flipped", [](auto& b) { b[b.size() / 2] ^= 0x10; }, key, ReadFault::bad_checksum},
        {"checksum_flipped", [](auto& b) { b[50] ^= 1; }, key, ReadFault::bad_checksum},
        {"opaque_flag_flipped", [](auto& b) { b[40] ^= 1; }, key, ReadFault::bad_checksum},
        {"foreign", [](auto& b) { std::fill(b.begin(), b.begin() + 8, 'P'); }, key, ReadFault::bad_magic},
        {"other_format", [](auto& b) { b[8] = 9; }, key, ReadFault::other_format},
        {"huge_size_claimed", [](auto& b) { b[35] = 0x7f; }, key, ReadFault::bad_size},
        {"rasteriser_version_changed", [](auto&) {}, other_version, ReadFault::other_version},
        {"other_art_contents", [](auto&) {}, other_content, ReadFault::other_key},
        {"other_size_asked", [](auto&) {}, other_size, ReadFault::other_key},
    };
}

class RasterFile : public ::testing::TestWithParam<FileCase> {};

// One damage is read in three ways: decoded from memory, loaded whole from disk, and streamed a
// few rows at a time. All three have to agree with the expected fault.
TEST_P(RasterFile, ReadsBackOnlyWhatWasWritten) {
    const FileCase& c = GetParam();
    const Pixels px = picture(38, 30, 99);
    std::vector<std::uint8_t> bytes = encode_raster(key, px);
    c.damage(bytes);
    Pixels out;
    // The second decode runs when the check fails, to put the fault into words for the message.
    EXPECT_EQ(decode_raster(bytes, c.asked, out), c.fault) << read_fault_text(decode_raster(bytes, c.asked, out));
    if (c.fault == ReadFault::none) {
        EXPECT_EQ(out.w, 38);
        EXPECT_EQ(out.h, 30);
        EXPECT_EQ(out.argb, px.argb);
    } else {
        // A refused file must leave no pixels behind, not even those decoded before the fault was
        // found.
        EXPECT_TRUE(out.argb.empty());
    }

    // Through the disk: a refused file is a miss, it is removed, and the
    // next store replaces it with a good one.
    TempDir dir;
    std::vector<std::string> warnings;
    DiskCache cache(dir.path.string(), [&](const std::string& w) { warnings.push_back(w); });
    ASSERT_TRUE(cache.store(key, px));
    const fs::path file = cache.file_for(c.asked);
    // The damaged bytes replace the stored file when the stored key is asked for. In the other
    // cases the good file stays as it is, and the load must miss because the key differs.
    if (c.asked == key) write_all(file, bytes);
    const auto got = cache.load(c.asked);
    EXPECT_EQ(got.has_value(), c.fault == ReadFault::none);
    if (c.fault != ReadFault::none && c.asked == key) {
        EXPECT_FALSE(fs::exists(file));
        ASSERT_TRUE(cache.store(key, px));
        ASSERT_TRUE(cache.load(key).has_value());
    }
    // A damaged file is an ordinary miss: it costs a new drawing but gives the player no warning.
    EXPECT_TRUE(warnings.empty());

    // Read a few rows at a time (odd counts, so parts are not whole words):
    // the same pixels, or the fault found by the end and the file removed.
    if (c.asked == key) write_all(file, bytes);
    DiskCache::Stream stream;
    // The flag gathers the opening, each read and the verdict at the end. A fault in the pixels
    // can show as late as the checksum, so rows already read count for nothing until the stream
    // says good.
    bool good = cache.open(c.asked, stream);
    std::vector<std::uint32_t> rows;
    if (good) {
        EXPECT_EQ(stream.w, 38);
        EXPECT_EQ(stream.h, 30);
        // Thirty rows come as four parts of 7 and a last one of 2, so a short final part is
        // covered too.
        for (int row = 0; good && row < stream.h; row += 7) {
            const int n = std::min(7, stream.h - row);
            rows.resize(rows.size() + static_cast<std::size_t>(n) * 38);
            // The target is the last n rows of the buffer, found after the resize because growing
            // may move it. At row 28, n is 2 and the buffer holds 1140 pixels, so the read starts
            // at 1140 - 76 = 1064, which is 28 * 38.
            good = stream.read_rows(rows.data() + rows.size() - static_cast<std::size_t>(n) * 38, n);
        }
        good = good && stream.good();
    }
    EXPECT_EQ(good, c.fault == ReadFault::none);
    if (good) {
        EXPECT_EQ(rows, px.argb);
    }
    if (c.asked == key) {
        // Streaming has to clean up as loading does: the file survives exactly when it was good.
        EXPECT_EQ(fs::exists(file), good);
    }
}

// The case name becomes part of the test name, so it has to be unique and hold just letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, RasterFile, ::testing::ValuesIn(file_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RasterFileFuzz, SeedsAndRegressionsAreReadOrRefusedCleanly) {
    const fs::path root = fs::path(TQ_SOURCE_DIR) / "fuzz";
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(root / "corpus" / "raster")) files.push_back(e.path());
    // The regressions folder is filtered by the start of the name, so files meant for other fuzz
    // targets are passed over.
    for (const auto& e : fs::directory_iterator(root / "regressions"))
        if (e.path().filename().string().rfind("raster-", 0) == 0) files.push_back(e.path());
    ASSERT_FALSE(files.empty());
    std::size_t good = 0;
    for (const fs::path& f : files) {
        std::ifstream in(f, std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        RasterKey claimed;
        // The key is taken from the file's own header. With a fixed key nearly every file would be
        // refused for its key, and the checks after that one would go untried. A file too short
        // for a header keeps the default key and must still be refused.
        if (bytes.size() >= file_header_size) {
            // The numbers are little-endian, so the loops start at the highest byte and shift it
            // up. The bytes 28 00 00 00 at offset 24 give a width of 0x28, which is 40.
            for (int i = 7; i >= 0; --i) claimed.content = claimed.content << 8 | bytes[16 + i];
            for (int i = 3; i >= 0; --i) claimed.w = claimed.w << 8 | bytes[24 + i];
            for (int i = 3; i >= 0; --i) claimed.h = claimed.h << 8 | bytes[28 + i];
            for (int i = 3; i >= 0; --i) claimed.version = claimed.version << 8 | bytes[12 + i];
        }
        Pixels px;
        // Any fault is an acceptable answer here; what is tested is that decoding returns one.
        if (decode_raster(bytes, claimed, px) != ReadFault::none) continue;
        ++good;
        // Encoding an accepted file again must give the same bytes, so a file cannot carry
        // something the decoder passed over.
        EXPECT_EQ(encode_raster(claimed, px), bytes) << f;
    }
    // Without this the test would pass even if the decoder refused every file.
    EXPECT_GT(good, 0u) << "the seeds are good files";
}

TEST(RasterCacheDir, FollowsXdgCacheHomeThenHome) {
    const char* old_xdg = std::getenv("XDG_CACHE_HOME");
    const char* old_home = std::getenv("HOME");
    // The values are copied because setenv and unsetenv may invalidate the pointers getenv gave.
    // The pointers serve afterwards just to tell a variable that was set from one that was not.
    const std::string keep_xdg = old_xdg ? old_xdg : "", keep_home = old_home ? old_home : "";
    ::setenv("XDG_CACHE_HOME", "/x/cache", 1);
    ::setenv("HOME", "/h", 1);
    // These checks are EXPECT and not ASSERT so that a failure still reaches the lines that
    // restore the environment, which later tests in this process share.
    EXPECT_EQ(DiskCache::default_dir(), "/x/cache/tapquest");
    ::setenv("XDG_CACHE_HOME", "relative/cache", 1);  // not absolute: ignored, as the XDG rules say
    EXPECT_EQ(DiskCache::default_dir(), "/h/.cache/tapquest");
    ::unsetenv("XDG_CACHE_HOME");
    EXPECT_EQ(DiskCache::default_dir(), "/h/.cache/tapquest");
    ::unsetenv("HOME");
    EXPECT_EQ(DiskCache::default_dir(), "");
    if (old_xdg) ::setenv("XDG_CACHE_HOME", keep_xdg.c_str(), 1);
    if (old_home) ::setenv("HOME", keep_home.c_str(), 1);
}

// Trimmed by size or by count: the same files go, used longest ago first.
struct TrimCase {
    const char* name;
    std::uint64_t max_bytes;
    std::size_t max_files;
};

class Trim : public ::testing::TestWithParam<TrimCase> {};

TEST_P(Trim, OldestUseFirstOwnFilesOnly) {
    TempDir dir;
    DiskCache cache(dir.path.string(), {});
    const Pixels px = picture(64, 64, 3);  // 16 KB a file
    std::vector<RasterKey> keys;
    for (int i = 0; i < 6; ++i) {
        RasterKey k = key;
        k.content = 100 + i;
        ASSERT_TRUE(cache.store(k, px));
        // Each older than the next.
        fs::last_write_time(cache.file_for(k), fs::file_time_type::clock::now() - std::chrono::hours(10 - i));
        keys.push_back(k);
    }
    write_all(dir.path / "notes.txt", {1});  // not the cache's: left alone
    ASSERT_TRUE(cache.load(keys[0]).has_value());  // used now: kept
    cache.trim(GetParam().max_bytes, GetParam().max_files);
    EXPECT_TRUE(fs::exists(cache.file_for(keys[0])));
    EXPECT_FALSE(fs::exists(cache.file_for(keys[1])));
    EXPECT_FALSE(fs::exists(cache.file_for(keys[2])));
    EXPECT_FALSE(fs::exists(cache.file_for(keys[3])));
    EXPECT_TRUE(fs::exists(cache.file_for(keys[4])));
    EXPECT_TRUE(fs::exists(cache.file_for(keys[5])));
    EXPECT_TRUE(fs::exists(dir.path / "notes.txt"));
}

INSTANTIATE_TEST_SUITE_P(Limits, Trim,
                         ::testing::Values(TrimCase{"BySize", 3 * (file_header_size + 64 * 64 * 4), 100},
                                           TrimCase{"ByCount", std::uint64_t{1} << 40, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// A FIFO or a folder at one picture's name: that picture is neither read
// (nothing waits on the FIFO) nor kept, and the rest of the cache works.
class NotAFileAtAKey : public ::testing::TestWithParam<const char*> {};

TEST_P(NotAFileAtAKey, SkipsThatPictureAlone) {
    TempDir dir;
    std::vector<std::string> warnings;
    DiskCache cache(dir.path.string(), [&](const std::string& w) { warnings.push_back(w); });
    const Pixels px = picture(16, 16, 5);
    RasterKey other = key;
    other.content ^= 7;
    ASSERT_TRUE(cache.store(other, px));
    const std::string file = cache.file_for(key);
    if (std::string(GetParam()) == "Fifo") {
        ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    } else {
        fs::create_directory(file);
    }
    EXPECT_FALSE(cache.load(key).has_value());
    DiskCache::Stream stream;
    EXPECT_FALSE(cache.open(key, stream));
    EXPECT_FALSE(cache.store(key, px));
    EXPECT_TRUE(cache.enabled());
    EXPECT_TRUE(warnings.empty()) << warnings[0];
    // Left as it was; every other picture is kept and read as before.
    EXPECT_FALSE(fs::is_regular_file(file));
    EXPECT_TRUE(fs::exists(file));
    RasterKey third = key;
    third.content ^= 9;
    EXPECT_TRUE(cache.store(third, px));
    ASSERT_TRUE(cache.load(third).has_value());
    ASSERT_TRUE(cache.load(other).has_value());
    // A later run finds the cache on.
    DiskCache later(dir.path.string(), [&](const std::string& w) { warnings.push_back(w); });
    EXPECT_FALSE(later.store(key, px));
    EXPECT_TRUE(later.enabled());
    EXPECT_TRUE(later.load(other).has_value());
    EXPECT_TRUE(warnings.empty()) << warnings[0];
}

INSTANTIATE_TEST_SUITE_P(Kinds, NotAFileAtAKey, ::testing::Values("Fifo", "Folder"));

TEST(RasterCacheDir, UnwritableFolderIsGivenUpWithOneWarning) {
    TempDir dir;
    fs::create_directories(dir.path);
    // A plain file stands where a folder is needed. Creating a folder below it fails for every
    // user, whereas permission bits would not stop root.
    write_all(dir.path / "file", {1, 2, 3});
    std::vector<std::string> warnings;
    DiskCache cache((dir.path / "file" / "tapquest").string(), [&](const std::string& w) { warnings.push_back(w); });
    const Pixels px = picture(8, 8, 1);
    EXPECT_FALSE(cache.store(key, px));
    EXPECT_FALSE(cache.store(key, px));
    EXPECT_FALSE(cache.load(key).has_value());
    // Two stores and a load were tried, yet one warning came: after the first failure the cache
    // has to stay quiet.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("not used"), std::string::npos) << warnings[0];
}

TEST(RasterCacheDir, FullDiskLeavesNoFileAndOneWarning) {
    // A file size limit makes the write fail part-way, as a full disk does.
    TempDir dir;
    std::vector<std::string> warnings;
    DiskCache cache(dir.path.string(), [&](const std::string& w) { warnings.push_back(w); });
    // The pixels take 200 * 200 * 4 = 160000 bytes, far over the 4096 allowed below, so the write
    // starts well and fails later.
    const Pixels px = picture(200, 200, 2);
    // Going over the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write call returns an error instead.
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    // Just the soft limit is lowered. A lowered hard limit could not be raised again without
    // privileges.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The results are kept and checked after the limit is restored, as the limit holds for any
    // file this process writes, the test's own reports included.
    const bool first = cache.store(key, px);
    const bool second = cache.store(key, px);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_FALSE(first);
    EXPECT_FALSE(second);
    EXPECT_EQ(warnings.size(), 1u);
    EXPECT_FALSE(cache.enabled());
    std::size_t files = 0;
    // Everything in the folder is counted, whatever its name, so a temporary file left from the
    // failed write is found as well.
    for (const auto& e : fs::directory_iterator(dir.path)) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 0u) << "a half-written picture was left behind";
}

// The largest pictures of the game, drawn in bands and whole.
struct BandCase {
    const char* art;
    // The size asked for. The drawn size can differ from it, so the test works with the size of
    // the finished picture.
    int w, h;
};

class Bands : public ::testing::TestWithParam<BandCase> {};

// Draws one picture whole and again in bands from a single plan, then compares them row by row.
TEST_P(Bands, PutTogetherGiveThePictureDrawnWhole) {
    const BandCase& c = GetParam();
    std::ifstream in(art_dir + "/" + c.art, std::ios::binary);
    const std::string svg((std::istreambuf_iterator<char>(in)), {});
    ASSERT_FALSE(svg.empty());
    Pixels whole;
    ASSERT_TRUE(rasterise_whole(svg, c.w, c.h, whole));
    const SvgPlan plan = plan_svg(svg, c.w, c.h);
    ASSERT_TRUE(plan.bandable);
    // The bands are written into a buffer sized from the whole picture, so both sizes must agree
    // before the first band is drawn.
    ASSERT_EQ(plan.out_w, whole.w);
    ASSERT_EQ(plan.out_h, whole.h);
    std::vector<std::uint32_t> banded(whole.argb.size());
    // With a height of 480 this gives twelve bands of 37 rows and a last one of 36, so the shorter
    // band at the end is tried too.
    const int rows = 37;  // bands that do not divide the height
    for (int r = 0; r < plan.out_h; r += rows)
        ASSERT_TRUE(rasterise_band(svg, plan, r, std::min(plan.out_h, r + rows),
                                   banded.data() + static_cast<std::size_t>(r) * plan.out_w));
    // The first band is the top of the picture drawn whole, bit for bit
    // (same scale, same place). Further bands may place a long slanted edge
    // a fraction of a pixel apart (see raster_jobs.hpp); a band misplaced or
    // drawn at another scale would differ along whole rows. So would a level
    // edge that falls exactly on a row of the rasteriser's samples at a scale
    // that is not exact in floating point: Level 1 is drawn at half size.
    std::size_t differ = 0;
    for (int y = 0; y < whole.h; ++y) {
        std::size_t row = 0;
        std::size_t exact_row = 0;
        for (int x = 0; x < whole.w; ++x) {
            const std::uint32_t a = whole.argb[std::size_t(y) * whole.w + x], b = banded[std::size_t(y) * whole.w + x];
            // Counts any difference at all; this stricter count is applied to the first band.
            exact_row += a != b;
            int worst = 0;
            // Takes the largest difference among the four 8-bit channels. 0xff102030 against
            // 0xff132030 differs by 3 in one channel and is counted; a difference of 2 is let
            // pass.
            for (int s = 0; s < 32; s += 8) worst = std::max(worst, std::abs(int((a >> s) & 255) - int((b >> s) & 255)));
            row += worst > 2;  // more than the rounding of a fractional offset
        }
        if (y < rows) {
            ASSERT_EQ(exact_row, 0u) << "row " << y;
        }
        // At a width of 540 up to 26 pixels of a row may differ, room for a few slanted edges but
        // not for a shifted row.
        EXPECT_LT(row, std::size_t(whole.w) / 20) << "row " << y;
        differ += row;
    }
    // The limit for the whole picture is tighter than the one for a row: under one pixel in a
    // hundred, so small differences may not spread over many rows.
    EXPECT_LT(differ, whole.argb.size() / 100);
}

INSTANTIATE_TEST_SUITE_P(Art, Bands,
                         ::testing::Values(BandCase{"level12/background.svg", 540, 480},
                                           BandCase{"level16/background.svg", 540, 480},
                                           BandCase{"level1/background.svg", 780, 1320},
                                           BandCase{"level14/background.svg", 270, 960},
                                           BandCase{"boot/background.svg", 300, 533}),
                         [](const auto& info) {
                             std::string n = info.param.art;
                             return n.substr(0, n.find('/'));
                         });

TEST(RasterJobs, SecondRunReadsTheDiskInsteadOfRasterising) {
    TempDir dir;
    const std::vector<RasterJobs::Request> art = {{"level12/background.svg", 540, 480},
                                                  {"common/player.svg", 120, 160},
                                                  {"boot/logo.svg", 300, 200}};
    // One run with workers of its own. Nothing in memory passes from one call to the next; the
    // cache folder is all they share, so whatever the second run does not draw must come from
    // there.
    auto run = [&](std::size_t& drawn, std::size_t& loaded, std::vector<Pixels>& out) {
        RasterJobs jobs({art_dir, dir.path.string(), 3, std::size_t{48} << 20, true, 64, {}});
        jobs.prefetch(art);
        // Waits at most 5 seconds for the prefetched pictures. If time runs out, the takes below
        // fail and name the pictures that are late.
        for (int i = 0; i < 1000 && jobs.waiting().size() < art.size(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        out.assign(art.size(), {});
        for (std::size_t i = 0; i < art.size(); ++i)
            EXPECT_EQ(jobs.take(art[i].path, art[i].w, art[i].h, out[i]), RasterJobs::State::ready) << art[i].path;
        drawn = jobs.drawn(), loaded = jobs.from_disk();
        // Taking a picture hands its memory over, so after the last take the workers hold none.
        EXPECT_EQ(jobs.held_bytes(), 0u);
    };
    std::size_t drawn = 0, loaded = 0;
    std::vector<Pixels> cold, warm;
    run(drawn, loaded, cold);
    EXPECT_EQ(drawn, art.size());
    EXPECT_EQ(loaded, 0u);
    run(drawn, loaded, warm);
    EXPECT_EQ(drawn, 0u);
    EXPECT_EQ(loaded, art.size());
    for (std::size_t i = 0; i < art.size(); ++i) {
        Pixels exact;
        std::ifstream in(art_dir + "/" + art[i].path, std::ios::binary);
        const std::string svg((std::istreambuf_iterator<char>(in)), {});
        ASSERT_TRUE(rasterise_whole(svg, art[i].w, art[i].h, exact));
        // The workers deliver pixels in the order the texture wants, so the reference drawing is
        // converted before the two are compared.
        to_texture_order(exact);
        EXPECT_EQ(cold[i].argb, exact.argb) << art[i].path << ": a prefetched picture is the picture drawn whole";
        EXPECT_EQ(warm[i].w, exact.w);
        EXPECT_EQ(warm[i].opaque, exact.opaque);
        EXPECT_EQ(warm[i].argb, exact.argb) << art[i].path;
    }
    EXPECT_TRUE(cold[0].opaque);  // a background covers every pixel
}

// A picture needed at once is drawn in bands for speed, and bands may differ slightly from the
// whole drawing. The disk must hold the exact one, or later runs would go on showing the
// difference.
TEST(RasterJobs, ABandedPictureIsKeptOnDiskDrawnWhole) {
    TempDir dir;
    const std::string art = "level16/background.svg";
    std::ifstream in(art_dir + "/" + art, std::ios::binary);
    const std::string svg((std::istreambuf_iterator<char>(in)), {});
    Pixels exact, banded, later;
    ASSERT_TRUE(rasterise_whole(svg, 540, 480, exact));
    to_texture_order(exact);
    {
        RasterJobs jobs({art_dir, dir.path.string(), 4, std::size_t{48} << 20, true, 32, {}});
        while (jobs.take(art, 540, 480, banded) == RasterJobs::State::pending) jobs.wait_urgent();
        // Just the size is compared for the banded picture, since its pixels may differ along
        // slanted edges.
        EXPECT_EQ(banded.w, exact.w);
        EXPECT_EQ(banded.h, exact.h);
        // The key is built from a hash of the SVG text and the size asked for, so edited art is
        // looked up under another key.
        const std::string file = jobs.disk().file_for(RasterKey{hash_bytes(svg.data(), svg.size()), 540, 480, 0});
        // Written in the background, drawn whole.
        for (int i = 0; i < 1000 && jobs.drawn() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // That the drawing was counted does not mean its file is in place, so the file is waited
        // for as well.
        for (int i = 0; i < 1000 && !fs::exists(file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(fs::exists(file));
    }
    // The first workers are gone by now, so this picture can come from nowhere but the folder.
    RasterJobs again({art_dir, dir.path.string(), 2, std::size_t{48} << 20, true, 32, {}});
    while (again.take(art, 540, 480, later) == RasterJobs::State::pending) again.wait_urgent();
    EXPECT_EQ(again.from_disk(), 1u);
    // Compared with the whole drawing bit for bit: had the bands been stored, this could fail.
    EXPECT_EQ(later.argb, exact.argb);
}

TEST(RasterJobs, BrokenArtFailsOnceWithAWarningNamingTheFile) {
    TempDir dir;
    fs::create_directories(dir.path / "art");
    write_all(dir.path / "art" / "bad.svg", {'n', 'o', 't', ' ', 's', 'v', 'g'});
    std::vector<std::string> warnings;
    // The warning callback may run on a worker thread. The list and the mutex are declared before
    // the workers so that they outlive them.
    std::mutex mu;
    RasterJobs jobs({(dir.path / "art").string(), "", 2, std::size_t{8} << 20, true, 64, [&](const std::string& w) {
                         std::lock_guard lock(mu);
                         warnings.push_back(w);
                     }});
    Pixels out;
    // The second name is asked for after the first has failed, which fixes the order in which the
    // warnings are checked below.
    for (const char* name : {"bad.svg", "missing.svg"}) {
        RasterJobs::State s;
        while ((s = jobs.take(name, 50, 50, out)) == RasterJobs::State::pending) jobs.wait_urgent();
        EXPECT_EQ(s, RasterJobs::State::failed) << name;
        // Asking again must give the stored failure straight away. A new attempt would show as
        // pending here, or as a third warning.
        EXPECT_EQ(jobs.take(name, 50, 50, out), RasterJobs::State::failed) << name;
    }
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(warnings[0].find("bad.svg"), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[1].find("missing.svg"), std::string::npos) << warnings[1];
}

TEST(RasterJobs, AWorkerStuckInAReadIsLeftBehindAtQuitWithOneWarning) {
    // An art file that is a FIFO with no writer: the worker reading it
    // blocks in open() for as long as nobody writes.
    TempDir dir;
    fs::create_directories(dir.path / "art");
    const std::string fifo = (dir.path / "art" / "stuck.svg").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::vector<std::string> warnings;
    std::mutex mu;
    auto jobs = std::make_unique<RasterJobs>(RasterJobs::Settings{
        (dir.path / "art").string(), (dir.path / "cache").string(), 2, std::size_t{8} << 20, true, 64,
        [&](const std::string& w) {
            std::lock_guard lock(mu);
            warnings.push_back(w);
        }});
    Pixels out;
    EXPECT_EQ(jobs->take("stuck.svg", 50, 50, out), RasterJobs::State::pending);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // in open() by now
    testing::internal::CaptureStderr();
    const auto start = std::chrono::steady_clock::now();
    jobs.reset();
    const auto took = std::chrono::steady_clock::now() - start;
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_LT(took, std::chrono::seconds(2));
    EXPECT_EQ(err, "tapquest: warning: 1 art worker is still waiting for a file that does not answer; quitting "
                   "without it\n");
    // The read returns at last: the worker ends on its own, touching only
    // what it kept alive, and tells nobody (the sanitizer build checks it).
    const int w = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(w, 0);
    ::close(w);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::lock_guard lock(mu);
    EXPECT_TRUE(warnings.empty()) << warnings[0];
}

TEST(RasterJobs, PrefetchingStaysWithinItsBudgetAndDropsOldGuesses) {
    // Asked for at 200x200 (160 KB at most each); the budget holds two.
    const std::size_t budget = 2 * 200 * 200 * 4;
    RasterJobs jobs({art_dir, "", 2, budget, true, 64, {}});
    std::vector<RasterJobs::Request> guesses;
    for (const char* a : {"common/player.svg", "common/cop.svg", "common/fail.svg", "common/panel.svg"})
        guesses.push_back({a, 200, 200});
    jobs.prefetch(guesses);
    for (int i = 0; i < 400 && jobs.waiting().size() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Two pictures are waiting by now; the pause gives the workers time to run past the budget if
    // nothing held them back.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_GE(jobs.waiting().size(), 2u);
    EXPECT_LT(jobs.waiting().size(), 4u) << "prefetching went past its budget";
    EXPECT_LE(jobs.held_bytes(), budget);
    // Taking them makes room for the rest.
    Pixels out;
    for (const auto& r : jobs.waiting()) ASSERT_EQ(jobs.take(r.path, r.w, r.h, out), RasterJobs::State::ready);
    // No new prefetch call is made: the guesses held back earlier have to go on by themselves once
    // memory is free.
    for (int i = 0; i < 400 && jobs.waiting().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(jobs.waiting().empty());
    // A new list drops what is no longer guessed.
    jobs.prefetch({{"common/dot_full.svg", 40, 40}});
    for (int i = 0; i < 400 && !jobs.ready("common/dot_full.svg", 40, 40); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(jobs.ready("common/dot_full.svg", 40, 40));
    ASSERT_EQ(jobs.waiting().size(), 1u);
    // The dropped pictures must leave the byte count too, or the budget would slowly fill with
    // pictures nobody can take.
    EXPECT_EQ(jobs.held_bytes(), jobs.waiting()[0].bytes);
}

TEST(PreparedArt, TheNextScenesArtIsReadyBeforeItStarts) {
    tqtest::EngineFixture f;
    f.start("Level1");
    const auto& next = f.engine->next_scenes();
    ASSERT_NE(std::find(next.begin(), next.end(), "Level2"), next.end()) << "Level1 names the level after it";

    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 540, 960, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(surface);
    ASSERT_TRUE(sdl) << SDL_GetError();
    {
        tq::Renderer::Settings s{std::string(TQ_SOURCE_DIR) + "/assets"};
        s.wait_for_art = false;
        s.prefetch_art = true;
        tq::Renderer r(sdl, s);
        const tq::Letterbox lb = tq::Letterbox::fit(540, 960);
        auto has_level2_art = [&] {
            for (const auto& p : r.art().prepared())
                if (p.path.rfind("level2/", 0) == 0) return true;
            return false;
        };
        // While Level1 plays, Level2's art is worked out, drawn and uploaded.
        int frames = 0;
        for (; frames < 600; ++frames) {
            f.frames(1);
            r.draw(*f.engine, {}, lb);
            bool all = has_level2_art() && r.art_complete();
            for (const auto& p : r.art().prepared()) all = all && r.art().peek(p.path, p.w, p.h);
            if (all) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_TRUE(has_level2_art());
        for (const auto& p : r.art().prepared())
            EXPECT_TRUE(r.art().peek(p.path, p.w, p.h)) << p.path << " " << p.w << "x" << p.h << " not uploaded";
        f.engine->load_scene("Level2");
        f.frames(1);
        ASSERT_EQ(f.engine->scene_name(), "Level2");
        r.draw(*f.engine, {}, lb);
        EXPECT_TRUE(r.art_complete()) << "Level2's first frame shows all its art, none of it rasterised then";

    }
    SDL_DestroyRenderer(sdl);
    SDL_FreeSurface(surface);
}

std::size_t bytes_of_first(const std::vector<RasterJobs::Request>& rs, std::size_t n) {
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < n && i < rs.size(); ++i)
        bytes += static_cast<std::size_t>(rs[i].w) * static_cast<std::size_t>(rs[i].h) * 4;
    return bytes;
}

// The last level, then End: while the level plays, End's texts are made as
// well as its art, so that End's first frame makes nothing itself and shows
// all its art. With no room left for End's art (a large window), it is
// drawn into the raster cache instead, and read from there when End starts.
TEST(PreparedArt, TheNextScenesTextsAndArtAreMadeBeforeItsFirstFrame) {
    const struct {
        const char* name;
        bool cache;  // and a budget with room for Level16's own art alone
    } cases[] = {
        {"room for both", false},
        {"no room for End's art", true},
    };
    std::size_t level16_bytes = 0;  // found by the first case
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tqtest::EngineFixture f;
        f.start("Level16");
        const auto& next = f.engine->next_scenes();
        ASSERT_NE(std::find(next.begin(), next.end(), "End"), next.end()) << "the last level leads to End";
        TempDir dir;
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 540, 960, 32, SDL_PIXELFORMAT_ARGB8888);
        SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(surface);
        ASSERT_TRUE(sdl) << SDL_GetError();
        {
            tq::Renderer::Settings s{std::string(TQ_SOURCE_DIR) + "/assets"};
            s.wait_for_art = false;
            s.prefetch_art = true;
            if (c.cache) s.art_budget = level16_bytes + (std::size_t{256} << 10);
            if (c.cache) s.raster_cache_dir = dir.path.string();
            tq::Renderer r(sdl, s);
            const tq::Letterbox lb = tq::Letterbox::fit(540, 960);
            auto until = std::chrono::steady_clock::now() + std::chrono::seconds(90);
            bool ready = false;
            while (!ready && std::chrono::steady_clock::now() < until) {
                f.frames(1);
                r.draw(*f.engine, {}, lb);
                ready = r.art().plan_complete() && r.art_complete() && r.texts_ahead_made(*f.engine) &&
                        !r.art().jobs().storing();
                for (const auto& p : r.art().prepared()) ready = ready && r.art().peek(p.path, p.w, p.h);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            ASSERT_TRUE(ready) << "Level16's and End's texts and art were not all made within 90 s";
            if (!c.cache) level16_bytes = bytes_of_first(r.art().prepared(), r.art().prepared_on_screen());
            EXPECT_EQ(std::any_of(r.art().prepared().begin(), r.art().prepared().end(),
                                  [](const auto& p) { return p.path.rfind("end/", 0) == 0; }),
                      !c.cache)
                << "End's art is held for it only when there is room";
            const std::size_t made = r.made_on_demand();
            f.engine->load_scene("End");
            f.frames(1);
            ASSERT_EQ(f.engine->scene_name(), "End");
            r.draw(*f.engine, {}, lb);
            EXPECT_EQ(r.made_on_demand(), made) << "End's first frame made pictures or texts itself";
            bool words = false;
            for (const tq::ViewItem& it : r.view().items()) words = words || !it.text.empty();
            EXPECT_TRUE(words) << "End's first frame shows no text: nothing here checks texts";
            if (!c.cache) {
                EXPECT_TRUE(r.art_complete()) << "End's first frame shows all its art";
            }
            // Read from the raster cache within a few frames, none of it drawn then.
            until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!r.art_complete() && std::chrono::steady_clock::now() < until) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                f.frames(1);
                r.draw(*f.engine, {}, lb);
            }
            EXPECT_TRUE(r.art_complete());
            EXPECT_EQ(r.made_on_demand(), made) << "End's art was drawn when it was first shown";
        }
        SDL_DestroyRenderer(sdl);
        SDL_FreeSurface(surface);
    }
}

}  // namespace

// The window's art kept in memory: what is prepared and kept is the current
// scene's art and the next scenes', within the texture budget; the rest is
// given back; and a scene still starts with all its art.
namespace kept {

constexpr int out_w = 540, out_h = 960;

// A drawing target in memory whose pixels a test can read. The surface is declared first because
// the SDL renderer is built on it, and it is freed last. A tq::Renderer using it must be declared
// later, so that it is destroyed earlier.
struct Window {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, out_w, out_h, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(surface);
    ~Window() {
        if (sdl) SDL_DestroyRenderer(sdl);
        SDL_FreeSurface(surface);
    }
};

tq::Renderer::Settings window_settings(std::size_t budget) {
    tq::Renderer::Settings s{std::string(TQ_SOURCE_DIR) + "/assets"};
    // With waiting off and prefetching on, frames go on while art is being made, and the budget in
    // bytes limits the textures.
    s.wait_for_art = false;
    s.prefetch_art = true;
    s.art_budget = budget;
    return s;
}

std::size_t bytes_of(const std::vector<RasterJobs::Request>& rs) {
    std::size_t n = 0;
    // Four bytes a pixel at the size asked for: a full picture of 540 by 960 counts 2073600. The
    // casts come first so that the product is not worked out in int.
    for (const auto& r : rs) n += static_cast<std::size_t>(r.w) * static_cast<std::size_t>(r.h) * 4;
    return n;
}

// Tests whether a path starts with the folder. The closing slash in the argument matters: "level1"
// would match "level12/background.svg" too, while "level1/" does not.
bool uses(const std::vector<RasterJobs::Request>& rs, const std::string& folder) {
    return std::any_of(rs.begin(), rs.end(), [&](const auto& r) { return r.path.rfind(folder, 0) == 0; });
}

// Frames until the plan is worked out and every prepared picture is a texture.
// Checks the budget after each frame.
void settle(tqtest::EngineFixture& f, tq::Renderer& r, std::size_t budget) {
    const tq::Letterbox lb = tq::Letterbox::fit(out_w, out_h);
    for (int frames = 0; frames < 900; ++frames) {
        f.frames(1);
        r.draw(*f.engine, {}, lb);
        ASSERT_LE(r.art().bytes(), budget) << "frame " << frames << " of " << f.engine->scene_name();
        bool all = r.art().plan_complete() && r.art_complete();
        for (const auto& p : r.art().prepared()) all = all && r.art().peek(p.path, p.w, p.h);
        if (all) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    FAIL() << "the art of " << f.engine->scene_name() << " and the scenes after it was never all made";
}

TEST(KeptArt, TheSceneThatEndedIsGivenBackAndTheNextOneStartsWithItsArt) {
    const std::size_t budget = std::size_t{24} << 20;  // room for any two levels at this size
    tqtest::EngineFixture f;
    f.start("Level1");
    Window w;
    ASSERT_TRUE(w.sdl) << SDL_GetError();
    {
        tq::Renderer r(w.sdl, window_settings(budget));
        const tq::Letterbox lb = tq::Letterbox::fit(out_w, out_h);
        settle(f, r, budget);
        ASSERT_TRUE(uses(r.art().prepared(), "level2/")) << "Level1 prepares the level after it";
        for (const char* scene : {"Level2", "Level3"}) {
            f.engine->load_scene(scene);
            f.frames(1);
            ASSERT_EQ(f.engine->scene_name(), scene);
            r.draw(*f.engine, {}, lb);
            EXPECT_TRUE(r.art_complete()) << scene << "'s first frame shows all its art";
            settle(f, r, budget);
            // Kept: the scene on screen and the scenes that may follow it, nothing else.
            const auto& plan = r.art().prepared();
            for (const std::string& key : r.art().kept()) {
                const std::string path = key.substr(0, key.rfind('|'));
                EXPECT_TRUE(std::any_of(plan.begin(), plan.end(),
                                        [&](const auto& p) { return raster_key(p.path, p.w, p.h) == key; }))
                    << key << " is kept in " << scene << " but no scene shown or to come draws it";
                EXPECT_NE(path.rfind("level1/", 0), 0u) << key << " of Level1 is still kept in " << scene;
            }
        }
        EXPECT_TRUE(uses(r.art().prepared(), "level4/")) << "Level3 prepares Level4";
    }
}

TEST(KeptArt, TheMenuPreparesItsFirstTargetsAsFarAsTheBudgetGoes) {
    // Room at this size for the menu, the title and a level or so: not for
    // the four groups of levels it leads to.
    const std::size_t budget = std::size_t{16} << 20;
    tqtest::EngineFixture f;
    f.start("Menu");
    const std::vector<std::string> targets{"Boot", "Level1", "Level6", "Level12", "Level15"};
    ASSERT_EQ(f.engine->next_scenes(), targets);
    Window w;
    ASSERT_TRUE(w.sdl) << SDL_GetError();
    {
        tq::Renderer r(w.sdl, window_settings(budget));
        const tq::Letterbox lb = tq::Letterbox::fit(out_w, out_h);
        settle(f, r, budget);
        const auto& plan = r.art().prepared();
        EXPECT_LE(bytes_of(plan), budget);
        EXPECT_TRUE(uses(plan, "level1/")) << "the first level is prepared";
        for (const char* later : {"level12/", "level15/"})
            EXPECT_FALSE(uses(plan, later)) << later << " is prepared: the budget is spent before it";
        EXPECT_LE(r.art().bytes(), budget);
        f.engine->load_scene("Level1");
        f.frames(1);
        ASSERT_EQ(f.engine->scene_name(), "Level1");
        r.draw(*f.engine, {}, lb);
        EXPECT_TRUE(r.art_complete()) << "Level1's first frame shows all its art";
    }
}

std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A large prepared picture found on disk goes to its texture read from its
// file a band at a time: the game then draws exactly what it draws with every
// picture made in memory. A file damaged after it was looked at is found by
// its checksum once read: nothing of it is kept, the file is removed, and
// the picture is made anew (and kept on disk again) when it is drawn.
TEST(KeptArt, ALargePictureOnDiskGoesToItsTextureFromItsFile) {
    for (const bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "damaged file" : "good file");
        TempDir cache;
        const std::size_t budget = std::size_t{24} << 20;
        tq::Renderer::Settings s = window_settings(budget);
        s.raster_cache_dir = cache.path.string();
        const tq::Letterbox lb = tq::Letterbox::fit(out_w, out_h);
        const auto key_of = [](const RasterJobs::Request& p) {
            const std::string svg = read_text(art_dir + "/" + p.path);
            return RasterKey{hash_bytes(svg.data(), svg.size()), p.w, p.h, rasteriser_version()};
        };
        DiskCache disk(cache.path.string(), {});
        RasterJobs::Request background{};
        {
            // A first run keeps Level1's and Level2's art on disk. A picture
            // first drawn in bands is drawn whole again for its file once
            // nothing more urgent waits, so the run lasts until every file
            // is there.
            tqtest::EngineFixture f;
            f.start("Level1");
            Window w;
            tq::Renderer r(w.sdl, s);
            settle(f, r, budget);
            const auto all_kept = [&] {
                for (const auto& p : r.art().prepared())
                    if (!fs::exists(disk.file_for(key_of(p)))) return false;
                return true;
            };
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!all_kept() && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ASSERT_TRUE(all_kept()) << "the first run's art never all reached the disk";
            for (const auto& p : r.art().prepared())
                if (p.path == "level2/background.svg") background = p;
        }
        ASSERT_FALSE(background.path.empty()) << "Level1 prepares Level2's background";
        const RasterKey bg_key = key_of(background);
        const fs::path bg_file = disk.file_for(bg_key);
        ASSERT_TRUE(fs::exists(bg_file));
        ASSERT_GE(fs::file_size(bg_file), std::size_t{1} << 20) << "large enough to be read a band at a time";
        if (damaged) {
            std::fstream io(bg_file, std::ios::binary | std::ios::in | std::ios::out);
            io.seekp(static_cast<std::streamoff>(fs::file_size(bg_file) - 100));
            io.put('\x5a');
        }

        tqtest::EngineFixture f;
        f.start("Level1");
        Window w, ref_out;
        tq::Renderer r(w.sdl, s);
        if (!damaged) {
            settle(f, r, budget);
            EXPECT_EQ(r.art().rasterised(), 0u) << "all the art came from the disk";
        } else {
            // Level1 plays until the file was read through, found bad and removed.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while ((fs::exists(bg_file) || !r.art().plan_complete()) && std::chrono::steady_clock::now() < until) {
                f.frames(1);
                r.draw(*f.engine, {}, lb);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            EXPECT_FALSE(fs::exists(bg_file)) << "the damaged file is removed";
            EXPECT_FALSE(r.art().peek(background.path, background.w, background.h))
                << "nothing read from the damaged file is kept";
        }
        f.engine->load_scene("Level2");
        f.seconds(1.5);  // the curtain has faded
        tq::Renderer::Settings ref_settings{std::string(TQ_SOURCE_DIR) + "/assets"};
        tq::Renderer ref(ref_out.sdl, ref_settings);  // every picture made in memory, waited for
        for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
             std::chrono::steady_clock::now() < until;) {
            f.frames(1);
            r.draw(*f.engine, {}, lb);
            if (r.art_complete() && r.art().peek(background.path, background.w, background.h)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_TRUE(r.art_complete());
        ref.draw(*f.engine, {}, lb);
        if (!damaged) {
            // Pixel for pixel (a damaged picture is made anew in bands, which may differ by a shade).
            const auto* a = static_cast<const std::uint32_t*>(w.surface->pixels);
            const auto* b = static_cast<const std::uint32_t*>(ref_out.surface->pixels);
            std::size_t differ = 0;
            for (int i = 0; i < out_w * out_h; ++i) differ += a[i] != b[i];
            EXPECT_EQ(differ, 0u) << "pixels differ from the picture made in memory";
        } else {
            for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                 !disk.load(bg_key) && std::chrono::steady_clock::now() < until;)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            EXPECT_TRUE(disk.load(bg_key).has_value()) << "the picture is kept on disk again, good";
        }
    }
}

// A frame that needs a large picture now gets it from its file the same way,
// and draws what it draws with the picture made in memory.
TEST(KeptArt, ALargePictureAFrameNeedsComesFromItsFileToo) {
    TempDir cache;
    const tq::Letterbox lb = tq::Letterbox::fit(out_w, out_h);
    std::vector<std::uint32_t> first;
    for (int run = 0; run < 2; ++run) {
        tqtest::EngineFixture f;
        f.start("Level2");
        f.seconds(1.5);  // the curtain has faded
        Window w;
        tq::Renderer::Settings s{std::string(TQ_SOURCE_DIR) + "/assets"};  // every frame waits for its art
        s.raster_cache_dir = cache.path.string();
        tq::Renderer r(w.sdl, s);
        r.draw(*f.engine, {}, lb);
        ASSERT_TRUE(r.art_complete());
        const auto* px = static_cast<const std::uint32_t*>(w.surface->pixels);
        if (run == 0) {
            first.assign(px, px + out_w * out_h);
            continue;
        }
        EXPECT_EQ(r.art().rasterised(), 0u) << "the second run draws its art from the disk";
        EXPECT_GT(r.art().jobs().from_disk(), 0u);
        std::size_t differ = 0;
        for (int i = 0; i < out_w * out_h; ++i) differ += px[i] != first[static_cast<std::size_t>(i)];
        EXPECT_EQ(differ, 0u) << "pixels differ from the picture made in memory";
    }
}

}  // namespace kept
