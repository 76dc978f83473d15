#pragma once
// What the implant-set menu asks of the implant list of the character editor: a list that takes
// a whole implant set. (The graph window's lists are reached through GraphList.)

#include <memory>
#include <vector>

namespace morvast {
class Implant;
}  // namespace morvast

namespace altrix::gui {

class ImplantListTarget {
public:
    virtual ~ImplantListTarget() = default;
    virtual void addImplants(const std::vector<std::shared_ptr<morvast::Implant>>& implants) = 0;
};

}  // namespace altrix::gui
