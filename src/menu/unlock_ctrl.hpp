// The menu's level-group unlock: reads the stored progress once per visit
// and, every frame, enables the first one, two, three or all four group
// buttons for the values 0, 4, 8 and 12. The back key drops the menu back
// to the first group until the menu is loaded again.
#pragma once

#include <cstdint>

#include "platform/registry.hpp"

class UnlockCtrl : public tq::Component {
    TQ_COMPONENT(UnlockCtrl);

    tq::Button* btn1 = nullptr;
    tq::Button* btn2 = nullptr;
    tq::Button* btn3 = nullptr;
    tq::Button* btn4 = nullptr;
    std::int32_t unlockScore = 0;

    void on_start() override;
    void on_frame() override;
};
