// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
#include "scenes/scene_kit.hpp"

#include <map>

#include "services/checked_json.hpp"

namespace tq {

namespace {

using json = nlohmann::json;

// Replaces each scene object that names a kit piece with that piece's object, filled in and
// overlaid with the scene's own keys. `expand` walks the document in place through `object`, which
// looks up and checks the piece, gathers the values, calls `substitute` and then `merge`. Along
// the way `sources_` records which file and place each part came from, and `place` later uses
// those records to turn a place in the expanded document back into one somebody wrote. Faults
// found here are thrown as JsonFault; malformed shapes outside a use of a piece are left for the
// builder.
[[noreturn]] void fail(const std::string& file, const std::string& at, std::string what) {
    throw JsonFault(file, at, std::move(what));
}

// Deeper trees than this are the builder's to refuse; the walks here stop there.
constexpr int max_walk = 64;

// Null means absent, or `o` is no object. A key whose value is JSON null still gives a pointer, so
// it counts as present.
const json* member(const json& o, std::string_view key) {
    if (!o.is_object()) return nullptr;
    const auto it = o.find(key);
    return it == o.end() ? nullptr : &*it;
}

// Follows "children" only, and counts a "kit" key whatever its value is.
bool uses(const json& o, int depth = 0) {
    if (!o.is_object() || depth > max_walk) return false;
    if (member(o, "kit")) return true;
    if (const json* ch = member(o, "children"); ch && ch->is_array())
        for (const json& c : *ch)
            if (uses(c, depth + 1)) return true;
    return false;
}

// The values a use of a piece gives: "name" and the piece's parameters.
// A text parameter is text, or a text of the catalogues ({"id": ..., "en": ...}),
// which fills a placeholder that is the whole of a text.
using Values = std::map<std::string, json, std::less<>>;

// Only the presence of "id" is tested, not its kind.
bool text_ref(const json& v) { return v.is_object() && v.contains("id"); }

bool plain(std::string_view s) { return s.find('{') == std::string_view::npos; }

// Only braces around one or more ASCII letters make a placeholder; anything else stays as written.
// With name = Ann, "Hi {name}, {0}" gives "Hi Ann, {0}". A filled-in value goes straight to the
// output and is not searched for placeholders again.
std::string substituted(std::string_view s, const Values& values, const std::string& file, const std::string& at) {
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        if (s[i] == '{') {
            const std::size_t end = s.find('}', i);
            if (end != std::string_view::npos) {
                const std::string_view key = s.substr(i + 1, end - i - 1);
                bool word = !key.empty();
                for (char c : key) word = word && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
                if (word) {
                    const auto f = values.find(key);
                    if (f == values.end()) fail(file, at, "unknown parameter " + json_quoted(key));
                    if (!f->second.is_string())
                        fail(file, at, "a text of the catalogues fills a whole text, not a part of one");
                    out += f->second.get_ref<const std::string&>();
                    i = end + 1;
                    continue;
                }
            }
        }
        // A '{' that opens no placeholder is copied alone and the search goes on at the next
        // character, so with name = Ann "{a {name}" still gives "{a Ann".
        out += s[i++];
    }
    return out;
}

// `v` with "{param}" placeholders in every text and key replaced from `values`.
json substitute(const json& v, const Values& values, const std::string& file, const std::string& at) {
    if (v.is_object()) {
        // Keys filled in may meet: the last one (in the piece's order) counts.
        json out = json::object();
        for (auto it = v.begin(); it != v.end(); ++it) {
            // The place is built from the key as the piece spells it, before filling in, so that a
            // fault points at something found in the piece's file.
            const std::string here = at + json_pointer_step(it.key());
            const std::string key = plain(it.key()) ? it.key() : substituted(it.key(), values, file, here);
            out[key] = substitute(it.value(), values, file, here);
        }
        return out;
    }
    if (v.is_array()) {
        json out = json::array();
        for (std::size_t i = 0; i < v.size(); ++i)
            out.push_back(substitute(v[i], values, file, at + "/" + std::to_string(i)));
        return out;
    }
    if (v.is_string() && !plain(v.get_ref<const std::string&>())) {
        const std::string& s = v.get_ref<const std::string&>();
        // Here a catalogue text can stand in, as the whole object. If title is {"id": "t1"},
        // "{title}" becomes that object, while "{title}!" goes on to `substituted` and fails. The
        // search from index 1 rules out texts with a second '{', such as "{a}{b}".
        if (s.size() > 2 && s.front() == '{' && s.back() == '}' && s.find('{', 1) == std::string::npos)
            if (const auto f = values.find(std::string_view(s).substr(1, s.size() - 2)); f != values.end() && text_ref(f->second))
                return f->second;
        return substituted(s, values, file, at);
    }
    return v;
}

// The piece's own form: found right before any use of it.
void check_piece(const SceneKit::Piece& piece) {
    // Faults here are reported against the piece's file, not the scene that uses it.
    const json& pd = *piece.doc;
    const json* body = member(pd, "object");
    if (!body || !body->is_object()) fail(piece.origin, "", "a kit piece is an object with \"params\" and \"object\"");
    for (const auto& [key, v] : pd.items())
        if (key != "params" && key != "object" && key != "comment")
            fail(piece.origin, json_pointer_step(key), "unknown key " + json_quoted(key));
    // These three belong to the scene object that uses the piece; `object` reads them there.
    for (const char* k : {"name", "kit", "with"})
        if (member(*body, k)) fail(piece.origin, std::string("/object/") + k, "a kit piece has no " + json_quoted(k));
    // Because pieces do not nest, `object` need only go on into the scene's own children after a
    // merge, and no piece can lead back to itself.
    if (uses(*body)) fail(piece.origin, "/object", "a kit piece cannot use another kit piece");
    if (const json* params = member(pd, "params")) {
        if (!params->is_object()) fail(piece.origin, "/params", "expected an object of parameter kinds");
        for (const auto& [key, kind] : params->items())
            if (kind != "text" && kind != "art")
                fail(piece.origin, "/params" + json_pointer_step(key), "a parameter is \"text\" or \"art\"");
    }
}

}  // namespace

void SceneKit::expand(json& doc, const std::string& origin) {
    // The records describe one document at a time, so `place` answers for the one expanded last.
    sources_.clear();
    if (!doc.is_object() || !doc.contains("objects") || !doc["objects"].is_array()) return;  // the builder says what is wrong
    json* objs = &doc["objects"];
    for (std::size_t i = 0; i < objs->size(); ++i) {
        const std::string at = "/objects/" + std::to_string(i);
        // Both halves of the trail start equal. They part once a piece's children push the scene's
        // own further down the list.
        object((*objs)[i], Trail{at, at}, origin, 0);
    }
}

void SceneKit::object(json& o, const Trail& trail, const std::string& origin, int depth) {
    if (!o.is_object() || depth > max_walk) return;  // the builder says what is wrong with it
    // Needed where the two places differ: without this record, a fault in a shifted child would be
    // reported at an index the scene file does not have.
    if (trail.expanded != trail.in_file) sources_.push_back({trail.expanded, origin, trail.in_file, {}});
    const json* kit = member(o, "kit");
    if (!kit) {
        if (json* ch = o.contains("children") ? &o["children"] : nullptr; ch && ch->is_array())
            for (std::size_t i = 0; i < ch->size(); ++i) {
                const std::string step = "/children/" + std::to_string(i);
                object((*ch)[i], Trail{trail.expanded + step, trail.in_file + step}, origin, depth + 1);
            }
        return;
    }
    if (!kit->is_string()) fail(origin, trail.in_file + "/kit", "expected the name of a kit piece");
    const std::string name = kit->get<std::string>();
    Result<Piece> found = lookup_(name);
    if (!found) fail(origin, trail.in_file + "/kit", found.error().message);
    const Piece& piece = found.value();
    check_piece(piece);

    // The values the scene gives, checked against what the piece asks for.
    Values values;
    // A name is optional here, but a piece that uses {name} on an object without one then fails in
    // `substituted` as an unknown parameter. A piece that declares its own "name" parameter has it
    // overwrite this value below.
    if (const json* n = member(o, "name"); n && n->is_string()) values["name"] = n->get<std::string>();
    static const json none = json::object();
    const json* given_with = member(o, "with");
    const json& with = given_with ? *given_with : none;
    if (!with.is_object()) fail(origin, trail.in_file + "/with", "expected an object of values");
    const json* given_params = member(*piece.doc, "params");
    const json& params = given_params ? *given_params : none;
    // Missing parameters are reported before unknown or wrongly typed ones. The place names
    // "/with" only if the scene wrote one.
    for (const auto& [key, kind] : params.items())
        if (!with.contains(key))
            fail(origin, trail.in_file + (given_with ? "/with" : ""),
                 "kit piece " + json_quoted(name) + " needs " + json_quoted(key));
    for (const auto& [key, v] : with.items()) {
        const std::string at = trail.in_file + "/with" + json_pointer_step(key);
        const json* kind = member(params, key);
        if (!kind) fail(origin, at, "kit piece " + json_quoted(name) + " has no parameter " + json_quoted(key));
        // For "text" parameters only: a catalogue object given as "art" falls through to the
        // refusal below.
        if (*kind == "text" && text_ref(v)) {
            values[key] = v;
            continue;
        }
        if (!v.is_string()) fail(origin, at, "expected text, found " + json_kind(v));
        const std::string& value = v.get_ref<const std::string&>();
        if (*kind == "art" && !art_exists_(value)) fail(origin, at, "no art file " + json_quoted("art/" + value));
        values[key] = value;
    }

    // Builds a new value and leaves the shared piece as it was, so it can be used again.
    json built = substitute((*piece.doc)["object"], values, piece.origin, "/object");
    // Everything not said otherwise came from the scene object.
    sources_.push_back({trail.expanded, origin, trail.in_file, {}});
    // The scene's object is moved aside before `o` is overwritten, and has to live to the end
    // because `own` points into it.
    const json scene = std::move(o);
    o = merge(std::move(built), scene, true, trail.expanded, "/object", piece.origin, origin + " " + trail.in_file);

    // The scene's own children, after the piece's, may use pieces in turn.
    const json* own = member(scene, "children");
    if (!own || !own->is_array() || !o["children"].is_array()) return;
    json& ch = o["children"];
    // The scene's children are the last ones in the merged list. With 2 from the piece and 3 from
    // the scene, the size is 5 and `first` is 2, so the scene's child 0 now sits at /children/2.
    const std::size_t first = ch.size() - own->size();
    for (std::size_t j = 0; j < own->size(); ++j)
        object(ch[first + j],
               Trail{trail.expanded + "/children/" + std::to_string(first + j),
                     trail.in_file + "/children/" + std::to_string(j)},
               origin, depth + 1);
}

// The piece's object with the scene's keys over it: the scene's own keys
// win, objects are merged key by key, the piece's children come first. At
// the top, the scene's "kit" and "with" are not keys of the result.
json SceneKit::merge(json piece, const json& scene, bool top, const std::string& at, const std::string& piece_at,
                     const std::string& piece_file, const std::string& used_at) {
    // Hides "kit" and "with" at the top level only; deeper down they are ordinary keys.
    const auto mine = [&](const std::string& k) -> const json* {
        return top && (k == "kit" || k == "with") ? nullptr : member(scene, k);
    };
    for (auto it = piece.begin(); it != piece.end(); ++it) {
        const std::string& key = it.key();
        const json* theirs = mine(key);
        const std::string step = json_pointer_step(key);
        // The piece's own keys that stay: a fault in one of them is the piece's.
        if (key == "children" && it->is_array()) {
            // Recorded before the scene's children are appended, so that these records cover the
            // piece's children alone.
            for (std::size_t i = 0; i < it->size(); ++i)
                sources_.push_back({at + "/children/" + std::to_string(i), piece_file,
                                    piece_at + "/children/" + std::to_string(i), used_at});
            if (theirs && theirs->is_array())
                for (const json& c : *theirs) it->push_back(c);
            else if (theirs)
                *it = *theirs;
        } else if (!theirs) {
            sources_.push_back({at + step, piece_file, piece_at + step, used_at});
        } else if (it->is_object() && theirs->is_object()) {
            *it = merge(std::move(*it), *theirs, false, at + step, piece_at + step, piece_file, used_at);
        } else {
            *it = *theirs;
        }
    }
    // Adds the keys only the scene has. The piece's keys were settled above and are skipped.
    for (auto it = scene.begin(); it != scene.end(); ++it)
        if (!piece.contains(it.key()) && mine(it.key())) piece[it.key()] = *it;
    return piece;
}

std::string SceneKit::place(const std::string& origin, const std::string& where) const {
    const Source* best = nullptr;
    for (const Source& s : sources_) {
        // The '/' test keeps a record for /objects/1 from claiming /objects/10.
        const bool under = where == s.at || (where.size() > s.at.size() && where.compare(0, s.at.size(), s.at) == 0 &&
                                             where[s.at.size()] == '/');
        // The longest matching place wins, being the most exact; between equals, the later record
        // does.
        if (under && (!best || s.at.size() >= best->at.size())) best = &s;
    }
    if (!best) return origin + " " + (where.empty() ? "/" : where);
    // Swaps the matched front for the place it came from and keeps the rest: with a record from
    // /objects/0/children/2 to /objects/0/children/0, the fault at /objects/0/children/2/text is
    // given as /objects/0/children/0/text.
    std::string p = best->file + " " + best->from + where.substr(best->at.size());
    // Set only on records of a piece's parts, so the reader sees both the piece's file and the
    // scene object that used it.
    if (!best->used_at.empty()) p += " (used at " + best->used_at + ")";
    return p;
}

}  // namespace tq
