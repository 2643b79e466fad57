// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// Test support: a shipped scene with a few values changed, written to a
// temporary scene folder that a run searches first.
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tqtest {

inline nlohmann::json read_scene(const std::string& name) {
    std::ifstream in(std::string(TQ_SOURCE_DIR) + "/assets/scenes/" + name + ".json");
    return nlohmann::json::parse(in);
}

// The component entry of class `cls` in a scene document.
inline nlohmann::json& component_of(nlohmann::json& scene, const std::string& cls) {
    for (auto& c : scene["components"])
        if (c["class"] == cls) return c;
    throw std::runtime_error("no component " + cls);
}

// The object entry named `name`, searched through children too.
inline nlohmann::json* object_of(nlohmann::json& list, const std::string& name) {
    for (auto& o : list) {
        if (o["name"] == name) return &o;
        if (o.contains("children"))
            if (auto* p = object_of(o["children"], name)) return p;
    }
    return nullptr;
}

// Writes `doc` as <dir>/<name>.json, where dir is a fresh folder per test.
inline std::string write_variant(const std::string& name, const nlohmann::json& doc) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string dir = ::testing::TempDir() + "/tq-scenes-" + info->test_suite_name() + "-" + info->name();
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "/" + name + ".json") << doc.dump(1);
    return dir;
}

}  // namespace tqtest
