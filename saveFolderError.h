#pragma once
// A save folder that can be neither found nor made: its path is a file, or leads through one,
// or the folder cannot be created; or one that cannot be locked against a second program. The
// message says so in the player's words.

#include <stdexcept>

namespace altrix {

struct UnusableSaveFolder : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace altrix
