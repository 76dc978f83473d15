#pragma once
// The statistics record of one fit for an outside fleet simulator: hull figures, defences,
// navigation, capacitor, firepower per weapon group, drones and fighters, projected and
// repair modules, the fitted items, and how strongly the hull's bonuses raise weapon output.
// The live fit is only read: what the record needs changed (a propulsion module at online,
// an ancillary booster without its charge, an extra microwarpdrive) is changed for a moment
// and put back on every way out, exceptions included, and the hull's bonuses are measured on
// a separate probe fit.

#include <functional>
#include <memory>
#include <string>

namespace morvast {
class Fit;
}

namespace altrix::service::port {

class EfsPort {
public:
    static constexpr double version = 0.06;

    // The record as one line of JSON. `typeNotFitFlag` above 0 names the record by the fit
    // alone and adds the speed with a temporary microwarpdrive. With a callback the text is
    // handed to it and an empty text returned. Numbers that are infinite or not a number are
    // written as null.
    static std::string exportEfs(const std::shared_ptr<morvast::Fit>& fit, int typeNotFitFlag = 0,
                                 const std::function<void(const std::string&)>& callback = {});

    // The size class of a hull group ("Frigate", ..., or "ShipSize not found for groupID: N").
    static std::string shipSize(int groupID, std::string_view groupName);
};

}  // namespace altrix::service::port
