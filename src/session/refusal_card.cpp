// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
#include "session/refusal_card.hpp"

#include "engine/engine.hpp"
#include "services/shown_text.hpp"

// Builds, as scene JSON, the card for a refusal message and handles its one button. refusal_card
// splits the message into file and fault, breaks both into short lines with wrapped, and names
// Menu or Quit as the button's op. Those op names must match the strings registered here. Menu
// asks the engine for the menu scene, while Quit only raises a flag for the session to read.
TQ_REGISTER_CLASS(RefusalCard) {
    c.op("Menu", &RefusalCard::Menu);
    c.op("Quit", &RefusalCard::Quit);
}

void RefusalCard::Menu() { engine().load_scene(tq::menu_scene); }

void RefusalCard::Quit() { quit_requested = true; }

namespace tq {

std::string wrapped(std::string_view text, std::size_t width, std::size_t max_lines) {
    std::string out;
    std::size_t lines = 0;
    while (!text.empty()) {
        // Tested only while text remains, so text that just fills the last line gets no dots.
        // Otherwise they join the last kept line, which may then run three bytes past the width.
        if (lines == max_lines) {
            out += "...";
            break;
        }
        std::size_t take = text.size();
        if (take > width) {
            take = shown_length(text, width);
            std::size_t brk = text.substr(0, take).find_last_of(" /");
            // The space or slash stays on this line. A break in the first half is passed over:
            // with width 36 it must be at index 19 or later, or a long word would leave a nearly
            // empty line.
            if (brk != std::string_view::npos && brk > width / 2) take = brk + 1;
        }
        if (lines++ > 0) out += '\n';
        std::string_view line = text.substr(0, take);
        while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
        out += line;
        text.remove_prefix(take);
        while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    }
    return out;
}

nlohmann::json refusal_card(std::string_view message, bool can_go_to_menu) {
    // "<file> <pointer>: <fault>": the file on its own line, then the rest.
    std::string_view file, fault = message;
    // For "a/b.json /x: bad" cut is 3, so file is "a/b.json" and fault starts at 9 with "/x: bad".
    // Without a match file stays empty and the whole message is the fault.
    if (auto cut = message.find(".json "); cut != std::string_view::npos) {
        file = message.substr(0, cut + 5);
        fault = message.substr(cut + 6);
    }
    using json = nlohmann::json;
    auto label = [](json value, int size, const char* color) {
        return json{{"value", std::move(value)}, {"size", size}, {"color", color}};
    };
    // A text of the catalogues, as a scene file names one.
    auto text_ref = [](const char* id, const char* en) { return json{{"id", id}, {"en", en}}; };
    json children = json::array({
        {{"name", "cardTitle"}, {"pos", {0, -520}}, {"text", label(text_ref("refusal.title", "This part of the game\ncannot be played"), 64, "#ffffff")}},
        {{"name", "cardFile"}, {"pos", {0, -300}}, {"text", label(wrapped(file, 36, 4), 40, "#ffd27a")}},
        {{"name", "cardFault"}, {"pos", {0, -20}}, {"text", label(wrapped(fault, 36, 7), 40, "#ffffff")}},
        {{"name", "cardButton"},
         {"pos", {0, 440}},
         {"size", {860, 200}},
         {"fill", can_go_to_menu ? "#2f7de1" : "#c0392b"},
         {"button",
          {{"target", "RefusalCard"},
           {"op", can_go_to_menu ? "Menu" : "Quit"},
           {"label", can_go_to_menu ? text_ref("refusal.menu", "Back to the menu") : text_ref("refusal.quit", "Quit")},
           {"size", {860, 200}}}}},
    });
    // Above everything, the curtain too: screen space, on top.
    json card = {{"name", "card"},     {"screen", true}, {"z", 100000},      {"pos", {540, 960}},
                 {"size", {1080, 1920}}, {"fill", "#1d2330"}, {"children", children}};
    return json{{"objects", json::array({card})},
                {"components", json::array({{{"class", "RefusalCard"}, {"object", "card"}}})}};
}

}  // namespace tq
