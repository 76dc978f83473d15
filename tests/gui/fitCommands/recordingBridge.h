/*
 * Records fit changes and in-place item changes in the order they are posted, so a test can
 * compare them afterwards. Both ways of announcing a fit change end in one list, and the base
 * bridge still receives each of them as a plain event.
 */
#pragma once
// The test interface bridge, also keeping the action word and item identifiers of FitChanged.

#include "tests/service/fakeUiBridge.h"
#include "tests/support/scopedUiBridge.h"

#include <any>
#include <ostream>
#include <string>
#include <vector>

namespace altrix::test {

class RecordingUiBridge : public FakeUiBridge {
public:
    struct FitChange {
        std::vector<int> fitIDs;
        std::string action;  // empty for a plain event
        std::vector<int> typeIDs;
        bool operator==(const FitChange&) const = default;
        // GoogleTest finds this by argument-dependent lookup and uses it to print a change in a
        // failed comparison.
        friend void PrintTo(const FitChange& change, std::ostream* out) {
            *out << "{fits";
            for (int id : change.fitIDs) *out << " " << id;
            *out << ", \"" << change.action << "\",";
            for (int id : change.typeIDs) *out << " " << id;
            *out << "}";
        }
    };

    void postEvent(const std::string& name, const std::vector<int>& fitIDs) override {
        FakeUiBridge::postEvent(name, fitIDs);
        if (name == "FitChanged") changes.push_back({fitIDs, {}, {}});
    }
    void postFitChanged(const std::vector<int>& fitIDs, const std::string& action,
                        const std::vector<int>& typeIDs) override {
        // The base version is named explicitly: a call to this class's own postEvent would record
        // the change twice, once without its action.
        FakeUiBridge::postEvent("FitChanged", fitIDs);
        changes.push_back({fitIDs, action, typeIDs});
    }

    void postItemChangedInplace(int fitID, const std::any& oldObject, const std::any& newObject) override {
        // Kept here only; the base bridge is not called.
        inplace.push_back({fitID, oldObject, newObject});
    }

    struct InplaceChange {
        int fitID;
        std::any oldObject, newObject;
    };

    std::vector<FitChange> changes;
    std::vector<InplaceChange> inplace;
};

using ScopedRecordingUiBridge = ScopedUiBridge<RecordingUiBridge>;

}  // namespace altrix::test
