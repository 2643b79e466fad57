// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
#include "menu/unlock_ctrl.hpp"

#include "framework/high_score.hpp"
#include "engine/engine.hpp"

TQ_REGISTER_CLASS(UnlockCtrl) {
    c.field("btn1", &UnlockCtrl::btn1);
    c.field("btn2", &UnlockCtrl::btn2);
    c.field("btn3", &UnlockCtrl::btn3);
    c.field("btn4", &UnlockCtrl::btn4);
    c.field("unlockScore", &UnlockCtrl::unlockScore, tq::Need::optional);
    c.field("lock2", &UnlockCtrl::lock2, tq::Need::optional);
    c.field("lock3", &UnlockCtrl::lock3, tq::Need::optional);
    c.field("lock4", &UnlockCtrl::lock4, tq::Need::optional);
    c.field("check1", &UnlockCtrl::check1, tq::Need::optional);
    c.field("check2", &UnlockCtrl::check2, tq::Need::optional);
    c.field("check3", &UnlockCtrl::check3, tq::Need::optional);
    c.field("check4", &UnlockCtrl::check4, tq::Need::optional);
}

void UnlockCtrl::on_start() {
    // Replaces any value the scene gave the field. With nothing stored it is 0, which opens only
    // the first group.
    unlockScore = engine().pref(high_score_key, 0);
    passed = engine().pref(game_passed_key, 0) == 1;
}

void UnlockCtrl::on_frame() {
    int open = -1;
    switch (unlockScore) {
        case 0: open = 1; break;
        case 4: open = 2; break;
        case 8: open = 3; break;
        case 12: open = 4; break;
        default: break;  // any other value leaves the buttons as the scene set them
    }
    // Buttons up to the open group are enabled and the rest disabled: a score of 8 gives open = 3,
    // so btn4 alone is off.
    if (open > 0) {
        btn1->set_enabled(open >= 1);
        btn2->set_enabled(open >= 2);
        btn3->set_enabled(open >= 3);
        btn4->set_enabled(open >= 4);
    }
    // The marks follow the buttons, whatever set them.
    auto mark = [](tq::SceneObject* o, bool on) {
        if (o && o->active_self() != on) o->set_active(on);
    };
    tq::Button* b[4] = {btn1, btn2, btn3, btn4};
    tq::SceneObject* locks[4] = {nullptr, lock2, lock3, lock4};
    tq::SceneObject* checks[4] = {check1, check2, check3, check4};
    for (int i = 0; i < 4; ++i) {
        // The first group has no padlock, so its entry is null and mark() skips it, as it does any
        // optional part left unset.
        mark(locks[i], !b[i]->enabled);
        // A group counts as passed once the next button is enabled: at 8, check1 and check2 show
        // and check3 doesn't. The last group has no next button, so it needs the stored flag as
        // well.
        mark(checks[i], i + 1 < 4 ? b[i + 1]->enabled : b[i]->enabled && passed);
    }
    // Changes only this copy, not the stored progress. The switch has already run, so the buttons
    // follow on the next frame.
    if (engine().back_pressed()) unlockScore = 0;
}
