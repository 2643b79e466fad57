// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
#include "frontend/game_view.hpp"

namespace tq {

// Feeds SDL mouse, touch and key events to one pointer input and one key input, and draws the
// session they act on. Positions reach the inputs as design points, worked out from the letterbox
// and scale that set_sizes() stored last, so sizes must be set before events are handled and again
// after each resize. Both draw calls bring the inputs up to date first, then pass the renderer the
// engine, the ad screens, the notice and the focus ring.
Renderer::Settings warnings_to_log(Session& session, Renderer::Settings settings) {
    // The callback keeps a reference to the session, so the session must outlive these settings
    // and the renderer built from them.
    if (!settings.warn)
        settings.warn = [&session](const std::string& w) { session.engine().log(LogLevel::warning, w); };
    return settings;
}

// The warning callback is in place before the renderer is constructed, so a warning given during
// construction has somewhere to go.
GameView::GameView(Session& session, SDL_Renderer* target, Renderer::Settings settings)
    : session_(session), renderer_(target, warnings_to_log(session, std::move(settings))) {}

void GameView::set_sizes(int window_w, int window_h, int out_w, int out_h) {
    // Comes first because both scales below are taken from the new letterbox.
    lb_ = Letterbox::fit(out_w, out_h);
    // Output pixels per mouse unit: an out_w of 1600 over a window 800 units wide gives 2. A
    // window size of zero gives 1 instead of a division by zero.
    px_per_unit_x_ = window_w > 0 ? static_cast<float>(lb_.out_w) / static_cast<float>(window_w) : 1.0f;
    px_per_unit_y_ = window_h > 0 ? static_cast<float>(lb_.out_h) / static_cast<float>(window_h) : 1.0f;
}

Vec2 GameView::design_at_window(float x, float y) const {
    // Scales to output pixels before the letterbox is undone: with both factors at 2, window
    // position (100, 50) goes in as (200, 100).
    return lb_.to_design(Vec2{x * px_per_unit_x_, y * px_per_unit_y_});
}

namespace {

// The game's meaning of a key, if it has one (Escape is the back key).
std::optional<GameKey> game_key(const SDL_Keysym& k) {
    // Matches the keycode, which follows the keyboard layout, not the physical position of the
    // key.
    switch (k.sym) {
        case SDLK_TAB: return (k.mod & KMOD_SHIFT) ? GameKey::previous : GameKey::next;
        case SDLK_UP: return GameKey::up;
        case SDLK_DOWN: return GameKey::down;
        case SDLK_LEFT: return GameKey::left;
        case SDLK_RIGHT: return GameKey::right;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
        case SDLK_SPACE: return GameKey::press;
        case SDLK_1:
        case SDLK_KP_1: return GameKey::choice_1;
        case SDLK_2:
        case SDLK_KP_2: return GameKey::choice_2;
        case SDLK_3:
        case SDLK_KP_3: return GameKey::choice_3;
        case SDLK_4:
        case SDLK_KP_4: return GameKey::choice_4;
        case SDLK_ESCAPE:
        case SDLK_AC_BACK: return GameKey::back;
        default: return std::nullopt;
    }
}

// Rests on the declaration order of GameKey: each value up to and including right counts as a
// move. A new key put before right would start to repeat while held.
bool is_move(GameKey k) { return k <= GameKey::right; }

}  // namespace

void GameView::cancel_input() {
    pointer_.cancel(session_);
    keys_.cancel(session_);
}

bool GameView::handle(const SDL_Event& ev) {
    switch (ev.type) {
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            // Touches arrive as finger events too; their mouse echoes are dropped.
            if (ev.button.which == SDL_TOUCH_MOUSEID || ev.button.button != SDL_BUTTON_LEFT) return false;
            const Vec2 p = design_at_window(static_cast<float>(ev.button.x), static_cast<float>(ev.button.y));
            if (ev.type == SDL_MOUSEBUTTONDOWN) {
                pointer_.press(session_, p, mouse_pointer);
            } else {
                pointer_.release(session_, p, mouse_pointer);
            }
            return true;
        }
        case SDL_MOUSEMOTION:
            if (ev.motion.which == SDL_TOUCH_MOUSEID) return false;
            pointer_.move(session_, design_at_window(static_cast<float>(ev.motion.x), static_cast<float>(ev.motion.y)),
                          mouse_pointer);
            return true;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            // Normalised to the window: 0..1 across the whole output.
            const Vec2 p = lb_.to_design(Vec2{ev.tfinger.x * static_cast<float>(lb_.out_w),
                                              ev.tfinger.y * static_cast<float>(lb_.out_h)});
            // Fingers and the mouse share one id space in PointerInput, where the mouse is
            // mouse_pointer (-1).
            const std::int64_t id = static_cast<std::int64_t>(ev.tfinger.fingerId);
            if (ev.type == SDL_FINGERDOWN) pointer_.press(session_, p, id);
            if (ev.type == SDL_FINGERMOTION) pointer_.move(session_, p, id);
            if (ev.type == SDL_FINGERUP) pointer_.release(session_, p, id);
            return true;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            const std::optional<GameKey> k = game_key(ev.key.keysym);
            // A key without a meaning in the game is reported as unused, so the caller can still
            // act on it.
            if (!k) return false;
            // A held arrow or Tab moves on; one back or press per press, however long it is held.
            if (ev.key.repeat && !is_move(*k)) return true;
            if (ev.type == SDL_KEYDOWN) {
                keys_.down(session_, *k);
            } else {
                keys_.up(session_, *k);
            }
            return true;
        }
        // After either event the contents of textures can no longer be relied on, so both are
        // handled alike.
        case SDL_RENDER_TARGETS_RESET:
        case SDL_RENDER_DEVICE_RESET:
            renderer_.textures_lost();
            return true;
        case SDL_APP_LOWMEMORY:
            renderer_.drop_unseen();
            return true;
        default:
            return false;
    }
}

void GameView::draw() {
    // Updated before the close button's state is read for the ad screens below, so the frame shows
    // the input as it is now.
    pointer_.update(session_);
    keys_.update(session_);
    renderer_.draw(session_.engine(),
                   session_.ad_screens(pointer_.ad_close_pressed() || keys_.ad_close_pressed()), lb_,
                   session_.notice(), session_.focus_ring());
}

// The inputs are updated even when nothing is drawn in the end, since the update may itself change
// what the frame shows.
bool GameView::draw_if_changed() {
    pointer_.update(session_);
    keys_.update(session_);
    return renderer_.draw_if_changed(session_.engine(),
                                     session_.ad_screens(pointer_.ad_close_pressed() || keys_.ad_close_pressed()),
                                     lb_, session_.notice(), session_.focus_ring());
}

}  // namespace tq
