#pragma once
// Today's date as the program's dated logs carry it in their names (altrix_<date>.log).

#include <ctime>
#include <string>

namespace altrix::test {

inline std::string todaysLogDate() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char date[16];
    std::strftime(date, sizeof date, "%Y-%m-%d", &local);
    return date;
}

}  // namespace altrix::test
