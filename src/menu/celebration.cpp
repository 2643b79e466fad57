// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
#include "menu/celebration.hpp"

TQ_REGISTER_CLASS(Celebration) { c.field("confetti", &Celebration::confetti); }

void Celebration::on_start() { confetti->set_bool("party", true); }
