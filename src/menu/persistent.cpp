// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
#include "menu/persistent.hpp"

TQ_REGISTER_CLASS(SceneChanger) { c.field("darkImage", &SceneChanger::darkImage); }

void SceneChanger::on_create() { object().keep_across_loads(); }

// Registers only while no instance is held, so a curtain that is already registered is not
// replaced by a later one.
void SceneChanger::on_start() { instance.register_if_none(*this); }

TQ_REGISTER_CLASS(BgMusic) {}

void BgMusic::on_create() { object().keep_across_loads(); }
