// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// The simulated ad network's screens as the view takes them: the card of a
// shown full-screen ad and the shown banners. Every front end builds its
// view through this, so the window and the browser show the same ads.
#pragma once

#include "adnet/simulated_network.hpp"
#include "engine/view.hpp"

namespace tq {

class TextCatalog;

// The ad screens' words from `texts` (English where it has none). They
// point into `texts`, which must outlive them.
AdWords ad_words(const TextCatalog& texts);

// `close_pressed`: a pointer holds the card's close button.
AdScreens ad_screens(const SimulatedAdNetwork& ads, bool close_pressed = false);

}  // namespace tq
