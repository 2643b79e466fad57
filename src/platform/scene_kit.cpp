// SPDX-License-Identifier: Zlib
#include "scene_kit.hpp"

#include <map>

namespace tq {

namespace {

using json = nlohmann::json;

// Thrown by `fail()` from any depth of the walk and caught in `expand()`, which joins both parts
// into one error text.
struct KitFault {
    std::string place;  // "<file> <pointer>"
    std::string what;
};

// Does not return, and callers rely on that: they go on to use the iterator or result they have
// just tested. An empty pointer, the document's root, is written as `/`.
[[noreturn]] void fail(const std::string& file, const std::string& at, std::string what) {
    throw KitFault{file + " " + (at.empty() ? "/" : at), std::move(what)};
}

// Dumping as JSON adds the quotes and escapes. The `replace` handler swaps malformed UTF-8 for a
// substitute character, where the default would throw while the fault message is being built.
std::string quoted(const std::string& s) { return json(s).dump(-1, ' ', false, json::error_handler_t::replace); }

// Deeper trees than this are the builder's to refuse; the walks here stop there.
constexpr int max_walk = 64;

// True if this object or one below it through `children` has a `kit` key, whatever the key's
// value; `object()` judges the value later.
bool uses(const json& o, int depth = 0) {
    if (!o.is_object() || depth > max_walk) return false;
    if (o.contains("kit")) return true;
    auto ch = o.find("children");
    if (ch != o.end() && ch->is_array())
        for (const json& c : *ch)
            if (uses(c, depth + 1)) return true;
    return false;
}

std::string substituted(const std::string& s, const std::map<std::string, std::string>& values,
                        const std::string& file, const std::string& at);

// "{param}" placeholders in every text and key of `v`, replaced from `values`.
void substitute(json& v, const std::map<std::string, std::string>& values, const std::string& file,
                const std::string& at) {
    // Most texts and keys hold no placeholder: those are left as they are.
    const auto plain = [](const std::string& s) { return s.find('{') == std::string::npos; };
    if (v.is_object()) {
        bool keys_plain = true;
        for (auto it = v.begin(); it != v.end(); ++it) keys_plain = keys_plain && plain(it.key());
        if (keys_plain) {
            for (auto it = v.begin(); it != v.end(); ++it) substitute(it.value(), values, file, at + "/" + it.key());
            return;
        }
        // Keys of a map cannot be changed in place, so the object is built anew. If two keys
        // become equal after replacement, the later one in key order wins. Faults are reported at
        // the key as the piece spells it, before replacement.
        json out = json::object();
        for (auto it = v.begin(); it != v.end(); ++it) {
            substitute(it.value(), values, file, at + "/" + it.key());
            out[substituted(it.key(), values, file, at + "/" + it.key())] = std::move(it.value());
        }
        v = std::move(out);
    } else if (v.is_array()) {
        for (std::size_t i = 0; i < v.size(); ++i) substitute(v[i], values, file, at + "/" + std::to_string(i));
    } else if (v.is_string() && !plain(v.get_ref<const std::string&>())) {
        v = substituted(v.get_ref<const std::string&>(), values, file, at);
    }
}

// One pass from left to right. Inserted values are not scanned again, so a value that itself
// contains `{x}` stays as given.
std::string substituted(const std::string& s, const std::map<std::string, std::string>& values,
                        const std::string& file, const std::string& at) {
    {
        std::string out;
        for (std::size_t i = 0; i < s.size();) {
            if (s[i] == '{') {
                std::size_t end = s.find('}', i);
                if (end != std::string::npos) {
                    const std::string key = s.substr(i + 1, end - i - 1);
                    bool word = !key.empty();
                    // Only a run of ASCII letters counts as a parameter. `{0}` and `{}` stay
                    // literal, and in `{a{b}` the first brace is copied as text, after which `{b}`
                    // is found and replaced.
                    for (char c : key) word = word && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
                    if (word) {
                        auto f = values.find(key);
                        // A placeholder that looks like a parameter but has no value is an error,
                        // so a misspelt name does not end up as text in the scene.
                        if (f == values.end()) fail(file, at, "unknown parameter " + quoted(key));
                        out += f->second;
                        i = end + 1;
                        continue;
                    }
                }
            }
            out += s[i++];
        }
        return out;
    }
}

}  // namespace

bool SceneKit::used_by(const json& doc) {
    if (!doc.is_object()) return false;
    auto objs = doc.find("objects");
    if (objs == doc.end() || !objs->is_array()) return false;
    for (const json& o : *objs)
        if (uses(o)) return true;
    return false;
}

// Works on a copy in `out` and records in `sources_` where the parts came from, for `place()` to
// use afterwards. `doc` must be an object, as a true answer from `used_by()` establishes. After an
// error `out` and `sources_` hold whatever had been done by then.
Result<bool> SceneKit::expand(const json& doc, const std::string& origin, const Lookup& lookup,
                              const ArtCheck& art_exists, json& out) {
    sources_.clear();
    out = doc;
    try {
        json& objs = out["objects"];
        // `object()` replaces `objs[i]` in place and adds no entries to `objs`, so the index is
        // the same in the scene file and in the result.
        for (std::size_t i = 0; i < objs.size(); ++i) {
            const std::string at = "/objects/" + std::to_string(i);
            object(objs[i], at, at, origin, lookup, art_exists);
        }
    } catch (const KitFault& f) {
        return Error{f.place + ": " + f.what};
    }
    return true;
}

// Two pointers are carried down: `at` is the place in the expanded document, `origin_at` the place
// in the scene file. They part when a piece brings children of its own, which push the scene's
// children to higher indexes.
void SceneKit::object(json& o, const std::string& at, const std::string& origin_at, const std::string& origin,
                      const Lookup& lookup, const ArtCheck& art_exists, int depth) {
    if (!o.is_object() || depth > max_walk) return;  // the builder says what is wrong with it
    // Where the pointers differ, `place()` needs an entry to find the way back; where they are
    // equal, its fallback gives the right answer.
    if (at != origin_at) sources_.push_back({at, origin, origin_at, {}});
    if (!o.contains("kit")) {
        if (o.contains("with")) fail(origin, origin_at + "/with", "\"with\" gives the values of a \"kit\" piece");
        auto ch = o.find("children");
        if (ch != o.end() && ch->is_array())
            for (std::size_t i = 0; i < ch->size(); ++i)
                object((*ch)[i], at + "/children/" + std::to_string(i), origin_at + "/children/" + std::to_string(i),
                       origin, lookup, art_exists, depth + 1);
        return;
    }
    const json& kit = o["kit"];
    if (!kit.is_string()) fail(origin, origin_at + "/kit", "expected the name of a kit piece");
    const std::string name = kit.get<std::string>();
    Result<Piece> found = lookup(name);
    if (!found) fail(origin, origin_at + "/kit", found.error().message);
    // `piece` refers into `found`, which has to stay alive until the merge is done.
    const Piece& piece = found.value();
    const json& pd = *piece.doc;
    if (!pd.is_object() || !pd.contains("object") || !pd["object"].is_object())
        fail(piece.origin, "", "a kit piece is an object with \"params\" and \"object\"");
    for (auto it = pd.begin(); it != pd.end(); ++it)
        if (it.key() != "params" && it.key() != "object" && it.key() != "comment")
            fail(piece.origin, "/" + it.key(), "unknown key " + quoted(it.key()));
    const json& body = pd["object"];
    for (const char* k : {"name", "kit", "with"})
        if (body.contains(k)) fail(piece.origin, std::string("/object/") + k, "a kit piece has no " + quoted(k));
    // Together with the check for `kit` above, this keeps pieces one level deep, so a piece cannot
    // lead back to itself.
    if (uses(body)) fail(piece.origin, "/object", "a kit piece cannot use another kit piece");

    // The values the scene gives, checked against what the piece asks for.
    std::map<std::string, std::string> values;
    // `{name}` is available without being declared, but only if the scene object has a text name;
    // otherwise a piece that uses it fails as an unknown parameter.
    if (o.contains("name") && o["name"].is_string()) values["name"] = o["name"].get<std::string>();
    const json empty = json::object();
    const json& with = o.contains("with") ? o["with"] : empty;
    if (!with.is_object()) fail(origin, origin_at + "/with", "expected an object of values");
    const json params = pd.contains("params") ? pd["params"] : json::object();
    if (!params.is_object()) fail(piece.origin, "/params", "expected an object of parameter kinds");
    for (auto it = params.begin(); it != params.end(); ++it) {
        // A kind that is not text becomes an empty string and is refused by the same test.
        const std::string& kind = it.value().is_string() ? it.value().get_ref<const std::string&>() : "";
        if (kind != "text" && kind != "art")
            fail(piece.origin, "/params/" + it.key(), "a parameter is \"text\" or \"art\"");
        if (!with.contains(it.key()))
            fail(origin, origin_at + (o.contains("with") ? "/with" : ""),
                 "kit piece " + quoted(name) + " needs " + quoted(it.key()));
    }
    // The loop above demands each declared parameter, this one refuses undeclared ones, so
    // afterwards `with` and `params` have exactly the same keys.
    for (auto it = with.begin(); it != with.end(); ++it) {
        const std::string wat = origin_at + "/with/" + it.key();
        if (!params.contains(it.key())) fail(origin, wat, "kit piece " + quoted(name) + " has no parameter " + quoted(it.key()));
        if (!it.value().is_string()) fail(origin, wat, "expected text");
        const std::string& v = it.value().get_ref<const std::string&>();
        if (params[it.key()] == "art" && !art_exists(v)) fail(origin, wat, "no art file " + quoted("art/" + v));
        values[it.key()] = v;
    }

    // Substitution runs on a copy, leaving the piece's document unchanged, and before the merge,
    // so braces in the scene's own overriding texts are not replaced.
    json built = body;
    substitute(built, values, piece.origin, "/object");
    // Everything not said otherwise came from the scene object.
    sources_.push_back({at, origin, origin_at, {}});
    // A copy, because `o` is overwritten below while the scene's children are still needed.
    // Without the two erased keys the result looks like an ordinary object.
    json scene = o;
    scene.erase("kit");
    scene.erase("with");
    merge(built, scene, at, "/object", piece.origin, origin + " " + origin_at);
    o = std::move(built);

    // The scene's own children, after the piece's, may use pieces in turn.
    auto ch = o.find("children");
    if (ch != o.end() && ch->is_array() && scene.contains("children") && scene["children"].is_array()) {
        // `merge()` puts the scene's children last. With two children from the piece and one from
        // the scene, `ch` has 3, `own` is 1 and `first` is 2: result child 2 is the scene's child
        // 0. The piece's own children need no visit, since they cannot use pieces.
        const std::size_t own = scene["children"].size(), first = ch->size() - own;
        for (std::size_t j = 0; j < own; ++j)
            object((*ch)[first + j], at + "/children/" + std::to_string(first + j),
                   origin_at + "/children/" + std::to_string(j), origin, lookup, art_exists, depth + 1);
    }
}

// Lays `scene` over `into`: objects are merged key by key, `children` arrays are joined, anything
// else from the scene replaces the piece's value. A piece's `{"size":{"w":1,"h":2}}` under a
// scene's `{"size":{"w":5}}` gives w 5 and h 2.
void SceneKit::merge(json& into, const json& scene, const std::string& at, const std::string& piece_at,
                     const std::string& piece_file, const std::string& used_at) {
    // The piece's own keys first: a fault in one of them is the piece's.
    for (auto it = into.begin(); it != into.end(); ++it) {
        // A key the scene overrides gets no entry, so it falls back to the entry for the whole
        // object, which names the scene. Two objects under one key are recorded by the nested call
        // instead.
        if (scene.contains(it.key()) && !(it.value().is_object() && scene[it.key()].is_object()) &&
            it.key() != "children")
            continue;
        if (it.key() == "children" && it.value().is_array()) {
            // The piece's children are recorded one by one, because the scene's follow them in the
            // same array.
            for (std::size_t i = 0; i < it.value().size(); ++i)
                sources_.push_back({at + "/children/" + std::to_string(i), piece_file,
                                    piece_at + "/children/" + std::to_string(i), used_at});
        } else if (!scene.contains(it.key())) {
            sources_.push_back({at + "/" + it.key(), piece_file, piece_at + "/" + it.key(), used_at});
        }
    }
    for (auto it = scene.begin(); it != scene.end(); ++it) {
        const std::string& k = it.key();
        auto mine = into.find(k);
        if (mine == into.end()) {
            into[k] = it.value();
        } else if (k == "children" && mine->is_array() && it.value().is_array()) {
            for (const json& c : it.value()) mine->push_back(c);
        } else if (mine->is_object() && it.value().is_object()) {
            merge(*mine, it.value(), at + "/" + k, piece_at + "/" + k, piece_file, used_at);
        } else {
            *mine = it.value();
        }
    }
}

// Translates a pointer into the expanded document back to the file and pointer it was written at,
// using the longest recorded prefix. With an entry from `/objects/3/children/2` to
// `/objects/3/children/0`, a fault at `/objects/3/children/2/x` is reported at
// `/objects/3/children/0/x`.
std::string SceneKit::place(const std::string& origin, const std::string& where) const {
    const Source* best = nullptr;
    for (const Source& s : sources_) {
        // The next character must be a slash, or `/objects/1` would also claim `/objects/10`.
        const bool under = where == s.at || (where.size() > s.at.size() && where.compare(0, s.at.size(), s.at) == 0 &&
                                             where[s.at.size()] == '/');
        // For equal pointers the entry recorded last wins.
        if (under && (!best || s.at.size() >= best->at.size())) best = &s;
    }
    if (!best) return origin + " " + (where.empty() ? "/" : where);
    const std::string rest = where.substr(best->at.size());
    std::string p = best->file + " " + best->from + rest;
    if (!best->used_at.empty()) p += " (used at " + best->used_at + ")";
    return p;
}

}  // namespace tq
