#pragma once
// Both pages of all fits the HTML export writes, read back as a paste is read and compared with
// the saved fits, fit for fit in page order: the full page gives back what an EFT text carries,
// the minimal page what a DNA string carries (no implants, boosters or cargo but charges; loaded
// charges come back in the cargo) and the name its link shows.

#include "morvast/db/saveddata/queries.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/cargo.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/fighter.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/implant.h"
#include "morvast/saveddata/module.h"
#include "morvast/saveddata/ship.h"
#include "service/htmlExport.h"
#include "service/port/port.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace altrix::test {

// What a page carries of a fit, in a form two fits compare by.
struct PageFit {
    std::string name;
    int ship = 0;
    // Each list sorted: the order a page writes them in is no part of the fit.
    std::vector<std::pair<int, int>> modules;  // item and loaded charge (0 for none)
    std::vector<std::pair<int, int>> drones;
    std::vector<std::pair<int, int>> fighters;
    std::map<int, std::int64_t> cargo;
    std::vector<int> implants;
    std::vector<int> boosters;

    bool operator==(const PageFit&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const PageFit& f) {
    out << '"' << f.name << "\" ship " << f.ship << " modules";
    for (auto [id, charge] : f.modules) out << ' ' << id << '/' << charge;
    out << " drones";
    for (auto [id, n] : f.drones) out << ' ' << id << 'x' << n;
    out << " fighters";
    for (auto [id, n] : f.fighters) out << ' ' << id << 'x' << n;
    out << " cargo";
    for (auto [id, n] : f.cargo) out << ' ' << id << 'x' << n;
    out << " implants";
    for (int id : f.implants) out << ' ' << id;
    out << " boosters";
    for (int id : f.boosters) out << ' ' << id;
    return out;
}

// What the full page's EFT text carries.
inline PageFit asEftText(const morvast::Fit& fit) {
    PageFit f;
    f.name = fit.name;
    f.ship = fit.ship()->item()->ID;
    for (const auto& m : fit.modules)
        if (m && !m->isEmpty()) f.modules.emplace_back(m->item()->ID, m->charge() ? m->charge()->ID : 0);
    for (const auto& d : fit.drones) f.drones.emplace_back(d->item()->ID, d->amount);
    for (const auto& s : fit.fighters) f.fighters.emplace_back(s->item()->ID, s->amount());
    for (const auto& c : fit.cargo) f.cargo[c->item()->ID] += c->amount;
    for (const auto& i : fit.implants) f.implants.push_back(i->item()->ID);
    for (const auto& b : fit.boosters) f.boosters.push_back(b->item()->ID);
    std::sort(f.modules.begin(), f.modules.end());
    for (auto* list : {&f.drones, &f.fighters}) std::sort(list->begin(), list->end());
    for (auto* list : {&f.implants, &f.boosters}) std::sort(list->begin(), list->end());
    return f;
}

// What the minimal page's DNA string carries.
inline PageFit asDnaString(const morvast::Fit& fit) {
    auto f = asEftText(fit);
    std::map<int, std::int64_t> charges;
    for (auto& [id, charge] : f.modules) charge = 0;
    std::sort(f.modules.begin(), f.modules.end());
    for (const auto& m : fit.modules)
        if (m && !m->isEmpty() && m->charge()) charges[m->charge()->ID] += std::max(1, m->numCharges());
    for (const auto& c : fit.cargo) {
        const auto category = c->item()->category();
        if (category && category->name == "Charge") charges[c->item()->ID] += c->amount;
    }
    f.cargo = charges;
    f.implants.clear();
    f.boosters.clear();
    return f;
}

// The saved fits in the order of the pages, as the export loads them.
inline std::vector<std::shared_ptr<morvast::Fit>> savedFitsInPageOrder() {
    std::vector<std::shared_ptr<morvast::Fit>> fits;
    for (const auto& group : service::htmlFitOrder())
        for (const auto& ship : group.ships)
            for (const auto& fit : ship.fits) fits.push_back(morvast::db::getFit(fit.fitID));
    return fits;
}

// Writes both pages of all saved fits and reads each back. With `quiet` the readers may not
// note anything either.
inline void expectPagesReadBackFitForFit(bool quiet) {
    const auto saved = savedFitsInPageOrder();
    ASSERT_FALSE(saved.empty());
    const auto order = service::htmlFitOrder();
    const auto full = service::generateFullHtml(order, std::chrono::system_clock::now(), {}, nullptr);
    const auto minimal = service::generateMinimalHtml(order, {}, nullptr);
    ASSERT_TRUE(full && minimal);
    const struct {
        const char* name;
        const std::string& text;
        const char* format;
        PageFit (*carried)(const morvast::Fit&);
    } pages[] = {{"full page", *full, "EFT", asEftText}, {"minimal page", *minimal, "DNA", asDnaString}};
    for (const auto& page : pages) {
        SCOPED_TRACE(page.name);
        const auto read = service::Port::importAuto(page.text);
        ASSERT_TRUE(read) << page.text;
        EXPECT_EQ(read->format, page.format);
        if (quiet) {
            EXPECT_EQ(read->notes, "");
        }
        ASSERT_EQ(read->fits.size(), saved.size()) << read->notes;
        for (std::size_t i = 0; i < saved.size(); ++i) {
            ASSERT_TRUE(saved[i] && read->fits[i]) << "fit " << i << ": " << read->notes;
            EXPECT_EQ(page.carried(*read->fits[i]), page.carried(*saved[i])) << "fit " << i << ": " << read->notes;
        }
    }
}

}  // namespace altrix::test
