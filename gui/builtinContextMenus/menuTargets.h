#pragma once
// What the menus of fit-wide choices ask of the list they were opened from: lists that fits
// can be added to (the projected and command views, the graph lists), the graph target list
// that takes target profiles, and implant lists that take a whole implant set.

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class wxWindow;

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

// What the menus read and change of the rows of the graph lists, which wrap a fit or a target
// profile; the graph window's lists fill these in. Unset: no row is a graph row.
struct GraphRows {
    // The fit a row wraps, or null (a profile row, or no graph row).
    std::function<morvast::Fit*(const std::any& row)> fitOf;
    // The resist mode of a target row that wraps a fit; none for other rows.
    std::function<std::optional<int>(const std::any& row)> resistModeOf;
    // Gives a target row that wraps a fit the mode; true when its mode changed.
    std::function<bool(const std::any& row, int mode)> setResistMode;
    // After modes changed: the list and its graph drop those fits' results and redraw.
    std::function<void(wxWindow* list, const std::vector<int>& fitIDs)> resistModeChanged;
};
GraphRows& graphRows();

}  // namespace altrix::gui
