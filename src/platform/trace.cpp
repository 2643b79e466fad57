/*
 * Turns an emitted event into one JSON object stamped with the current frame, time and scene, then
 * passes it to the file, the listener and the in-memory record, whichever are in use. A file is
 * closed here only if it was handed over as owned.
 */
#include "trace.hpp"

#include <cmath>

namespace tq {

Trace::~Trace() {
    if (owned_ && file_) std::fclose(file_);
}

void Trace::set_file(std::FILE* f, bool owned) {
    if (owned_ && file_) std::fclose(file_);
    file_ = f;
    owned_ = owned;
}

void Trace::emit(std::string_view ev, nlohmann::ordered_json fields) {
    if (!enabled()) return;
    nlohmann::ordered_json line = nlohmann::ordered_json::object();
    line["frame"] = frame_;
    // Rounded to the microsecond so that lines stay short and stable.
    line["t"] = std::round(t_ * 1e6) / 1e6;
    line["scene"] = scene_;
    line["ev"] = ev;
    // A field named like one of the stamps replaces it.
    for (auto& [k, v] : fields.items()) line[k] = std::move(v);
    if (file_) {
        std::string s = line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
        s.push_back('\n');
        std::fwrite(s.data(), 1, s.size(), file_);
        std::fflush(file_);
    }
    if (listener_) listener_(line);
    // Last, because this moves the line away.
    if (recording_) recorded_.push_back(std::move(line));
}

}  // namespace tq
