#pragma once
// The round trip every interface-level command owes: submitted to the fit's processor it
// applies, its undo brings the saved rows and the fit's objects back to what they were, and
// its redo brings back the rows of the first do. A refused command changes neither and is not
// kept.

#include "gui/fitCommands/command.h"
#include "tests/gui/fitCommands/savedRows.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace altrix::test {

// A description of the fit's objects the test compares before and after.
using ObjectsView = std::function<std::vector<std::string>()>;

inline void expectDoUndoRedo(int fitID, std::unique_ptr<fitCommands::Command> command, const ObjectsView& objects,
                             const std::function<void()>& checkDone = {}) {
    auto& processor = fitCommands::getCommandProcessor(fitID);
    const auto rowsBefore = savedRows(fitID);
    const auto objectsBefore = objects();
    const auto done = processor.doneCount();
    ASSERT_TRUE(processor.Submit(std::move(command))) << "do";
    EXPECT_EQ(processor.doneCount(), done + 1);
    if (checkDone) checkDone();
    const auto rowsDone = savedRows(fitID);
    const auto objectsDone = objects();
    EXPECT_NE(rowsDone, rowsBefore) << "the change reached the saved data";

    ASSERT_TRUE(processor.Undo()) << "undo";
    EXPECT_EQ(savedRows(fitID), rowsBefore) << "undo: saved rows";
    EXPECT_EQ(objects(), objectsBefore) << "undo: objects";

    ASSERT_TRUE(processor.Redo()) << "redo";
    EXPECT_EQ(savedRows(fitID), rowsDone) << "redo: saved rows";
    EXPECT_EQ(objects(), objectsDone) << "redo: objects";
    if (checkDone) checkDone();
}

inline void expectRefused(int fitID, std::unique_ptr<fitCommands::Command> command, const ObjectsView& objects) {
    auto& processor = fitCommands::getCommandProcessor(fitID);
    const auto rowsBefore = savedRows(fitID);
    const auto objectsBefore = objects();
    const auto kept = processor.GetCommands().size();
    const auto done = processor.doneCount();
    EXPECT_FALSE(processor.Submit(std::move(command)));
    EXPECT_EQ(processor.GetCommands().size(), kept) << "a refused command is not kept";
    EXPECT_EQ(processor.doneCount(), done);
    EXPECT_EQ(savedRows(fitID), rowsBefore);
    EXPECT_EQ(objects(), objectsBefore);
}

}  // namespace altrix::test
