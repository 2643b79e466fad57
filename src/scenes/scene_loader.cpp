// SPDX-License-Identifier: Zlib
#include "scenes/scene_loader.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>
#include <set>
#include <unordered_map>
#include <sstream>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "services/assets.hpp"
#include "engine/engine.hpp"
#include "scenes/quick_json.hpp"
#include "engine/registry.hpp"
#include "services/shown_text.hpp"

namespace tq {

namespace {

using json = nlohmann::json;

// A scene-file fault: where (JSON pointer) and what.
struct Fault {
    std::string where;
    std::string what;
};

// The one message a refused file gets: file, place, fault.
Error refusal(const std::string& origin, const Fault& f) {
    return Error{origin + " " + (f.where.empty() ? "/" : f.where) + ": " + f.what};
}

// Quoted for a message: a long text shows only its start.
std::string in_quotes(std::string_view s) {
    const std::size_t n = shown_length(s);
    json j = std::string(s.substr(0, n));
    return j.dump(-1, ' ', false, json::error_handler_t::replace) + (n < s.size() ? "..." : "");
}

// Far above any real scene: a bigger file, more objects or a longer text is
// not a scene somebody wrote, and is refused before it costs memory or time.
constexpr std::size_t max_file_bytes = 4 * 1024 * 1024;
constexpr std::size_t max_objects = 10000;
constexpr std::size_t max_text_bytes = 1000;

// Longest wait a track may have before, or between, its frames: an hour.
constexpr float max_seconds = 3600;
// Shortest step a track may take; anything shorter is a typo, and would
// turn a second of play into billions of steps.
constexpr float min_step_seconds = 0.001f;

using Value = JsonValue;

std::string kind_of(const Value& v) {
    switch (v.kind) {
        case Value::Kind::null: return "null";
        case Value::Kind::boolean: return "a flag";
        case Value::Kind::integer:
        case Value::Kind::unsigned_integer: return "an integer";
        case Value::Kind::real: return "a number";
        case Value::Kind::string: return "text";
        case Value::Kind::array: return "a list";
        case Value::Kind::object: return "an object";
    }
    return "something else";
}

// Throws Fault; caught once at the top of a build so that nothing half-built escapes.
[[noreturn]] void fail(std::string where, std::string what) { throw Fault{std::move(where), std::move(what)}; }

// Keys are short: compared in place, lengths and first letters first.
inline bool same_key(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return false;
    return true;
}

// The JSON pointer of the value being read: one text that grows and shrinks
// with the walk, so that reading a scene puts no pointer together; a fault
// copies it. `where("/art")` is the place of the current value's "art" until
// the end of the statement.
class Where {
public:
    class Part {
    public:
        Part(const Part&) = delete;
        Part& operator=(const Part&) = delete;
        ~Part() { w_.text_.resize(n_); }
        operator const std::string&() const { return w_.text_; }

    private:
        friend class Where;
        Part(Where& w, std::size_t n) : w_(w), n_(n) {}
        Where& w_;
        std::size_t n_;
    };
    Part operator()(std::string_view a) {
        const std::size_t n = text_.size();
        text_.append(a);
        return Part(*this, n);
    }
    Part operator()(std::string_view a, std::string_view b) {
        const std::size_t n = text_.size();
        text_.append(a).append(b);
        return Part(*this, n);
    }
    Part operator()(std::string_view a, std::size_t i) {
        const std::size_t n = text_.size();
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, i).ptr;
        text_.append(a).append(digits, end);
        return Part(*this, n);
    }

private:
    std::string text_;
};

// A key as a template argument.
template <std::size_t N>
struct Name {
    char text[N];
    constexpr Name(const char (&s)[N]) { std::copy_n(s, N, text); }
    constexpr std::string_view view() const { return {text, N - 1}; }
};

// The keys of one JSON object, each checked against the known ones (the
// template's arguments) in one pass and put in its slot: `has<"pos">()` and
// `get<"pos">()` then look at one slot, chosen when the code is compiled.
template <Name... Known>
class Keys {
public:
    Keys(const Value& obj, const std::string& at) {
        for (const JsonMember* m = obj.members_begin(); m != obj.members_end(); ++m) {
            std::size_t i = 0;
            while (i < count && !same_key(m->key, known[i])) ++i;
            if (i == count) fail(at + "/" + std::string(m->key), "unknown key " + in_quotes(m->key));
            slot_[i] = &m->value;
        }
    }
    template <Name K>
    bool has() const {
        constexpr std::size_t i = index_of(K.view());
        return slot_[i] != nullptr;
    }
    // Only for a key that is there.
    template <Name K>
    const Value& get() const {
        constexpr std::size_t i = index_of(K.view());
        return *slot_[i];
    }

private:
    static constexpr std::size_t count = sizeof...(Known);
    static constexpr std::string_view known[] = {Known.view()...};
    static constexpr std::size_t index_of(std::string_view k) {
        for (std::size_t i = 0; i < count; ++i)
            if (known[i] == k) return i;
        throw "not a key of this object";  // (at compile time: the code does not build)
    }
    std::array<const Value*, count> slot_{};
};

float number(const Value& v, const std::string& at) {
    if (!v.is_number()) fail(at, "expected a number, found " + kind_of(v));
    double d = v.number();
    if (!std::isfinite(d) || std::fabs(d) > 1e7) fail(at, "number out of range");
    return static_cast<float>(d);
}

bool flag(const Value& v, const std::string& at) {
    if (!v.is_boolean()) fail(at, "expected true or false, found " + kind_of(v));
    return v.b;
}

std::string_view text(const Value& v, const std::string& at) {
    if (!v.is_string()) fail(at, "expected text, found " + kind_of(v));
    return v.str();
}

std::string_view checked_text(std::string_view s, const std::string& at) {
    if (s.size() > max_text_bytes)
        fail(at, "text is " + std::to_string(s.size()) + " bytes long (at most " + std::to_string(max_text_bytes) + ")");
    return s;
}

// The same checks, for the value at `at` + `key`: the pointer is only put
// together for a fault.
float number(const Value& v, const std::string& at, std::string_view key) {
    if (v.is_number()) {
        double d = v.number();
        if (std::isfinite(d) && std::fabs(d) <= 1e7) return static_cast<float>(d);
    }
    return number(v, at + std::string(key));
}

bool flag(const Value& v, const std::string& at, std::string_view key) {
    return v.is_boolean() ? v.b : flag(v, at + std::string(key));
}

std::string_view text(const Value& v, const std::string& at, std::string_view key) {
    return v.is_string() ? v.str() : text(v, at + std::string(key));
}

std::string_view checked_text(std::string_view s, const std::string& at, std::string_view key) {
    return s.size() > max_text_bytes ? checked_text(s, at + std::string(key)) : s;
}


// A time in seconds from `min` to an hour; `range` says which, for the message.
float seconds(const Value& v, const std::string& at, float min, const char* range) {
    float d = number(v, at);
    if (d < min || d > max_seconds) fail(at, range);
    return d;
}

float seconds(const Value& v, const std::string& at, std::string_view key, float min, const char* range) {
    float d = number(v, at, key);
    return d < min || d > max_seconds ? seconds(v, at + std::string(key), min, range) : d;
}

// Two numbers at `at` + `key`.
Vec2 vec2(const Value& v, const std::string& at, std::string_view key) {
    const bool pair = v.is_array() && v.size() == 2;
    if (pair && v[0].is_number() && v[1].is_number()) {
        const double x = v[0].number(), y = v[1].number();
        if (std::isfinite(x) && std::fabs(x) <= 1e7 && std::isfinite(y) && std::fabs(y) <= 1e7)
            return Vec2{static_cast<float>(x), static_cast<float>(y)};
    }
    const std::string where = at + std::string(key);
    if (!pair) fail(where, "expected a list of two numbers");
    return Vec2{number(v[0], where + "/0"), number(v[1], where + "/1")};
}

Color color(const Value& v, const std::string& at) {
    const std::string_view s = text(v, at);
    auto hex = [&](std::size_t i) {
        auto d = [&](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            fail(at, "bad colour " + in_quotes(s) + " (use #rrggbb or #rrggbbaa)");
        };
        return static_cast<std::uint8_t>(d(s[i]) * 16 + d(s[i + 1]));
    };
    if (s.size() != 7 && s.size() != 9) fail(at, "bad colour " + in_quotes(s) + " (use #rrggbb or #rrggbbaa)");
    if (s[0] != '#') fail(at, "bad colour " + in_quotes(s) + " (use #rrggbb or #rrggbbaa)");
    Color c{hex(1), hex(3), hex(5), 255};
    if (s.size() == 9) c.a = hex(7);
    return c;
}

bool safe_relative_path(std::string_view p) {
    if (p.empty() || p.size() > 200 || p.front() == '/') return false;
    std::size_t start = 0;
    while (start <= p.size()) {
        std::size_t end = p.find('/', start);
        if (end == std::string_view::npos) end = p.size();
        std::string_view part = p.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        for (char ch : part) {
            bool ok = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
                      ch == '_' || ch == '-' || ch == '.';
            if (!ok) return false;
        }
        start = end + 1;
    }
    return true;
}

Ease ease(const Value& v, const std::string& at) {
    const std::string_view s = text(v, at);
    static const std::pair<const char*, Ease> names[] = {
        {"linear", Ease::linear},     {"in", Ease::in},
        {"out", Ease::out},           {"in_out", Ease::in_out},
        {"back_out", Ease::back_out}, {"bounce_out", Ease::bounce_out},
        {"elastic_out", Ease::elastic_out}};
    for (auto& [n, e] : names)
        if (s == n) return e;
    fail(at, "unknown ease " + in_quotes(s));
}

AnimProperty property(const Value& v, const std::string& at) {
    const std::string_view s = text(v, at);
    static const std::pair<const char*, AnimProperty> names[] = {
        {"x", AnimProperty::x},           {"y", AnimProperty::y},
        {"scale", AnimProperty::scale},   {"scale_x", AnimProperty::scale_x},
        {"scale_y", AnimProperty::scale_y}, {"rot", AnimProperty::rotation},
        {"opacity", AnimProperty::opacity}};
    for (auto& [n, p] : names)
        if (s == n) return p;
    fail(at, "unknown property " + in_quotes(s) + " (x, y, scale, scale_x, scale_y, rot, opacity)");
}

}  // namespace

// What a scene file makes, found once: the objects as they start (kept here,
// never installed; each one's `order` is its place in the list), the parent
// links in the order they were made, the components with their fields, and
// which component each button calls.
struct SceneLoader::ScenePlan {
    StagedScene scene;  // objects, solution, next scenes; no components
    std::vector<std::pair<std::size_t, std::size_t>> parents;  // child, parent
    struct Part {
        const ClassInfo* info;
        std::size_t host;
        std::string id;
        std::vector<std::pair<const FieldInfo*, FieldValue>> fields;
    };
    std::vector<Part> components;
    std::vector<std::pair<std::size_t, std::size_t>> buttons;  // object, component
};

namespace {

using ScenePlan = SceneLoader::ScenePlan;

// A track naming another object, found once every object is there.
struct PendingTrack {
    AnimTrack* track;
    std::string_view target;
    std::size_t object;      // the track's place, for a message:
    std::string_view param;  //   <object>/anim/<param>[/on_set|/on_clear]/<index>/target
    int list;                // 0: the parameter's own list, 1: on_set, 2: on_clear
    std::size_t index;
};

class Builder {
public:
    // Deeper trees are refused: no scene needs them, and every walk over
    // parents stays short.
    static constexpr int max_depth = 32;

    Builder(Engine& engine, SceneLoader& loader, ScenePlan& plan)
        : engine_(engine), loader_(loader), plan_(plan), out_(plan.scene) {}

    void build(const Value& doc) {
        if (!doc.is_object()) fail("", "a scene file is an object with \"objects\" and \"components\"");
        const Keys<"objects", "components", "solution", "comment"> k(doc, "");
        if (!k.has<"objects">()) fail("", "missing required key \"objects\"");
        const Value& objs = k.get<"objects">();
        if (!objs.is_array()) fail("/objects", "expected a list, found " + kind_of(objs));
        for (std::size_t i = 0; i < objs.size(); ++i) object(objs[i], where_("/objects/", i), nullptr, 0, i);
        for (auto& [child, parent_name] : parents_) {
            SceneObject* p = find(parent_name);
            if (!p) fail(place(child->order) + "/parent", "unknown object " + in_quotes(parent_name));
            if (p == child)
                fail(place(child->order) + "/parent", "object " + in_quotes(child->name()) + " cannot be its own ancestor");
            child->set_parent(p);
            plan_.parents.emplace_back(child->order, p->order);
        }
        if (!parents_.empty()) check_nesting();
        for (auto& t : tracks_) {
            if (t.target.empty()) continue;
            SceneObject* o = find(t.target);
            if (!o) {
                std::string at = place(t.object) + "/anim/" + std::string(t.param);
                at += t.list == 1 ? "/on_set/" : t.list == 2 ? "/on_clear/" : "/";
                fail(at + std::to_string(t.index) + "/target", "unknown object " + in_quotes(t.target));
            }
            t.track->target = o;
        }
        if (k.has<"components">()) {
            const Value& comps = k.get<"components">();
            if (!comps.is_array()) fail("/components", "expected a list, found " + kind_of(comps));
            for (std::size_t i = 0; i < comps.size(); ++i) component(comps[i], where_("/components/", i));
        }
        for (std::size_t i = 0; i < buttons_.size(); ++i) {
            SceneObject& o = *buttons_[i];
            plan_.buttons.emplace_back(o.order, bind(targets_[i], *o.button, o.order));
        }
        if (k.has<"solution">()) {
            const Value& s = k.get<"solution">();
            if (!s.is_array()) fail("/solution", "expected a list of operation names");
            for (std::size_t i = 0; i < s.size(); ++i) out_.solution.emplace_back(text(s[i], where_("/solution/", i)));
        }
    }

private:
    // With every parent set (by "children" and by "parent"): no loops, and
    // no object deeper than max_depth. One pass, no recursion, each object
    // walked once, so a chain of any length costs its length.
    void check_nesting() {
        const std::size_t n = out_.objects.size();
        std::unordered_map<const SceneObject*, std::size_t> index;
        index.reserve(n);
        for (std::size_t i = 0; i < n; ++i) index.emplace(out_.objects[i].get(), i);
        constexpr int unknown = -1, on_path = -2;
        std::vector<int> level(n, unknown);  // 1 for an object without a parent
        std::vector<std::size_t> path;
        for (std::size_t start = 0; start < n; ++start) {
            path.clear();
            std::size_t i = start;
            int above = 0;  // level of the first known object up the chain
            while (level[i] == unknown) {
                level[i] = on_path;
                path.push_back(i);
                const SceneObject* p = out_.objects[i]->parent();
                if (!p) break;
                i = index.at(p);
                if (level[i] == on_path) loop_from(path, i);
            }
            if (level[i] > 0) above = level[i];  // else the chain ended at an object without a parent
            for (std::size_t k = path.size(); k-- > 0;) {
                level[path[k]] = ++above;
                if (above > max_depth)
                    fail(place(path[k]), "objects nest more than " + std::to_string(max_depth) + " deep");
            }
        }
    }

    // Refuses the loop that `path` ran into at object `again`, naming its objects.
    [[noreturn]] void loop_from(const std::vector<std::size_t>& path, std::size_t again) {
        auto first = std::find(path.begin(), path.end(), again);
        // "children" alone cannot make a loop: one of its objects has a "parent" key.
        std::string names, where;
        std::size_t shown = 0;
        for (auto it = first; it != path.end(); ++it) {
            if (where.empty() && info_[*it].has_parent_key) where = place(*it) + "/parent";
            if (shown++ < 8) names += in_quotes(out_.objects[*it]->name()) + " -> ";
        }
        if (shown > 8) names += "... -> ";
        names += in_quotes(out_.objects[again]->name());
        fail(where, "parent links make a loop: " + names);
    }

    // The JSON pointer of object `i`, put together for a message.
    std::string place(std::size_t i) const {
        const Placed& p = info_[i];
        if (p.list_parent == no_parent) return "/objects/" + std::to_string(p.index);
        return place(p.list_parent) + "/children/" + std::to_string(p.index);
    }

    SceneObject* find(std::string_view name) const {
        auto it = by_name_.find(name);
        return it == by_name_.end() ? nullptr : it->second;
    }

    // Object `d` at `at`, item `index` of its list (the scene's objects, or its parent's children).
    void object(const Value& d, const std::string& at, SceneObject* parent, int depth, std::size_t index) {
        if (!d.is_object()) fail(at, "expected an object, found " + kind_of(d));
        if (depth >= max_depth) fail(at, "objects nest more than " + std::to_string(max_depth) + " deep");
        const Keys<"name", "active", "parent", "pos", "scale", "rot", "opacity", "z", "screen", "art", "size", "fill",
                   "text", "button", "anim", "music", "children", "comment">
            k(d, at);
        if (!k.has<"name">()) fail(at, "missing required key \"name\"");
        const std::string_view name = text(k.get<"name">(), at, "/name");
        if (name.empty() || name.size() > 64) fail(at + "/name", "object names are 1 to 64 characters");
        if (by_name_.count(name)) fail(at + "/name", "duplicate object name " + in_quotes(name));
        if (out_.objects.size() >= max_objects)
            fail(at, "more than " + std::to_string(max_objects) + " objects in one scene");
        auto obj = std::make_unique<SceneObject>(engine_, std::string(name));
        SceneObject* o = obj.get();
        o->order = out_.objects.size();
        by_name_.emplace(o->name(), o);
        out_.objects.push_back(std::move(obj));
        info_.push_back({parent ? parent->order : no_parent, index, k.has<"parent">()});

        if (parent) {
            o->set_parent(parent);
            plan_.parents.emplace_back(o->order, parent->order);
        }
        if (k.has<"parent">()) {
            if (parent) fail(at + "/parent", "a child listed under \"children\" has its parent already");
            parents_.emplace_back(o, text(k.get<"parent">(), at, "/parent"));
        }
        Transform& t = o->transform();
        if (k.has<"active">() && !flag(k.get<"active">(), at, "/active")) o->set_active_quiet(false);
        if (k.has<"pos">()) t.position = vec2(k.get<"pos">(), at, "/pos");
        if (k.has<"scale">()) {
            const Value& s = k.get<"scale">();
            if (s.is_array()) t.scale = vec2(s, at, "/scale");
            else {
                float k = number(s, at, "/scale");
                t.scale = Vec2{k, k};
            }
        }
        if (k.has<"rot">()) t.rotation = number(k.get<"rot">(), at, "/rot");
        if (k.has<"opacity">()) {
            t.opacity = number(k.get<"opacity">(), at, "/opacity");
            if (t.opacity < 0 || t.opacity > 1) fail(at + "/opacity", "opacity is between 0 and 1");
        }
        // Children draw with their parent unless they say otherwise.
        if (parent) o->z = parent->z;
        if (k.has<"z">()) {
            const Value& z = k.get<"z">();
            if (!z.is_number_integer()) fail(at + "/z", "expected an integer, found " + kind_of(z));
            if (z.integer() < -1000000 || z.integer() > 1000000 || (z.is_number_unsigned() && z.unsigned_integer() > 1000000))
                fail(at + "/z", "a draw order is from -1000000 to 1000000");
            o->z = static_cast<int>(z.integer());
        }
        // Children of a screen-space object are in screen space too.
        if (parent) o->screen_space = parent->screen_space;
        if (k.has<"screen">()) o->screen_space = flag(k.get<"screen">(), at, "/screen") || (parent && parent->screen_space);
        if (k.has<"size">()) o->size = vec2(k.get<"size">(), at, "/size");
        if (k.has<"art">()) {
            o->art = art_path(k.get<"art">(), where_("/art"));
            if (!k.has<"size">()) fail(at, "an object with art needs a \"size\"");
        }
        if (k.has<"fill">()) o->fill = color(k.get<"fill">(), where_("/fill"));
        if (k.has<"text">()) o->text = label(k.get<"text">(), where_("/text"));
        if (k.has<"button">()) {
            o->button = button(k.get<"button">(), where_("/button"));
            o->button->owner = o;
            buttons_.push_back(o);
            targets_.push_back(pending_target_);
        }
        if (k.has<"anim">()) animator(*o, k.get<"anim">(), where_("/anim"));
        if (k.has<"music">()) {
            const Value& m = k.get<"music">();
            if (!m.is_object()) fail(at + "/music", "expected an object, found " + kind_of(m));
            const Where::Part music = where_("/music");
            const std::string& mat = music;  // (`at` has grown to the same)
            const Keys<"clip", "loop", "volume"> km(m, mat);
            if (!km.has<"clip">()) fail(mat, "missing required key \"clip\"");
            MusicSpec tune;
            tune.clip = clip(km.get<"clip">(), where_("/clip"));
            if (km.has<"loop">()) tune.loop = flag(km.get<"loop">(), mat, "/loop");
            if (km.has<"volume">()) tune.volume = number(km.get<"volume">(), mat, "/volume");
            o->music = tune;
        }
        if (k.has<"children">()) {
            const Value& ch = k.get<"children">();
            if (!ch.is_array()) fail(at + "/children", "expected a list, found " + kind_of(ch));
            for (std::size_t i = 0; i < ch.size(); ++i) object(ch[i], where_("/children/", i), o, depth + 1, i);
        }
    }

    std::string art_path(const Value& v, const std::string& at) {
        const std::string_view p = text(v, at);
        if (!safe_relative_path(p)) fail(at, "bad art path " + in_quotes(p));
        if (!loader_.art_exists(p)) fail(at, "no art file " + in_quotes("art/" + std::string(p)));
        return std::string(p);
    }

    std::string clip(const Value& v, const std::string& at) {
        const std::string_view c = text(v, at);
        if (!valid_scene_name(c)) fail(at, "bad clip name " + in_quotes(c));
        if (!loader_.clip_exists(c)) fail(at, "unknown sound clip " + in_quotes(c));
        return std::string(c);
    }

    TextLabel label(const Value& v, const std::string& at) {
        TextLabel l;
        if (v.is_string()) {
            l.value = checked_text(v.str(), at);
            return l;
        }
        if (!v.is_object()) fail(at, "expected text or an object, found " + kind_of(v));
        const Keys<"value", "size", "color", "bold"> k(v, at);
        if (!k.has<"value">()) fail(at, "missing required key \"value\"");
        l.value = checked_text(text(k.get<"value">(), at, "/value"), at, "/value");
        if (k.has<"size">()) {
            l.size = number(k.get<"size">(), at, "/size");
            if (l.size < 1 || l.size > 512) fail(at + "/size", "a text size is from 1 to 512");
        }
        if (k.has<"color">()) l.color = color(k.get<"color">(), where_("/color"));
        if (k.has<"bold">()) l.bold = flag(k.get<"bold">(), at, "/bold");
        return l;
    }

    Button button(const Value& v, const std::string& at) {
        if (!v.is_object()) fail(at, "expected an object, found " + kind_of(v));
        const Keys<"target", "op", "label", "icon", "size", "enabled"> k(v, at);
        Button b;
        if (!k.has<"target">()) fail(at, "missing required key \"target\"");
        if (!k.has<"op">()) fail(at, "missing required key \"op\"");
        b.op = text(k.get<"op">(), at, "/op");
        if (k.has<"label">()) b.label = checked_text(text(k.get<"label">(), at, "/label"), at, "/label");
        if (k.has<"icon">()) b.icon = art_path(k.get<"icon">(), where_("/icon"));
        if (k.has<"size">()) b.size = vec2(k.get<"size">(), at, "/size");
        if (k.has<"enabled">()) b.enabled = flag(k.get<"enabled">(), at, "/enabled");
        pending_target_ = text(k.get<"target">(), at, "/target");
        return b;
    }

    void animator(SceneObject& o, const Value& v, const std::string& at) {
        if (!v.is_object()) fail(at, "expected an object of parameters, found " + kind_of(v));
        o.anim = std::make_unique<AnimController>(o);
        for (const JsonMember* m = v.members_begin(); m != v.members_end(); ++m) {
            const Where::Part param = where_("/", m->key);
            const std::string& pat = param;
            if (m->key.empty() || m->key.size() > 32) fail(pat, "parameter names are 1 to 32 characters");
            AnimParam& p = o.anim->declare(m->key);
            const Value& def = m->value;
            if (def.is_array()) {
                tracks(p.on_set, def, pat, o, m->key, 0);
            } else if (def.is_object()) {
                const Keys<"on_set", "on_clear"> kd(def, pat);
                if (kd.has<"on_set">()) tracks(p.on_set, kd.get<"on_set">(), where_("/on_set"), o, m->key, 1);
                if (kd.has<"on_clear">()) tracks(p.on_clear, kd.get<"on_clear">(), where_("/on_clear"), o, m->key, 2);
            } else {
                fail(pat, "expected a list of tracks or {\"on_set\", \"on_clear\"}, found " + kind_of(def));
            }
        }
    }

    // The tracks of `self`'s animation parameter `param` (`list` says which of its lists).
    void tracks(std::vector<AnimTrack>& out, const Value& list, const std::string& at, SceneObject& self,
                std::string_view param, int which) {
        if (!list.is_array()) fail(at, "expected a list of tracks, found " + kind_of(list));
        out.reserve(list.size());
        for (std::size_t i = 0; i < list.size(); ++i) {
            const Where::Part track = where_("/", i);
            const std::string& tat = track;
            const Value& d = list[i];
            if (!d.is_object()) fail(tat, "expected a track object, found " + kind_of(d));
            const Keys<"target", "delay", "prop", "from", "to", "by", "dur", "ease", "repeat", "yoyo", "art", "frames",
                       "frame_time", "loop">
                k(d, tat);
            AnimTrack t;
            t.target = &self;
            if (k.has<"delay">()) t.delay = seconds(k.get<"delay">(), tat, "/delay", 0, "a delay is from 0 to 3600 seconds");
            int kinds = int(k.has<"prop">()) + int(k.has<"art">()) + int(k.has<"frames">());
            if (kinds != 1) fail(tat, "a track has exactly one of \"prop\", \"art\" or \"frames\"");
            if (k.has<"prop">()) {
                t.kind = AnimTrack::Kind::tween;
                t.property = property(k.get<"prop">(), where_("/prop"));
                if (k.has<"to">() == k.has<"by">()) fail(tat, "a tween has one of \"to\" or \"by\"");
                if (k.has<"to">()) t.to = number(k.get<"to">(), tat, "/to");
                if (k.has<"by">()) {
                    t.to = number(k.get<"by">(), tat, "/by");
                    t.relative = true;
                }
                if (k.has<"from">()) {
                    t.from = number(k.get<"from">(), tat, "/from");
                    t.has_from = true;
                }
                if (!k.has<"dur">()) fail(tat, "missing required key \"dur\"");
                // 0 sets the value at once.
                t.duration = number(k.get<"dur">(), tat, "/dur");
                if (t.duration != 0)
                    t.duration = seconds(k.get<"dur">(), tat, "/dur", min_step_seconds,
                                         "a duration is 0 or from 0.001 to 3600 seconds");
                if (k.has<"ease">()) t.ease = ease(k.get<"ease">(), where_("/ease"));
                if (k.has<"repeat">()) {
                    const Value& r = k.get<"repeat">();
                    if (!r.is_number_integer() || r.integer() < 0 || r.integer() > 100000)
                        fail(tat + "/repeat", "expected a count from 0 (forever) to 100000");
                    t.repeat = static_cast<int>(r.integer());
                }
                if (k.has<"yoyo">()) t.yoyo = flag(k.get<"yoyo">(), tat, "/yoyo");
            } else if (k.has<"art">()) {
                t.kind = AnimTrack::Kind::art;
                t.frames.push_back(art_path(k.get<"art">(), where_("/art")));
            } else {
                t.kind = AnimTrack::Kind::frames;
                const Value& f = k.get<"frames">();
                if (!f.is_array() || f.empty()) fail(tat + "/frames", "expected a list of art paths");
                for (std::size_t k = 0; k < f.size(); ++k)
                    t.frames.push_back(art_path(f[k], where_("/frames/", k)));
                if (k.has<"frame_time">())
                    t.frame_time = seconds(k.get<"frame_time">(), tat, "/frame_time", min_step_seconds,
                                           "a frame time is from 0.001 to 3600 seconds");
                if (k.has<"loop">()) t.loop = flag(k.get<"loop">(), tat, "/loop");
            }
            out.push_back(std::move(t));
            if (k.has<"target">()) tracks_.push_back({&out.back(), text(k.get<"target">(), tat, "/target"), self.order, param, which, i});
        }
    }

    void component(const Value& d, const std::string& at) {
        if (!d.is_object()) fail(at, "expected an object, found " + kind_of(d));
        const Keys<"class", "object", "id", "fields", "comment"> k(d, at);
        if (!k.has<"class">()) fail(at, "missing required key \"class\"");
        if (!k.has<"object">()) fail(at, "missing required key \"object\"");
        const std::string_view class_name = text(k.get<"class">(), at, "/class");
        const ClassInfo* info = ClassRegistry::global().find(class_name);
        if (!info) fail(at + "/class", "unknown class " + in_quotes(class_name));
        const std::string& cls = info->name;
        const std::string_view on = text(k.get<"object">(), at, "/object");
        SceneObject* host = find(on);
        if (!host) fail(at + "/object", "unknown object " + in_quotes(on));
        std::string id(k.has<"id">() ? text(k.get<"id">(), at, "/id") : std::string_view(cls));
        if (k.has<"id">() && (id.empty() || id.size() > 64)) fail(at + "/id", "component ids are 1 to 64 characters");
        ScenePlan::Part part{info, host->order, id, {}};
        std::vector<std::string_view> given;
        if (k.has<"fields">()) {
            const Value& f = k.get<"fields">();
            if (!f.is_object()) fail(at + "/fields", "expected an object, found " + kind_of(f));
            for (const JsonMember* m = f.members_begin(); m != f.members_end(); ++m) {
                const Where::Part field = where_("/fields/", m->key);
                const std::string& fat = field;
                const FieldInfo* fi = info->find_field(m->key);
                if (!fi) fail(fat, "unknown field " + in_quotes(m->key) + " of " + cls);
                if (fi->need == Need::internal)
                    fail(fat, "field " + in_quotes(m->key) + " of " + cls + " is set by the game, not by the scene");
                part.fields.emplace_back(fi, value(*fi, m->value, fat));
                given.push_back(m->key);
            }
        }
        for (const FieldInfo& fi : info->fields)
            if (fi.need == Need::required && std::find(given.begin(), given.end(), fi.name) == given.end())
                fail(at + "/fields", "missing required field " + in_quotes(fi.name) + " of " + cls);
        plan_.components.push_back(std::move(part));
    }

    FieldValue value(const FieldInfo& fi, const Value& v, const std::string& at) {
        switch (fi.kind) {
            case FieldKind::integer: {
                if (!v.is_number_integer()) fail(at, "expected an integer, found " + kind_of(v));
                long long n = v.is_number_unsigned() ? static_cast<long long>(std::min<unsigned long long>(
                                                           v.unsigned_integer(), 1ull << 40))
                                                     : v.integer();
                if (n < std::numeric_limits<std::int32_t>::min() || n > std::numeric_limits<std::int32_t>::max())
                    fail(at, "integer out of range");
                return static_cast<std::int32_t>(n);
            }
            case FieldKind::real: return number(v, at);
            case FieldKind::flag: return flag(v, at);
            case FieldKind::text: return std::string(text(v, at));
            case FieldKind::scene_name: {
                const std::string_view s = text(v, at);
                if (!valid_scene_name(s)) fail(at, "bad scene name " + in_quotes(s));
                if (std::find(out_.next_scenes.begin(), out_.next_scenes.end(), s) == out_.next_scenes.end())
                    out_.next_scenes.emplace_back(s);
                return std::string(s);
            }
            case FieldKind::object: {
                SceneObject* o = find(text(v, at));
                if (!o) fail(at, "unknown object " + in_quotes(v.str()));
                return o;
            }
            case FieldKind::animator: {
                SceneObject* o = find(text(v, at));
                if (!o) fail(at, "unknown object " + in_quotes(v.str()));
                if (!o->anim) fail(at, "object " + in_quotes(o->name()) + " has no animation controller (\"anim\")");
                return o->anim.get();
            }
            case FieldKind::clip: return Clip{clip(v, at)};
            case FieldKind::button: {
                SceneObject* o = find(text(v, at));
                if (!o) fail(at, "unknown object " + in_quotes(v.str()));
                if (!o->button) fail(at, "object " + in_quotes(o->name()) + " has no button");
                return &*o->button;
            }
        }
        fail(at, "unsupported field kind");
    }

    // The component the button calls (its place in the plan).
    std::size_t bind(std::string_view target, Button& b, std::size_t object) {
        std::size_t c = 0;
        int matches = 0;
        for (std::size_t i = 0; i < plan_.components.size(); ++i) {
            if (plan_.components[i].id == target) {
                if (!matches) c = i;
                ++matches;
            }
        }
        const std::string at = matches == 1 ? std::string() : place(object) + "/button";
        if (!matches) fail(at + "/target", "no component with id " + in_quotes(target));
        if (matches > 1) fail(at + "/target", "component id " + in_quotes(target) + " is not unique; give each an \"id\"");
        const ClassInfo& info = *plan_.components[c].info;
        const OpInfo* op = info.find_op(b.op);
        if (!op) fail(place(object) + "/button/op", "unknown operation " + in_quotes(b.op) + " of " + info.name);
        if (op->access != Access::public_op || op->makes_sequence)
            fail(place(object) + "/button/op",
                 "operation " + in_quotes(b.op) + " of " + info.name + " cannot be bound to a button");
        b.op_info = op;
        return c;
    }

    Engine& engine_;
    SceneLoader& loader_;
    ScenePlan& plan_;
    StagedScene& out_;
    std::unordered_map<std::string_view, SceneObject*> by_name_;  // names held by the objects
    Where where_;
    std::vector<std::pair<SceneObject*, std::string_view>> parents_;  // the objects with a "parent" key
    // Per object, in out_.objects order: where it is (its list and its place
    // there), to put its JSON pointer together for a message.
    static constexpr std::size_t no_parent = static_cast<std::size_t>(-1);
    struct Placed {
        std::size_t list_parent;  // no_parent: the scene's own list
        std::size_t index;
        bool has_parent_key;
    };
    std::vector<Placed> info_;
    std::vector<PendingTrack> tracks_;
    std::vector<SceneObject*> buttons_;
    std::vector<std::string_view> targets_;
    std::string_view pending_target_;
};

// The file's text as JSON: no bigger than the limit, and all of it JSON (the
// parser would stop quietly at a NUL byte and ignore the rest).
Result<Value> parse_scene(const std::string& origin, std::string_view text, JsonDoc& doc_values) {
    if (text.size() > max_file_bytes)
        return Error{origin + " /: more than " + std::to_string(max_file_bytes / (1024 * 1024)) +
                     " MB; a scene file is smaller"};
    if (std::size_t nul = text.find('\0'); nul != std::string_view::npos) {
        const auto [line, column] = place_in_text(text, nul);
        return Error{origin + " /: not valid JSON (parse error at line " + std::to_string(line) + ", column " +
                     std::to_string(column) + ": a NUL byte)"};
    }
    // Scene files as people write them take the quick reader; the rest, and
    // every fault, nlohmann's parser.
    if (std::optional<Value> quick = quick_read(text, doc_values)) return *quick;
    json doc;
    try {
        doc = json::parse(text, nullptr, false);
    } catch (const json::exception&) {
        doc = json(json::value_t::discarded);
    }
    if (!doc.is_discarded()) return doc_values.from(doc);
    // Parse again with exceptions on to say where the JSON breaks.
    try {
        json again = json::parse(text);
        (void)again;
    } catch (const json::exception& e) {
        // "[json.exception.parse_error.101] parse error at line 1, ...": keep the part after the tag.
        // (A number too big for a double is an out_of_range error, thrown even without exceptions on.)
        std::string what = e.what();
        if (auto cut = what.find("] "); cut != std::string::npos) what = what.substr(cut + 2);
        // The parser quotes what it last read, which can be a whole long string.
        return Error{origin + " /: not valid JSON (" + shown_prefix(what, 200) + ")"};
    }
    return Error{origin + " /: not valid JSON"};
}

}  // namespace

// Component internals are the loader's to fill.
void SceneLoader::attach(Component& c, SceneObject* host, const ClassInfo* info, std::string id) {
    c.object_ = host;
    c.info_ = info;
    c.id_ = std::move(id);
}

SceneLoader::SceneLoader(Engine& engine, std::vector<std::string> scene_dirs, std::string asset_root)
    : engine_(engine), scene_dirs_(std::move(scene_dirs)), asset_root_(std::move(asset_root)) {}

static bool is_file(const std::string& p) { return assets().is_file(p); }

// Whether `dir`/`name` is a plain file. Each folder is listed once and its
// plain files remembered, so a scene's art costs one listing per folder
// rather than a stat per picture. A folder that cannot be listed (assets
// served from elsewhere, as from an APK) is asked through the asset source,
// file by file, each answer remembered.
bool SceneLoader::listed_file(const std::string& dir, std::string_view name) const {
    auto it = folders_.find(dir);
    if (it == folders_.end()) {
        Folder folder;
        if (DIR* d = assets().on_file_system() ? ::opendir(dir.c_str()) : nullptr) {
            folder.listed = true;
            while (const dirent* e = ::readdir(d)) {
                bool file = e->d_type == DT_REG;
                // Links and file systems that do not say: ask.
                if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) file = is_file(dir + "/" + e->d_name);
                if (file) folder.files.emplace(e->d_name);
            }
            ::closedir(d);
        }
        it = folders_.emplace(dir, std::move(folder)).first;
    }
    Folder& folder = it->second;
    if (folder.files.count(name)) return true;
    if (folder.listed) return false;
    if (folder.missing.count(name)) return false;
    const bool file = is_file(dir + "/" + std::string(name));
    (file ? folder.files : folder.missing).emplace(name);
    return file;
}

Result<std::string> SceneLoader::locate(std::string_view name) const {
    if (!valid_scene_name(name))
        return Error{"bad scene name " + in_quotes(name) + " (1 to 64 letters, digits, '_' or '-')"};
    for (const std::string& dir : scene_dirs_) {
        std::string p = dir + "/" + std::string(name) + ".json";
        if (is_file(p)) return p;
    }
    return Error{"no scene named " + std::string(name)};
}

bool SceneLoader::clip_exists(std::string_view clip) const {
    if (auto known = clips_known_.find(clip); known != clips_known_.end()) return known->second;
    const bool there = listed_file(asset_root_ + "/sounds", std::string(clip) + ".json");
    clips_known_.emplace(clip, there);
    return there;
}

bool SceneLoader::art_exists(std::string_view path) const {
    if (auto known = art_known_.find(path); known != art_known_.end()) return known->second;
    // A safe relative path: its folder part names no "." or "..".
    const std::size_t slash = path.rfind('/');
    std::string dir = asset_root_ + "/art";
    if (slash != std::string_view::npos) dir.append("/").append(path.substr(0, slash));
    const bool there = listed_file(dir, slash == std::string_view::npos ? path : path.substr(slash + 1));
    art_known_.emplace(path, there);
    return there;
}

Result<StagedScene> SceneLoader::build(std::string_view name) {
    auto cached = cache_.find(name);
    if (cached == cache_.end()) {
        Result<std::string> path = locate(name);
        if (!path) return path.error();
        // One buffer for every file read: a fresh large block per load costs
        // the allocator more than the read.
        std::string& text = read_buffer_;
        if (!assets().read_into(path.value(), max_file_bytes + 1, text))
            return Error{path.value() + ": cannot be read"};
        // The tree lives while the file is checked; its texts point into `text`.
        JsonDoc& values = scene_values_;
        values.clear();
        Result<Value> doc = parse_scene(path.value(), text, values);
        if (!doc) return doc.error();
        ReadScene read = plan(path.value(), doc.value(), values);
        values.clear();
        // A large file's buffer is not kept.
        if (text.capacity() > 256 * 1024) std::string().swap(text);
        // A kit piece that is not there may be there next time.
        if (!read.plan && read.kit_refused) return Error{read.refusal};
        cached = cache_.emplace(std::string(name), std::move(read)).first;
    }
    return made(name, cached->second);
}

void SceneLoader::provide(std::string name, std::string origin, const nlohmann::json& doc) {
    JsonDoc values;
    Value v = values.from(doc);
    cache_.insert_or_assign(std::move(name), plan(origin, v, values));
}

SceneLoader::ReadScene SceneLoader::plan(const std::string& origin, Value& doc, JsonDoc& values) {
    ReadScene read;
    read.path = origin;
    // Shared pieces (the UI kit) are put in place before anything is built.
    SceneKit kit;
    const bool uses_kit = SceneKit::used_by(doc);
    const SceneKit::Lookup lookup = [this](std::string_view n) { return kit_piece(n); };
    const SceneKit::ArtCheck art = [this](std::string_view p) { return safe_relative_path(p) && art_exists(p); };
    if (uses_kit) {
        Result<bool> r = kit.expand(doc, origin, lookup, art, values);
        if (!r) {
            read.refusal = r.error().message;
            read.kit_refused = true;
            return read;
        }
    }
    auto plan = std::make_shared<ScenePlan>();
    try {
        Builder b(engine_, *this, *plan);
        b.build(doc);
    } catch (const Fault& f) {
        if (!uses_kit) {
            read.refusal = refusal(origin, f).message;
            return read;
        }
        // Where the faulty part came from: the scene file or a piece.
        kit.explain(doc, origin, lookup, art, values);
        read.refusal = kit.place(origin, f.where) + ": " + f.what;
        return read;
    }
    read.plan = std::move(plan);
    return read;
}

// A fresh copy of the planned scene, for the engine to own and play.
Result<StagedScene> SceneLoader::made(std::string_view name, const ReadScene& read) {
    if (!read.plan) return Error{read.refusal};
    const ScenePlan& plan = *read.plan;
    const std::vector<std::unique_ptr<SceneObject>>& proto = plan.scene.objects;
    StagedScene out;
    out.name = std::string(name);
    out.path = read.path;
    out.objects.reserve(proto.size());
    for (const auto& p : proto) {
        auto o = std::make_unique<SceneObject>(engine_, p->name());
        o->set_active_quiet(p->active_self());
        o->transform() = p->transform();
        o->z = p->z;
        o->screen_space = p->screen_space;
        o->art = std::string(p->art);  // as long as it is: room is made below where needed
        o->size = p->size;
        o->text = p->text;
        o->fill = p->fill;
        o->button = p->button;
        if (o->button) o->button->owner = o.get();
        o->music = p->music;
        out.objects.push_back(std::move(o));
    }
    for (auto [child, parent] : plan.parents) out.objects[child]->set_parent(out.objects[parent].get());
    // Animations, with their targets among the new objects.
    for (std::size_t i = 0; i < proto.size(); ++i) {
        if (!proto[i]->anim) continue;
        SceneObject& o = *out.objects[i];
        o.anim = std::make_unique<AnimController>(o);
        for (const AnimParam& p : proto[i]->anim->params()) {
            AnimParam& q = o.anim->declare(p.name);
            q.on_set = p.on_set;
            q.on_clear = p.on_clear;
            for (auto* list : {&q.on_set, &q.on_clear})
                for (AnimTrack& t : *list) t.target = out.objects[t.target->order].get();
        }
    }
    // Art swaps copy a path into their target: room for the longest now,
    // so that playing them later allocates nothing.
    for (auto& o : out.objects) {
        if (!o->anim) continue;
        for (const AnimParam& p : o->anim->params())
            for (const auto* list : {&p.on_set, &p.on_clear})
                for (const AnimTrack& t : *list)
                    for (const std::string& f : t.frames)
                        if (t.target->art.capacity() < f.size()) t.target->art.reserve(f.size());
    }
    out.components.reserve(plan.components.size());
    for (const ScenePlan::Part& part : plan.components) {
        std::unique_ptr<Component> c = part.info->make();
        attach(*c, out.objects[part.host].get(), part.info, part.id);
        for (const auto& [fi, v] : part.fields) {
            // Links to objects, animations and buttons point into the new scene.
            if (auto* o = std::get_if<SceneObject*>(&v)) fi->set(*c, out.objects[(*o)->order].get());
            else if (auto* a = std::get_if<AnimController*>(&v)) fi->set(*c, out.objects[(*a)->object().order]->anim.get());
            else if (auto* b = std::get_if<Button*>(&v)) fi->set(*c, &*out.objects[(*b)->owner->order]->button);
            else fi->set(*c, v);
        }
        out.components.push_back(std::move(c));
    }
    for (auto [object, component] : plan.buttons) out.objects[object]->button->target = out.components[component].get();
    out.solution = plan.scene.solution;
    out.next_scenes = plan.scene.next_scenes;
    return out;
}

Result<SceneKit::Piece> SceneLoader::kit_piece(std::string_view name) {
    if (!valid_scene_name(name)) return Error{"bad kit piece name " + in_quotes(name)};
    auto cached = kit_cache_.find(name);
    if (cached == kit_cache_.end()) {
        // Kept where it is read: the piece's tree points into its text.
        auto piece = std::make_unique<KitPiece>();
        const std::string file = std::string(name) + ".json";
        // The kit's folders are listed once, as the art's are; the first
        // folder with a piece of that name that can be read has it.
        for (const std::string& dir : scene_dirs_) {
            if (!listed_file(dir + "/kit", file)) continue;
            const std::string path = dir + "/kit/" + file;
            if (assets().read_into(path, max_file_bytes + 1, piece->text)) {
                piece->path = path;
                break;
            }
            if (is_file(path)) return Error{path + ": cannot be read"};
        }
        if (piece->path.empty()) return Error{"no kit piece named " + in_quotes(name)};
        const std::string& path = piece->path;
        Result<Value> doc = parse_scene(path, piece->text, piece->values);
        if (!doc) return doc.error();
        piece->doc = doc.value();
        cached = kit_cache_.emplace(std::string(name), std::move(piece)).first;
    }
    KitPiece& p = *cached->second;
    return SceneKit::Piece{p.path, &p.doc, &p.checked};
}

Result<StagedScene> SceneLoader::build_from_text(std::string_view name, std::string_view origin,
                                                 std::string_view text) {
    JsonDoc values;
    Result<Value> doc = parse_scene(std::string(origin), text, values);
    if (!doc) return doc.error();
    return made(name, plan(std::string(origin), doc.value(), values));
}

}  // namespace tq
