/*
 * Holds target profiles: four resists kept as fractions, optional speed, signature radius, radius
 * and hit points, and a raw name that carries the categories. Constant tables are turned once into
 * a shared read-only list of built-in profiles, while user profiles come from the constructors,
 * from copying or from imported text. Import parses one line at a time, collects the reasons a
 * line is refused, updates or creates the profile of that name and saves it, then commits once at
 * the end; export writes lines in the same layout. The built-in flag separates the two groups,
 * because storing or deleting a profile that carries it throws.
 */
#include "morvast/saveddata/targetProfile.h"

#include "morvast/db/savedRow.h"
#include "morvast/db/saveddata/profileQueries.h"
#include "morvast/saveddata/damagePatternText.h"
#include "utils/logging.h"
#include "utils/text.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <unordered_map>

namespace morvast {
namespace {

// The logger is fetched on the first call and kept in a function-local static, so nothing is
// looked up during program start-up.
auto targetProfileLog() {
    static auto logger = altrix::logging::get("morvast.saveddata.targetProfile");
    return logger;
}

// Stands for "no limit" when a signature radius or hit points are absent, and for text numbers too
// large for a double.
constexpr double kInf = std::numeric_limits<double>::infinity();
// Keeps the table rows short: an N in a row is an absent value, not zero.
constexpr std::nullopt_t N = std::nullopt;

// One row of the plain built-in table. Resists are fractions, so 0.862 means 86.2 %. There is no
// column for hit points; the list builder passes none for them.
struct BuiltinRow {
    // Negative and unique across the table and the computed abyssal identifiers: -1 to -62 and
    // -193 to -195 are written out here, and -63 to -192 are left for the abyssal profiles.
    int id;
    const char* categories;  // outermost first, separated by " > "
    const char* name;
    double em, thermal, kinetic, explosive;
    // An absent signature radius is later read as unlimited, so N must not be replaced by 0 here.
    std::optional<double> maxVelocity, signatureRadius, radius;
};

// Every built-in profile but the abyssal ones.
// clang-format off
constexpr BuiltinRow kBuiltins[] = {
    {-1, "", "Uniform (25%)", 0.25, 0.25, 0.25, 0.25, N, N, N},
    {-2, "", "Uniform (50%)", 0.5, 0.5, 0.5, 0.5, N, N, N},
    {-3, "", "Uniform (75%)", 0.75, 0.75, 0.75, 0.75, N, N, N},
    {-4, "", "Uniform (90%)", 0.9, 0.9, 0.9, 0.9, N, N, N},
    {-5, "T1 Resist", "Shield", 0.0, 0.2, 0.4, 0.5, N, N, N},
    {-6, "T1 Resist", "Armor", 0.5, 0.45, 0.25, 0.1, N, N, N},
    {-7, "T1 Resist", "Hull", 0.33, 0.33, 0.33, 0.33, N, N, N},
    {-8, "T1 Resist", "Shield (+T2 DCU)", 0.125, 0.3, 0.475, 0.562, N, N, N},
    {-9, "T1 Resist", "Armor (+T2 DCU)", 0.575, 0.532, 0.363, 0.235, N, N, N},
    {-10, "T1 Resist", "Hull (+T2 DCU)", 0.598, 0.598, 0.598, 0.598, N, N, N},
    {-11, "T2 Resist", "Amarr (Shield)", 0.0, 0.2, 0.7, 0.875, N, N, N},
    {-12, "T2 Resist", "Amarr (Armor)", 0.5, 0.35, 0.625, 0.8, N, N, N},
    {-13, "T2 Resist", "Caldari (Shield)", 0.2, 0.84, 0.76, 0.6, N, N, N},
    {-14, "T2 Resist", "Caldari (Armor)", 0.5, 0.8625, 0.625, 0.1, N, N, N},
    {-15, "T2 Resist", "Gallente (Shield)", 0.0, 0.6, 0.85, 0.5, N, N, N},
    {-16, "T2 Resist", "Gallente (Armor)", 0.5, 0.675, 0.8375, 0.1, N, N, N},
    {-17, "T2 Resist", "Minmatar (Shield)", 0.75, 0.6, 0.4, 0.5, N, N, N},
    {-18, "T2 Resist", "Minmatar (Armor)", 0.9, 0.675, 0.25, 0.1, N, N, N},
    {-19, "NPC > Asteroid", "Angel Cartel", 0.54, 0.42, 0.37, 0.32, N, N, N},
    {-20, "NPC > Asteroid", "Blood Raiders", 0.34, 0.39, 0.45, 0.52, N, N, N},
    {-21, "NPC > Asteroid", "Guristas", 0.55, 0.35, 0.3, 0.48, N, N, N},
    {-22, "NPC > Asteroid", "Rogue Drones", 0.35, 0.38, 0.44, 0.49, N, N, N},
    {-23, "NPC > Asteroid", "Sanshas Nation", 0.35, 0.4, 0.47, 0.53, N, N, N},
    {-24, "NPC > Asteroid", "Serpentis", 0.49, 0.38, 0.29, 0.51, N, N, N},
    {-25, "NPC > Deadspace", "Angel Cartel", 0.59, 0.48, 0.4, 0.32, N, N, N},
    {-26, "NPC > Deadspace", "Blood Raiders", 0.31, 0.39, 0.47, 0.56, N, N, N},
    {-27, "NPC > Deadspace", "Guristas", 0.57, 0.39, 0.31, 0.5, N, N, N},
    {-28, "NPC > Deadspace", "Rogue Drones", 0.42, 0.42, 0.47, 0.49, N, N, N},
    {-29, "NPC > Deadspace", "Sanshas Nation", 0.31, 0.39, 0.47, 0.56, N, N, N},
    {-30, "NPC > Deadspace", "Serpentis", 0.49, 0.38, 0.29, 0.56, N, N, N},
    {-31, "NPC > Mission", "Amarr Empire", 0.34, 0.38, 0.42, 0.46, N, N, N},
    {-32, "NPC > Mission", "Caldari State", 0.51, 0.38, 0.3, 0.51, N, N, N},
    {-33, "NPC > Mission", "CONCORD", 0.47, 0.46, 0.47, 0.47, N, N, N},
    {-34, "NPC > Mission", "Gallente Federation", 0.51, 0.38, 0.31, 0.52, N, N, N},
    {-35, "NPC > Mission", "Khanid", 0.51, 0.42, 0.36, 0.4, N, N, N},
    {-36, "NPC > Mission", "Minmatar Republic", 0.51, 0.46, 0.41, 0.35, N, N, N},
    {-37, "NPC > Mission", "Mordus Legion", 0.32, 0.48, 0.4, 0.62, N, N, N},
    {-38, "NPC > Other", "Sleeper", 0.61, 0.61, 0.61, 0.61, N, N, N},
    {-39, "NPC > Other", "Sansha Incursion", 0.65, 0.63, 0.64, 0.65, N, N, N},
    {-40, "NPC > Burner > Team", "Enyo", 0.575, 0.724, 0.862, 0.235, 1020, 37, 39},
    {-41, "NPC > Burner > Team", "Navitas", 0.681, 0.586, 0.522, 0.49, 870, 30, 35},
    {-42, "NPC > Burner > Team", "Hawk", 0.3, 0.86, 0.79, 0.65, 1122, 48, 39},
    {-43, "NPC > Burner > Team", "Bantam", 0.344, 0.475, 0.606, 0.672, 1016, 45, 27},
    {-44, "NPC > Burner > Team", "Jaguar", 0.781, 0.65, 0.475, 0.563, 1400, 42, 31},
    {-45, "NPC > Burner > Team", "Burst", 0.344, 0.475, 0.606, 0.672, 1174, 39, 31},
    {-46, "NPC > Burner > Team", "Vengeance", 0.66, 0.558, 0.745, 0.864, 1050, 37, 40},
    {-47, "NPC > Burner > Team", "Inquisitor", 0.681, 0.586, 0.522, 0.49, 920, 29, 20.5},
    {-48, "NPC > Burner", "Cruor", 0.795, 0.734, 0.693, 0.672, 900, 18, 20.5},
    {-49, "NPC > Burner", "Dramiel", 0.351, 0.481, 0.611, 0.676, 2100, 11, 25},
    {-50, "NPC > Burner", "Daredevil", 0.685, 0.59, 0.59, 0.433, 1200, 18, 25},
    {-51, "NPC > Burner", "Succubus", 0.351, 0.481, 0.611, 0.676, 4750, 30, 59},
    {-52, "NPC > Burner", "Worm", 0.475, 0.58, 0.685, 0.738, 360, 70, 39},
    {-53, "NPC > Burner", "Ashimmu", 0.8, 0.76, 0.68, 0.7, 500, 120, 137},
    {-54, "NPC > Burner", "Sentinel", 0.575, 0.448, 0.522, 0.66, 500, 50, 39},
    {-55, "NPC > Burner", "Talos", 0.681, 0.586, 0.586, 0.426, 150, 125, 266},
    {-56, "NPC > Burner", "Dragonfly", 0.35, 0.72, 0.7, 0.55, 1200, 15, 35},
    {-57, "NPC > Burner", "Mantis", 0.6, 0.52, 0.71, 0.71, 900, 25, 35},
    {-58, "NPC > Invasion", "Triglavian Entities", 0.422, 0.367, 0.453, 0.411, N, N, N},
    {-59, "NPC > Invasion", "Amarr EDENCOM Entities", 0.36, 0.31, 0.441, 0.602, N, N, N},
    {-60, "NPC > Invasion", "Caldari EDENCOM Entities", 0.303, 0.61, 0.487, 0.401, N, N, N},
    {-61, "NPC > Invasion", "Gallente EDENCOM Entities", 0.383, 0.414, 0.578, 0.513, N, N, N},
    {-62, "NPC > Invasion", "Minmatar EDENCOM Entities", 0.62, 0.422, 0.355, 0.399, N, N, N},
    {-193, "NPC > Invasion", "Drifter Entities", 0.128, 0.375, 0.383, 0.383, N, N, N},
    {-194, "NPC > Invasion", "Rogue Drone Entities", 0.104, 0.147, 0.147, 0.102, N, N, N},
    {-195, "NPC > Invasion", "Sleeper Entities", 0.563, 0.563, 0.563, 0.563, N, N, N},
};

// Abyssal profiles: categories "NPC", "Abyssal" and a weather tier; the short name is an enemy kind.
constexpr const char* kTiers[13] = {
    "Dark Matter All Tiers",
    "Electrical T0/T1/T2", "Electrical T3 (Some T5 Rooms)", "Electrical T4/T5/T6",
    "Firestorm T0/T1/T2", "Firestorm T3 (Some T5 Rooms)", "Firestorm T4/T5/T6",
    "Exotic T0/T1/T2", "Exotic T3 (Some T5 Rooms)", "Exotic T4/T5/T6",
    "Gamma T0/T1/T2", "Gamma T3 (Some T5 Rooms)", "Gamma T4/T5/T6"};
// The order must follow the groups of three in kTiers after its first entry, since abyssalResists
// finds the weather by position. The spelling must match the weather column of kWeather, which is
// compared as text.
constexpr const char* kWeathers[4] = {"Electrical", "Firestorm", "Exotic", "Gamma"};
// The first kinds take identifiers -63 - 7k - j, the last three -154 - 3k - j (k: tier index).
constexpr const char* kKindsA[7] = {"Drones", "Overmind", "Seeker", "Triglavian", "Drifter", "Sleeper", "All"};
// Together with the seven kinds above, each of these needs a row in kDarkMatter and one per
// weather in kWeather. A missing or misspelt one makes building the list throw.
constexpr const char* kKindsB[3] = {"Concord", "Sansha", "Angel"};

// Dark Matter has a single entry in kTiers, so one figure per resist is enough, unlike the three
// in WeatherRow.
struct DarkMatterRow {
    const char* kind;
    double em, thermal, kinetic, explosive;
};
// Searched by kind, so the order of the rows does not matter.
constexpr DarkMatterRow kDarkMatter[] = {
    {"Drones", 0.439, 0.522, 0.529, 0.435},
    {"Overmind", 0.643, 0.593, 0.624, 0.639},
    {"Seeker", 0.082, 0.082, 0.082, 0.082},
    {"Triglavian", 0.494, 0.41, 0.464, 0.376},
    {"Drifter", 0.415, 0.415, 0.415, 0.415},
    {"Sleeper", 0.435, 0.435, 0.435, 0.435},
    {"All", 0.508, 0.474, 0.495, 0.488},
    {"Concord", 0.324, 0.318, 0.369, 0.372},
    {"Sansha", 0.137, 0.331, 0.332, 0.322},
    {"Angel", 0.582, 0.508, 0.457, 0.416},
};

// Each resist for the tiers T0/T1/T2, T3 (Some T5 Rooms) and T4/T5/T6.
struct WeatherRow {
    // Must equal an entry of kWeathers exactly.
    const char* weather;
    // Must equal an entry of kKindsA or kKindsB exactly.
    const char* kind;
    double em[3], thermal[3], kinetic[3], explosive[3];
};
// Forty rows, ten kinds for each of four weathers, found by weather and kind together. Adding a
// kind means adding a row for each weather as well as one to kDarkMatter.
constexpr WeatherRow kWeather[] = {
    {"Electrical", "Drones", {0.323, 0.255, 0.193}, {0.522, 0.522, 0.522}, {0.529, 0.529, 0.529}, {0.435, 0.435, 0.435}},
    {"Electrical", "Overmind", {0.542, 0.48, 0.423}, {0.593, 0.593, 0.593}, {0.624, 0.624, 0.624}, {0.639, 0.639, 0.639}},
    {"Electrical", "Seeker", {0, 0, 0}, {0.082, 0.082, 0.082}, {0.082, 0.082, 0.082}, {0.082, 0.0822, 0.082}},
    {"Electrical", "Triglavian", {0.356, 0.268, 0.206}, {0.41, 0.41, 0.41}, {0.464, 0.464, 0.464}, {0.376, 0.376, 0.376}},
    {"Electrical", "Drifter", {0.277, 0.191, 0.111}, {0.415, 0.415, 0.415}, {0.415, 0.415, 0.415}, {0.415, 0.415, 0.415}},
    {"Electrical", "Sleeper", {0.329, 0.268, 0.215}, {0.435, 0.435, 0.435}, {0.435, 0.435, 0.435}, {0.435, 0.435, 0.435}},
    {"Electrical", "All", {0.381, 0.308, 0.247}, {0.474, 0.474, 0.474}, {0.495, 0.495, 0.495}, {0.488, 0.488, 0.488}},
    {"Electrical", "Concord", {0.121, 0.025, 0.008}, {0.318, 0.318, 0.318}, {0.369, 0.369, 0.369}, {0.372, 0.372, 0.372}},
    {"Electrical", "Sansha", {0.034, 0.018, 0.009}, {0.331, 0.331, 0.331}, {0.332, 0.332, 0.332}, {0.322, 0.322, 0.322}},
    {"Electrical", "Angel", {0.456, 0.373, 0.3}, {0.508, 0.508, 0.508}, {0.457, 0.457, 0.457}, {0.416, 0.416, 0.416}},
    {"Firestorm", "Drones", {0.461, 0.461, 0.461}, {0.425, 0.36, 0.305}, {0.541, 0.541, 0.541}, {0.443, 0.443, 0.443}},
    {"Firestorm", "Overmind", {0.666, 0.666, 0.666}, {0.489, 0.413, 0.345}, {0.634, 0.634, 0.634}, {0.646, 0.646, 0.646}},
    {"Firestorm", "Seeker", {0.084, 0.084, 0.084}, {0, 0, 0}, {0.084, 0.084, 0.084}, {0.084, 0.084, 0.084}},
    {"Firestorm", "Triglavian", {0.537, 0.537, 0.537}, {0.269, 0.166, 0.085}, {0.489, 0.489, 0.489}, {0.371, 0.371, 0.371}},
    {"Firestorm", "Drifter", {0.43, 0.43, 0.43}, {0.289, 0.201, 0.117}, {0.43, 0.43, 0.43}, {0.43, 0.43, 0.43}},
    {"Firestorm", "Sleeper", {0.512, 0.512, 0.512}, {0.402, 0.337, 0.276}, {0.512, 0.512, 0.512}, {0.512, 0.512, 0.512}},
    {"Firestorm", "All", {0.537, 0.537, 0.537}, {0.352, 0.269, 0.201}, {0.512, 0.512, 0.512}, {0.495, 0.495, 0.495}},
    {"Firestorm", "Concord", {0.324, 0.324, 0.324}, {0.107, 0.016, 0.004}, {0.369, 0.369, 0.369}, {0.372, 0.372, 0.372}},
    {"Firestorm", "Sansha", {0.148, 0.148, 0.148}, {0.181, 0.14, 0.106}, {0.329, 0.329, 0.329}, {0.328, 0.328, 0.328}},
    {"Firestorm", "Angel", {0.587, 0.587, 0.587}, {0.342, 0.241, 0.172}, {0.439, 0.439, 0.439}, {0.39, 0.39, 0.39}},
    {"Exotic", "Drones", {0.439, 0.439, 0.439}, {0.522, 0.522, 0.522}, {0.417, 0.351, 0.293}, {0.435, 0.435, 0.435}},
    {"Exotic", "Overmind", {0.643, 0.643, 0.643}, {0.593, 0.593, 0.593}, {0.511, 0.435, 0.362}, {0.639, 0.639, 0.639}},
    {"Exotic", "Seeker", {0.082, 0.082, 0.082}, {0.082, 0.082, 0.082}, {0, 0, 0}, {0.082, 0.082, 0.082}},
    {"Exotic", "Triglavian", {0.494, 0.494, 0.494}, {0.41, 0.41, 0.41}, {0.304, 0.198, 0.122}, {0.376, 0.376, 0.376}},
    {"Exotic", "Drifter", {0.415, 0.415, 0.415}, {0.415, 0.415, 0.415}, {0.277, 0.191, 0.111}, {0.415, 0.415, 0.415}},
    {"Exotic", "Sleeper", {0.435, 0.435, 0.435}, {0.435, 0.435, 0.435}, {0.329, 0.268, 0.215}, {0.435, 0.435, 0.435}},
    {"Exotic", "All", {0.508, 0.508, 0.508}, {0.474, 0.474, 0.474}, {0.359, 0.276, 0.208}, {0.488, 0.488, 0.488}},
    {"Exotic", "Concord", {0.324, 0.324, 0.324}, {0.318, 0.318, 0.318}, {0.18, 0.089, 0.068}, {0.372, 0.372, 0.372}},
    {"Exotic", "Sansha", {0.137, 0.137, 0.137}, {0.331, 0.331, 0.331}, {0.166, 0.108, 0.073}, {0.322, 0.322, 0.322}},
    {"Exotic", "Angel", {0.582, 0.582, 0.582}, {0.508, 0.508, 0.508}, {0.295, 0.203, 0.14}, {0.416, 0.416, 0.416}},
    {"Gamma", "Drones", {0.449, 0.449, 0.449}, {0.54, 0.54, 0.54}, {0.549, 0.549, 0.549}, {0.336, 0.264, 0.197}},
    {"Gamma", "Overmind", {0.619, 0.619, 0.619}, {0.574, 0.574, 0.574}, {0.612, 0.612, 0.612}, {0.522, 0.449, 0.379}},
    {"Gamma", "Seeker", {0.085, 0.085, 0.085}, {0.085, 0.085, 0.085}, {0.085, 0.085, 0.085}, {0, 0, 0}},
    {"Gamma", "Triglavian", {0.477, 0.477, 0.477}, {0.4, 0.4, 0.4}, {0.461, 0.461, 0.461}, {0.202, 0.081, 0.034}},
    {"Gamma", "Drifter", {0.437, 0.437, 0.437}, {0.437, 0.437, 0.437}, {0.437, 0.437, 0.437}, {0.295, 0.206, 0.121}},
    {"Gamma", "Sleeper", {0.435, 0.435, 0.435}, {0.435, 0.435, 0.435}, {0.435, 0.435, 0.435}, {0.329, 0.268, 0.215}},
    {"Gamma", "All", {0.493, 0.493, 0.493}, {0.468, 0.468, 0.468}, {0.492, 0.492, 0.492}, {0.35, 0.264, 0.196}},
    {"Gamma", "Concord", {0.324, 0.324, 0.324}, {0.318, 0.318, 0.318}, {0.369, 0.369, 0.369}, {0.203, 0.112, 0.086}},
    {"Gamma", "Sansha", {0.137, 0.137, 0.137}, {0.355, 0.355, 0.355}, {0.352, 0.352, 0.352}, {0.16, 0.05, 0}},
    {"Gamma", "Angel", {0.59, 0.59, 0.59}, {0.528, 0.528, 0.528}, {0.477, 0.477, 0.477}, {0.286, 0.197, 0.126}},
};
// clang-format on

std::shared_ptr<TargetProfile> makeBuiltin(int id, std::string rawName, const TargetProfile::Values& values) {
    // The profile is still changeable here, which is why the fields can be set after construction.
    // Both callers then hold it through a pointer to const, and the built-in flag makes flushTo
    // and deleteFrom refuse it.
    auto profile = std::make_shared<TargetProfile>(values);
    profile->ID = id;
    profile->rawName = std::move(rawName);
    profile->builtin = true;
    return profile;
}

// The resists of one abyssal kind in tier k.
std::array<double, 4> abyssalResists(std::string_view kind, int k) {
    // Tier 0 is the Dark Matter entry of kTiers and has its own table; the other twelve tiers are
    // four weathers of three tiers each.
    if (k == 0) {
        for (const auto& row : kDarkMatter)
            if (kind == row.kind) return {row.em, row.thermal, row.kinetic, row.explosive};
    } else {
        // With k = 8, (8 - 1) / 3 = 2 gives "Exotic" and (8 - 1) % 3 = 1 gives the middle column,
        // which matches kTiers[8], "Exotic T3 (Some T5 Rooms)". For "Drifter" the result is then
        // 0.415, 0.415, 0.191, 0.415.
        std::string_view weather = kWeathers[(k - 1) / 3];
        int tier = (k - 1) % 3;
        for (const auto& row : kWeather)
            if (weather == row.weather && kind == row.kind)
                return {row.em[tier], row.thermal[tier], row.kinetic[tier], row.explosive[tier]};
    }
    // Reached only when the tables and the kind lists disagree. The exception leaves
    // getBuiltinList while its static is being built, so the list stays unmade and the next call
    // tries again.
    throw std::logic_error("no abyssal resists for " + std::string(kind));
}

// Turns a damage type's name into its position in DAMAGE_TYPES. The match is exact, including
// case, and an unknown name throws instead of giving a default.
int damageTypeIndex(std::string_view damageType) {
    for (std::size_t i = 0; i < TargetProfile::DAMAGE_TYPES.size(); ++i)
        if (TargetProfile::DAMAGE_TYPES[i] == damageType) return static_cast<int>(i);
    throw std::invalid_argument("unknown damage type \"" + std::string(damageType) + "\"");
}

// A real number as the text format writes it; an empty part counts as 0. None when the part is
// not a number.
std::optional<double> readReal(std::string_view part) {
    // Must come first, because front() below needs at least one character.
    if (part.empty()) return 0.0;
    // from_chars takes no "+"; one is allowed before the number, not before another sign.
    std::string_view digits = part;
    // "+5" is read as 5, while "+", "++5" and "+-5" are refused. Without the second check "+-5"
    // would pass as -5, since from_chars accepts a minus.
    if (digits.front() == '+') {
        digits.remove_prefix(1);
        if (digits.empty() || digits.front() == '+' || digits.front() == '-') return std::nullopt;
    }
    double value = 0;
    // from_chars does not depend on the locale, so the decimal separator is a point on any system.
    // It also accepts "inf" and "nan", which the callers have to handle themselves.
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The whole part must be consumed, so "12x" is refused. Text that does not begin with a number
    // leaves the end at the start and fails here too.
    if (end != digits.data() + digits.size()) return std::nullopt;
    // from_chars leaves the value untouched when it is out of range, so the result has to be
    // worked out from the text.
    if (ec == std::errc::result_out_of_range) {
        // Beyond the range of a double: as large (or as small) as it gets.
        bool negative = digits.front() == '-';
        // A minus after the exponent letter marks a number too small rather than too large:
        // "1e-999" becomes 0, "1e999" becomes infinity and "-1e999" becomes minus infinity.
        auto mantissaEnd = digits.find_first_of("eE");
        bool tiny = mantissaEnd != std::string_view::npos && digits.find('-', mantissaEnd) != std::string_view::npos;
        value = tiny ? 0.0 : (negative ? -kInf : kInf);
    } else if (ec != std::errc{}) {
        return std::nullopt;
    }
    return value;
}

// Puts "; " between the reasons but not before the first, so one refused line gives one message
// that names everything wrong with it.
std::string joinReasons(const std::vector<std::string>& reasons) {
    std::string joined;
    for (const auto& r : reasons) joined += (joined.empty() ? "" : "; ") + r;
    return joined;
}

}  // namespace

// The constructors go through update, so there is one place that lists the fields to fill.
TargetProfile::TargetProfile(const Values& values) { update(values); }

// The braces fill Values by position, so the order here must stay that of its fields.
TargetProfile::TargetProfile(double em, double thermal, double kinetic, double explosive,
                             std::optional<double> maxVelocity, std::optional<double> signatureRadius,
                             std::optional<double> radius, std::optional<double> hp)
    : TargetProfile(Values{em, thermal, kinetic, explosive, maxVelocity, signatureRadius, radius, hp}) {}

// Replaces all eight figures at once, absent ones included, so an old speed or hit point value
// does not survive if the new values lack it. Name, identifier, owner and built-in flag are left
// alone. Values go in as given, without the change from infinity to none that the setters make.
void TargetProfile::update(const Values& values) {
    emAmount = values.emAmount;
    thermalAmount = values.thermalAmount;
    kineticAmount = values.kineticAmount;
    explosiveAmount = values.explosiveAmount;
    storedMaxVelocity = values.maxVelocity;
    storedSignatureRadius = values.signatureRadius;
    storedRadius = values.radius;
    storedHp = values.hp;
}

// The array order must be that of DAMAGE_TYPES, because the index comes from there. An unknown
// damage type throws std::invalid_argument.
double TargetProfile::resist(std::string_view damageType) const {
    const double resists[4] = {emAmount, thermalAmount, kineticAmount, explosiveAmount};
    return resists[damageTypeIndex(damageType)];
}

// None and -1 both mean unlimited and are read as infinity, so callers can calculate without a
// special case.
double TargetProfile::signatureRadius() const {
    if (!storedSignatureRadius || *storedSignatureRadius == -1) return kInf;
    return *storedSignatureRadius;
}

// Infinity is kept as none, the form signatureRadius() turns back into infinity. The condition
// groups as (value && isinf) ? none : value, so a none passed in stays none.
void TargetProfile::setSignatureRadius(std::optional<double> value) {
    storedSignatureRadius = value && std::isinf(*value) ? std::nullopt : value;
}

// Follows the same rule as the signature radius: none or -1 is read as infinity.
double TargetProfile::hp() const {
    if (!storedHp || *storedHp == -1) return kInf;
    return *storedHp;
}

// Infinity is stored as none, so hp() returns infinity again after setHp(infinity).
void TargetProfile::setHp(std::optional<double> value) { storedHp = value && std::isinf(*value) ? std::nullopt : value; }

// These three are worked out from rawName on each call and nothing is cached, so changing rawName
// is enough to move or rename a profile.
std::vector<std::string> TargetProfile::hierarchy() const { return profiletext::parseName(rawName).hierarchy; }
std::string TargetProfile::shortName() const { return profiletext::parseName(rawName).shortName; }
std::string TargetProfile::fullName() const { return profiletext::fullName(rawName); }

// Copies the stored optionals rather than the accessor results, so an absent value stays absent
// instead of turning into infinity. Hit points are deliberately passed as none, and neither the
// identifier, the owner nor the built-in flag is carried over. The copy is not saved here.
std::shared_ptr<TargetProfile> TargetProfile::copy() const {
    auto copied = std::make_shared<TargetProfile>(Values{emAmount, thermalAmount, kineticAmount, explosiveAmount,
                                                         storedMaxVelocity, storedSignatureRadius, storedRadius,
                                                         std::nullopt});
    // The suffix goes on the raw name, so the categories stay in front of it. Copying a copy adds
    // it again: "A copy copy".
    copied->rawName = rawName + " copy";
    return copied;
}

const std::vector<std::shared_ptr<const TargetProfile>>& TargetProfile::getBuiltinList() {
    // Built on the first call and shared afterwards. The language runs the initialiser of a local
    // static once even when several threads arrive together.
    static const std::vector<std::shared_ptr<const TargetProfile>> list = [] {
        std::vector<std::shared_ptr<const TargetProfile>> made;
        for (const auto& row : kBuiltins)
            made.push_back(makeBuiltin(row.id, profiletext::builtinRawName(row.categories, row.name),
                                       {row.em, row.thermal, row.kinetic, row.explosive, row.maxVelocity,
                                        row.signatureRadius, row.radius, std::nullopt}));
        // Adds ten profiles for each of the thirteen tiers, 130 in all, to the 65 written out in
        // kBuiltins.
        for (int k = 0; k < 13; ++k) {
            std::string categories = std::string("NPC > Abyssal > ") + kTiers[k];
            // The tier becomes the innermost category and the kind the short name, so the same
            // kind appears once under each tier.
            auto add = [&](int id, const char* kind) {
                auto r = abyssalResists(kind, k);
                made.push_back(makeBuiltin(id, profiletext::builtinRawName(categories, kind), {r[0], r[1], r[2], r[3], N, N, N, N}));
            };
            // Seven identifiers per tier: k = 8 and j = 4 give -63 - 56 - 4 = -123. The run ends
            // at -63 - 84 - 6 = -153, just before the next one begins.
            for (int j = 0; j < 7; ++j) add(-63 - 7 * k - j, kKindsA[j]);
            // Three identifiers per tier, from -154 down to -154 - 36 - 2 = -192, just before the
            // -193 in kBuiltins. Adding a tier or a kind would make the ranges overlap or shift
            // identifiers already in use.
            for (int j = 0; j < 3; ++j) add(-154 - 3 * k - j, kKindsB[j]);
        }
        // Table order is identifier order: -1 first, -195 last.
        std::stable_sort(made.begin(), made.end(), [](const auto& a, const auto& b) { return *a->ID > *b->ID; });
        return made;
    }();
    return list;
}

// Searches the built-in list only. The ideal target has identifier 0 and is not in that list.
std::shared_ptr<const TargetProfile> TargetProfile::getBuiltinById(int id) {
    return profiletext::builtinById(getBuiltinList(), id);
}

// Kept apart from the list with identifier 0, and made from default Values. Like the others it is
// flagged built-in and cannot be stored.
std::shared_ptr<const TargetProfile> TargetProfile::getIdeal() {
    static const std::shared_ptr<const TargetProfile> ideal = makeBuiltin(0, "Ideal Target", {});
    return ideal;
}

// Reads profiles from text and saves each good line, while a bad one is reported and skipped
// without stopping the rest. In the result, `lines` counts lines of a fitting kind, `linesRead`
// those accepted, and `records` holds each profile touched once.
ProfileImport<TargetProfile> TargetProfile::importPatterns(std::string_view text) {
    static constexpr const char* kResistNames[4] = {"EM", "thermal", "kinetic", "explosive"};
    static constexpr const char* kMotionNames[3] = {"speed", "signature radius", "radius"};
    // Held until the function returns, so the stored list read below, the saves and the commit
    // happen under one lock.
    std::lock_guard lock(db::sd_lock());
    ProfileImport<TargetProfile> result;

    // Stored user profiles by raw name (the first of equal names); profiles created by this
    // text join it, so a name given twice updates one profile instead of making two.
    std::unordered_map<std::string, std::shared_ptr<TargetProfile>> byName;
    // emplace does nothing when the key is already there, which is what keeps the first of several
    // stored profiles with equal names.
    for (auto& stored : db::getTargetProfileList()) byName.emplace(stored->rawName, stored);

    for (const auto& [number, raw] : profiletext::splitLines(text)) {
        auto line = altrix::trimmed(raw);
        // Blank lines are only logged and do not appear among the errors; a comment line is passed
        // over without either.
        if (line.empty()) {
            targetProfileLog()->warn("Data isn't in correct format, continue to next line.");
            continue;
        }
        if (line.front() == '#') continue;
        // Captures the trimmed line before a trailing comment is cut off below, so an error shows
        // the line with its comment.
        auto reject = [&result, number = number, whole = line](std::string message) {
            result.errors.push_back({number, std::string(whole), std::move(message)});
        };
        // A "#" anywhere starts a comment, so a name can hold none. The blanks this may leave at
        // the end go when the fields are trimmed.
        if (auto hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
        auto kindAndFields = profiletext::splitKind(line);
        if (!kindAndFields) {
            targetProfileLog()->warn("Data isn't in correct format, continue to next line.");
            reject("not a \"TargetProfile = name,EM %,thermal %,kinetic %,explosive %\" line");
            continue;
        }
        // "TargetResists" is accepted as a second spelling of the same kind.
        if (kindAndFields->kind != "TargetProfile" && kindAndFields->kind != "TargetResists") {
            reject("\"" + std::string(kindAndFields->kind) + "\" lines are not target profiles");
            continue;
        }
        ++result.lines;

        // The code below relies on at least one field: parts[0] is read unchecked, and
        // parts.size() - 1 is unsigned and would wrap for an empty list.
        auto parts = profiletext::splitFields(kindAndFields->fields);
        for (auto& part : parts) part = altrix::trimmed(part);
        std::string name(parts[0]);
        // Reasons are gathered instead of stopping at the first, so a line with a bad number and a
        // missing resist reports both.
        std::vector<std::string> reasons;
        if (name.empty()) reasons.push_back("the profile has no name");

        Values values;
        // Pointers in the order of the text fields, matching kResistNames, so that one loop can
        // read, name and store each resist.
        double* resists[4] = {&values.emAmount, &values.thermalAmount, &values.kineticAmount,
                              &values.explosiveAmount};
        // The name takes one field: "X,50,40" has three, so two resists count as given and the
        // line is refused below. Fields past the fourth resist are not counted here.
        std::size_t given = std::min<std::size_t>(parts.size() - 1, 4);
        for (std::size_t t = 0; t < given; ++t) {
            std::string what = std::string("the ") + kResistNames[t] + " resist \"" + std::string(parts[t + 1]) + "\"";
            // An empty field counts as 0. Infinity is tested before the range and also becomes 0;
            // otherwise it would be refused as outside 0 to 100.
            auto value = readReal(parts[t + 1]);
            if (!value) {
                reasons.push_back(what + " is not a number");
            } else if (std::isinf(*value)) {
                *resists[t] = 0;
            } else if (!(*value >= 0 && *value <= 100)) {
                // The range test is written as a negation so that "nan", for which every
                // comparison is false, ends up here too.
                targetProfileLog()->warn("Caught unhandled exception in import patterns.");
                reasons.push_back(what + " is outside 0 to 100");
            } else {
                *resists[t] = *value / 100;
            }
        }
        if (given < 4)
            reasons.push_back("only " + std::to_string(given) +
                              " of the four resists (EM, thermal, kinetic, explosive) are given");

        // Name, four resists and three motion values make eight fields. With six or seven the
        // extra ones are ignored and the motion values keep their defaults; fields after the
        // eighth are ignored as well.
        if (parts.size() >= 8) {
            std::optional<double>* motion[3] = {&values.maxVelocity, &values.signatureRadius, &values.radius};
            for (std::size_t m = 0; m < 3; ++m) {
                auto value = readReal(parts[5 + m]);
                if (!value || std::isnan(*value)) {
                    reasons.push_back(std::string("the ") + kMotionNames[m] + " \"" + std::string(parts[5 + m]) +
                                      "\" is not a number");
                    // Goes on to the next motion value so that each bad one gets its own reason.
                    continue;
                }
                // An infinite signature radius means unlimited; infinite speed or radius mean nothing.
                *motion[m] = std::isinf(*value) && m != 1 ? 0.0 : *value;
            }
        }
        // Nothing has been looked up or changed yet, so a refused line leaves an existing profile
        // of that name as it was.
        if (!reasons.empty()) {
            reject(joinReasons(reasons));
            continue;
        }

        // Creates an empty pointer for a new name, and the reference lets the branch below fill
        // that entry, so a later line with the same name finds the profile. Doing this before the
        // check above would leave empty pointers behind for refused names.
        auto& profile = byName[name];
        if (profile) {
            // Overwrites all the figures, including those the line did not give.
            profile->update(values);
        } else {
            profile = std::make_shared<TargetProfile>(values);
            profile->rawName = name;
        }
        db::save(profile);
        ++result.linesRead;
        // A name given on two lines counts twice in linesRead but is listed once, with the figures
        // of the later line.
        if (std::find(result.records.begin(), result.records.end(), profile) == result.records.end())
            result.records.push_back(profile);
    }
    db::commit();
    return result;
}

// Writes one line per profile with the eight fields that importPatterns reads. Hit points have no
// field and are left out. The pointers must not be null.
std::string TargetProfile::exportPatterns(std::span<const std::shared_ptr<TargetProfile>> profiles) {
    using profiletext::formatOneDecimal;
    std::string out =
        "# Exported from altrix\n"
        "#\n"
        "# Values are in following format:\n"
        "# TargetProfile = [name],[EM %],[Thermal %],[Kinetic %],[Explosive %],[Max velocity m/s],"
        "[Signature radius m],[Radius m]\n"
        "\n";
    for (const auto& p : profiles) {
        // Resists are stored as fractions and written as percentages, 0.25 as 25, and import
        // divides by 100 again. The raw name is used so that the categories go along with it.
        out += "TargetProfile = " + p->rawName + "," + formatOneDecimal(p->emAmount * 100) + "," +
               formatOneDecimal(p->thermalAmount * 100) + "," + formatOneDecimal(p->kineticAmount * 100) + "," +
               formatOneDecimal(p->explosiveAmount * 100) + "," + formatOneDecimal(p->maxVelocity()) + "," +
               formatOneDecimal(p->signatureRadius()) + "," + formatOneDecimal(p->radius()) + "\n";
    }
    // Drops the final line break; with no profiles only the header comment is left.
    return std::string(altrix::trimmed(out));
}

void TargetProfile::flushTo(SQLite::Database& db) {
    // Checked before anything is written, so the shared built-in profiles cannot reach the table.
    if (builtin) throw db::ReadOnlyException("built-in target profiles are never stored");
    // The values below are matched to these names by position, so a new column needs its value at
    // the same place in both lists.
    static constexpr db::Column columns[] = {"name", "emAmount", "thermalAmount", "kineticAmount", "explosiveAmount",
                                             "maxVelocity", "signatureRadius", "radius", "hp", "ownerID"};
    // The stored optionals are written, not the accessor results, so an unlimited signature radius
    // held as none is not turned into infinity on its way to the table.
    db::writeStampedRow(db, "targetResists", columns,
                        {rawName, emAmount, thermalAmount, kineticAmount, explosiveAmount,
                         db::optionalValue(storedMaxVelocity), db::optionalValue(storedSignatureRadius),
                         db::optionalValue(storedRadius), db::optionalValue(storedHp), db::optionalValue(ownerID)},
                        {ID, created, modified, *this});
    // lock() gives null for a profile that no shared_ptr owns, where shared_from_this would throw;
    // such a profile is written but not remembered.
    if (auto self = weak_from_this().lock()) db::rememberStored(self);
}

// Refuses built-in profiles before touching the table, as flushTo does, since their identifiers do
// not belong to stored rows.
void TargetProfile::deleteFrom(SQLite::Database& db) {
    if (builtin) throw db::ReadOnlyException("built-in target profiles are never deleted");
    db::deleteRow(db, "targetResists", ID);
}

}  // namespace morvast
