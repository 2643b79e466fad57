// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// Shared scene pieces (the UI kit): an object in a scene file may say
// `"kit": "ChoiceButton", "with": {"label": "Cut", "icon": "level8/icon_cut.svg"}`
// and get the piece's keys, children and look from scenes/kit/ChoiceButton.json.
// The piece is written once; every scene that uses it gets the same thing.
//
// A piece file is {"params": {NAME: "text" | "art"}, "object": {...}}: the
// object is a scene object without a name; "{NAME}" in any of its texts is
// replaced by the value the scene gives (every parameter is required), and
// "{name}" by the using object's name, so that children get names of their
// own ("{name}Icon"). The scene's own keys win over the piece's; objects
// (button, text) are merged key by key; the piece's children come before the
// scene's own.
//
// Expansion happens before the scene is built, and notes where each part of
// the result came from, so that a fault found in the result is reported
// where its text is: the scene file's own place, or the piece file's place
// and the scene object that used it.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "services/result.hpp"

namespace tq {

class SceneKit {
public:
    // A piece found by name: its file and contents.
    struct Piece {
        std::string origin;
        const nlohmann::json* doc = nullptr;
    };
    using Lookup = std::function<Result<Piece>(std::string_view name)>;
    using ArtCheck = std::function<bool(std::string_view path)>;

    SceneKit(Lookup lookup, ArtCheck art_exists) : lookup_(std::move(lookup)), art_exists_(std::move(art_exists)) {}

    // Puts every "kit" object of `doc` (a scene file from `origin`) in place.
    // A bad reference throws JsonFault at the place in the scene or piece.
    void expand(nlohmann::json& doc, const std::string& origin);

    // "<file> <pointer>" for a pointer into the expanded document, with
    // "(used at <file> <pointer>)" for a part a piece gave.
    std::string place(const std::string& origin, const std::string& where) const;

private:
    struct Source {
        std::string at;       // pointer in the expanded document
        std::string file;     // where that part came from
        std::string from;     // its pointer there
        std::string used_at;  // for piece parts: the using object's place in the scene
    };
    // Where an object is, in the expanded document and in the scene file
    // (the two differ after a piece's children).
    struct Trail {
        std::string expanded, in_file;
    };
    void object(nlohmann::json& o, const Trail& trail, const std::string& origin, int depth);
    nlohmann::json merge(nlohmann::json piece, const nlohmann::json& scene, bool top, const std::string& at,
                         const std::string& piece_at, const std::string& piece_file, const std::string& used_at);
    Lookup lookup_;
    ArtCheck art_exists_;
    std::vector<Source> sources_;
};

}  // namespace tq
