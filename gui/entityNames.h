#pragma once
// The window-free rules of the editors of named things: which names the name dialogs refuse
// and why, how a character's displayed name loses its clone mark, and how a line of an
// imported skill list is read.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace altrix::gui {

// The reason a new name is refused (`blankMessage` for a text that is empty once trimmed,
// `takenMessage` when it equals one of `taken`), or none when it is accepted.
std::optional<std::string> nameRefusal(std::string_view text, const std::vector<std::string>& taken,
                                       std::string_view blankMessage, std::string_view takenMessage);

// The character name dialog's rule, over the displayed names of every character.
std::optional<std::string> characterNameRefusal(std::string_view text, const std::vector<std::string>& displayedNames);

// A name without the trailing blanks, "(", "α" and ")" that a clone mark leaves.
std::string withoutCloneMark(std::string_view name);

// A whole number from arabic digits or, failing that, from a roman numeral in capitals;
// std::invalid_argument for anything else.
int arabicOrRomanToInt(std::string_view text);

// One line of a skill list: the skill name and the level, split at the last run of white
// space; std::invalid_argument naming the fault for a line that cannot be read.
std::pair<std::string, int> parseSkillLine(std::string_view line);

}  // namespace altrix::gui
