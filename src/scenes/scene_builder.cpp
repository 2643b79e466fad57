// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
#include "scenes/scene_builder.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <unordered_map>

#include "engine/engine.hpp"
#include "scenes/scene_files.hpp"

namespace tq {

namespace {

using json = nlohmann::json;

// Far above any real scene: more objects or a longer text is not a scene
// somebody wrote, and is refused before it costs memory or time.
constexpr std::size_t max_objects = 10000;
constexpr std::size_t max_text_bytes = 1000;
// Deeper trees are refused: no scene needs them, and every walk over
// parents stays short.
constexpr int max_depth = 32;
// Longest wait a track may have before, or between, its frames: an hour.
constexpr float max_seconds = 3600;
// Shortest step a track may take; anything shorter is a typo, and would
// turn a second of play into billions of steps.
constexpr float min_step_seconds = 0.001f;

// The limit is tested on the double, before it is narrowed. Whole numbers up to 1e7 lie below
// 2^24, so the float still holds them exactly; 1e7 itself passes.
float number(const JsonNode& v) {
    const double d = v.number();
    if (std::fabs(d) > 1e7) v.fail("number out of range");
    return static_cast<float>(d);
}

// A whole number from `lo` to `hi`; `range` says so when it is outside.
std::int64_t integer(const JsonNode& v, std::int64_t lo, std::int64_t hi, const std::string& range) {
    // A number written with a fraction or an exponent is read as floating point, so 3.0 is refused
    // here although its value is whole.
    if (!v.value().is_number_integer()) v.fail("expected an integer, found " + json_kind(v.value()));
    // Unsigned values are compared as unsigned. Read as signed, 18446744073709551615 would turn
    // into -1 and pass for a range such as -1000000 to 1000000. They are not compared with `lo`,
    // so `lo` must not be above 0; both callers pass a negative one.
    if (v.value().is_number_unsigned() ? v.value().get<std::uint64_t>() > std::uint64_t(hi)
                                       : v.value().get<std::int64_t>() < lo || v.value().get<std::int64_t>() > hi)
        v.fail(range);
    return v.value().get<std::int64_t>();
}

// The limit counts bytes, not characters: a text of 600 two-byte UTF-8 letters is 1200 bytes and
// is refused.
std::string checked_text(const JsonNode& v) {
    const std::string& s = v.text();
    if (s.size() > max_text_bytes)
        v.fail("text is " + std::to_string(s.size()) + " bytes long (at most " + std::to_string(max_text_bytes) + ")");
    return s;
}

// A time in seconds from `min` to an hour; `range` says which, for the message.
float seconds(const JsonNode& v, float min, const char* range) {
    // The number passes the general range check first, so a huge value fails with that message and
    // not with `range`. Both ends of the range are allowed.
    const float d = number(v);
    if (d < min || d > max_seconds) v.fail(range);
    return d;
}

// The list must have exactly two items. Each is read through its own node, so a bad number is
// reported at that item and not at the list.
Vec2 vec2(const JsonNode& v) {
    if (!v.value().is_array() || v.size() != 2) v.fail("expected a list of two numbers");
    return Vec2{number(v.at(0)), number(v.at(1))};
}

// Turns two hex digits at a time into one channel: "#ff8000" gives 15*16+15 = 255, 8*16+0 = 128
// and 0, with alpha 255 because no fourth pair was written. Upper and lower case digits are equal.
Color color(const JsonNode& v) {
    const std::string& s = v.text();
    const std::string bad = "bad colour " + json_quoted(s) + " (use #rrggbb or #rrggbbaa)";
    // There is no return after the last test: this relies on fail() throwing, as do the other
    // checks here that go on to use what they tested.
    const auto digit = [&](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        v.fail(bad);
    };
    const auto hex = [&](std::size_t i) { return static_cast<std::uint8_t>(digit(s[i]) * 16 + digit(s[i + 1])); };
    // This has to come before the first hex(): that reads s[i] and s[i + 1] without looking at the
    // length. Only 7 or 9 characters, the # included, get through.
    if ((s.size() != 7 && s.size() != 9) || s[0] != '#') v.fail(bad);
    Color c{hex(1), hex(3), hex(5), 255};
    if (s.size() == 9) c.a = hex(7);
    return c;
}

// One of the names in `names`; else "<unknown> \"x\"<list>".
template <class T, std::size_t N>
T one_of(const JsonNode& v, const std::pair<const char*, T> (&names)[N], const char* unknown, const char* list = "") {
    // A plain walk over the table with an exact, case-sensitive match; the tables have seven
    // entries each, so nothing faster is needed.
    const std::string& s = v.text();
    for (auto& [n, e] : names)
        if (s == n) return e;
    // The inner brackets make a std::string first; two plain C strings could not be added.
    v.fail(unknown + (" " + json_quoted(s)) + list);
}

constexpr std::pair<const char*, Ease> eases[] = {
    {"linear", Ease::linear},     {"in", Ease::in},
    {"out", Ease::out},           {"in_out", Ease::in_out},
    {"back_out", Ease::back_out}, {"bounce_out", Ease::bounce_out},
    {"elastic_out", Ease::elastic_out}};
// The scene's word is not always the enum's: "rot" stands for AnimProperty::rotation. The message
// in tracks() lists these names by hand, so a new entry has to be added there too.
constexpr std::pair<const char*, AnimProperty> properties[] = {
    {"x", AnimProperty::x},             {"y", AnimProperty::y},
    {"scale", AnimProperty::scale},     {"scale_x", AnimProperty::scale_x},
    {"scale_y", AnimProperty::scale_y}, {"rot", AnimProperty::rotation},
    {"opacity", AnimProperty::opacity}};

// Fills one ScenePlan from one scene document, in passes. Objects are made first, depth first,
// while links to other objects, by "parent" or by a track's "target", and the buttons' operations
// are only noted down in parents_, tracks_ and buttons_. Later passes settle those, so a scene may
// name an object before it is listed. The first fault throws and ends the build. The lists and the
// name index are never reset, so a Builder serves for one document.
class Builder {
public:
    Builder(Engine& engine, const SceneFiles& files, ScenePlan& plan) : engine_(engine), files_(files), plan_(plan) {}

    // The order of the passes matters: links need every object to exist, components look up their
    // hosts and the objects their fields name, and buttons need the complete list of components to
    // find their target in it.
    void build(const JsonNode& doc) {
        file_ = doc.file();
        if (!doc.value().is_object()) doc.fail("a scene file is an object with \"objects\" and \"components\"");
        doc.keys({"objects", "components", "solution", "comment"});
        const JsonNode objs = doc.at("objects");
        objs.list();
        for (std::size_t i = 0; i < objs.size(); ++i) object(objs.at(i), nullptr, 0);
        // Only "parent" keys are settled here; children listed under "children" were linked in
        // object(). An object naming itself is caught at once, while longer loops show only when
        // all links are set, which is why check_nesting() follows the pass.
        for (auto& [child, parent] : parents_) {
            SceneObject* p = find(parent.text());
            if (!p) parent.fail("unknown object " + json_quoted(parent.text()));
            if (p == child) parent.fail("object " + json_quoted(child->name()) + " cannot be its own ancestor");
            child->set_parent(p);
            plan_.parents.emplace_back(child->order, p->order);
        }
        // Without "parent" keys the tree comes from "children" alone, where object() has already
        // bounded the depth and no loop can arise.
        if (!parents_.empty()) check_nesting();
        // The pointers lead into the track lists held by the objects' animation controllers, so
        // those lists must not grow or be copied between tracks() and this pass.
        for (auto& [track, target] : tracks_) {
            track->target = find(target.text());
            if (!track->target) target.fail("unknown object " + json_quoted(target.text()));
        }
        if (std::optional<JsonNode> comps = doc.find("components")) {
            comps->list();
            for (std::size_t i = 0; i < comps->size(); ++i) component(comps->at(i));
        }
        // Each entry pairs the object's place in the plan with the place of the component its
        // button calls.
        for (auto& [o, button] : buttons_) plan_.buttons.emplace_back(o->order, bind(*o->button, button));
        // The names are kept as written and in order; nothing here looks them up among the
        // components' operations.
        if (std::optional<JsonNode> s = doc.find("solution")) {
            s->list("a list of operation names");
            for (const JsonNode& op : s->items()) plan_.solution.push_back(op.text());
        }
    }

private:
    // With every parent set (by "children" and by "parent"): no loops, and
    // no object deeper than max_depth. One pass, no recursion, each object
    // walked once, so a chain of any length costs its length.
    void check_nesting() {
        const std::size_t n = plan_.objects.size();
        // Parents are known by pointer, but levels, places and paths go by position in the plan,
        // so the pointers are mapped back to positions once.
        std::unordered_map<const SceneObject*, std::size_t> index;
        index.reserve(n);
        for (std::size_t i = 0; i < n; ++i) index.emplace(plan_.objects[i].get(), i);
        // Both marks are negative, so they cannot be mistaken for a level, which starts at 1.
        constexpr int unknown = -1, on_path = -2;
        std::vector<int> level(n, unknown);  // 1 for an object without a parent
        std::vector<std::size_t> path;
        for (std::size_t start = 0; start < n; ++start) {
            path.clear();
            std::size_t i = start;
            int above = 0;  // level of the first known object up the chain
            // Climbs from `start` until it meets an object whose level is known, one without a
            // parent, or one of its own path. If `start` was settled by an earlier climb, the path
            // stays empty and nothing more happens for it.
            while (level[i] == unknown) {
                level[i] = on_path;
                path.push_back(i);
                const SceneObject* p = plan_.objects[i]->parent();
                if (!p) break;
                i = index.at(p);
                // The mark can only come from this climb, since each finished climb replaces its
                // marks with levels. Meeting it therefore means the chain has come back to itself.
                if (level[i] == on_path) loop_from(path, i);
            }
            if (level[i] > 0) above = level[i];  // else the chain ended at an object without a parent
            // Runs back from the top of the chain to `start`. For a chain 0 -> 1 -> 2 with no
            // parent above 2, object 2 gets level 1, then 1 gets 2 and 0 gets 3. If object 3 also
            // hangs from 1, its climb stops at level 2 and 3 gets level 3.
            for (std::size_t k = path.size(); k-- > 0;) {
                level[path[k]] = ++above;
                // Levels 1 to 32 pass, the same limit as in object(), where depth counts from 0
                // and 32 is refused.
                if (above > max_depth)
                    throw JsonFault(file(), places_[path[k]], "objects nest more than " + std::to_string(max_depth) + " deep");
            }
        }
    }

    // Refuses the loop that `path` ran into at object `again`, naming its objects.
    [[noreturn]] void loop_from(const std::vector<std::size_t>& path, std::size_t again) {
        // The path may lead into the loop from outside. With path 4, 7, 9 and `again` 7, the loop
        // is 7 -> 9 -> 7, and 4 is left out of the message.
        auto first = std::find(path.begin(), path.end(), again);
        // "children" alone cannot make a loop: one of its objects has a "parent" key.
        std::string names, where;
        std::size_t shown = 0;
        for (auto it = first; it != path.end(); ++it) {
            // The fault is placed at the first object of the loop that has a "parent" key, as that
            // is a line the scene's writer can change.
            if (where.empty() && parent_keys_[*it]) where = places_[*it] + "/parent";
            // At most eight names are written. A loop of ten shows eight, then "...", then the
            // first one again to close it, so a long chain cannot blow up the message.
            if (shown++ < 8) names += json_quoted(plan_.objects[*it]->name()) + " -> ";
        }
        if (shown > 8) names += "... -> ";
        names += json_quoted(plan_.objects[again]->name());
        throw JsonFault(file(), where, "parent links make a loop: " + names);
    }

    const std::string& file() const { return file_; }

    // Gives nullptr for an unknown name, and each caller turns that into a fault at its own place
    // in the file. While objects are still being made it knows only those made so far.
    SceneObject* find(std::string_view name) const {
        auto it = by_name_.find(name);
        return it == by_name_.end() ? nullptr : it->second;
    }

    // Makes one object and, through its "children", the whole subtree below it. `parent` is the
    // object whose "children" list holds this one, or nullptr at the top level, even when a
    // "parent" key will link it later. Objects enter the plan before their children, so a parent
    // listed this way has the lower place.
    void object(const JsonNode& d, SceneObject* parent, int depth) {
        d.object();
        // Tested before anything is made, so the recursion cannot go deeper than max_depth
        // whatever the file holds.
        if (depth >= max_depth) d.fail("objects nest more than " + std::to_string(max_depth) + " deep");
        d.keys({"name", "active", "parent", "pos", "scale", "rot", "opacity", "z", "screen", "anchor", "art", "size", "fill",
                "text", "button", "anim", "music", "children", "comment"});
        const JsonNode name_at = d.at("name");
        const std::string& name = name_at.text();
        if (name.empty() || name.size() > 64) name_at.fail("object names are 1 to 64 characters");
        if (by_name_.count(name)) name_at.fail("duplicate object name " + json_quoted(name));
        if (plan_.objects.size() >= max_objects) d.fail("more than " + std::to_string(max_objects) + " objects in one scene");
        auto obj = std::make_unique<SceneObject>(engine_, name);
        SceneObject* o = obj.get();
        // The place in plan_.objects serves as the object's number throughout the plan. places_
        // and parent_keys_ are filled in the same step and must stay in line with it, because
        // check_nesting() and loop_from() index all three alike.
        o->order = plan_.objects.size();
        // The key is a view, so it is taken from the object's own name and not from the JSON text.
        // The object sits on the heap, and growing plan_.objects moves only the pointer to it.
        by_name_.emplace(o->name(), o);
        plan_.objects.push_back(std::move(obj));
        places_.push_back(d.pointer());
        parent_keys_.push_back(d.has("parent"));

        if (parent) {
            o->set_parent(parent);
            plan_.parents.emplace_back(o->order, parent->order);
        }
        // The name is only checked to be a text here; the object it names may come later in the
        // file, so build() looks it up after the last object is made.
        if (std::optional<JsonNode> p = d.find("parent")) {
            if (parent) p->fail("a child listed under \"children\" has its parent already");
            p->text();
            parents_.emplace_back(o, *p);
        }
        Transform& t = o->transform();
        if (auto v = d.find("active"); v && !v->flag()) o->set_active_quiet(false);
        if (auto v = d.find("pos")) t.position = vec2(*v);
        if (auto v = d.find("scale")) {
            // A single number scales both axes: 2 means the same as [2, 2].
            if (v->value().is_array()) t.scale = vec2(*v);
            else t.scale = Vec2{number(*v), number(*v)};
        }
        if (auto v = d.find("rot")) t.rotation = number(*v);
        if (auto v = d.find("opacity")) {
            t.opacity = number(*v);
            if (t.opacity < 0 || t.opacity > 1) v->fail("opacity is between 0 and 1");
        }
        // Children draw with their parent unless they say otherwise.
        if (parent) o->z = parent->z;
        // The value replaces the inherited one and is not added to it: "z": 5 under a parent at 10
        // draws at 5. Objects linked by a "parent" key inherit nothing here, since `parent` is
        // nullptr for them.
        if (auto v = d.find("z")) o->z = static_cast<int>(integer(*v, -1000000, 1000000, "a draw order is from -1000000 to 1000000"));
        // Children of a screen-space object are in screen space too.
        if (parent) o->screen_space = parent->screen_space;
        // A child can enter screen space but not leave it: "screen": false below a screen-space
        // parent still gives true.
        if (auto v = d.find("screen")) o->screen_space = v->flag() || (parent && parent->screen_space);
        if (auto v = d.find("anchor")) {
            const std::string& a = v->text();
            if (a == "top") o->anchor = Anchor::top;
            else if (a == "bottom") o->anchor = Anchor::bottom;
            else v->fail("an anchor is \"top\" or \"bottom\", not " + json_quoted(a));
        }
        if (auto v = d.find("size")) o->size = vec2(*v);
        if (auto v = d.find("art")) {
            o->art = art_path(*v);
            if (!d.has("size")) d.fail("an object with art needs a \"size\"");
        }
        if (auto v = d.find("fill")) o->fill = color(*v);
        if (auto v = d.find("text")) o->text = label(*v);
        // Reads the button's own settings now and leaves the operation for bind(), as no component
        // exists yet. The node is kept so that a bad target or operation is reported at its place
        // in the file.
        if (auto v = d.find("button")) {
            o->button = button(*v);
            o->button->owner = o;
            buttons_.emplace_back(o, *v);
        }
        if (auto v = d.find("anim")) animator(*o, *v);
        if (auto m = d.find("music")) {
            m->keys({"clip", "loop", "volume"});
            MusicSpec tune;
            tune.clip = clip(m->at("clip"));
            if (auto v = m->find("loop")) tune.loop = v->flag();
            if (auto v = m->find("volume")) tune.volume = number(*v);
            o->music = tune;
        }
        // Comes last because the children copy this object's draw order and screen space, which
        // have to be final by then.
        if (auto ch = d.find("children")) {
            ch->list();
            for (std::size_t i = 0; i < ch->size(); ++i) object(ch->at(i), o, depth + 1);
        }
    }

    // The path's form is checked before the file is looked for, so a path that is not a plain
    // relative one never reaches the art lookup. The result is relative to the art folder; "art/"
    // is added only for the message.
    std::string art_path(const JsonNode& v) {
        const std::string& p = v.text();
        if (!safe_relative_path(p)) v.fail("bad art path " + json_quoted(p));
        if (!files_.art_exists(p)) v.fail("no art file " + json_quoted("art/" + p));
        return p;
    }

    std::string clip(const JsonNode& v) {
        const std::string& c = v.text();
        if (!valid_scene_name(c)) v.fail("bad clip name " + json_quoted(c));
        if (!files_.clip_exists(c)) v.fail("unknown sound clip " + json_quoted(c));
        return c;
    }

    // A text the player reads: {"id": ..., "en": ...} names it in the
    // catalogues (the English is the translators' source), and the
    // session's language gives it here, once; plain text stays as written.
    std::string shown(const JsonNode& v, std::string* id_out = nullptr) {
        // Plain text has no id, so `id_out` is left as it was. Only this form is held to the
        // length limit.
        if (!v.value().is_object()) return checked_text(v);
        v.keys({"id", "en"});
        const std::string& id = v.at("id").text();
        const std::string& en = v.at("en").text();
        const std::string* t = files_.texts().find(id);
        // A data folder without catalogues shows the scenes' own English.
        if (!t && files_.texts().size() == 0) {
            if (id_out) *id_out = id;
            return en;
        }
        // Once the catalogues hold any text, an id they lack is a fault, even though the English
        // is at hand.
        if (!t) v.fail("unknown text id " + json_quoted(id) + " (not in the catalogues: run tools/po_template.py)");
        if (id_out) *id_out = id;
        return *t;
    }

    TextLabel label(const JsonNode& v) {
        TextLabel l;
        // The short forms, a string or an object with an "id", give a label with default looks.
        // Size, colour and the rest need the long form, where the text itself stands under "value"
        // and may again be either short form.
        if (v.value().is_string() || v.has("id")) {
            l.value = shown(v, &l.id);
            return l;
        }
        v.object("text or an object").keys({"value", "size", "color", "bold", "heading", "say", "fit"});
        l.value = shown(v.at("value"), &l.id);
        if (auto s = v.find("size")) {
            l.size = number(*s);
            if (l.size < 1 || l.size > 512) s->fail("a text size is from 1 to 512");
        }
        if (auto c = v.find("color")) l.color = color(*c);
        if (auto b = v.find("bold")) l.bold = b->flag();
        if (auto h = v.find("heading")) l.heading = h->flag();
        if (auto say = v.find("say")) {
            const std::string& when = say->text();
            if (when == "start") {
                l.say = TextLabel::Say::at_start;
            } else if (when == "shown") {
                l.say = TextLabel::Say::when_shown;
            } else {
                say->fail("expected \"start\" or \"shown\", found " + json_quoted(when));
            }
        }
        if (auto f = v.find("fit")) {
            l.fit = vec2(*f);
            if (!(l.fit.x >= 1 && l.fit.y >= 1 && l.fit.x <= 4096 && l.fit.y <= 4096))
                f->fail("a text's fit box is from 1 x 1 to 4096 x 4096 design pixels");
        }
        return l;
    }

    // Reads everything that can be judged from the button alone. Whether the target and the
    // operation exist is settled in bind().
    Button button(const JsonNode& v) {
        v.keys({"target", "op", "label", "icon", "size", "enabled", "corner"});
        Button b;
        const JsonNode target = v.at("target");
        b.op = v.at("op").text();
        if (auto l = v.find("label")) b.label = shown(*l, &b.label_id);
        if (auto i = v.find("icon")) b.icon = art_path(*i);
        if (auto s = v.find("size")) b.size = vec2(*s);
        if (auto e = v.find("enabled")) b.enabled = e->flag();
        if (auto c = v.find("corner")) b.corner = c->flag();
        // Called only for its check, so that a target that is not a text fails now and not after
        // all components are read.
        target.text();
        return b;
    }

    void animator(SceneObject& o, const JsonNode& v) {
        v.object("an object of parameters");
        o.anim = std::make_unique<AnimController>(o);
        for (const auto& [name, def] : v.members()) {
            if (name.empty() || name.size() > 32) def.fail("parameter names are 1 to 32 characters");
            AnimParam& p = o.anim->declare(name);
            // A bare list is the short form of {"on_set": [...]}; such a parameter gets no tracks
            // for being cleared.
            if (def.value().is_array()) {
                tracks(p.on_set, def, o);
            } else if (def.value().is_object()) {
                def.keys({"on_set", "on_clear"});
                if (auto l = def.find("on_set")) tracks(p.on_set, *l, o);
                if (auto l = def.find("on_clear")) tracks(p.on_clear, *l, o);
            } else {
                def.fail("expected a list of tracks or {\"on_set\", \"on_clear\"}, found " + json_kind(def.value()));
            }
        }
    }

    // The tracks of one of `self`'s animation parameter lists.
    void tracks(std::vector<AnimTrack>& out, const JsonNode& list, SceneObject& self) {
        list.list("a list of tracks");
        // Keeps the tracks from moving: tracks_ stores the address of a track just added, and a
        // reallocation by a later push_back would leave it dangling. One call fills each list, so
        // this room is enough.
        out.reserve(list.size());
        for (const JsonNode& d : list.items()) {
            d.object("a track object");
            d.keys({"target", "delay", "prop", "from", "to", "by", "dur", "ease", "repeat", "yoyo", "art", "frames",
                    "frame_time", "loop"});
            AnimTrack t;
            t.target = &self;
            if (auto v = d.find("delay")) t.delay = seconds(*v, 0, "a delay is from 0 to 3600 seconds");
            // Counts the keys present, so none (0) and two together (2 or more) are both refused.
            // The branches below rely on it: the last one takes "frames" for granted.
            if (int(d.has("prop")) + int(d.has("art")) + int(d.has("frames")) != 1)
                d.fail("a track has exactly one of \"prop\", \"art\" or \"frames\"");
            if (auto prop = d.find("prop")) {
                t.kind = AnimTrack::Kind::tween;
                t.property = one_of(*prop, properties, "unknown property", " (x, y, scale, scale_x, scale_y, rot, opacity)");
                // Equal means both or neither, and either is refused.
                if (d.has("to") == d.has("by")) d.fail("a tween has one of \"to\" or \"by\"");
                if (auto v = d.find("to")) t.to = number(*v);
                // The amount shares `to` with the absolute form: "by": 50 is stored as to = 50
                // with relative set, and whoever plays the track must look at the flag.
                if (auto v = d.find("by")) {
                    t.to = number(*v);
                    t.relative = true;
                }
                // 0 is a valid starting value, so a flag and not the number tells whether "from"
                // was given.
                if (auto v = d.find("from")) {
                    t.from = number(*v);
                    t.has_from = true;
                }
                // 0 sets the value at once.
                const JsonNode dur = d.at("dur");
                t.duration = number(dur);
                // 0 is let through as it is; all else must reach the shortest step, so 0.0005 and
                // negative durations fail here.
                if (t.duration != 0)
                    t.duration = seconds(dur, min_step_seconds, "a duration is 0 or from 0.001 to 3600 seconds");
                if (auto v = d.find("ease")) t.ease = one_of(*v, eases, "unknown ease");
                if (auto v = d.find("repeat")) {
                    const json& r = v->value();
                    if (!r.is_number_integer() || (r.is_number_unsigned() && r.get<std::uint64_t>() > 100000) ||
                        r.get<std::int64_t>() < 0 || r.get<std::int64_t>() > 100000)
                        v->fail("expected a count from 0 (forever) to 100000");
                    t.repeat = static_cast<int>(r.get<std::int64_t>());
                }
                if (auto v = d.find("yoyo")) t.yoyo = v->flag();
            } else if (auto art = d.find("art")) {
                t.kind = AnimTrack::Kind::art;
                t.frames.push_back(art_path(*art));
            } else {
                t.kind = AnimTrack::Kind::frames;
                const JsonNode f = d.at("frames");
                if (!f.value().is_array() || f.size() == 0) f.fail("expected a list of art paths");
                for (const JsonNode& frame : f.items()) t.frames.push_back(art_path(frame));
                if (auto v = d.find("frame_time"))
                    t.frame_time = seconds(*v, min_step_seconds, "a frame time is from 0.001 to 3600 seconds");
                if (auto v = d.find("loop")) t.loop = v->flag();
            }
            // Added before the target is noted, because the address kept must be that of the track
            // in the list and not of the local `t`, which has been moved from. Until build()
            // settles it, the target is the object itself.
            out.push_back(std::move(t));
            if (auto target = d.find("target")) {
                target->text();
                tracks_.emplace_back(&out.back(), *target);
            }
        }
    }

    // Runs after all objects exist and their links are set, so the host and the objects named in
    // fields can be looked up directly. The component is only described in the plan: its class,
    // its host's place, its id and its field values.
    void component(const JsonNode& d) {
        d.object().keys({"class", "object", "id", "fields", "comment"});
        const JsonNode class_at = d.at("class");
        const JsonNode object_at = d.at("object");
        const ClassInfo* info = ClassRegistry::global().find(class_at.text());
        if (!info) class_at.fail("unknown class " + json_quoted(class_at.text()));
        const std::string& cls = info->name;
        SceneObject* host = find(object_at.text());
        if (!host) object_at.fail("unknown object " + json_quoted(object_at.text()));
        // Two components of one class without an "id" share the class name as their id. That is
        // allowed until a button targets it, when bind() asks for distinct ids.
        std::string id = cls;
        if (auto v = d.find("id")) {
            id = v->text();
            if (id.empty() || id.size() > 64) v->fail("component ids are 1 to 64 characters");
        }
        ScenePlan::Part part{info, host->order, id, {}};
        std::vector<std::string_view> given;
        std::optional<JsonNode> fields = d.find("fields");
        if (fields) {
            fields->object();
            for (const auto& [key, v] : fields->members()) {
                const FieldInfo* fi = info->find_field(key);
                if (!fi) v.fail("unknown field " + json_quoted(key) + " of " + cls);
                // Such a field does exist, so it gets a message of its own instead of "unknown
                // field".
                if (fi->need == Need::internal)
                    v.fail("field " + json_quoted(key) + " of " + cls + " is set by the game, not by the scene");
                part.fields.emplace_back(fi, value(*fi, v));
                given.push_back(key);
            }
        }
        // Runs even without "fields", so a class with required fields cannot slip through by
        // leaving the key out. The fault then points to where "fields" belongs.
        for (const FieldInfo& fi : info->fields)
            if (fi.need == Need::required && std::find(given.begin(), given.end(), fi.name) == given.end())
                throw JsonFault(file(), d.pointer() + "/fields", "missing required field " + json_quoted(fi.name) + " of " + cls);
        plan_.components.push_back(std::move(part));
    }

    // The object a field names, with what the field needs of it.
    SceneObject* named_object(const JsonNode& v) {
        SceneObject* o = find(v.text());
        if (!o) v.fail("unknown object " + json_quoted(v.text()));
        return o;
    }

    // Turns a field's JSON into the type its declared kind asks for. Objects, animators and
    // buttons become plain pointers to things the plan's objects own, so the values are good only
    // as long as those objects live.
    FieldValue value(const FieldInfo& fi, const JsonNode& v) {
        switch (fi.kind) {
            case FieldKind::integer:
                return static_cast<std::int32_t>(integer(v, std::numeric_limits<std::int32_t>::min(),
                                                         std::numeric_limits<std::int32_t>::max(), "integer out of range"));
            case FieldKind::real: return number(v);
            case FieldKind::flag: return v.flag();
            case FieldKind::text: return v.text();
            case FieldKind::scene_name: {
                const std::string& s = v.text();
                if (!valid_scene_name(s)) v.fail("bad scene name " + json_quoted(s));
                // Each scene that can follow is noted once, in the order first met, however many
                // fields name it. The list is short, so a linear search will do.
                if (std::find(plan_.next_scenes.begin(), plan_.next_scenes.end(), s) == plan_.next_scenes.end())
                    plan_.next_scenes.push_back(s);
                return s;
            }
            case FieldKind::object: return named_object(v);
            case FieldKind::animator: {
                SceneObject* o = named_object(v);
                // Works because animator() ran while the objects were made, so a missing
                // controller here means the object has no "anim" key.
                if (!o->anim) v.fail("object " + json_quoted(o->name()) + " has no animation controller (\"anim\")");
                return o->anim.get();
            }
            case FieldKind::clip: return Clip{clip(v)};
            case FieldKind::button: {
                SceneObject* o = named_object(v);
                if (!o->button) v.fail("object " + json_quoted(o->name()) + " has no button");
                return &*o->button;
            }
        }
        v.fail("unsupported field kind");
    }

    // The component the button at `at` calls (its place in the plan).
    std::size_t bind(Button& b, const JsonNode& at) {
        const JsonNode target = at.at("target");
        const std::string& id = target.text();
        const auto same = [&](const ScenePlan::Part& p) { return p.id == id; };
        const auto found = std::find_if(plan_.components.begin(), plan_.components.end(), same);
        if (found == plan_.components.end()) target.fail("no component with id " + json_quoted(id));
        // find_if stops at the first match, so the count is what shows that an id is shared.
        // Choosing the first silently would make the button depend on the order of components in
        // the file.
        if (std::count_if(plan_.components.begin(), plan_.components.end(), same) > 1)
            target.fail("component id " + json_quoted(id) + " is not unique; give each an \"id\"");
        const ClassInfo& info = *found->info;
        const OpInfo* op = info.find_op(b.op);
        const JsonNode op_at = at.at("op");
        if (!op) op_at.fail("unknown operation " + json_quoted(b.op) + " of " + info.name);
        // An operation can exist and still not be open to buttons; this gets a different message
        // from an unknown one.
        if (op->access != Access::public_op)
            op_at.fail("operation " + json_quoted(b.op) + " of " + info.name + " cannot be bound to a button");
        // Stored in the button itself, so it need not be looked up by name again.
        b.op_info = op;
        return static_cast<std::size_t>(found - plan_.components.begin());
    }

    Engine& engine_;
    const SceneFiles& files_;
    ScenePlan& plan_;
    // Used for the faults thrown here directly, with a place put together from places_ or a
    // pointer, rather than through a node's fail().
    std::string file_;
    std::unordered_map<std::string_view, SceneObject*> by_name_;  // names held by the objects
    // Per object, in plan order: its JSON pointer, and whether it has a "parent" key.
    std::vector<std::string> places_;
    std::vector<bool> parent_keys_;
    std::vector<std::pair<SceneObject*, JsonNode>> parents_;    // the objects with a "parent" key
    std::vector<std::pair<AnimTrack*, JsonNode>> tracks_;       // tracks naming another object
    std::vector<std::pair<SceneObject*, JsonNode>> buttons_;    // objects with a button, and the button
};

}  // namespace

// The plan is filled in place, and a fault destroys it with all objects made so far, so the caller
// gets a whole plan or an exception. Pointers inside the plan lead to objects on the heap and stay
// good when it is returned.
ScenePlan plan_scene(Engine& engine, const SceneFiles& files, const JsonNode& doc) {
    ScenePlan plan;
    Builder(engine, files, plan).build(doc);
    return plan;
}

}  // namespace tq
