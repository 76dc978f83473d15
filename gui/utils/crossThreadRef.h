#pragma once
// A weak reference to a window for a callback that a worker thread carries: the callback may be
// copied, moved and dropped on any thread, while the reference is made and read on the main
// thread only.
//
// The toolkit's own weak reference (wxWeakRef) links itself into a list that its window keeps,
// and each copy links a node of its own. That list is the main thread's: a copy made or dropped
// on a worker changes it while the main thread walks or changes it too, and the window's list is
// left broken (the toolkit's "removing invalid tracker node", then a crash). Here one toolkit
// reference is made on the main thread and shared; copies share it without touching the window,
// and whichever thread lets go of it last, it is dropped on the main thread.

#include <wx/app.h>
#include <wx/thread.h>
#include <wx/weakref.h>

#include <memory>

namespace altrix::gui {

template <class T>
class CrossThreadRef {
public:
    CrossThreadRef() = default;
    // Made on the main thread.
    explicit CrossThreadRef(T* object) : ref_(new wxWeakRef<T>(object), &dropOnMainThread) {}

    // The window while it lives, else null; read on the main thread only.
    T* get() const { return ref_ ? ref_->get() : nullptr; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }

private:
    static void dropOnMainThread(wxWeakRef<T>* ref) {
        if (wxThread::IsMain()) {
            delete ref;
            return;
        }
        // The main thread drops it at its next turn of the event loop. Without an application
        // (the program is ending) it stays: unlinking it here is what must not happen, and the
        // window it names is being taken down anyway.
        if (wxTheApp) wxTheApp->CallAfter([ref] { delete ref; });
    }

    std::shared_ptr<wxWeakRef<T>> ref_;
};

}  // namespace altrix::gui
