#pragma once
// The store operations of one handler call, taken down while it runs so that the call can be
// made again by making the same operations, without evaluating the line again.
//
// A call can be made again so only when everything it read is fixed while the fit's items,
// the character's skills and the game data stay the same: the carrier skill's item and level,
// the ship's item, which members the fit's lists hold and their items. Any other read (a
// modified value, a store's content, another skill's level, a resistance) or any other kind
// of write (the fit's recorders, reload settings) marks the call as one that must run again.

#include "morvast/effects/handlerEnv.h"

#include <vector>

namespace morvast {
class EffectCarrier;
}

namespace morvast::effects {

// One store operation: on `member`'s part's store, or on the ship's store when `member` is
// null. Stores are looked up again when the operation is made again.
struct RecordedWrite {
    EffectCarrier* member = nullptr;
    Part part = Part::Item;
    StoreOp op;
};

struct CallRecording {
    std::vector<RecordedWrite>* writes = nullptr;  // where the call's operations are added
    bool replayable = true;
    int environments = 0;  // handler environments made during the call (one when it ran a line)
};

// The recording of the calling thread's current handler call, or null (the usual case).
CallRecording* currentCallRecording();

// Records the handler calls the calling thread makes while it lives.
class RecordingCall {
public:
    explicit RecordingCall(CallRecording& recording);
    ~RecordingCall();
    RecordingCall(const RecordingCall&) = delete;
    RecordingCall& operator=(const RecordingCall&) = delete;

private:
    CallRecording* previous_;
};

}  // namespace morvast::effects
