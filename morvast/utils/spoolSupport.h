#pragma once
// Spool-up support for weapons and repairers whose bonus grows with each cycle.

#include "morvast/const.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace morvast::utils {

// How a spool-up module is evaluated; `force` overrides the module's own setting.
struct SpoolOptions {
    SpoolType spoolType = SpoolType::SPOOL_SCALE;
    double spoolAmount = 0.0;
    bool force = false;

    friend bool operator==(const SpoolOptions&, const SpoolOptions&) = default;
};

struct SpoolupResult {
    double bonus = 0.0;   // bonus reached
    double cycles = 0.0;  // cycles needed (a whole number)
    double time = 0.0;    // seconds needed
    friend bool operator==(const SpoolupResult&, const SpoolupResult&) = default;
};

// From the maximum bonus, the bonus per cycle, the cycle time (seconds) and the spool option.
// A zero maximum or step, or no spool type, gives no bonus.
SpoolupResult calculateSpoolup(double modMaxValue, double modStepValue, double modCycleTime,
                               std::optional<SpoolType> spoolType, double spoolAmount);

struct ResolvedSpool {
    std::optional<SpoolType> spoolType;
    std::optional<double> spoolAmount;
    friend bool operator==(const ResolvedSpool&, const ResolvedSpool&) = default;
};

// The spool option to use: forced options, else the module's own choice (its spool type and
// amount, when it has a type), else the given options, else none.
// The text key under which figures computed with these spool options are cached ("none" without).
std::string spoolCacheKey(const std::optional<SpoolOptions>& options);

ResolvedSpool resolveSpoolOptions(const std::optional<SpoolOptions>& spoolOptions,
                                  std::optional<SpoolType> moduleSpoolType,
                                  std::optional<double> moduleSpoolAmount);

}  // namespace morvast::utils

template <>
struct std::hash<morvast::utils::SpoolOptions> {
    std::size_t operator()(const morvast::utils::SpoolOptions& o) const noexcept {
        std::size_t h = std::hash<int>{}(static_cast<int>(o.spoolType));
        h = h * 31 + std::hash<double>{}(o.spoolAmount);
        return h * 31 + (o.force ? 1 : 0);
    }
};
