// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
#include "services/trace.hpp"

#include <cerrno>
#include <cmath>
#include <cstring>

#include <nlohmann/json.hpp>

namespace tq {

// Builds one JSON object per event and hands it to the file, the listener and the in-memory
// record, whichever are set. An owned file is closed when set_file() replaces it or the trace
// ends. After a failed write the file gets no more lines until set_file() is called again, while
// the listener and the record go on.
Trace::Trace() = default;

Trace::~Trace() {
    if (owned_ && file_) std::fclose(file_);
}

void Trace::clear_recorded() { recorded_.clear(); }

void Trace::set_file(std::FILE* f, bool owned) {
    if (owned_ && file_) std::fclose(file_);
    file_ = f;
    owned_ = owned;
    write_error_.clear();
}

void Trace::emit(std::string_view ev, nlohmann::ordered_json fields) {
    if (!enabled()) return;
    nlohmann::ordered_json line = nlohmann::ordered_json::object();
    line["frame"] = frame_;
    // Rounded to the microsecond so that lines stay short and stable.
    line["t"] = std::round(t_ * 1e6) / 1e6;
    line["scene"] = scene_;
    line["ev"] = ev;
    for (auto& [k, v] : fields.items()) line[k] = std::move(v);
    if (file_ && write_error_.empty()) {
        // Bytes that are not UTF-8 are replaced; the library's default is to throw.
        std::string s = line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
        s.push_back('\n');
        // Cleared so that a reason read below does not come from an earlier call.
        errno = 0;
        if (std::fwrite(s.data(), 1, s.size(), file_) != s.size() || std::fflush(file_) != 0)
            write_error_ = errno ? std::strerror(errno) : "write failed";
    }
    if (listener_) listener_(line);
    // Moves the line away, so it has to come after the listener.
    if (recording_) recorded_.push_back(std::move(line));
}

}  // namespace tq
