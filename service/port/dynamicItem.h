#pragma once
// The mutation of a dynamic item that a chat link names, read from the game's web API.

#include "service/port/mutation.h"

#include <cstdint>
#include <string_view>

namespace altrix::service::port {

// Reads the web API's record of a dynamic item: the base item ("source_type_id"), the
// mutaplasmid's dynamic-item record ("mutator_type_id"; null where the game data has none)
// and every listed attribute value ("dogma_attributes"). std::runtime_error for a text that
// is not such a record.
Mutation readDynamicItem(std::string_view json);

// Asks the game's web API (default server, no character) for the dynamic item. Network,
// sign-on metadata and answer failures pass to the caller. Blocks: call it on a worker.
Mutation fetchDynamicItem(std::int64_t typeID, std::int64_t itemID);

}  // namespace altrix::service::port
