// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// The whole autoplay's mix as each front end plays it (tests/support/session_mix.hpp),
// measured with libebur128. Prints one JSON line per front end: integrated
// loudness (LUFS), loudness range (LU), true peak (dBTP), clipped samples,
// each level's loudness relative to the session (LU), and the music loop's
// length (s). With a folder, writes window.wav and page.wav there, to listen
// to and to measure with other meters (ffmpeg -i window.wav -af ebur128 -f null -).
//
//   mix_render [OUT_DIR]
#include <cstdio>
#include <string>

#include "support/session_mix.hpp"

int main(int argc, char** argv) {
    tq::RunOptions o;
    o.mode = tq::RunOptions::Mode::headless;
    o.asset_root = std::string(TQ_SOURCE_DIR) + "/assets";
    o.text_dir = TQ_TEXT_DIR;
    o.log_to_stderr = false;
    const tqmix::Autoplay run = tqmix::autoplay(o);
    if (run.heard.music.empty()) {
        std::fprintf(stderr, "mix_render: the autoplay played no music\n");
        return 2;
    }
    tqmix::MixerDecoder mixer;
    if (!mixer.open()) {
        std::fprintf(stderr, "mix_render: %s\n", Mix_GetError());
        return 2;
    }
    const std::string dir = std::string(TQ_SOUND_DIR) + "/";
    const struct {
        tqmix::FrontEnd front_end;
        const char* name;
        tqmix::ClipReader read;
    } ends[] = {
        {tqmix::FrontEnd::window, "window", [&](const std::string& c) { return mixer.read(dir + c + ".ogg"); }},
        {tqmix::FrontEnd::page, "page", [&](const std::string& c) { return tqmix::read_wav(dir + c + ".wav"); }},
    };
    const double loop_seconds =
        static_cast<double>(tqmix::read_wav(dir + run.heard.music.front().clip + ".wav").size()) / tqmix::rate;
    for (const auto& end : ends) {
        const tqmix::Stereo mix = tqmix::render(run.heard, end.front_end, end.read);
        const tqmix::Loudness whole = tqmix::measure(mix);
        std::printf("{\"front_end\": \"%s\", \"integrated\": %.2f, \"range\": %.2f, \"true_peak\": %.2f, "
                    "\"clipped\": %zu, \"music_loop\": %.2f, \"levels\": {",
                    end.name, whole.integrated, whole.range, whole.true_peak, mix.clipped(), loop_seconds);
        const char* sep = "";
        for (const auto& [level, lufs] : tqmix::level_loudness(run, mix)) {
            std::printf("%s\"%s\": %.2f", sep, level.c_str(), lufs - whole.integrated);
            sep = ", ";
        }
        std::printf("}}\n");
        if (argc > 1 && !tqmix::write_wav(std::string(argv[1]) + "/" + end.name + ".wav", mix)) {
            std::fprintf(stderr, "mix_render: cannot write %s/%s.wav\n", argv[1], end.name);
            return 2;
        }
    }
    return 0;
}
