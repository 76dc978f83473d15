#pragma once
// What the menus of fit-wide choices ask of the list they were opened from: lists that fits
// can be added to (the projected and command views, the graph lists), the graph target list
// that takes target profiles, and implant lists that take a whole implant set.

#include <memory>
#include <vector>

namespace morvast {
class Fit;
class Implant;
class TargetProfile;
}  // namespace morvast

namespace altrix::gui {

class FitListTarget {
public:
    virtual ~FitListTarget() = default;
    // The fits the list holds already.
    virtual std::vector<int> getExistingFitIDs() const = 0;
    virtual void addFitsByIDs(const std::vector<int>& fitIDs) = 0;
    virtual void addFit(std::shared_ptr<morvast::Fit> fit) = 0;
};

class ProfileListTarget {
public:
    virtual ~ProfileListTarget() = default;
    virtual void addProfile(std::shared_ptr<const morvast::TargetProfile> profile) = 0;
};

class ImplantListTarget {
public:
    virtual ~ImplantListTarget() = default;
    virtual void addImplants(const std::vector<std::shared_ptr<morvast::Implant>>& implants) = 0;
};

}  // namespace altrix::gui
