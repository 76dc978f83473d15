#pragma once
// The source fit's own webs, target painters and scramblers acting on the target before
// damage application: the target's tackled speed and the factor of its signature radius.

#include "graphs/data/base/graph.h"

#include <optional>
#include <string>
#include <vector>

namespace morvast {
class Module;
}

namespace altrix::graphs {

// A web or painter on a module (it does not move).
struct ModProjData {
    double boost = 0;  // percent: negative for a web, positive for a painter
    double optimal = 0;
    double falloff = 0;
    std::string stackingGroup = "default";
    std::optional<int> resAttrID;
};

// A web or painter on a drone or fighter squadron, with the carrier's speed and radius.
struct MobileProjData : ModProjData {
    double speed = 0;
    double radius = 0;
};

template <class T>
struct WebsAndPainters {
    std::vector<T> webs;
    std::vector<T> painters;
};

struct ProjectedRecord {
    std::optional<WebsAndPainters<ModProjData>> modules;
    std::optional<WebsAndPainters<MobileProjData>> drones;
    std::optional<WebsAndPainters<MobileProjData>> fighters;
};

// The source fits' web and painter lists, built on first request.
class ProjectedDataCache : public FitDataCache<ProjectedRecord> {
public:
    const WebsAndPainters<ModProjData>& getProjModData(const SourceWrapper& src);
    const WebsAndPainters<MobileProjData>& getProjDroneData(const SourceWrapper& src);
    const WebsAndPainters<MobileProjData>& getProjFighterData(const SourceWrapper& src);
};

// The largest range of the source's active scramblers; none without one.
std::optional<double> getScramRange(const SourceWrapper& src);
// The target fit's active microwarpdrives and micro jump drives; none for a profile.
std::vector<morvast::Module*> getScrammables(const TargetWrapper& tgt);

double getTackledSpeed(const SourceWrapper& src, const TargetWrapper& tgt, double currentUntackledSpeed,
                       std::optional<double> srcScramRange, const std::vector<morvast::Module*>& tgtScrammables,
                       const std::vector<ModProjData>& webMods, const std::vector<MobileProjData>& webDrones,
                       const std::vector<MobileProjData>& webFighters, std::optional<double> distance);

// A target whose signature radius is 0 is not made larger: factor 1.
double getSigRadiusMult(const SourceWrapper& src, const TargetWrapper& tgt, double tgtSpeed,
                        std::optional<double> srcScramRange, const std::vector<morvast::Module*>& tgtScrammables,
                        const std::vector<ModProjData>& tpMods, const std::vector<MobileProjData>& tpDrones,
                        const std::vector<MobileProjData>& tpFighters, std::optional<double> distance);

}  // namespace altrix::graphs
