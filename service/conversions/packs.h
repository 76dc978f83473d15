#pragma once
// The rename packs, one per game release or occasion. Adding a release's renames means adding
// one pack to the list in packs.cpp; the merge finds every pack listed there.

#include <span>
#include <utility>

namespace altrix::service::conversions {

struct Pack {
    const char* name;
    std::span<const std::pair<const char*, const char*>> pairs;  // old name, new name
};

std::span<const Pack> allPacks();

}  // namespace altrix::service::conversions
