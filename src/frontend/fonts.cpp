// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
#include "frontend/fonts.hpp"

#include "services/assets.hpp"

#ifdef TQ_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

namespace tq {

namespace {

#ifdef TQ_HAVE_FONTCONFIG
// fontconfig's best match for `family` at the weight (the caller destroys
// it), and whether it is that family: fontconfig always answers with
// something, and only the family asked for is taken (another would lay a
// label out with other metrics, or show boxes or unjoined letters).
FcPattern* best_match(FcConfig* config, const std::string& family, bool bold, bool& same_family) {
    FcPattern* want = FcPatternCreate();
    FcPatternAddString(want, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(want, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(want, FC_SLANT, FC_SLANT_ROMAN);
    FcPatternAddInteger(want, FC_WIDTH, FC_WIDTH_NORMAL);
    // Both substitutions must run before FcFontMatch, which expects a pattern already completed
    // with the configuration's rules and the default values.
    FcConfigSubstitute(config, want, FcMatchPattern);
    FcDefaultSubstitute(want);
    FcResult result = FcResultNoMatch;
    FcPattern* got = FcFontMatch(config, want, &result);
    FcPatternDestroy(want);
    FcChar8* name = nullptr;
    // `name` points into `got`, so it is compared before the caller can destroy the pattern. The
    // comparison is exact, and a null `got` gives false.
    same_family = got && FcPatternGetString(got, FC_FAMILY, 0, &name) == FcResultMatch &&
                  family == reinterpret_cast<const char*>(name);
    return got;
}

std::string system_font(FcConfig* config, bool bold) {
    std::string file;
    bool same = false;
    if (FcPattern* got = best_match(config, "DejaVu Sans", bold, same)) {
        FcChar8* path = nullptr;
        int weight = 0;
        // A family match may still come in another weight: when only the regular face is
        // installed, a bold request gets it back, its weight is below FC_WEIGHT_BOLD, and the
        // result stays empty.
        if (same && FcPatternGetInteger(got, FC_WEIGHT, 0, &weight) == FcResultMatch &&
            (weight >= FC_WEIGHT_BOLD) == bold && FcPatternGetString(got, FC_FILE, 0, &path) == FcResultMatch)
            file = reinterpret_cast<const char*>(path);
        // The path belongs to the pattern, so it has to be copied into `file` before this call.
        FcPatternDestroy(got);
    }
    return file;
}

// Loads the configuration once for both weights; a weight that was not asked for, or not found,
// stays empty.
FontFiles system_fonts(bool regular, bool bold) {
    FontFiles out;
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) return out;
    if (regular) out.regular = system_font(config, false);
    if (bold) out.bold = system_font(config, true);
    FcConfigDestroy(config);
    return out;
}
#else
FontFiles system_fonts(bool, bool) { return {}; }
#endif

std::string own_font(const std::string& data_dir, bool bold) {
    const std::string own = data_dir + (bold ? "/fonts/DejaVuSans-Bold.ttf" : "/fonts/DejaVuSans.ttf");
    return assets().is_file(own) ? own : std::string();
}

}  // namespace

std::string_view script_family(std::string_view script) {
    if (script == "Arab") return "Noto Sans Arabic";
    if (script == "Deva") return "Noto Sans Devanagari";
    if (script == "Jpan") return "Noto Sans CJK JP";
    if (script == "Hans") return "Noto Sans CJK SC";
    return "";
}

// Decodes the UTF-8 one code point at a time. The first Arabic, Devanagari or kana character
// decides at once; Han characters are only remembered, since kana may still follow.
std::string_view script_of_text(std::string_view s) {
    bool han = false;
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        char32_t c = b;
        int n = 1;
        // The lead byte gives the sequence length and the top bits. For example E3 81 AE starts
        // with 3, becomes 0xC1, then 0x306E, a hiragana letter, so the answer is "Jpan".
        if (b >= 0xF0) c = b & 0x07, n = 4;
        else if (b >= 0xE0) c = b & 0x0F, n = 3;
        else if (b >= 0xC0) c = b & 0x1F, n = 2;
        // The bound on `i + k` keeps a sequence cut off at the end of the text from reading past
        // it.
        for (int k = 1; k < n && i + k < s.size(); ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        i += static_cast<std::size_t>(n);
        if ((c >= 0x0600 && c <= 0x06FF) || (c >= 0x0750 && c <= 0x077F) || (c >= 0x08A0 && c <= 0x08FF) ||
            (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF))
            return "Arab";
        if ((c >= 0x0900 && c <= 0x097F) || (c >= 0xA8E0 && c <= 0xA8FF)) return "Deva";
        if ((c >= 0x3040 && c <= 0x30FF) || (c >= 0x31F0 && c <= 0x31FF) || (c >= 0xFF66 && c <= 0xFF9F)) return "Jpan";
        // Han ideographs, CJK punctuation and full-width forms occur in Japanese too, so they must
        // not return here: kanji followed by kana still gives "Jpan".
        if ((c >= 0x3000 && c <= 0x303F) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
            (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF01 && c <= 0xFF60))
            han = true;
    }
    // Text with Han but no kana counts as "Hans", even if it is Japanese; everything else, empty
    // text included, is "Latn".
    return han ? "Hans" : "Latn";
}

#ifdef TQ_HAVE_FONTCONFIG
ScriptFont find_script_font(std::string_view script, bool bold) {
    ScriptFont out;
    const std::string family(script_family(script));
    // Scripts without an entry in script_family, "Latn" among them, end here before any
    // configuration is loaded.
    if (family.empty()) return out;
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) return out;
    bool same = false;
    if (FcPattern* got = best_match(config, family, bold, same)) {
        FcChar8* path = nullptr;
        int index = 0;
        // Unlike system_font, this does not check the weight, so a bold request may return a face
        // of another weight.
        if (same && FcPatternGetString(got, FC_FILE, 0, &path) == FcResultMatch) {
            out.file = reinterpret_cast<const char*>(path);
            // One file can hold several faces, as font collections do, so the path alone may not
            // identify the face.
            if (FcPatternGetInteger(got, FC_INDEX, 0, &index) == FcResultMatch) out.index = index;
            out.family = family;
        }
        FcPatternDestroy(got);
    }
    FcConfigDestroy(config);
    return out;
}
#else
ScriptFont find_script_font(std::string_view, bool) { return {}; }
#endif

std::string find_font(const std::string& data_dir, bool bold) {
    // Both weights are searched for on each call, though one is returned.
    const FontFiles f = find_fonts(data_dir);
    return bold ? f.bold : f.regular;
}

FontFiles find_fonts(const std::string& data_dir) {
    // Each weight is resolved separately: first the data directory, then the Debian path, then
    // fontconfig. The two files may therefore come from different places.
    FontFiles out{own_font(data_dir, false), own_font(data_dir, true)};
    // Where Debian's fonts-dejavu-core puts them: found without reading
    // fontconfig's whole configuration.
    const std::string debian = "/usr/share/fonts/truetype/dejavu/";
    if (out.regular.empty() && assets().is_file(debian + "DejaVuSans.ttf")) out.regular = debian + "DejaVuSans.ttf";
    if (out.bold.empty() && assets().is_file(debian + "DejaVuSans-Bold.ttf")) out.bold = debian + "DejaVuSans-Bold.ttf";
    if (out.regular.empty() || out.bold.empty()) {
        // Only the missing weights are requested, so the other field of `sys` is empty and must
        // not overwrite a path already found.
        const FontFiles sys = system_fonts(out.regular.empty(), out.bold.empty());
        if (out.regular.empty()) out.regular = sys.regular;
        if (out.bold.empty()) out.bold = sys.bold;
    }
    return out;
}

}  // namespace tq
