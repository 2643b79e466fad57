// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
#include "menu/dev_tools.hpp"

#include "engine/engine.hpp"

// Activates the drawer in dev runs; otherwise leaves its state alone.
TQ_REGISTER_CLASS(DevTools) { c.field("drawer", &DevTools::drawer); }

void DevTools::on_create() {
    if (engine().dev_tools()) drawer->set_active(true);
}
