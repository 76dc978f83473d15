#pragma once
// JSON text in the form the exports write: one line, a blank after every "," and ":", members
// in insertion order, characters outside ASCII as \u escapes, and a number that is infinite
// or not a number written as null.

#include <nlohmann/json.hpp>

#include <string>

namespace altrix::service::port {

std::string dumpJsonLine(const nlohmann::ordered_json& value);

}  // namespace altrix::service::port
