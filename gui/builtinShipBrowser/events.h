#pragma once
// The ship browser's stage events: posted to the browser panel by its navigation bar, race
// selector and rows (and by the main window after an import, and the "Open in Fitting
// Browser" menu item), each asking it to show one of its lists.

#include "gui/builtinShipBrowser/shipBrowserModel.h"

#include <wx/event.h>

#include <string>

namespace altrix::gui {

// The ship groups.
class Stage1Selected : public wxEvent {
public:
    Stage1Selected();
    wxEvent* Clone() const override { return new Stage1Selected(*this); }
};

// The ships of a group.
class Stage2Selected : public wxEvent {
public:
    explicit Stage2Selected(int categoryID);
    wxEvent* Clone() const override { return new Stage2Selected(*this); }
    int categoryID;
};

// The fits of a ship; `back` records the stage being left in the browse history.
class Stage3Selected : public wxEvent {
public:
    explicit Stage3Selected(int shipID, bool back = false);
    wxEvent* Clone() const override { return new Stage3Selected(*this); }
    int shipID;
    bool back;
};

// The results of a fit and ship search; `back` is true when a search is repeated.
class SearchSelected : public wxEvent {
public:
    SearchSelected(std::string text, bool back);
    wxEvent* Clone() const override { return new SearchSelected(*this); }
    std::string text;
    bool back;
};

// A given list of fits (recent or just imported); the list object itself travels.
class ImportSelected : public wxEvent {
public:
    explicit ImportSelected(FitListPtr fits, bool back = false);
    wxEvent* Clone() const override { return new ImportSelected(*this); }
    FitListPtr fits;
    bool back;
};

wxDECLARE_EVENT(EVT_SB_STAGE1_SEL, Stage1Selected);
wxDECLARE_EVENT(EVT_SB_STAGE2_SEL, Stage2Selected);
wxDECLARE_EVENT(EVT_SB_STAGE3_SEL, Stage3Selected);
wxDECLARE_EVENT(EVT_SB_SEARCH_SEL, SearchSelected);
wxDECLARE_EVENT(EVT_SB_IMPORT_SEL, ImportSelected);

// The event that asks for the request's stage (a new object for wxQueueEvent).
wxEvent* makeStageEvent(const StageRequest& request);

}  // namespace altrix::gui
