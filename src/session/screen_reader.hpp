// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// What a screen reader is told of the screen this frame: the buttons shown,
// each with its name and the hit box a tap reaches it in, the texts shown
// (which of them are headings), and what is said aloud as it happens (a
// level starting, a failure, the end of the game). The page lays real
// elements over its canvas from it (web/a11y.js), so that a screen reader,
// explore-by-touch and the keyboard find the game's buttons where they are
// drawn. Built from the engine and the ad screens, on the view's placement
// of objects; building it changes nothing in the game.
//
// What a tap could not reach is left out: while a full-screen ad covers the
// game only the ad's close button is there (disabled until it works); while
// a card is over the game (the settings) only what is on it; a button under
// another button or under a banner is not; a disabled button is there,
// disabled. Texts on a button name it, and are not there on their
// own. Items come in reading order: top to bottom, then left to right.
//
// Said aloud, as the scene files mark their texts (`"say"`): the texts marked
// "start" when their scene starts (the level's number), those marked
// "shown" each time they come into view (the fail card's words), once each,
// joined by spaces.
//
// Once its buffers have grown, building it allocates nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.hpp"
#include "engine/view.hpp"  // AdScreens

namespace tq {

class Session;

struct SpokenItem {
    enum class Kind : std::uint8_t { button, text, heading };
    Kind kind = Kind::text;
    bool enabled = true;    // a button a tap would reach
    std::uint64_t id = 0;   // the object's order (ScreenReaderView::ad_close_id: the ad's close)
    Engine::HitBox box;     // design px: a button's hit box; a text's centre (half size 0)
    float text_size = 0;    // a text's em size, design px, its scale applied
    std::string_view name;  // the words (a button's label, and what it shows when that says more)
};

class ScreenReaderView {
public:
    // An id no scene object has.
    static constexpr std::uint64_t ad_close_id = ~std::uint64_t{0};

    ScreenReaderView();
    void build(Session& session);

    const std::vector<SpokenItem>& items() const { return items_; }
    // Every field of every item (the words by content): equal digests, the
    // same elements.
    std::uint64_t digest() const { return digest_; }
    // The latest words said aloud, and how many times words were said (each
    // build that found something to say counts one, even the same words again).
    std::string_view said() const { return said_; }
    std::uint64_t said_count() const { return said_count_; }

    // Presses the button `id` of the last build as a tap on its hit box does
    // (the ad's close as the pointer closes it): false when it is not there
    // or not enabled.
    bool press(Session& session, std::uint64_t id) const;

private:
    void add_object(const Engine& engine, const SceneObject& o, Vec2 cam, const AdScreens& ads);
    void listen(const Engine& engine);
    void say(std::string_view words);

    std::vector<SpokenItem> items_;
    std::vector<std::string> names_;  // each item's words, by place in items_
    std::uint64_t digest_ = 0;
    std::string said_, saying_;
    std::uint64_t said_count_ = 0;
    std::int64_t scene_starts_ = -1;
    std::vector<std::uint64_t> shown_, was_shown_;  // "shown" texts in view, this build and the last
};

}  // namespace tq
