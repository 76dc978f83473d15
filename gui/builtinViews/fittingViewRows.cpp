#include "gui/builtinViews/fittingViewRows.h"

#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "service/fit.h"
#include "service/settings.h"

#include <algorithm>

namespace altrix::gui {

namespace {

int slotOrder(morvast::FittingSlot slot) {
    using S = morvast::FittingSlot;
    switch (slot) {
        case S::SUBSYSTEM: return 0;
        case S::HIGH: return 1;
        case S::MED: return 2;
        case S::LOW: return 3;
        case S::RIG: return 4;
        case S::SERVICE: return 5;
        default: return 6;
    }
}

}  // namespace

std::vector<FittingRow> generateMods(const morvast::Fit& fit, bool rackSlots, bool rackLabels) {
    std::vector<morvast::Module*> sorted;
    std::vector<int> positions;
    int index = 0;
    for (const auto& mod : fit.modules) {
        sorted.push_back(mod.get());
        positions.push_back(index++);
    }
    std::vector<std::size_t> order(sorted.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return slotOrder(sorted[a]->slot()) < slotOrder(sorted[b]->slot());
    });

    std::vector<FittingRow> rows;
    if (rackSlots) {
        std::optional<morvast::FittingSlot> current;
        if (!rackLabels && !order.empty()) current = sorted[order.front()]->slot();
        for (std::size_t i : order) {
            auto* mod = sorted[i];
            if (!current || *current != mod->slot()) {
                current = mod->slot();
                int num = static_cast<int>(std::count_if(sorted.begin(), sorted.end(),
                                                         [&](const morvast::Module* m) { return m->slot() == mod->slot(); }));
                rows.emplace_back(Rack{mod->slot(), num});
            }
            rows.emplace_back(mod);
        }
    } else {
        for (std::size_t i : order) rows.emplace_back(sorted[i]);
    }
    if (fit.mode()) {
        if (rackSlots) rows.emplace_back(Rack{morvast::FittingSlot::MODE, std::nullopt});
        rows.emplace_back(fit.mode());
    }
    return rows;
}

bool fittingOption(const char* name, bool fallback) {
    try {
        auto value = service::Fit::getInstance().serviceFittingOptions()->get(name);
        return value.is_boolean() ? value.get<bool>() : fallback;
    } catch (const std::exception&) {
        return fallback;
    }
}

}  // namespace altrix::gui
