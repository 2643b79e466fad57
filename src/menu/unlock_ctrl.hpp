// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// The menu's level-group unlock: reads the stored progress once per visit
// and, every frame, enables the first one, two, three or all four group
// buttons for the values 0, 4, 8 and 12. The back key drops the menu back
// to the first group until the menu is loaded again. A locked group shows its
// padlock (`lock2`..`lock4`); a group the progress has passed shows its
// check (`check1`..`check3`; `check4` once the last level was passed and the
// last group is open).
#pragma once

#include <cstdint>

#include "engine/registry.hpp"

class UnlockCtrl : public tq::Component {
    TQ_COMPONENT(UnlockCtrl);

    tq::Button* btn1 = nullptr;
    tq::Button* btn2 = nullptr;
    tq::Button* btn3 = nullptr;
    tq::Button* btn4 = nullptr;
    std::int32_t unlockScore = 0;
    tq::SceneObject* lock2 = nullptr;
    tq::SceneObject* lock3 = nullptr;
    tq::SceneObject* lock4 = nullptr;
    tq::SceneObject* check1 = nullptr;
    tq::SceneObject* check2 = nullptr;
    tq::SceneObject* check3 = nullptr;
    tq::SceneObject* check4 = nullptr;
    bool passed = false;  // the last level, as stored when the menu started

    void on_start() override;
    void on_frame() override;
};
