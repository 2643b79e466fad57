// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
#include "menu/settings_card.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "engine/engine.hpp"
#include "services/prefs.hpp"
#include "services/settings.hpp"
#include "services/text_catalog.hpp"
#include "sound/audio_ctrl.hpp"

namespace {

// Expands over the index pack, so each N gets an operation named "Lang" plus N, bound to its own
// instance of the Lang template. With 13 places that makes Lang0 to Lang12.
template <std::size_t... N>
void language_ops(tq::ClassBuilder<SettingsCard>& c, std::index_sequence<N...>) {
    // Static storage keeps the c_str() pointers passed to c.op valid after this function returns.
    static const std::string names[] = {("Lang" + std::to_string(N))...};
    (c.op(names[N].c_str(), &SettingsCard::Lang<static_cast<int>(N)>), ...);
}

// The card's list has a place for the device's language and each shipped one.
constexpr std::size_t language_places = 13;

}  // namespace

TQ_REGISTER_CLASS(SettingsCard) {
    c.op("OpenSettings", &SettingsCard::OpenSettings);
    c.op("CloseSettings", &SettingsCard::CloseSettings);
    c.op("MusicDown", &SettingsCard::MusicDown);
    c.op("MusicUp", &SettingsCard::MusicUp);
    c.op("EffectsDown", &SettingsCard::EffectsDown);
    c.op("EffectsUp", &SettingsCard::EffectsUp);
    c.op("ToggleVibration", &SettingsCard::ToggleVibration);
    c.op("ShowLanguages", &SettingsCard::ShowLanguages);
    c.op("StartOver", &SettingsCard::StartOver);
    c.op("ConfirmStartOver", &SettingsCard::ConfirmStartOver);
    c.op("CancelStartOver", &SettingsCard::CancelStartOver);
    language_ops(c, std::make_index_sequence<language_places>{});
}

// The card's parts are the kit's children, named after the card ("settingsMain").
tq::SceneObject* SettingsCard::part(std::string_view suffix) const {
    return engine().find_object(object().name() + std::string(suffix));
}

void SettingsCard::on_start() {
    // The extra one is the place for the device's language, so 13 places fit exactly 12 shipped
    // languages. A mismatch is only logged and the card keeps working.
    if (tq::shipped_languages().size() + 1 != language_places)
        engine().log(tq::LogLevel::error, "the settings card lists " + std::to_string(language_places - 1) +
                                              " languages, the game ships " +
                                              std::to_string(tq::shipped_languages().size()));
}

void SettingsCard::click() { AudioCtrl::instance.call(&AudioCtrl::ButtonClick, "ButtonClick"); }

void SettingsCard::OpenSettings() {
    if (is_open()) return;
    click();
    // Set before the card becomes active, so it opens on the first page with current values. This
    // matters after ConfirmStartOver, which closes the card with page_ still at confirm.
    show_page(Page::main);
    object().set_active(true);
    engine().open_card(object(), [this] { back(); });
}

void SettingsCard::CloseSettings() {
    // Without this check, a call on a closed card would click and call close_card with no matching
    // open_card.
    if (!is_open()) return;
    click();
    object().set_active(false);
    engine().close_card();
}

// Back leaves a page for the card's first one, then closes the card.
void SettingsCard::back() {
    if (page_ != Page::main) {
        click();
        show_page(Page::main);
    } else {
        CloseSettings();
    }
}

// Records the page, brings the values up to date, then leaves just one of the three page parts
// active. A part that isn't found is skipped, and one already in the right state is not set again.
void SettingsCard::show_page(Page p) {
    page_ = p;
    refresh();
    auto show = [&](std::string_view suffix, bool on) {
        if (tq::SceneObject* o = part(suffix); o && o->active_self() != on) o->set_active(on);
    };
    show("Main", p == Page::main);
    show("Languages", p == Page::languages);
    show("Confirm", p == Page::confirm);
}

tq::PlayerSettings SettingsCard::settings() const {
    return tq::read_settings_with([this](const char* k, std::int32_t f) { return engine().pref(k, f); });
}

// Moves one volume by a step and keeps it between 0 and volume_steps. At 0, a step of -1 clamps
// back to 0, so nothing is written, but the labels still refresh and the click still sounds.
void SettingsCard::step_volume(bool music, int by) {
    const tq::PlayerSettings now = settings();
    const char* key = music ? tq::music_volume_key : tq::effects_volume_key;
    const std::int32_t was = music ? now.music : now.effects;
    const std::int32_t next = std::clamp(was + by, 0, tq::volume_steps);
    if (next != was) engine().set_pref(key, next);
    refresh();
    // Heard at the new level: the click is an effect.
    click();
}

void SettingsCard::MusicDown() { step_volume(true, -1); }
void SettingsCard::MusicUp() { step_volume(true, 1); }
void SettingsCard::EffectsDown() { step_volume(false, -1); }
void SettingsCard::EffectsUp() { step_volume(false, 1); }

void SettingsCard::ToggleVibration() {
    const bool on = settings().vibration;
    engine().set_pref(tq::vibration_key, on ? 0 : 1);
    click();
    refresh();
}

void SettingsCard::ShowLanguages() {
    click();
    show_page(Page::languages);
}

// Takes 0 for the device's language or N for the Nth shipped one. The preference is written before
// language_chosen() runs, and picking the current language again skips both and only returns to
// the first page.
void SettingsCard::choose_language(std::int32_t choice) {
    click();
    if (engine().pref(tq::language_key, 0) != choice) {
        engine().set_pref(tq::language_key, choice);
        engine().language_chosen();
    }
    show_page(Page::main);
}

void SettingsCard::StartOver() {
    click();
    show_page(Page::confirm);
}

void SettingsCard::CancelStartOver() {
    click();
    show_page(Page::main);
}

// The one place progress goes down: a new fresh-start count leaves every
// copy's earlier progress out of the store (services/prefs.hpp).
void SettingsCard::ConfirmStartOver() {
    click();
    engine().set_pref(tq::reset_generation_key, engine().pref(tq::reset_generation_key, 0) + 1);
    // Closed by hand rather than through CloseSettings, which would sound a second click.
    object().set_active(false);
    engine().close_card();
    engine().load_scene("Menu");
}

void SettingsCard::refresh() {
    const tq::PlayerSettings s = settings();
    // Multiplies before dividing because this is integer arithmetic: with ten steps, 7 gives 700 /
    // 10 = 70%, while dividing first would give 0.
    auto percent = [](std::int32_t steps) { return std::to_string(steps * 100 / tq::volume_steps) + "%"; };
    auto set_text = [&](std::string_view suffix, const std::string& v) {
        if (tq::SceneObject* o = part(suffix); o && o->text) o->text->value = v;
    };
    auto show = [&](std::string_view suffix, bool on) {
        if (tq::SceneObject* o = part(suffix); o && o->active_self() != on) o->set_active(on);
    };
    set_text("MusicValue", percent(s.music));
    set_text("EffectsValue", percent(s.effects));
    show("VibrationOn", s.vibration);
    show("VibrationOff", !s.vibration);
    const std::int32_t lang = engine().pref(tq::language_key, 0);
    const auto& all = tq::shipped_languages();
    // A stored choice outside the list counts as the device's language. With 12 languages, 3 picks
    // all[2], while 0, -1 and 13 all fall back to LanguageSystem and the mark at place 0.
    const bool chosen = lang > 0 && lang <= static_cast<std::int32_t>(all.size());
    if (chosen) set_text("LanguageName", all[static_cast<std::size_t>(lang - 1)].name);
    show("LanguageName", chosen);
    show("LanguageSystem", !chosen);
    // Compares every place with the effective choice, so one place at most carries the mark, even
    // when the stored number is out of range.
    for (std::size_t i = 0; i < language_places; ++i)
        show("Lang" + std::to_string(i) + "Mark", static_cast<std::int32_t>(i) == (chosen ? lang : 0));
}
