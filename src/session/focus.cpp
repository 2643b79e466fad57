// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
#include "session/focus.hpp"

#include <algorithm>
#include <cmath>

#include "engine/letterbox.hpp"

namespace tq {

namespace {

constexpr std::string_view move_names[] = {"next", "previous", "up", "down", "left", "right"};

// Reading order: rows top to bottom, each left to right. `v` comes sorted
// by centre height; a row is what lies within half the row's first
// button's height of it.
void reading_order(std::vector<FocusTarget>& v) {
    std::sort(v.begin(), v.end(), [](const FocusTarget& a, const FocusTarget& b) {
        return a.centre.y != b.centre.y ? a.centre.y < b.centre.y : a.centre.x < b.centre.x;
    });
    for (std::size_t row = 0; row < v.size();) {
        const float top = v[row].centre.y, reach = std::max(v[row].size.y, 1.0f) / 2;
        std::size_t end = row + 1;
        while (end < v.size() && v[end].centre.y - top <= reach) ++end;
        std::sort(v.begin() + static_cast<std::ptrdiff_t>(row), v.begin() + static_cast<std::ptrdiff_t>(end),
                  [](const FocusTarget& a, const FocusTarget& b) {
                      return a.centre.x != b.centre.x ? a.centre.x < b.centre.x : a.centre.y < b.centre.y;
                  });
        row = end;
    }
}

}  // namespace

std::string_view focus_move_name(FocusMove m) { return move_names[static_cast<std::size_t>(m)]; }

std::optional<FocusMove> focus_move_named(std::string_view name) {
    for (std::size_t i = 0; i < std::size(move_names); ++i)
        if (move_names[i] == name) return static_cast<FocusMove>(i);
    return std::nullopt;
}

Focus::Focus() {
    order_.reserve(16);
    choices_.reserve(16);
    shown_.reserve(16);
}

void Focus::update(const Engine& e, const AdScreens& ads) {
    if (!keys_ && !focused_) {
        stale_ = true;
        return;
    }
    refresh(e, ads);
    if (focused_) {
        const auto it =
            std::find_if(order_.begin(), order_.end(), [&](const FocusTarget& t) { return t.same(*focused_); });
        if (it == order_.end()) {
            focused_.reset();
        } else {
            focused_ = *it;  // it may have moved
        }
    }
    if (!focused_) {
        if (!order_.empty() && !order_.front().button) {
            focused_ = order_.front();  // the ad's close button
        } else {
            for (const FocusTarget& t : order_)
                if (t.choice) {
                    focused_ = t;
                    break;
                }
        }
    }
}

void Focus::refresh(const Engine& e, const AdScreens& ads) {
    stale_ = false;
    order_.clear();
    choices_.clear();
    shown_.clear();
    if (ads.card) {
        // Only the ad's close button, once it works.
        if (adscreen::can_close(*ads.card)) {
            const adscreen::Box b = adscreen::close_hit_box_on(e.layout());
            FocusTarget t;
            t.centre = Vec2{b.x + b.w / 2, b.y + b.h / 2};
            t.size = Vec2{adscreen::close_box.w, adscreen::close_box.h};
            order_.push_back(t);
        }
        return;
    }
    // A scene's buttons are there for the player once it has run a frame (as for --choose).
    if (e.suspended() || e.frames_in_scene() < 1) return;
    const Vec2 cam = e.camera_center();
    for (const auto& up : e.objects()) {
        SceneObject* o = up.get();
        if (!o->button || !o->active_in_hierarchy()) continue;
        const Placement p = placement(*o, cam, e.layout());
        // A button drawn off the screen or faded out is not shown.
        if (!e.layout().visible.contains(p.centre) || p.opacity <= 0.002f) continue;
        FocusTarget t;
        t.button = o;
        t.object_order = o->order;
        t.centre = p.centre;
        t.size = Vec2{o->button->size.x * std::fabs(p.scale.x), o->button->size.y * std::fabs(p.scale.y)};
        t.rotation = p.rotation;
        t.choice = !o->button->corner;
        t.pressable = o->button->enabled && !adscreen::on_banner(ads, t.centre) && e.button_at(t.centre) == o;
        shown_.push_back(t);
    }
    reading_order(shown_);
    for (const FocusTarget& t : shown_) {
        if (t.pressable) order_.push_back(t);
        if (t.choice) choices_.push_back(t);
    }
}

void Focus::take_entry() {
    for (const FocusTarget& t : order_)
        if (t.choice || !t.button) {
            focused_ = t;
            return;
        }
    if (!order_.empty()) focused_ = order_.front();
}

void Focus::move(FocusMove m) {
    keys_ = true;
    if (order_.empty()) return;
    const int at = focused_index();
    if (at < 0) {
        if (m == FocusMove::previous) {
            focused_ = order_.back();
        } else {
            take_entry();
        }
        return;
    }
    const auto n = static_cast<int>(order_.size());
    if (m == FocusMove::next || m == FocusMove::previous) {
        focused_ = order_[static_cast<std::size_t>((at + (m == FocusMove::next ? 1 : n - 1)) % n)];
        return;
    }
    // The nearest target that way: distance along the way, plus twice the
    // distance across it (a target straight ahead beats a nearer one aside).
    // Targets within 45 degrees of the way first; up and down then take any
    // target above or below (the corner buttons over a list of choices), so
    // that a pad without Tab reaches every button.
    const Vec2 from = order_[static_cast<std::size_t>(at)].centre;
    for (const bool cone : {true, false}) {
        if (!cone && (m == FocusMove::left || m == FocusMove::right)) break;
        const FocusTarget* best = nullptr;
        float best_score = 0;
        for (const FocusTarget& t : order_) {
            const float dx = t.centre.x - from.x, dy = t.centre.y - from.y;
            float along = 0, across = 0;
            switch (m) {
                case FocusMove::up: along = -dy, across = dx; break;
                case FocusMove::down: along = dy, across = dx; break;
                case FocusMove::left: along = -dx, across = dy; break;
                default: along = dx, across = dy; break;
            }
            if (along < 1 || (cone && std::fabs(across) > along)) continue;
            const float score = along + 2 * std::fabs(across);
            if (!best || score < best_score) best = &t, best_score = score;
        }
        if (best) {
            focused_ = *best;
            return;
        }
    }
}

bool Focus::move_to(std::size_t index) {
    keys_ = true;
    if (index >= order_.size()) return false;
    focused_ = order_[index];
    return true;
}

void Focus::focus_on(const FocusTarget& t) {
    keys_ = true;
    focused_ = t;
}

void Focus::pointer_used() {
    keys_ = false;
    focused_.reset();
}

const FocusTarget* Focus::focused() const { return focused_ ? &*focused_ : nullptr; }

int Focus::focused_index() const {
    if (!focused_) return -1;
    for (std::size_t i = 0; i < order_.size(); ++i)
        if (order_[i].same(*focused_)) return static_cast<int>(i);
    return -1;
}

const FocusTarget* Focus::choice(int n) const {
    if (n < 1 || static_cast<std::size_t>(n) > choices_.size()) return nullptr;
    const FocusTarget& t = choices_[static_cast<std::size_t>(n - 1)];
    return t.pressable ? &t : nullptr;
}

std::optional<FocusRing> Focus::ring() const {
    if (!focused_) return std::nullopt;
    return FocusRing{focused_->centre, focused_->size, focused_->rotation};
}

}  // namespace tq
