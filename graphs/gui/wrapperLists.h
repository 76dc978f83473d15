#pragma once
// The two lists of the graph window: the fits whose statistics are plotted (sources) and the
// fits and target profiles they are plotted against (targets). Each row wraps its item with
// its plot style; a new item gets the style used least.

#include "graphs/wrapper.h"
#include "gui/display.h"
#include "gui/graphLists.h"
#include "gui/multiSwitch.h"

#include <memory>
#include <string>
#include <vector>

namespace altrix::graphs {

class GraphFrame;

// Fits dropped from the ship browser arrive through DragTarget; the right-click menus act on the
// list through GraphList.
class BaseWrapperList : public gui::Display, public gui::DragTarget, public gui::GraphList {
public:
    BaseWrapperList(GraphFrame* graphFrame, wxWindow* parent, const std::vector<std::string>& columns);

    GraphFrame* graphFrame;
    // Fits first, then target profiles, each in insertion order: the rows and the plot order.
    std::vector<BaseWrapper*> wrappers() const;
    BaseWrapper* getWrapper(long row) const;
    std::vector<BaseWrapper*> getSelectedWrappers() const;
    bool containsFitID(int fitID) const;
    bool containsProfileID(int profileID) const;
    std::vector<int> getExistingFitIDs() const override;
    // The wrapper a row entry stands for (the columns' look-up).
    BaseWrapper* wrapperOfEntry(const gui::Entry& entry) const;

    // Wraps the fit with the least used style and appends it; nothing is refreshed.
    void appendItem(BaseWrapper::FitPtr fit);
    void addFit(BaseWrapper::FitPtr fit) override;
    void addFitsByIDs(const std::vector<int>& fitIDs) override;
    void addProfile(BaseWrapper::ProfilePtr) override {}
    void handleDrag(const std::string& kind, int fitID) override;
    void removeWrappers(const std::vector<BaseWrapper*>& wrappers);
    // The menus' side: their objects are this list's wrappers.
    void removeMenuObjects(const std::vector<gui::MenuObject>& objects) override;
    std::optional<gui::GraphListRow> rowOf(const gui::MenuObject& object) const override;
    std::vector<int> setResistMode(const std::vector<gui::MenuObject>& objects,
                                   service::TargetResistMode mode) override;
    void refreshExtraColumns(const std::vector<std::string>& specs);
    void refreshView();
    void updateView();
    // After a style pick: the rows and the graph show the new style.
    void OnLineStyleChange();

    void OnFitRenamed(int fitID);
    void OnFitChanged(const std::vector<int>& fitIDs);
    void OnFitRemoved(int fitID);
    void OnProfileRenamed(int profileID);
    void OnProfileChanged(int profileID);
    void OnProfileRemoved(int profileID);

protected:
    virtual std::unique_ptr<BaseWrapper> wrapFit(BaseWrapper::FitPtr fit) = 0;
    // The list's menu contexts ("graphFitList" or "graphTgtList") and its item context word.
    virtual std::string menuContext() const = 0;
    virtual std::string itemContext() const = 0;
    // The tooltip outside the rows.
    virtual wxString listTooltip() const = 0;
    void append(std::unique_ptr<BaseWrapper> wrapper);
    void drop(const std::vector<BaseWrapper*>& wrappers);
    // Drops the wrapper of that fit (or profile) when listed and refreshes the rows.
    void dropItem(bool fit, int itemID);
    std::vector<gui::Entry> entries() const;
    // The wrapper a menu object holds when it is one of this list's.
    BaseWrapper* heldWrapper(const gui::MenuObject& object) const;
    std::vector<std::string> defaultColumns_;
    std::vector<std::unique_ptr<BaseWrapper>> items_;

private:
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftDClick(wxMouseEvent& event);
    void kbEvent(wxKeyEvent& event);
    void spawnMenu(wxContextMenuEvent& event);
    void OnMouseMove(wxMouseEvent& event);
    void OnLeaveWindow(wxMouseEvent& event);
    long hoveredRow_ = -2;
    int hoveredColumn_ = -2;
    std::vector<gui::Entry> shown_;
};

class SourceWrapperList : public BaseWrapperList {
public:
    SourceWrapperList(GraphFrame* graphFrame, wxWindow* parent);
    std::vector<SourceWrapper*> sources() const;

protected:
    std::unique_ptr<BaseWrapper> wrapFit(BaseWrapper::FitPtr fit) override;
    std::string menuContext() const override { return "graphFitList"; }
    std::string itemContext() const override;
    wxString listTooltip() const override;
};

class TargetWrapperList : public BaseWrapperList {
public:
    TargetWrapperList(GraphFrame* graphFrame, wxWindow* parent);
    std::vector<TargetWrapper*> targets() const;
    void appendProfile(BaseWrapper::ProfilePtr profile);
    void addProfile(BaseWrapper::ProfilePtr profile) override;
    void OnResistModeChanged(const std::vector<int>& fitIDs);

protected:
    std::unique_ptr<BaseWrapper> wrapFit(BaseWrapper::FitPtr fit) override;
    std::string menuContext() const override { return "graphTgtList"; }
    std::string itemContext() const override;
    wxString listTooltip() const override;
    std::pair<service::GraphLightness, service::GraphLineStyle> nextStyle() const;
};

// Registers the columns "Graph Color", "Graph Lightness" and "Graph Line Style" once.
void registerGraphColumns();

}  // namespace altrix::graphs
