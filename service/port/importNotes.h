#pragma once
// What a fit reader tells the player about what it changed or left out: unknown names, entries
// it could not use, counts it held back, items found under their new names. Every reader adds
// to one of these; the window shows them after the import.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace altrix::service::port {

// At most this many notes are kept for one import; the rest are counted.
inline constexpr std::size_t kMaxNotes = 50;

class ImportNotes {
public:
    void add(std::string note);
    // Adds each of another's notes with `prefix` before it (a file's or a fit's name).
    void addAll(const ImportNotes& other, std::string_view prefix = {});
    const std::vector<std::string>& list() const { return notes_; }
    std::size_t dropped() const { return dropped_; }
    bool empty() const { return notes_.empty() && dropped_ == 0; }
    // The notes, one a line, with a last line counting those left out.
    std::string text() const;

private:
    std::vector<std::string> notes_;
    std::size_t dropped_ = 0;
};

// Adds to `notes` when there are any: a shorthand for the readers, whose notes are optional.
inline void note(ImportNotes* notes, std::string text) {
    if (notes) notes->add(std::move(text));
}

// A text as a note quotes it: cut to its first 80 bytes (whole UTF-8 characters), with
// "..." when cut; its control characters written as a backslash, "u" and four hex digits.
std::string noteQuote(std::string_view text);

// The note for an entry left out for its count, written `count`: "`label`: the count -3 of
// Hammerhead II is below zero; left out" for a negative whole number, else "... the count
// "five" of Hammerhead II is no whole number; left out".
std::string badCountNote(std::string_view label, std::string_view count, std::string_view typeName);

// The note for a module given a quantity (`written`, as the text has it) other than 1, read as
// one module all the same; none when the quantity reads as 1.
std::optional<std::string> moduleQuantityNote(std::string_view label, std::string_view written, std::string_view typeName);

// The note for an item looked up by a name that is an old one: found under its current name.
// Empty when the names agree (letter case aside).
std::string renamedNote(std::string_view written, std::string_view current);

}  // namespace altrix::service::port
