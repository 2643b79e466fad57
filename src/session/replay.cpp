// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
#include "session/replay.hpp"

#include <cstdio>
#include <fstream>

#include <nlohmann/json.hpp>

#include "session/session.hpp"

namespace tq {

// Compares a replay's trace with a stored one, line by line, and words the outcome. load reads the
// expected lines, attach feeds check with each line the session traces, and finish catches a
// replay that ended too early. The first difference is frozen in the fields that report prints, so
// report means something only once diverged() is true.
Result<TraceExpectation> TraceExpectation::load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return Error{"--expect: cannot read " + path};
    TraceExpectation e;
    e.path_ = path;
    std::string line;
    while (std::getline(in, line)) e.lines_.push_back(line);
    return e;
}

void TraceExpectation::attach(Session& session) {
    session_ = &session;
    // The listener holds this object's address, so the object must not be moved or destroyed while
    // the session can still write trace lines.
    session.trace().set_listener([this](const nlohmann::ordered_json& line) {
        // The same text the trace writes to its file.
        const std::string text = line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
        // The key is tested first because operator[] on a const JSON object needs it to exist. A
        // line without an integer frame counts as frame 0.
        const auto frame = line.contains("frame") && line["frame"].is_number_integer() ? line["frame"].get<std::int64_t>() : 0;
        check(text, frame);
    });
}

void TraceExpectation::check(const std::string& line, std::int64_t frame) {
    if (diverged_) return;
    if (next_ < lines_.size() && lines_[next_] == line) {
        ++next_;
        return;
    }
    // next_ stays on the line that failed, which is why report adds one to it. The inputs are
    // copied now, as the session's recent ones may change if it runs on.
    diverged_ = true;
    frame_ = frame;
    expected_ = next_ < lines_.size() ? lines_[next_] : "(the trace ends here)";
    replayed_ = line;
    if (session_) inputs_ = session_->recent_inputs();
}

void TraceExpectation::finish(bool stopped_at_until, const std::string& ended) {
    if (diverged_ || stopped_at_until || next_ >= lines_.size()) return;
    diverged_ = true;
    frame_ = -1;
    expected_ = lines_[next_];
    replayed_ = "(the replay's trace ends here" + (ended.empty() ? std::string() : ": " + ended) + ")";
}

std::string TraceExpectation::report() const {
    std::string r = "tapquest: the replay differs from " + path_;
    if (frame_ >= 0) r += " at frame " + std::to_string(frame_);
    r += ", trace line " + std::to_string(next_ + 1) + "\n";
    r += "  expected: " + expected_ + "\n";
    r += "  replayed: " + replayed_ + "\n";
    if (inputs_.empty()) {
        r += "  no input before it\n";
    } else {
        r += "  last inputs:";
        for (const auto& [f, in] : inputs_) r += " [frame " + std::to_string(f) + ": " + describe_input(in) + "]";
        r += "\n";
    }
    return r;
}

void report_replay_end(const Session& session, const RunOptions& options) {
    const RecordingSummary* rec = session.replay();
    // A replay that stopped before the last whole frame did not reach the recording's end, so
    // nothing is said about it.
    if (!rec || session.replayed_frames() < rec->frame_count) return;
    const std::string& path = *options.replay_path;
    // Tested before the missing end line, since a cut recording lacks that line too and would get
    // the vaguer message.
    if (rec->cut_line) {
        std::fprintf(stderr,
                     "tapquest: %s line %zu is cut short (the session was stopped while writing it): "
                     "replayed up to frame %zu, the last whole one\n",
                     path.c_str(), *rec->cut_line, rec->frame_count);
    } else if (!rec->ended) {
        std::fprintf(stderr, "tapquest: %s has no end line (the session was stopped): replayed all %zu frames\n",
                     path.c_str(), rec->frame_count);
    }
}

}  // namespace tq
