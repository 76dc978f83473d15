#pragma once
// Replacing a file's whole content so that a reader sees the old file or the new one, never a
// part: the content goes to a new temporary file beside it (created exclusively, readable and
// writable by the owner only from its creation), is flushed to the disk with the folder, and
// then takes the file's place. A failure removes the temporary file and throws.

#include <filesystem>
#include <string_view>

namespace altrix {

void writeFileAtomically(const std::filesystem::path& file, std::string_view content);

}  // namespace altrix
