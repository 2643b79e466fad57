// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// The Ogg Vorbis writer: libvorbisenc's variable bit rate encoder.

#include "synth/ogg.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include <vorbis/vorbisenc.h>

#include "synth/file.hpp"
#include "synth/recipe.hpp"

namespace tq::sfx {

namespace {

// libvorbis's encoder state, cleared in the order its documentation asks.
struct Encoder {
    vorbis_info info{};
    vorbis_comment comment{};
    vorbis_dsp_state dsp{};
    vorbis_block block{};
    ogg_stream_state stream{};
    bool analysing = false;
    bool streaming = false;

    Encoder() {
        vorbis_info_init(&info);
        vorbis_comment_init(&comment);
    }
    ~Encoder() {
        if (streaming) ogg_stream_clear(&stream);
        if (analysing) {
            vorbis_block_clear(&block);
            vorbis_dsp_clear(&dsp);
        }
        vorbis_comment_clear(&comment);
        vorbis_info_clear(&info);
    }
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;
};

void append_page(std::vector<char>& bytes, const ogg_page& page) {
    bytes.insert(bytes.end(), page.header, page.header + page.header_len);
    bytes.insert(bytes.end(), page.body, page.body + page.body_len);
}

// FNV-1a of the clip's name: a serial number that stays put from build to build.
int serial_for(std::string_view name) {
    std::uint32_t h = 2166136261U;
    for (const char c : name) h = (h ^ static_cast<unsigned char>(c)) * 16777619U;
    return static_cast<int>(h & 0x7FFFFFFFU);
}

std::vector<char> encode(std::span<const std::int16_t> samples, std::string_view name, const std::string& path) {
    Encoder e;
    if (vorbis_encode_init_vbr(&e.info, 1, kSampleRate, kOggQuality) != 0) {
        throw std::runtime_error("cannot write " + path + ": the Vorbis encoder refused its settings");
    }
    vorbis_analysis_init(&e.dsp, &e.info);
    vorbis_block_init(&e.dsp, &e.block);
    e.analysing = true;
    ogg_stream_init(&e.stream, serial_for(name));
    e.streaming = true;

    std::vector<char> bytes;
    ogg_packet header{}, comments{}, codebooks{};
    vorbis_analysis_headerout(&e.dsp, &e.comment, &header, &comments, &codebooks);
    ogg_stream_packetin(&e.stream, &header);
    ogg_stream_packetin(&e.stream, &comments);
    ogg_stream_packetin(&e.stream, &codebooks);
    ogg_page page{};
    // The headers end a page of their own, so that the audio starts on a fresh one.
    while (ogg_stream_flush(&e.stream, &page) != 0) append_page(bytes, page);

    constexpr std::size_t kChunk = 4096;
    const auto drain = [&] {
        while (vorbis_analysis_blockout(&e.dsp, &e.block) == 1) {
            vorbis_analysis(&e.block, nullptr);
            vorbis_bitrate_addblock(&e.block);
            ogg_packet packet{};
            while (vorbis_bitrate_flushpacket(&e.dsp, &packet) == 1) {
                ogg_stream_packetin(&e.stream, &packet);
                while (ogg_stream_pageout(&e.stream, &page) != 0) append_page(bytes, page);
            }
        }
    };
    for (std::size_t at = 0; at < samples.size(); at += kChunk) {
        const std::size_t n = std::min(kChunk, samples.size() - at);
        float** buffer = vorbis_analysis_buffer(&e.dsp, static_cast<int>(n));
        for (std::size_t i = 0; i < n; ++i) buffer[0][i] = static_cast<float>(samples[at + i]) / 32768.0f;
        vorbis_analysis_wrote(&e.dsp, static_cast<int>(n));
        drain();
    }
    // The end of the stream: its last page's position says where the samples stop.
    vorbis_analysis_wrote(&e.dsp, 0);
    drain();
    while (ogg_stream_flush(&e.stream, &page) != 0) append_page(bytes, page);
    return bytes;
}

}  // namespace

void write_ogg(const std::filesystem::path& path, std::span<const std::int16_t> samples, std::string_view name) {
    const std::vector<char> bytes = encode(samples, name, path.string());
    write_whole(path, bytes);
}

}  // namespace tq::sfx
