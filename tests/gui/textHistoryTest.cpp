// The undo history of a text field, without a window: typing kept as steps of whole words,
// Backspace and Delete runs, redo, and a text the program replaced unseen.
#include "gui/textHistory.h"
#include "gui/textUndo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace altrix::gui;

namespace {

// Feeds the history every text a field holds while a player types `typed` one character at a
// time from `start`.
void type(TextHistory& history, std::string text, const std::string& typed) {
    for (char c : typed) {
        text += c;
        history.changed(text);
    }
}

// Undoes until nothing is left; the texts passed on the way.
std::vector<std::string> undoAll(TextHistory& history) {
    std::vector<std::string> seen;
    while (auto text = history.undo(history.current())) seen.push_back(*text);
    return seen;
}

TEST(TextHistory, TypingIsUndoneWordByWordAndRedoneInOrder) {
    TextHistory history;
    EXPECT_FALSE(history.canUndo());
    type(history, "", "first words here");
    EXPECT_EQ(undoAll(history), (std::vector<std::string>{"first words ", "first ", ""}));
    EXPECT_FALSE(history.canUndo());
    ASSERT_TRUE(history.canRedo());
    EXPECT_EQ(history.redo(""), "first ");
    EXPECT_EQ(history.redo("first "), "first words ");
    EXPECT_EQ(history.redo("first words "), "first words here");
    EXPECT_FALSE(history.redo("first words here").has_value());
}

TEST(TextHistory, DeletingRunsAreOneStepAndAChangeAfterUndoDropsTheRedo) {
    struct Case {
        const char* what;
        std::vector<std::string> texts;  // what the field holds after each key, from "abcdef"
        std::vector<std::string> undone;
    };
    const Case cases[] = {
        {"Backspace run", {"abcde", "abcd", "abc"}, {"abcdef"}},
        {"Delete run at the start", {"bcdef", "cdef", "def"}, {"abcdef"}},
        {"Backspace then typing", {"abcde", "abcd", "abcdX"}, {"abcd", "abcdef"}},
        {"deletions at two places", {"abcde", "bcde"}, {"abcde", "abcdef"}},
        {"a pasted word replacing a selection", {"abXYZef"}, {"abcdef"}},
    };
    for (const Case& c : cases) {
        TextHistory history("abcdef");
        for (const auto& text : c.texts) history.changed(text);
        EXPECT_EQ(undoAll(history), c.undone) << c.what;
    }
    // Typing after an undo: the undone text cannot come back.
    TextHistory history("");
    type(history, "", "one two");
    EXPECT_EQ(history.undo("one two"), "one ");
    history.changed("one x");
    EXPECT_FALSE(history.canRedo());
    EXPECT_EQ(history.undo("one x"), "one ");
}

// A text the program put into the field without telling the history (another fit's notes
// loaded) is never replaced by a text of the earlier document.
TEST(TextHistory, ATextReplacedUnseenStartsTheHistoryOver) {
    TextHistory history("");
    type(history, "", "notes of fit one");
    EXPECT_FALSE(history.undo("notes of fit two").has_value());
    EXPECT_EQ(history.current(), "notes of fit two");
    EXPECT_FALSE(history.canUndo());
    type(history, "notes of fit two", "!");
    EXPECT_EQ(history.undo("notes of fit two!"), "notes of fit two");

    history.reset("loaded");
    EXPECT_FALSE(history.canUndo());
    EXPECT_FALSE(history.canRedo());
}

// Positions count bytes: a Backspace run over a character of several bytes stays one step.
TEST(TextHistory, ABackspaceRunOverWideCharactersIsOneStep) {
    TextHistory history("Ab\xC3\xA9");  // "Abé"
    history.changed("Ab");
    history.changed("A");
    EXPECT_EQ(undoAll(history), (std::vector<std::string>{"Ab\xC3\xA9"}));
    // One wide character replaced by another is a step of its own, undone to the whole first.
    history.changed("Ab\xC3\xA8");  // "Abè"
    EXPECT_EQ(history.undo("Ab\xC3\xA8"), "Ab\xC3\xA9");
}

TEST(TextHistory, KeepsAtMostItsLimitOfSteps) {
    TextHistory history("", 3);
    std::string text;
    for (const char* word : {"a ", "b ", "c ", "d ", "e "}) {
        text += word;
        history.changed(text);
    }
    EXPECT_EQ(undoAll(history), (std::vector<std::string>{"a b c d ", "a b c ", "a b "}));
}

TEST(UndoKeys, ControlZYAndShiftZ) {
    struct Case {
        bool control, shift, alt;
        int key;
        UndoKey expected;
    };
    const Case cases[] = {
        {true, false, false, 'Z', UndoKey::Undo},  {true, true, false, 'Z', UndoKey::Redo},
        {true, false, false, 'Y', UndoKey::Redo},  {true, true, false, 'Y', UndoKey::None},
        {false, false, false, 'Z', UndoKey::None}, {true, false, true, 'Z', UndoKey::None},
        {true, false, false, 'C', UndoKey::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(undoKeyOf(c.control, c.shift, c.alt, c.key), c.expected)
            << c.control << c.shift << c.alt << static_cast<char>(c.key);
}

}  // namespace
