#pragma once
// A list that takes a whole implant set at once ("Apply Implant Set" hands the set to it).

#include <memory>
#include <vector>

namespace morvast {
class Implant;
}

namespace altrix::gui {

class ImplantSetReceiver {
public:
    virtual ~ImplantSetReceiver() = default;
    virtual void addImplants(const std::vector<std::shared_ptr<morvast::Implant>>& implants) = 0;
};

}  // namespace altrix::gui
