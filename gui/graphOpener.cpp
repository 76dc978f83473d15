/*
 * Keeps one opener for the whole program in a function-local static, empty until one is set.
 */
#include "gui/graphOpener.h"

namespace altrix::gui {
namespace {

GraphOpener& stored() {
    static GraphOpener opener;
    return opener;
}

}  // namespace

void setGraphOpener(GraphOpener opener) { stored() = std::move(opener); }

const GraphOpener& graphOpener() { return stored(); }

}  // namespace altrix::gui
