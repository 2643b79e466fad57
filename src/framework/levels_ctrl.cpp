// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
#include "framework/levels_ctrl.hpp"

#include "engine/engine.hpp"
#include "sound/audio_ctrl.hpp"

TQ_REGISTER_CLASS(LevelsCtrl) {
    // A scene fills the names its buttons use; the others may stay empty.
    c.scene("restart", &LevelsCtrl::restart, tq::Need::optional);
    c.scene("home", &LevelsCtrl::home, tq::Need::optional);
    c.scene("level2", &LevelsCtrl::level2, tq::Need::optional);
    c.scene("level1", &LevelsCtrl::level1, tq::Need::optional);
    c.scene("level3", &LevelsCtrl::level3, tq::Need::optional);
    c.scene("level4", &LevelsCtrl::level4, tq::Need::optional);
    c.op("Restart", &LevelsCtrl::Restart);
    c.op("Home", &LevelsCtrl::Home);
    c.op("Level2", &LevelsCtrl::Level2);
    c.op("Level1", &LevelsCtrl::Level1);
    c.op("Level3", &LevelsCtrl::Level3);
    c.op("Level4", &LevelsCtrl::Level4);
}

void LevelsCtrl::on_start() { instance.register_if_none(*this); }

// The load first, the click second: the load waits for the end of the frame,
// and the click plays on over it.
void LevelsCtrl::go(const std::string& scene) {
    engine().load_scene(scene);
    AudioCtrl::instance.call(&AudioCtrl::ButtonClick, "ButtonClick");
}

void LevelsCtrl::Restart() { go(restart); }
void LevelsCtrl::Home() { go(home); }
void LevelsCtrl::Level2() { go(level2); }
void LevelsCtrl::Level1() { go(level1); }
void LevelsCtrl::Level3() { go(level3); }
void LevelsCtrl::Level4() { go(level4); }
