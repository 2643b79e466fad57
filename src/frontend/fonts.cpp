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
std::string system_font(FcConfig* config, bool bold) {
    std::string file;
    FcPattern* want = FcPatternCreate();
    FcPatternAddString(want, FC_FAMILY, reinterpret_cast<const FcChar8*>("DejaVu Sans"));
    FcPatternAddInteger(want, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(want, FC_SLANT, FC_SLANT_ROMAN);
    FcPatternAddInteger(want, FC_WIDTH, FC_WIDTH_NORMAL);
    FcConfigSubstitute(config, want, FcMatchPattern);
    FcDefaultSubstitute(want);
    FcResult result = FcResultNoMatch;
    if (FcPattern* got = FcFontMatch(config, want, &result)) {
        FcChar8* family = nullptr;
        FcChar8* path = nullptr;
        int weight = 0;
        // fontconfig always answers with something; only DejaVu Sans itself
        // is taken (the layout of every label was made with its metrics).
        if (FcPatternGetString(got, FC_FAMILY, 0, &family) == FcResultMatch &&
            std::string(reinterpret_cast<const char*>(family)) == "DejaVu Sans" &&
            FcPatternGetInteger(got, FC_WEIGHT, 0, &weight) == FcResultMatch &&
            (weight >= FC_WEIGHT_BOLD) == bold &&
            FcPatternGetString(got, FC_FILE, 0, &path) == FcResultMatch)
            file = reinterpret_cast<const char*>(path);
        FcPatternDestroy(got);
    }
    FcPatternDestroy(want);
    return file;
}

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

std::string find_font(const std::string& data_dir, bool bold) {
    const FontFiles f = find_fonts(data_dir);
    return bold ? f.bold : f.regular;
}

FontFiles find_fonts(const std::string& data_dir) {
    FontFiles out{own_font(data_dir, false), own_font(data_dir, true)};
    // Where Debian's fonts-dejavu-core puts them: found without reading
    // fontconfig's whole configuration.
    const std::string debian = "/usr/share/fonts/truetype/dejavu/";
    if (out.regular.empty() && assets().is_file(debian + "DejaVuSans.ttf")) out.regular = debian + "DejaVuSans.ttf";
    if (out.bold.empty() && assets().is_file(debian + "DejaVuSans-Bold.ttf")) out.bold = debian + "DejaVuSans-Bold.ttf";
    if (out.regular.empty() || out.bold.empty()) {
        const FontFiles sys = system_fonts(out.regular.empty(), out.bold.empty());
        if (out.regular.empty()) out.regular = sys.regular;
        if (out.bold.empty()) out.bold = sys.bold;
    }
    return out;
}

}  // namespace tq
