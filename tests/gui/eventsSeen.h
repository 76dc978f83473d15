#pragma once
// Counts the events of one type that one window sends, whichever handler takes them.

#include <wx/event.h>
#include <wx/eventfilter.h>
#include <wx/window.h>

namespace altrix::test {

class EventsSeen : public wxEventFilter {
public:
    EventsSeen(wxWindow* source, wxEventType type) : source_(source), type_(type) { wxEvtHandler::AddFilter(this); }
    ~EventsSeen() override { wxEvtHandler::RemoveFilter(this); }
    EventsSeen(const EventsSeen&) = delete;
    EventsSeen& operator=(const EventsSeen&) = delete;

    int FilterEvent(wxEvent& event) override {
        if (event.GetEventType() == type_ && event.GetEventObject() == source_) ++count;
        return Event_Skip;
    }
    int count = 0;

private:
    wxWindow* source_;
    wxEventType type_;
};

}  // namespace altrix::test
