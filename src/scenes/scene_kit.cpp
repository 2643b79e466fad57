// SPDX-License-Identifier: Zlib
#include "scenes/scene_kit.hpp"

#include <map>

namespace tq {

namespace {

using json = nlohmann::json;

struct KitFault {
    std::string place;  // "<file> <pointer>"
    std::string what;
};

[[noreturn]] void fail(const std::string& file, const std::string& at, std::string what) {
    throw KitFault{file + " " + (at.empty() ? "/" : at), std::move(what)};
}

std::string quote(std::string_view s) {
    return json(std::string(s)).dump(-1, ' ', false, json::error_handler_t::replace);
}

// Deeper trees than this are the builder's to refuse; the walks here stop there.
constexpr int max_walk = 64;

bool uses(const JsonValue& o, int depth = 0) {
    if (!o.is_object() || depth > max_walk) return false;
    if (o.find("kit")) return true;
    const JsonValue* ch = o.find("children");
    if (ch && ch->is_array())
        for (const JsonValue& c : *ch)
            if (uses(c, depth + 1)) return true;
    return false;
}

// A place in a piece, put into words only for a message.
struct Path {
    const Path* up;
    std::string_view key;
    std::size_t index;
    bool is_index;
    std::string str() const {
        std::string s = up ? up->str() : std::string();
        return is_index ? s + "/" + std::to_string(index) : s + (up ? "/" : "") + std::string(key);
    }
};

// The values a use of a piece gives: "name" and the piece's parameters.
class Values {
public:
    void set(std::string_view key, std::string_view value) {
        for (auto& [k, v] : list_)
            if (k == key) {
                v = value;
                return;
            }
        list_.emplace_back(key, value);
    }
    const std::string_view* find(std::string_view key) const {
        for (auto& [k, v] : list_)
            if (k == key) return &v;
        return nullptr;
    }

private:
    std::vector<std::pair<std::string_view, std::string_view>> list_;
};

bool plain(std::string_view s) { return s.find('{') == std::string_view::npos; }

std::string substituted(std::string_view s, const Values& values, const std::string& file, const Path& at) {
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        if (s[i] == '{') {
            std::size_t end = s.find('}', i);
            if (end != std::string_view::npos) {
                const std::string_view key = s.substr(i + 1, end - i - 1);
                bool word = !key.empty();
                for (char c : key) word = word && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
                if (word) {
                    const std::string_view* f = values.find(key);
                    if (!f) fail(file, at.str(), "unknown parameter " + quote(key));
                    out += *f;
                    i = end + 1;
                    continue;
                }
            }
        }
        out += s[i++];
    }
    return out;
}

JsonValue text_value(std::string_view s, JsonDoc& arena) {
    JsonValue v;
    std::string_view kept = arena.keep(s);
    v.kind = JsonValue::Kind::string;
    v.s = kept.data();
    v.n = static_cast<std::uint32_t>(kept.size());
    return v;
}

// `v` with "{param}" placeholders in every text and key replaced from
// `values`; the parts without any are `v`'s own, shared. `changed` says
// whether anything was replaced.
JsonValue substitute(const JsonValue& v, const Values& values, const std::string& file, const Path& at,
                     JsonDoc& arena, bool& changed) {
    changed = false;
    if (v.is_object()) {
        bool keys_plain = true;
        for (const JsonMember* m = v.members_begin(); m != v.members_end(); ++m) keys_plain = keys_plain && plain(m->key);
        JsonMember* out = nullptr;
        for (std::uint32_t i = 0; i < v.n; ++i) {
            const JsonMember& m = v.members[i];
            const Path here{&at, m.key, 0, false};
            bool c = false;
            JsonValue nv = substitute(m.value, values, file, here, arena, c);
            if ((c || !keys_plain) && !out) {
                out = arena.make<JsonMember>(v.n);
                std::copy(v.members, v.members + i, out);
            }
            if (out) {
                out[i].key = keys_plain || plain(m.key) ? m.key : arena.keep(substituted(m.key, values, file, here));
                out[i].value = nv;
            }
        }
        if (!out) return v;
        JsonValue r = v;
        r.members = out;
        // Keys filled in may fall elsewhere in the order, or meet: the last one counts.
        if (!keys_plain) r.n = static_cast<std::uint32_t>(JsonDoc::sort_members(out, v.n));
        changed = true;
        return r;
    }
    if (v.is_array()) {
        JsonValue* out = nullptr;
        for (std::uint32_t i = 0; i < v.n; ++i) {
            bool c = false;
            JsonValue nv = substitute(v.items[i], values, file, Path{&at, {}, i, true}, arena, c);
            if (c && !out) {
                out = arena.make<JsonValue>(v.n);
                std::copy(v.items, v.items + i, out);
            }
            if (out) out[i] = nv;
        }
        if (!out) return v;
        JsonValue r = v;
        r.items = out;
        changed = true;
        return r;
    }
    if (v.is_string() && !plain(v.str())) {
        changed = true;
        return text_value(substituted(v.str(), values, file, at), arena);
    }
    return v;
}

const JsonValue empty_object = [] {
    JsonValue v;
    v.kind = JsonValue::Kind::object;
    v.members = nullptr;
    return v;
}();

}  // namespace

bool SceneKit::used_by(const JsonValue& doc) {
    const JsonValue* objs = doc.find("objects");
    if (!objs || !objs->is_array()) return false;
    for (const JsonValue& o : *objs)
        if (uses(o)) return true;
    return false;
}

std::string SceneKit::Trail::expanded() const {
    return up ? up->expanded() + "/children/" + std::to_string(at) : "/objects/" + std::to_string(at);
}

std::string SceneKit::Trail::in_file() const {
    return up ? up->in_file() + "/children/" + std::to_string(from) : "/objects/" + std::to_string(from);
}

Result<bool> SceneKit::expand(JsonValue& doc, const std::string& origin, const Lookup& lookup,
                              const ArtCheck& art_exists, JsonDoc& arena) {
    sources_.clear();
    undo_.clear();
    try {
        // The scene's own tree is this load's to change; only a piece's is shared.
        auto& objs = const_cast<JsonValue&>(*doc.find("objects"));
        for (std::size_t i = 0; i < objs.size(); ++i)
            object(const_cast<JsonValue&>(objs[i]), Trail{nullptr, i, i, false}, origin, lookup, art_exists, arena);
    } catch (const KitFault& f) {
        return Error{f.place + ": " + f.what};
    }
    return true;
}

void SceneKit::explain(JsonValue& doc, const std::string& origin, const Lookup& lookup, const ArtCheck& art_exists,
                       JsonDoc& arena) {
    for (auto it = undo_.rbegin(); it != undo_.rend(); ++it) *it->first = it->second;
    record_ = true;
    Result<bool> again = expand(doc, origin, lookup, art_exists, arena);
    (void)again;  // it went through once: it goes through again
    record_ = false;
}

void SceneKit::object(JsonValue& o, const Trail& trail, const std::string& origin, const Lookup& lookup,
                      const ArtCheck& art_exists, JsonDoc& arena, int depth) {
    if (!o.is_object() || depth > max_walk) return;  // the builder says what is wrong with it
    if (record_ && trail.shifted) sources_.push_back({trail.expanded(), origin, trail.in_file(), {}});
    const JsonValue* kit = o.find("kit");
    if (!kit) {
        if (o.find("with")) fail(origin, trail.in_file() + "/with", "\"with\" gives the values of a \"kit\" piece");
        const JsonValue* ch = o.find("children");
        if (ch && ch->is_array())
            for (std::size_t i = 0; i < ch->size(); ++i)
                object(const_cast<JsonValue&>((*ch)[i]), Trail{&trail, i, i, trail.shifted}, origin, lookup,
                       art_exists, arena, depth + 1);
        return;
    }
    if (!kit->is_string()) fail(origin, trail.in_file() + "/kit", "expected the name of a kit piece");
    const std::string_view name = kit->str();
    Result<Piece> found = lookup(name);
    if (!found) fail(origin, trail.in_file() + "/kit", found.error().message);
    const Piece& piece = found.value();
    const JsonValue& pd = *piece.doc;
    const JsonValue* body = pd.find("object");
    const JsonValue* given_params = pd.find("params");
    if (!piece.checked || !*piece.checked) {
        if (!body || !body->is_object())
            fail(piece.origin, "", "a kit piece is an object with \"params\" and \"object\"");
        for (const JsonMember* m = pd.members_begin(); m != pd.members_end(); ++m)
            if (m->key != "params" && m->key != "object" && m->key != "comment")
                fail(piece.origin, "/" + std::string(m->key), "unknown key " + quote(m->key));
        for (const char* k : {"name", "kit", "with"})
            if (body->find(k)) fail(piece.origin, std::string("/object/") + k, "a kit piece has no " + quote(k));
        if (uses(*body)) fail(piece.origin, "/object", "a kit piece cannot use another kit piece");
        if (piece.checked) *piece.checked = true;
    }

    // The values the scene gives, checked against what the piece asks for.
    Values values;
    if (const JsonValue* n = o.find("name"); n && n->is_string()) values.set("name", n->str());
    const JsonValue* given_with = o.find("with");
    const JsonValue& with = given_with ? *given_with : empty_object;
    if (!with.is_object()) fail(origin, trail.in_file() + "/with", "expected an object of values");
    if (given_params && !given_params->is_object())
        fail(piece.origin, "/params", "expected an object of parameter kinds");
    const JsonValue& params = given_params ? *given_params : empty_object;
    for (const JsonMember* m = params.members_begin(); m != params.members_end(); ++m) {
        const std::string_view kind = m->value.is_string() ? m->value.str() : std::string_view();
        if (kind != "text" && kind != "art")
            fail(piece.origin, "/params/" + std::string(m->key), "a parameter is \"text\" or \"art\"");
        if (!with.find(m->key))
            fail(origin, trail.in_file() + (given_with ? "/with" : ""),
                 "kit piece " + quote(name) + " needs " + quote(m->key));
    }
    for (const JsonMember* m = with.members_begin(); m != with.members_end(); ++m) {
        const JsonValue* kind = params.find(m->key);
        if (!kind)
            fail(origin, trail.in_file() + "/with/" + std::string(m->key),
                 "kit piece " + quote(name) + " has no parameter " + quote(m->key));
        if (!m->value.is_string()) fail(origin, trail.in_file() + "/with/" + std::string(m->key), "expected text");
        const std::string_view v = m->value.str();
        if (kind->str() == "art" && !art_exists(v))
            fail(origin, trail.in_file() + "/with/" + std::string(m->key), "no art file " + quote("art/" + std::string(v)));
        values.set(m->key, v);
    }

    bool changed = false;
    const Path root{nullptr, "/object", 0, false};
    const JsonValue built = substitute(*body, values, piece.origin, root, arena, changed);
    // Everything not said otherwise came from the scene object.
    std::string at, used_at;
    if (record_) {
        at = trail.expanded();
        used_at = origin + " " + trail.in_file();
        sources_.push_back({at, origin, trail.in_file(), {}});
    }
    const JsonValue scene = o;
    undo_.emplace_back(&o, scene);
    o = merge(built, scene, true, at, "/object", piece.origin, used_at, arena);

    // The scene's own children, after the piece's, may use pieces in turn.
    const JsonValue* ch = o.find("children");
    const JsonValue* own_ch = scene.find("children");
    if (ch && ch->is_array() && own_ch && own_ch->is_array()) {
        const std::size_t own = own_ch->size(), first = ch->size() - own;
        for (std::size_t j = 0; j < own; ++j)
            object(const_cast<JsonValue&>((*ch)[first + j]), Trail{&trail, first + j, j, trail.shifted || first != 0},
                   origin, lookup, art_exists, arena, depth + 1);
    }
}

// The piece's object `into` with the scene's keys over it: the scene's own
// keys win, objects are merged key by key, the piece's children come first.
// At the top, the scene's "kit" and "with" are not keys of the result.
JsonValue SceneKit::merge(const JsonValue& into, const JsonValue& scene, bool top, const std::string& at,
                          const std::string& piece_at, const std::string& piece_file, const std::string& used_at,
                          JsonDoc& arena) {
    const auto skipped = [&](std::string_view k) { return top && (k == "kit" || k == "with"); };
    const auto in_scene = [&](std::string_view k) -> const JsonValue* { return skipped(k) ? nullptr : scene.find(k); };
    // The piece's own keys first: a fault in one of them is the piece's.
    for (const JsonMember* m = record_ ? into.members_begin() : nullptr; m && m != into.members_end(); ++m) {
        const JsonValue* mine = in_scene(m->key);
        if (mine && !(m->value.is_object() && mine->is_object()) && m->key != "children") continue;
        if (m->key == "children" && m->value.is_array()) {
            for (std::size_t i = 0; i < m->value.size(); ++i)
                sources_.push_back({at + "/children/" + std::to_string(i), piece_file,
                                    piece_at + "/children/" + std::to_string(i), used_at});
        } else if (!mine) {
            sources_.push_back({at + "/" + std::string(m->key), piece_file, piece_at + "/" + std::string(m->key), used_at});
        }
    }
    // Both in key order: one walk down each.
    JsonMember* out = arena.make<JsonMember>(into.n + scene.n);
    std::size_t n = 0, i = 0, j = 0;
    while (i < into.n || j < scene.n) {
        if (j < scene.n && skipped(scene.members[j].key)) {
            ++j;
            continue;
        }
        const int order = i == into.n ? 1 : j == scene.n ? -1 : into.members[i].key.compare(scene.members[j].key);
        if (order < 0) {
            out[n++] = into.members[i++];
            continue;
        }
        const JsonMember& theirs = scene.members[j++];
        if (order > 0) {
            out[n++] = theirs;
            continue;
        }
        const JsonMember& mine = into.members[i++];
        JsonMember m{mine.key, theirs.value};
        if (mine.key == "children" && mine.value.is_array() && theirs.value.is_array()) {
            JsonValue* items = arena.make<JsonValue>(mine.value.n + theirs.value.n);
            std::copy(mine.value.items, mine.value.items + mine.value.n, items);
            std::copy(theirs.value.items, theirs.value.items + theirs.value.n, items + mine.value.n);
            m.value.items = items;
            m.value.n = mine.value.n + theirs.value.n;
        } else if (mine.value.is_object() && theirs.value.is_object()) {
            const std::string key(record_ ? "/" + std::string(mine.key) : std::string());
            m.value = merge(mine.value, theirs.value, false, at + key, piece_at + key, piece_file, used_at, arena);
        }
        out[n++] = m;
    }
    JsonValue r;
    r.kind = JsonValue::Kind::object;
    r.members = out;
    r.n = static_cast<std::uint32_t>(n);
    return r;
}

std::string SceneKit::place(const std::string& origin, const std::string& where) const {
    const Source* best = nullptr;
    for (const Source& s : sources_) {
        const bool under = where == s.at || (where.size() > s.at.size() && where.compare(0, s.at.size(), s.at) == 0 &&
                                             where[s.at.size()] == '/');
        if (under && (!best || s.at.size() >= best->at.size())) best = &s;
    }
    if (!best) return origin + " " + (where.empty() ? "/" : where);
    const std::string rest = where.substr(best->at.size());
    std::string p = best->file + " " + best->from + rest;
    if (!best->used_at.empty()) p += " (used at " + best->used_at + ")";
    return p;
}

}  // namespace tq
