#include "service/port/importNotes.h"

#include <algorithm>
#include <cctype>

namespace altrix::service::port {

void ImportNotes::add(std::string note) {
    if (notes_.size() < kMaxNotes)
        notes_.push_back(std::move(note));
    else
        ++dropped_;
}

void ImportNotes::addAll(const ImportNotes& other, std::string_view prefix) {
    for (const auto& n : other.notes_) add(std::string(prefix) + n);
    dropped_ += other.dropped_;
}

std::string ImportNotes::text() const {
    std::string out;
    for (const auto& n : notes_) {
        if (!out.empty()) out += "\n";
        out += n;
    }
    if (dropped_ > 0) out += (out.empty() ? "(" : "\n(") + std::to_string(dropped_) + " more)";
    return out;
}

std::string noteQuote(std::string_view text) {
    constexpr std::size_t kLength = 80;
    if (text.size() <= kLength) return std::string(text);
    std::size_t cut = kLength;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xc0) == 0x80) --cut;
    return std::string(text.substr(0, cut)) + "...";
}

std::string renamedNote(std::string_view written, std::string_view current) {
    const bool same = written.size() == current.size() &&
                      std::equal(written.begin(), written.end(), current.begin(), [](char a, char b) {
                          return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
                      });
    if (same) return {};
    return "\"" + noteQuote(written) + "\" is now called " + std::string(current) + "; imported under its new name";
}

}  // namespace altrix::service::port
