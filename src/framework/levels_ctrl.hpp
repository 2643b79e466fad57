// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// Scene navigation: loads scenes by the names the scene gives it, then
// clicks. Every navigating scene carries its own LevelsCtrl; the level
// controllers reach the current one through `instance` to restart a level.
#pragma once

#include <string>

#include "engine/registry.hpp"

class LevelsCtrl : public tq::Component {
    TQ_COMPONENT(LevelsCtrl);

    static inline tq::Instance<LevelsCtrl> instance{"LevelsCtrl"};

    std::string restart;
    std::string home;
    std::string level2;
    std::string level1;
    std::string level3;
    std::string level4;

    void on_start() override;

    void Restart();
    void Home();
    void Level2();
    void Level1();
    void Level3();
    void Level4();

private:
    void go(const std::string& scene);
};
