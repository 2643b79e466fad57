// SPDX-License-Identifier: Zlib
#include "frontend/fonts.hpp"

#include "platform/assets.hpp"

#ifdef TQ_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

namespace tq {

namespace {

#ifdef TQ_HAVE_FONTCONFIG
std::string system_font(bool bold) {
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) return {};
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
    FcConfigDestroy(config);
    return file;
}
#else
std::string system_font(bool) { return {}; }
#endif

}  // namespace

std::string find_font(const std::string& data_dir, bool bold) {
    const std::string own = data_dir + (bold ? "/fonts/DejaVuSans-Bold.ttf" : "/fonts/DejaVuSans.ttf");
    if (assets().is_file(own)) return own;
    return system_font(bold);
}

}  // namespace tq
