#pragma once
// Reads YAML documents through yaml-cpp's event parser straight into JSON values, without
// building yaml-cpp's own node tree (which costs several times the file's size in memory).

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <string>

namespace sde {

using Json = nlohmann::ordered_json;

// Resolves a plain (unquoted) YAML scalar the way the YAML core schema does: null, booleans,
// integers and floats become JSON values of those kinds, anything else stays text.
Json resolvePlainScalar(const std::string& text);

// Parses the whole first document of `in`.
Json parseYaml(std::istream& in);
Json loadYamlFile(const std::filesystem::path& path);

// Parses a document whose top level is a mapping and hands each top-level entry to `onEntry`
// as soon as it is complete, so that only one entry is held in memory at a time. A top-level
// sequence hands its elements over with their position as the key.
void streamYaml(std::istream& in, const std::function<void(const std::string& key, Json&& value)>& onEntry);
void streamYamlFile(const std::filesystem::path& path,
                    const std::function<void(const std::string& key, Json&& value)>& onEntry);

}  // namespace sde
