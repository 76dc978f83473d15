/*
 * Links the stage events to their wxWidgets event types and turns a stage request into the
 * matching event. makeStageEvent picks by the request's stage number, checks that its data holds
 * the type this stage needs, and returns a heap object that carries a copy of the value.
 */
#include "gui/builtinShipBrowser/events.h"

namespace altrix::gui {

wxDEFINE_EVENT(EVT_SB_STAGE1_SEL, Stage1Selected);
wxDEFINE_EVENT(EVT_SB_STAGE2_SEL, Stage2Selected);
wxDEFINE_EVENT(EVT_SB_STAGE3_SEL, Stage3Selected);
wxDEFINE_EVENT(EVT_SB_SEARCH_SEL, SearchSelected);
wxDEFINE_EVENT(EVT_SB_IMPORT_SEL, ImportSelected);

Stage1Selected::Stage1Selected() : wxEvent(0, EVT_SB_STAGE1_SEL) {}
Stage2Selected::Stage2Selected(int id) : wxEvent(0, EVT_SB_STAGE2_SEL), categoryID(id) {}
Stage3Selected::Stage3Selected(int id, bool b) : wxEvent(0, EVT_SB_STAGE3_SEL), shipID(id), back(b) {}
SearchSelected::SearchSelected(std::string t, bool b) : wxEvent(0, EVT_SB_SEARCH_SEL), text(std::move(t)), back(b) {}
ImportSelected::ImportSelected(FitListPtr f, bool b) : wxEvent(0, EVT_SB_IMPORT_SEL), fits(std::move(f)), back(b) {}

wxEvent* makeStageEvent(const StageRequest& request) {
    switch (request.stage) {
        case 2:
            if (auto id = std::get_if<int>(&request.data)) return new Stage2Selected(*id);
            break;
        case 3:
            if (auto id = std::get_if<int>(&request.data)) return new Stage3Selected(*id, request.back);
            break;
        case 4:
            if (auto text = std::get_if<std::string>(&request.data)) return new SearchSelected(*text, request.back);
            break;
        case 5:
            if (auto list = std::get_if<FitListPtr>(&request.data)) return new ImportSelected(*list, request.back);
            break;
        default: break;
    }
    // Stage 1, an unknown stage and data of the wrong type end here, so the result is never null:
    // stage 3 holding a string, for example, asks for the ship groups.
    return new Stage1Selected();
}

}  // namespace altrix::gui
