// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
#include "frontend/text_raster.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include <SDL_ttf.h>
#include <fribidi.h>

#include "engine/engine.hpp"  // LogLevel
#include "engine/text_fit.hpp"
#include "frontend/fonts.hpp"
#include "services/log_output.hpp"
#include "services/shown_text.hpp"

namespace tq {

namespace {

// SDL_ttf's start and end, and opening and closing a font, share one
// FreeType library between the workers of every renderer.
std::mutex& ttf_mutex() {
    // Made on the first call, which C++ guards against two threads arriving together.
    static std::mutex m;
    return m;
}

// A line's characters, decoded (invalid bytes as U+FFFD).
std::vector<char32_t> decode(std::string_view s) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        // The lead byte gives the length; 0x80 to 0xBF can't lead and give 0. For D8 A7, n is 2,
        // the lead leaves 0x18, and (0x18 << 6) | 0x27 is U+0627.
        int n = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
        // A sequence cut off by the end of the text is treated like a stray byte. Only one byte is
        // skipped, so the loop always moves on and never reads past the end.
        if (n == 0 || i + static_cast<std::size_t>(n) > s.size()) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
        for (int k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(c);
        i += static_cast<std::size_t>(n);
    }
    return out;
}

// The inverse of decode, appending one character as one to four bytes: U+0627 becomes D8 A7, and
// U+4E00 becomes E4 B8 80.
void encode(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// White letters of `from` laid onto `to` at (x, y): each pixel keeps the
// stronger cover of the two (runs and lines may overlap a little).
void merge(SDL_Surface* from, SDL_Surface* to, int x0, int y0) {
    // Both surfaces must be 32 bits a pixel with alpha in the top byte, because the loops below
    // read and write whole pixels as Uint32. Rows and columns that fall outside `to` are skipped,
    // so x0 and y0 may be negative.
    SDL_LockSurface(from);
    SDL_LockSurface(to);
    for (int y = 0; y < from->h; ++y) {
        const int ty = y0 + y;
        if (ty < 0 || ty >= to->h) continue;
        const auto* src = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(from->pixels) + y * from->pitch);
        auto* dst = reinterpret_cast<Uint32*>(static_cast<Uint8*>(to->pixels) + ty * to->pitch);
        for (int x = 0; x < from->w; ++x) {
            const int tx = x0 + x;
            if (tx < 0 || tx >= to->w) continue;
            // Taking the larger alpha rather than the sum keeps overlapping edges from growing
            // heavier: 0x40 over 0xC0 stays 0xC0, stored as 0xC0FFFFFF.
            const Uint32 a = std::max(src[x] >> 24, dst[tx] >> 24);
            dst[tx] = (a << 24) | 0xFFFFFFu;
        }
    }
    SDL_UnlockSurface(to);
    SDL_UnlockSurface(from);
}

// How far above the baseline the middle of a font's letters' ink is, in
// pixels at its size: from the tallest and the deepest of its script's
// common letters.
int ink_lift(TTF_Font* f) {
    // Both are heights above the baseline, so a letter that hangs below it has a negative miny.
    // They are measured at the font's present size, which the caller must set first.
    int top = 0, bottom = 0;
    bool any = false;
    // A sample of each script's letters: Arabic, Devanagari, kana and common ideographs.
    static const std::vector<Uint32> sample = [] {
        std::vector<Uint32> out;
        for (Uint32 c = 0x0627; c <= 0x064A; ++c) out.push_back(c);
        for (Uint32 c = 0x0905; c <= 0x0939; ++c) out.push_back(c);
        for (Uint32 c = 0x3042; c <= 0x3093; ++c) out.push_back(c);
        for (Uint32 c : {0x4E00u, 0x706Bu, 0x53E3u, 0x6728u}) out.push_back(c);
        return out;
    }();
    for (Uint32 c : sample) {
        if (!TTF_GlyphIsProvided32(f, c)) continue;
        int minx, maxx, miny, maxy, advance;
        if (TTF_GlyphMetrics32(f, c, &minx, &maxx, &miny, &maxy, &advance) != 0) continue;
        // The first letter found replaces the starting zeros; otherwise a font whose ink all lies
        // above the baseline would keep a bottom of 0.
        top = any ? std::max(top, maxy) : maxy;
        bottom = any ? std::min(bottom, miny) : miny;
        any = true;
    }
    // A top of 40 and a bottom of -10 give a lift of 15. A font with none of the sample letters
    // falls back to its ascent and its (negative) descent.
    return any ? (top + bottom) / 2 : (TTF_FontAscent(f) + TTF_FontDescent(f)) / 2;
}

// Counts whole rows, padding included. A null surface counts as 0, so a failed text takes nothing
// from the held budget.
std::size_t bytes_of(const SDL_Surface* s) {
    return s ? static_cast<std::size_t>(s->pitch) * static_cast<std::size_t>(s->h) : 0;
}

}  // namespace

// The thread's lambda holds its own shared_ptr to the core, so the queues, mutex and fonts outlive
// this object if the destructor has to detach the thread.
TextRaster::TextRaster(Settings settings) : core_(std::make_shared<Core>(std::move(settings))) {
    thread_ = std::thread([core = core_] { core->worker(); });
}

TextRaster::~TextRaster() {
    // True means the worker has set ended_ and is leaving, so the join is short. On false the
    // thread is let go, and the core is destroyed when the last pointer to it is dropped.
    if (core_->stop(std::chrono::milliseconds(250))) {
        thread_.join();
        return;
    }
    thread_.detach();
    write_log_line(LogLevel::warning,
                   "tapquest: warning: the text worker is still waiting for a file that does not answer; quitting "
                   "without it");
}

// Asks the worker to end and tells whether it did. It waits first for the given time, then for as
// long as a text is being drawn, then briefly once more. Texts still queued are not drawn, as the
// worker looks at stop_ before it takes the next one.
bool TextRaster::Core::stop(std::chrono::milliseconds wait) {
    std::unique_lock lock(mu_);
    stop_ = true;
    work_cv_.notify_all();
    if (ended_cv_.wait_for(lock, wait, [&] { return ended_; })) return true;
    // Drawing a text is busy, not stuck: it ends once that text is made.
    ended_cv_.wait(lock, [&] { return ended_ || busy_.empty(); });
    // busy_ is empty both between two texts and while open_fonts runs. A worker between texts
    // needs only a moment to see stop_; one still opening fonts may not answer, and then the
    // result is false.
    return ended_cv_.wait_for(lock, std::chrono::milliseconds(100), [&] { return ended_; });
}

// Runs once neither the TextRaster nor the worker holds the core, so no lock on mu_ is needed.
// Surfaces nobody took are freed here, and fonts are closed before TTF_Quit because they depend on
// the library it shuts down.
TextRaster::Core::~Core() {
    for (auto& [key, d] : done_)
        if (d.surface) SDL_FreeSurface(d.surface);
    std::lock_guard lock(ttf_mutex());
    for (TTF_Font* f : fonts_)
        if (f) TTF_CloseFont(f);
    for (auto& [key, f] : script_fonts_)
        if (f.font) TTF_CloseFont(f.font);
    if (ttf_) TTF_Quit();
}

void TextRaster::prefetch(std::vector<Text> texts) { core_->prefetch(std::move(texts)); }
SDL_Surface* TextRaster::take(std::string_view words, int px, bool bold, Fault& fault) {
    return core_->take(words, px, bold, fault);
}
void TextRaster::ask(std::string_view words, int px, bool bold) { core_->ask(words, px, bold); }
bool TextRaster::ready(std::string_view words, int px, bool bold) const { return core_->ready(words, px, bold); }
std::size_t TextRaster::made() const { return core_->made(); }

// Builds the name under which a text is queued, found and handed over, such as "b|48|Play". The
// words come last, so a '|' within them can't be confused with the separators. Assigning into
// `out` lets a caller reuse its storage.
void TextRaster::key_into(std::string& out, std::string_view words, int px, bool bold) {
    out.assign(bold ? "b|" : "t|");
    out += std::to_string(px);
    out += '|';
    out += words;
}

std::string TextRaster::key_of(std::string_view words, int px, bool bold) {
    std::string k;
    key_into(k, words, px, bold);
    return k;
}

// Counts every finished render, including those that failed and those whose result was dropped as
// a duplicate.
std::size_t TextRaster::Core::made() const {
    std::lock_guard lock(mu_);
    return made_;
}

void TextRaster::Core::prefetch(std::vector<Text> texts) {
    {
        std::lock_guard lock(mu_);
        // The new list replaces the old one whole, including texts that ask put there. Texts in
        // urgent_ are left alone, since a caller of take is waiting for them.
        later_.clear();
        std::unordered_set<std::string> seen;
        for (Text& t : texts) {
            if (t.px < 1) continue;
            // The same upper limit as in take, ask and ready; without it an oversized text would
            // be made under a key that none of them looks up.
            t.px = std::min(t.px, max_px);
            std::string k = key_of(t.words, t.px, t.bold);
            // The key is noted before the checks below, so `seen` also covers texts that are
            // already made, and the clean-up loop keeps those.
            if (!seen.insert(k).second) continue;
            const bool asked = std::any_of(urgent_.begin(), urgent_.end(),
                                           [&](const Text& u) { return key_of(u.words, u.px, u.bold) == k; });
            if (asked || done_.count(k) || k == busy_) continue;
            later_.push_back(std::move(t));
        }
        // Texts made ahead for what is no longer coming are given back. (A
        // text a frame waits for is taken as soon as it is made, by the
        // thread that calls this.)
        for (auto it = done_.begin(); it != done_.end();) {
            if (seen.count(it->first)) {
                ++it;
                continue;
            }
            // The min keeps the unsigned count from wrapping below zero.
            held_ -= std::min(held_, bytes_of(it->second.surface));
            if (it->second.surface) SDL_FreeSurface(it->second.surface);
            it = done_.erase(it);
        }
    }
    // There may be new texts to make, and freed surfaces may have brought held_ back under the
    // budget; the worker sleeps on both conditions.
    work_cv_.notify_all();
}

// Blocks until the text is made, then passes the surface to the caller, who must free it. The
// result leaves done_, so a second take of the same text has it drawn again. On failure it returns
// null and fills `fault`; on success `fault` is untouched.
SDL_Surface* TextRaster::Core::take(std::string_view words, int px, bool bold, Fault& fault) {
    px = std::clamp(px, 1, max_px);
    const std::string k = key_of(words, px, bold);
    std::unique_lock lock(mu_);
    auto it = done_.find(k);
    if (it == done_.end()) {
        // Wanted now: ahead of everything, unless it is being made already.
        if (busy_ != k) {
            // Taken out of later_ so that the same text isn't drawn a second time after the urgent
            // one.
            later_.erase(std::remove_if(later_.begin(), later_.end(),
                                        [&](const Text& t) { return key_of(t.words, t.px, t.bold) == k; }),
                         later_.end());
            urgent_.push_back(Text{std::string(words), px, bold});
            work_cv_.notify_all();
        }
        // The condition also sets `it`, which is then valid because the lock is held again when
        // the wait returns.
        done_cv_.wait(lock, [&] { return (it = done_.find(k)) != done_.end(); });
    }
    Done d = std::move(it->second);
    done_.erase(it);
    held_ -= std::min(held_, bytes_of(d.surface));
    lock.unlock();
    work_cv_.notify_all();  // room for prefetching again
    if (!d.surface) fault = std::move(d.fault);
    return d.surface;
}

// Never waits for a drawing. The text goes to the front of later_, ahead of prefetched ones but
// behind urgent ones, and unlike an urgent text it is held back while the budget is full. Asking
// again for a text that is queued, being drawn or done changes nothing.
void TextRaster::Core::ask(std::string_view words, int px, bool bold) {
    px = std::clamp(px, 1, max_px);
    const std::string k = key_of(words, px, bold);
    {
        std::lock_guard lock(mu_);
        auto same = [&](const Text& t) { return key_of(t.words, t.px, t.bold) == k; };
        if (done_.count(k) || busy_ == k || std::any_of(urgent_.begin(), urgent_.end(), same) ||
            std::any_of(later_.begin(), later_.end(), same))
            return;
        later_.push_front(Text{std::string(words), px, bold});
    }
    work_cv_.notify_all();
}

// Tells whether take would return without waiting. That includes a text that failed, for which
// take gives null and the fault at once.
bool TextRaster::Core::ready(std::string_view words, int px, bool bold) const {
    const std::string k = key_of(words, std::clamp(px, 1, max_px), bold);
    std::lock_guard lock(mu_);
    return done_.count(k) != 0;
}

// The loop of the one drawing thread. Fonts are opened here, before the lock is taken, so neither
// the constructor nor a caller that only queues a text waits for the disk.
void TextRaster::Core::worker() {
    open_fonts();
    std::unique_lock lock(mu_);
    // Stops between two texts.
    for (;;) {
        // An urgent text ignores the budget, as a caller is blocked on it. The budget is checked
        // before a text is drawn, not after, so held_ may end up over it by the size of the last
        // one.
        work_cv_.wait(lock, [&] {
            return stop_ || !urgent_.empty() || (!later_.empty() && held_ < settings_.held_budget);
        });
        if (stop_) {
            ended_ = true;
            ended_cv_.notify_all();
            return;
        }
        std::deque<Text>& q = !urgent_.empty() ? urgent_ : later_;
        Text t = std::move(q.front());
        q.pop_front();
        // Set before the lock is released: the text is now in neither queue nor done_, and busy_
        // is how take, ask and prefetch know not to queue it again.
        busy_ = key_of(t.words, t.px, t.bold);
        lock.unlock();
        Done d = render(t);
        lock.lock();
        ++made_;
        // If the key is already there, the first result stays and this surface is freed, since
        // nothing else would own it.
        if (done_.count(busy_)) {
            if (d.surface) SDL_FreeSurface(d.surface);
        } else {
            held_ += bytes_of(d.surface);
            done_.emplace(busy_, std::move(d));
        }
        busy_.clear();
        // Everyone is woken because each waiter in take looks for its own key. ended_cv_ is
        // notified as well, since stop may be waiting for busy_ to become empty.
        done_cv_.notify_all();
        ended_cv_.notify_all();
    }
}

// Opens the regular (0) and bold (1) Latin fonts. A font that is missing or won't open leaves a
// null pointer and a stored fault, which render returns for each text that needs it, so the other
// weight still works.
void TextRaster::Core::open_fonts() {
    std::string files[2];
    if (settings_.font_dir.empty()) {
        const FontFiles found = find_fonts(settings_.asset_root);
        files[0] = found.regular, files[1] = found.bold;
    } else {
        files[0] = settings_.font_dir + "/DejaVuSans.ttf";
        files[1] = settings_.font_dir + "/DejaVuSans-Bold.ttf";
    }
    std::lock_guard lock(ttf_mutex());
    ttf_ = TTF_Init() == 0;
    for (int i = 0; i < 2; ++i) {
        const bool bold = i == 1;
        if (files[i].empty()) {
            font_fault_[i] = Fault{"font|", std::string("no DejaVu Sans") + (bold ? " Bold" : "") +
                                                " font (Debian: fonts-dejavu-core): text is not drawn"};
            continue;
        }
        // Opened at one size; each text sets its own.
        fonts_[i] = ttf_ ? TTF_OpenFont(files[i].c_str(), 64) : nullptr;
        // Remembers the size the font is set to, so that render changes it only when a text needs
        // another.
        font_px_[i] = 64;
        // A text's lines are centred, as the page centres them.
        if (fonts_[i]) TTF_SetFontWrappedAlign(fonts_[i], TTF_WRAPPED_ALIGN_CENTER);
        if (!fonts_[i]) font_fault_[i] = Fault{"font|" + files[i], "cannot open font " + files[i] + ": " + TTF_GetError()};
    }
}

// Finds and opens a script's font on first use, under a key such as "Arab|b". The entry is made
// even when this fails, so the search is not repeated and later texts get the same fault.
TextRaster::Core::Font& TextRaster::Core::script_font(std::string_view script, bool bold) {
    std::string key(script);
    key += bold ? "|b" : "|r";
    auto [it, fresh] = script_fonts_.try_emplace(key);
    Font& f = it->second;
    if (!fresh) return f;
    const ScriptFont found = find_script_font(script, bold);
    const std::string family(script_family(script));
    if (found.file.empty()) {
        f.fault = Fault{"font|" + key, "no " + family + (bold ? " Bold" : "") + " font (Debian: " +
                                           (script == "Jpan" || script == "Hans" ? "fonts-noto-cjk" : "fonts-noto-core") +
                                           "): its texts are not drawn"};
        return f;
    }
    std::lock_guard lock(ttf_mutex());
    // A font file may be a collection of several faces; the index picks the one that was found.
    f.font = ttf_ ? TTF_OpenFontIndex(found.file.c_str(), 64, found.index) : nullptr;
    f.px = 64;
    if (!f.font) {
        f.fault = Fault{"font|" + found.file, "cannot open font " + found.file + ": " + TTF_GetError()};
        return f;
    }
    // HarfBuzz shapes each text in its script and direction: Arabic joined
    // and right to left, Devanagari with its conjuncts.
    TTF_SetFontScriptName(f.font, script == "Jpan" || script == "Hans" ? "Hani" : std::string(script).c_str());
    const bool rtl = right_to_left(script);
    TTF_SetFontDirection(f.font, rtl ? TTF_DIRECTION_RTL : TTF_DIRECTION_LTR);
    return f;
}

// Draws one text on the worker thread, without mu_ held. Latin text goes to SDL_ttf in a single
// call, line breaks included; other scripts go through render_runs, which may mix two fonts and
// two directions in one line.
TextRaster::Core::Done TextRaster::Core::render(const Text& t) {
    const std::string_view script = script_of_text(t.words);
    TTF_Font* f = nullptr;
    int* font_px = nullptr;
    if (script == "Latn") {
        const int i = t.bold ? 1 : 0;
        f = fonts_[i];
        if (!f) return Done{nullptr, font_fault_[i]};
        font_px = &font_px_[i];
    } else {
        Font& sf = script_font(script, t.bold);
        if (!sf.font) return Done{nullptr, sf.fault};
        f = sf.font;
        font_px = &sf.px;
    }
    if (script != "Latn") {
        Fault fault;
        SDL_Surface* s = render_runs(t, script, f, font_px, fault);
        return Done{s, s ? Fault{} : fault};
    }
    // The font is shared by texts of many sizes, so its size is compared first. The wrap width of
    // 0 in the call below breaks lines only at '\n'.
    if (*font_px != t.px) {
        TTF_SetFontSize(f, t.px);
        *font_px = t.px;
    }
    // White, tinted when drawn: one texture serves every colour.
    SDL_Surface* s = TTF_RenderUTF8_Blended_Wrapped(f, t.words.c_str(), SDL_Color{255, 255, 255, 255}, 0);
    if (!s)
        return Done{nullptr, Fault{"text|" + t.words,
                                   "cannot draw the text \"" + shown_prefix(t.words) + "\": " + TTF_GetError()}};
    return Done{s, {}};
}

// Draws each line as a surface of its own, then stacks them. Within a line, characters are split
// into runs of one font and direction, put in visual order and merged on a common baseline. The
// caller owns the result; on failure all partial surfaces are freed, `fault` is set and null is
// returned.
SDL_Surface* TextRaster::Core::render_runs(const Text& t, std::string_view script, TTF_Font* own, int* own_px,
                                            Fault& fault) {
    // Letters the script's font lacks (a Latin name, a dash) come from
    // DejaVu Sans, of the same weight.
    const int w = t.bold ? 1 : 0;
    TTF_Font* latin = fonts_[w];
    // Sets a font to the text's size and updates the size record that belongs to it. The Latin
    // font's record is the one render uses, so a later Latin text sees the size left here.
    auto sized = [&](TTF_Font* f) {
        int& px = f == own ? *own_px : font_px_[w];
        if (px != t.px) TTF_SetFontSize(f, t.px), px = t.px;
        return f;
    };
    sized(own);
    if (latin) sized(latin);
    const bool rtl = right_to_left(script);
    struct Run {
        TTF_Font* font;
        int level;
        std::string words;
    };
    std::vector<SDL_Surface*> lines;
    auto free_all = [&] {
        for (SDL_Surface* l : lines) SDL_FreeSurface(l);
    };
    std::size_t start = 0;
    for (;;) {
        // "a\nb" gives the pieces 0 to 1 and 2 to the end. An empty piece goes through the same
        // steps and still becomes a line, so blank lines keep their place.
        const std::size_t end = t.words.find('\n', start);
        const std::vector<char32_t> line =
            decode(std::string_view(t.words).substr(start, end == std::string::npos ? std::string::npos : end - start));
        // Each character's embedding level: even left to right, odd right to left.
        std::vector<FriBidiLevel> levels(line.size(), 0);
        // For other scripts the levels stay 0 and each line is a plain left to right sequence. If
        // FriBidi can't work out the levels, the whole line is taken as right to left.
        if (rtl && !line.empty()) {
            std::vector<FriBidiChar> chars(line.begin(), line.end());
            std::vector<FriBidiCharType> types(line.size());
            std::vector<FriBidiBracketType> brackets(line.size());
            const auto n = static_cast<FriBidiStrIndex>(line.size());
            fribidi_get_bidi_types(chars.data(), n, types.data());
            fribidi_get_bracket_types(chars.data(), n, types.data(), brackets.data());
            FriBidiParType base = FRIBIDI_PAR_RTL;
            if (!fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), n, &base, levels.data()))
                std::fill(levels.begin(), levels.end(), FriBidiLevel{1});
        }
        // Runs of one font and one level, in reading order.
        std::vector<Run> runs;
        // The script's own font comes first; the Latin one steps in only if it has a letter the
        // other lacks. A letter that neither has stays with the script's font.
        for (std::size_t i = 0; i < line.size(); ++i) {
            TTF_Font* f = own;
            if (latin && !TTF_GlyphIsProvided32(own, static_cast<Uint32>(line[i])) &&
                TTF_GlyphIsProvided32(latin, static_cast<Uint32>(line[i])))
                f = latin;
            if (runs.empty() || runs.back().font != f || runs.back().level != levels[i])
                runs.push_back(Run{f, levels[i], {}});
            encode(runs.back().words, line[i]);
        }
        // In the order they are seen: from the highest level down to the
        // lowest odd one, each stretch at that level or above is reversed.
        int top = 0, low_odd = 255;
        for (const Run& r : runs) {
            top = std::max(top, r.level);
            if (r.level % 2) low_odd = std::min(low_odd, r.level);
        }
        // Runs A, B, C at levels 1, 2, 1 have top 2 and low_odd 1: level 2 reverses B alone, then
        // level 1 turns the line into C, B, A. With no odd level low_odd stays 255 and nothing
        // moves. Letters inside a run are not touched here; the drawing direction orders those.
        for (int level = top; level >= low_odd && level >= 1; --level)
            for (std::size_t i = 0; i < runs.size();) {
                if (runs[i].level < level) {
                    ++i;
                    continue;
                }
                std::size_t j = i;
                while (j < runs.size() && runs[j].level >= level) ++j;
                std::reverse(runs.begin() + static_cast<std::ptrdiff_t>(i), runs.begin() + static_cast<std::ptrdiff_t>(j));
                i = j;
            }
        // Drawn side by side on one baseline.
        std::vector<SDL_Surface*> parts;
        // SDL_ttf gives descents as negative numbers, so they are negated. Starting from the
        // script's font gives even an empty line a height.
        int width = 0, ascent = TTF_FontAscent(own), descent = -TTF_FontDescent(own);
        for (const Run& r : runs) {
            TTF_SetFontDirection(r.font, r.level % 2 ? TTF_DIRECTION_RTL : TTF_DIRECTION_LTR);
            SDL_Surface* p = TTF_RenderUTF8_Blended(r.font, r.words.c_str(), SDL_Color{255, 255, 255, 255});
            // Each font back to its own direction.
            TTF_SetFontDirection(r.font, r.font == own && rtl ? TTF_DIRECTION_RTL : TTF_DIRECTION_LTR);
            // merge needs ARGB pixels, so each part is converted whatever format it was drawn in.
            // A failed drawing and a failed conversion both end in the branch below.
            SDL_Surface* argb = p ? SDL_ConvertSurfaceFormat(p, SDL_PIXELFORMAT_ARGB8888, 0) : nullptr;
            if (p) SDL_FreeSurface(p);
            if (!argb) {
                for (SDL_Surface* q : parts) SDL_FreeSurface(q);
                free_all();
                fault = Fault{"text|" + t.words, "cannot draw the text \"" + shown_prefix(t.words) + "\": " + TTF_GetError()};
                return nullptr;
            }
            parts.push_back(argb);
            width += argb->w;
            ascent = std::max(ascent, TTF_FontAscent(r.font));
            descent = std::max(descent, -TTF_FontDescent(r.font));
        }
        // The line's box is centred on its letters' ink (the script's fonts
        // leave room for marks far above or below it), so a label sits where
        // a Latin one does; the baseline is `lift` pixels below that centre.
        const int lift = ink_lift(own);
        // The half height must reach the farther edge. With ascent 60, descent 20 and lift 15 it
        // is max(45, 35) = 45: the box is 90 high, its centre at 45 and the baseline at 60,
        // leaving 30 below for the descent of 20.
        const int half = std::max(ascent - lift, descent + lift);
        SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, std::max(width, 1), 2 * half, 32, SDL_PIXELFORMAT_ARGB8888);
        if (out) {
            SDL_FillRect(out, nullptr, 0);
            int x = 0;
            for (std::size_t i = 0; i < parts.size(); ++i) {
                // half + lift is the baseline's row. Taking off the run's own ascent gives the row
                // of its top edge, so fonts of different heights share that baseline.
                merge(parts[i], out, x, half + lift - TTF_FontAscent(runs[i].font));
                x += parts[i]->w;
            }
        }
        for (SDL_Surface* q : parts) SDL_FreeSurface(q);
        if (!out) {
            free_all();
            fault = Fault{"text|" + t.words, "cannot draw the text \"" + shown_prefix(t.words) + "\": " + SDL_GetError()};
            return nullptr;
        }
        lines.push_back(out);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    // A single line is handed over as it is, without a copy, and so must not be freed here.
    if (lines.size() == 1) return lines[0];
    // Lines one under the other, as far apart as in every front end
    // (engine/text_fit.hpp); a text written right to left ends each on the
    // right, others are centred.
    const int step = static_cast<int>(std::lround(text_line_step * static_cast<float>(t.px)));
    int width = 0;
    for (SDL_Surface* l : lines) width = std::max(width, l->w);
    // Each line but the last adds one step, and the last adds its full height: three lines with a
    // step of 58 and a last height of 90 make 206.
    const int height = step * static_cast<int>(lines.size() - 1) + lines.back()->h;
    SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (out) {
        SDL_FillRect(out, nullptr, 0);
        for (std::size_t i = 0; i < lines.size(); ++i)
            merge(lines[i], out, rtl ? width - lines[i]->w : (width - lines[i]->w) / 2, step * static_cast<int>(i));
    } else {
        fault = Fault{"text|" + t.words, "cannot draw the text \"" + shown_prefix(t.words) + "\": " + SDL_GetError()};
    }
    // The lines were copied into `out`, or `out` could not be made; either way they are finished
    // with.
    free_all();
    return out;
}

// Lists the texts a set of objects will show, in the form prefetch takes. Size and weight must
// come out just as they do when drawn, because both are part of the key: one pixel off and the
// text made ahead is never found.
std::vector<TextRaster::Text> TextRaster::texts_of(const std::vector<std::unique_ptr<SceneObject>>& objects,
                                                   const Letterbox& lb) {
    // As the view sizes them (engine/view.cpp) and the renderer rounds them.
    std::vector<Text> out;
    for (const auto& o : objects) {
        // A negative scale mirrors an object but its text still has a positive size. At zero there
        // is nothing to draw.
        const float sy = std::fabs(o->world().scale.y);
        if (sy <= 0) continue;
        // A button's label is listed only if the object has neither art nor a text of its own, and
        // it is always bold.
        if (o->art.empty() && o->button && !o->text && !o->button->label.empty()) {
            // Two fifths of the button's height, at most 72, before scaling: a height of 100 gives
            // 40, while 200 would give 80 and is held to 72. With sy 1 and lb.sy 1.5, the 40
            // becomes 60 pixels.
            const float size = std::min(72.0f, o->button->size.y * 0.4f) * sy;
            out.push_back(Text{o->button->label, static_cast<int>(std::lround(size * lb.sy)), true});
        }
        if (o->text && !o->text->value.empty()) {
            const float size = o->text->size * sy;
            out.push_back(Text{o->text->value, static_cast<int>(std::lround(size * lb.sy)), o->text->bold});
        }
    }
    return out;
}

}  // namespace tq
