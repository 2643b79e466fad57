// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
#include "session/screen_reader.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "scenes/scene_loader.hpp"
#include "session/session.hpp"
#include "services/text_catalog.hpp"

namespace tq {

namespace {

// Below this the view draws nothing of an object (View::add_object).
constexpr float unseen_opacity = 0.002f;

// The walk starts at the object itself, so a text carried by the button object counts as well as
// one nested at any depth below it.
bool on_a_button(const SceneObject& o) {
    for (const SceneObject* p = &o; p; p = p->parent())
        if (p->button) return true;
    return false;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Only ASCII letters are folded; other bytes must match exactly. The size test also keeps
// std::equal from reading past b.
bool same_words(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

std::uint64_t mix(std::uint64_t h, const void* p, std::size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (std::size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 0x100000001b3ull;  // FNV-1a
    return h;
}

}  // namespace

ScreenReaderView::ScreenReaderView() {
    items_.reserve(64);
    names_.reserve(64);
    shown_.reserve(16);
    was_shown_.reserve(16);
}

void ScreenReaderView::add_object(const Engine& engine, const SceneObject& o, Vec2 cam, const AdScreens& ads) {
    const std::size_t at = items_.size();
    // The slot for the next item is reused from earlier builds, keeping its string's capacity. An
    // object that is turned down adds no item, so the next one gets the same slot.
    if (names_.size() <= at) names_.emplace_back();
    std::string& name = names_[at];
    if (o.button) {
        const Button& b = *o.button;
        const Engine::HitBox box = engine.hit_box(o, cam);
        // Covered: a tap at its centre would reach another button, or a banner.
        const SceneObject* top = engine.button_at(box.centre);
        // An enabled button must be the one found at its own centre; a disabled one is kept only
        // when no button is found there.
        if ((b.enabled ? top != &o : top != nullptr) || adscreen::on_banner(ads, box.centre)) return;
        // The label, and the words the button shows when they say more
        // ("Group 2, Levels 6-10"); a choice shows its label.
        name = b.label;
        // Label "Play" with the text "PLAY" stays "Play", while "Group 2" with "Levels 6-10"
        // becomes "Group 2, Levels 6-10". Only the button's own text and its direct children are
        // asked.
        auto shows = [&](const SceneObject& x) {
            if (!x.text || x.text->value.empty() || same_words(x.text->value, b.label)) return;
            if (!name.empty()) name += ", ";
            name += x.text->value;
        };
        shows(o);
        for (const SceneObject* c : o.children())
            if (c->active_in_hierarchy()) shows(*c);
        SpokenItem& it = items_.emplace_back();
        it.kind = SpokenItem::Kind::button;
        it.enabled = b.enabled;
        it.id = o.order;
        it.box = box;
        return;
    }
    if (!o.text || o.text->value.empty() || on_a_button(o)) return;
    const Placement p = placement(o, cam, engine.layout());
    if (p.opacity <= unseen_opacity) return;
    name = o.text->value;
    SpokenItem& it = items_.emplace_back();
    it.kind = o.text->heading ? SpokenItem::Kind::heading : SpokenItem::Kind::text;
    it.id = o.order;
    it.box = Engine::HitBox{p.centre, Vec2{0, 0}};
    // A negative scale mirrors the text, so its absolute value gives the size.
    it.text_size = o.text->size * std::fabs(p.scale.y);
}

void ScreenReaderView::say(std::string_view words) {
    if (words.empty()) return;
    // Once each: a level with two panels names itself once.
    for (std::size_t at = saying_.find(words); at != std::string::npos; at = saying_.find(words, at + 1)) {
        const bool starts = at == 0 || saying_[at - 1] == ' ';
        const bool ends = at + words.size() == saying_.size() || saying_[at + words.size()] == ' ';
        if (starts && ends) return;
    }
    if (!saying_.empty()) saying_ += ' ';
    saying_ += words;
}

void ScreenReaderView::listen(const Engine& engine) {
    saying_.clear();
    // scene_starts_ begins at -1, so a first build that sees a count of 0 or more is a start.
    // Forgetting the texts in view lets the new scene's texts be said even if their order numbers
    // were used before.
    const bool started = engine.scene_starts() != scene_starts_;
    if (started) {
        scene_starts_ = engine.scene_starts();
        was_shown_.clear();
    }
    shown_.clear();
    for (const auto& up : engine.objects()) {
        const SceneObject& o = *up;
        if (!o.text) continue;
        // This comes before the active test, so a start text is said even while its object is
        // inactive.
        if (started && o.text->say == TextLabel::Say::at_start) say(o.text->value);
        if (o.text->say != TextLabel::Say::when_shown || !o.active_in_hierarchy()) continue;
        // Noted even when it is not said again, so a text that stays in view is silent. One that
        // is gone for a single build is said anew when it returns.
        shown_.push_back(o.order);
        if (std::find(was_shown_.begin(), was_shown_.end(), o.order) == was_shown_.end()) say(o.text->value);
    }
    std::swap(shown_, was_shown_);
    // With nothing new to say, said_ keeps the earlier words and the count stands still, so a
    // caller can watch the count for news.
    if (saying_.empty()) return;
    said_ = saying_;
    ++said_count_;
}

// Each build listens first, then collects the items, binds their names, sorts them and hashes the
// result. Listening happens even under a full-screen ad, so texts coming into view there are still
// noticed.
void ScreenReaderView::build(Session& session) {
    items_.clear();
    const Engine& engine = session.engine();
    const AdScreens ads = session.ad_screens();
    listen(engine);
    if (ads.card) {
        // The ad covers everything: its close button alone, named in the
        // player's language.
        const TextCatalog& texts = session.scenes().texts();
        auto tr = [&](std::string_view id, const char* en) -> std::string_view {
            const std::string* t = texts.find(id);
            return t ? std::string_view(*t) : std::string_view(en);
        };
        if (names_.empty()) names_.emplace_back();
        names_[0] = tr("mirror.adClose", "Close the ad");
        SpokenItem& it = items_.emplace_back();
        it.kind = SpokenItem::Kind::button;
        it.enabled = adscreen::can_close(*ads.card);
        it.id = ad_close_id;
        const adscreen::Box b = adscreen::close_hit_box_on(engine.layout());
        // The box gives a corner and a full size, the hit box a centre and half sizes: x 900 with
        // w 100 becomes centre 950 and half 50.
        it.box = Engine::HitBox{Vec2{b.x + b.w / 2, b.y + b.h / 2}, Vec2{b.w / 2, b.h / 2}};
    } else {
        // A card over the game (the settings) is all there is while it is up.
        const SceneObject* card = engine.open_card_object();
        auto on_card = [card](const SceneObject& o) {
            for (const SceneObject* p = &o; p; p = p->parent())
                if (p == card) return true;
            return false;
        };
        const Vec2 cam = engine.camera_center();
        for (const auto& up : engine.objects())
            if (up->active_in_hierarchy() && (!card || on_card(*up))) add_object(engine, *up, cam, ads);
    }
    // Names are bound only now because growing names_ may move its strings and leave earlier views
    // dangling. It must also precede the sort, after which places in items_ and names_ no longer
    // agree. The views last until the next build.
    for (std::size_t i = 0; i < items_.size(); ++i) items_[i].name = names_[i];
    std::sort(items_.begin(), items_.end(), [](const SpokenItem& a, const SpokenItem& b) {
        if (a.box.centre.y != b.box.centre.y) return a.box.centre.y < b.box.centre.y;
        // The id settles items with the same centre, since std::sort promises no order for equals
        // and a changing order would change the digest.
        return a.box.centre.x != b.box.centre.x ? a.box.centre.x < b.box.centre.x : a.id < b.id;
    });
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (const SpokenItem& it : items_) {
        // The fields are copied into plain arrays so that padding bytes in the item never reach
        // the hash.
        const float f[5] = {it.box.centre.x, it.box.centre.y, it.box.half.x, it.box.half.y, it.text_size};
        const unsigned char k[2] = {static_cast<unsigned char>(it.kind), static_cast<unsigned char>(it.enabled)};
        h = mix(h, k, sizeof k);
        h = mix(h, &it.id, sizeof it.id);
        h = mix(h, f, sizeof f);
        // Hashing the length before the bytes marks where each name ends, so different splits of
        // the same characters are told apart.
        const std::uint64_t n = it.name.size();
        h = mix(h, &n, sizeof n);
        h = mix(h, it.name.data(), it.name.size());
    }
    digest_ = h;
}

// Works on the items of the last build, so both the enabled state and the tap point date from
// then. True means that the tap or close was passed to the session, not that the game acted on it.
bool ScreenReaderView::press(Session& session, std::uint64_t id) const {
    for (const SpokenItem& it : items_) {
        if (it.id != id || it.kind != SpokenItem::Kind::button) continue;
        if (!it.enabled) return false;
        if (id == ad_close_id) {
            // The ad may have gone since the build, so the session is asked again before closing
            // it.
            if (!session.ads().current_ad()) return false;
            session.close_ad();
        } else {
            session.tap_at(it.box.centre);
        }
        return true;
    }
    return false;
}

}  // namespace tq
