// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// Checking a replay against a trace: the replayed session's trace lines are
// compared, as they are written, with the lines of a trace the recorded
// session wrote. The first line that differs stops the replay; the report
// names the frame, shows both lines and the inputs delivered just before.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "services/result.hpp"
#include "session/recording.hpp"

namespace tq {

class Session;
struct RunOptions;

class TraceExpectation {
public:
    static Result<TraceExpectation> load(const std::string& path);

    // Compares every line the session's trace writes from now on.
    void attach(Session& session);
    // The run is over: a trace that goes on past the replay's end differs
    // too, unless the replay was stopped on purpose (--until reached).
    // `ended` says how the replay ended, for the report.
    void finish(bool stopped_at_until, const std::string& ended = {});

    bool diverged() const { return diverged_; }
    // Several lines: where, both lines, the inputs before.
    std::string report() const;

    // One trace line, as the trace writes it (for callers that compare by hand).
    void check(const std::string& line, std::int64_t frame);

private:
    std::string path_;
    std::vector<std::string> lines_;
    std::size_t next_ = 0;
    Session* session_ = nullptr;
    bool diverged_ = false;
    std::int64_t frame_ = 0;
    std::string expected_, replayed_;
    std::vector<std::pair<std::int64_t, RecordedInput>> inputs_;
};

// After a replay: says on standard error where it stopped when the
// recording was cut short or has no end.
void report_replay_end(const Session& session, const RunOptions& options);

}  // namespace tq
