// References to windows that callbacks carry through worker threads: workers copy and drop
// them in any order while the main thread takes its own weak references to the same objects
// and destroys some of them. Each reference reads its object while it lives and null after;
// no worker touches an object's record of its weak references, and once every reference is
// dropped (the last ones a worker dropped, on the main thread's next turn) no object keeps one.
#include "gui/utils/crossThreadRef.h"
#include "tests/gui/guiSession.h"
#include "tests/support/testSeed.h"

#include <gtest/gtest.h>
#include <wx/event.h>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace altrix::gui {
namespace {

TEST(CrossThreadRef, CopiedAndDroppedOnWorkersWhileTheMainThreadUsesAndDestroysTheObjects) {
    test::guiSession();
    const std::uint32_t seed = test::testSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);

    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        constexpr int kObjects = 6;
        std::vector<std::unique_ptr<wxEvtHandler>> objects;
        for (int n = 0; n < kObjects; ++n) objects.push_back(std::make_unique<wxEvtHandler>());
        std::vector<wxEvtHandler*> addresses;
        for (const auto& object : objects) addresses.push_back(object.get());

        // The references handed to the workers, each with the object it names.
        std::mutex mutex;
        std::deque<CrossThreadRef<wxEvtHandler>> handed;
        std::atomic<bool> handing{true};
        std::vector<std::thread> workers;
        const int workerCount = 2 + static_cast<int>(random() % 3);
        for (int w = 0; w < workerCount; ++w)
            workers.emplace_back([&, workerSeed = random()] {
                std::mt19937 own(workerSeed);
                std::vector<CrossThreadRef<wxEvtHandler>> held;
                for (;;) {
                    {
                        std::lock_guard lock(mutex);
                        if (!handed.empty()) {
                            held.push_back(std::move(handed.front()));
                            handed.pop_front();
                        } else if (!handing && held.empty()) {
                            return;
                        }
                    }
                    // Copies made, moved and dropped in any order.
                    if (!held.empty()) {
                        const std::size_t at = own() % held.size();
                        switch (own() % 3) {
                            case 0: held.push_back(held[at]); break;
                            case 1: held[at] = CrossThreadRef<wxEvtHandler>(std::move(held.back())); held.pop_back(); break;
                            default: held.erase(held.begin() + static_cast<long>(at));
                        }
                    }
                }
            });

        // The main thread hands references over, reads its own, takes weak references of the
        // toolkit's and destroys objects meanwhile.
        std::vector<std::pair<int, CrossThreadRef<wxEvtHandler>>> kept;
        std::vector<bool> alive(kObjects, true);
        for (int step = 0; step < 3000; ++step) {
            const int n = static_cast<int>(random() % kObjects);
            switch (random() % 6) {
                case 0:
                case 1:
                    if (alive[n]) {
                        CrossThreadRef<wxEvtHandler> ref(objects[n].get());
                        if (random() % 2) kept.emplace_back(n, ref);
                        std::lock_guard lock(mutex);
                        handed.push_back(std::move(ref));
                    }
                    break;
                case 2:
                    if (alive[n]) {
                        wxWeakRef<wxEvtHandler> own(objects[n].get());
                        wxWeakRef<wxEvtHandler> copy(own);
                        EXPECT_EQ(copy.get(), addresses[n]);
                    }
                    break;
                case 3:
                    if (alive[n] && random() % 50 == 0) {
                        objects[n].reset();
                        alive[n] = false;
                    }
                    break;
                default:
                    if (!kept.empty()) {
                        const auto& [which, ref] = kept[random() % kept.size()];
                        EXPECT_EQ(ref.get(), alive[which] ? addresses[which] : nullptr) << "object " << which;
                    }
            }
        }
        {
            std::lock_guard lock(mutex);
            handing = false;
        }
        for (auto& worker : workers) worker.join();
        for (const auto& [which, ref] : kept)
            EXPECT_EQ(ref.get(), alive[which] ? addresses[which] : nullptr) << "object " << which;
        kept.clear();
        // What the workers dropped last goes on the main thread's next turns.
        ASSERT_TRUE(test::settle());
        for (int n = 0; n < kObjects; ++n)
            if (alive[n]) EXPECT_EQ(objects[n]->GetFirst(), nullptr) << "object " << n << " still has a weak reference";
    }
}

}  // namespace
}  // namespace altrix::gui
