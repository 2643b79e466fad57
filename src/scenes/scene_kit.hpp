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
// Expansion happens before the scene is built. A fault in the built result
// is traced back to where its text came from: the scene file's own place, or
// the piece file's place and the scene object that used it.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "scenes/quick_json.hpp"
#include "services/result.hpp"

namespace tq {

class SceneKit {
public:
    // Finds a piece by name: its file and parsed contents, or an error.
    struct Piece {
        std::string origin;
        const JsonValue* doc = nullptr;
        bool* checked = nullptr;  // the piece's own form was found right once: not checked again
    };
    using Lookup = std::function<Result<Piece>(std::string_view name)>;
    using ArtCheck = std::function<bool(std::string_view path)>;

    // Whether the document uses any piece at all (most quick checks stop here).
    static bool used_by(const JsonValue& doc);

    // Puts every "kit" object of `doc` (a scene file from `origin`, its
    // values in `arena`) in place: each becomes a new object made in
    // `arena`, sharing every part of the piece that needs no value filled
    // in (the piece itself is never changed). On a bad reference returns
    // the refusal ("<file> <pointer>: <fault>").
    Result<bool> expand(JsonValue& doc, const std::string& origin, const Lookup& lookup, const ArtCheck& art_exists,
                        JsonDoc& arena);

    // For a fault in the expanded document: puts `doc` back as it was and
    // expands it again, this time noting where every part came from (the
    // first expansion notes nothing: most scenes have no fault).
    void explain(JsonValue& doc, const std::string& origin, const Lookup& lookup, const ArtCheck& art_exists,
                 JsonDoc& arena);
    // "<file> <pointer>" for a pointer into the expanded document (after explain).
    std::string place(const std::string& origin, const std::string& where) const;

private:
    struct Source {
        std::string at;      // pointer in the expanded document
        std::string file;    // where that part came from
        std::string from;    // its pointer there
        std::string used_at; // for piece parts: the using object's place in the scene
    };
    // Where an object is, in the expanded document and in the scene file
    // (the two differ after a piece's children), put into words when needed.
    struct Trail {
        const Trail* up;  // the object whose children it is among; nullptr: the scene's list
        std::size_t at, from;
        bool shifted;     // somewhere on the way the two places differ
        std::string expanded() const;
        std::string in_file() const;
    };
    void object(JsonValue& o, const Trail& trail, const std::string& origin, const Lookup& lookup,
                const ArtCheck& art_exists, JsonDoc& arena, int depth = 0);
    JsonValue merge(const JsonValue& into, const JsonValue& scene, bool top, const std::string& at,
                    const std::string& piece_at, const std::string& piece_file, const std::string& used_at,
                    JsonDoc& arena);
    std::vector<Source> sources_;
    bool record_ = false;  // notes sources_
    std::vector<std::pair<JsonValue*, JsonValue>> undo_;  // each object replaced, and what it was
};

}  // namespace tq
