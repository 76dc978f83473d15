#include "service/port/html.h"

#include "morvast/gamedata.h"
#include "morvast/saveddata/ship.h"
#include "service/port/detect.h"
#include "service/port/dna.h"
#include "service/port/eft.h"
#include "service/port/port.h"
#include "service/port/text.h"
#include "utils/text.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <utility>

namespace altrix::service::port {
namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char p, char c) { return p == lower(c); });
}

// The character a numeric character reference at the start of `text` stands for ("&#66;",
// "&#x42;"), as UTF-8, and the reference's length; none for no such reference, or one that
// names no character (zero, a surrogate, beyond U+10FFFF).
std::optional<std::pair<std::string, std::size_t>> numericReference(std::string_view text) {
    const bool hex = text.size() > 2 && (text[2] == 'x' || text[2] == 'X');
    std::size_t i = hex ? 3 : 2;
    std::uint32_t code = 0;
    const std::size_t digitsStart = i;
    for (; i < text.size() && i - digitsStart < 8; ++i) {
        const char c = text[i];
        int digit = -1;
        if (isDigit(c)) digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit < 0) break;
        code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
    }
    if (i == digitsStart || i >= text.size() || text[i] != ';') return std::nullopt;
    if (code == 0 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return std::nullopt;
    std::string utf8;
    appendUtf8(utf8, code);
    return std::make_pair(std::move(utf8), i + 1);
}

// Appends `text` to `out` with the common and the numeric character references read; any
// other "&" stays as it is. With `blankRun` (whether `out` ends in a blank written as such) each
// run of blanks written in the text becomes one blank, as a browser shows it, while a blank
// written as a character reference ("&nbsp;") is kept, as a browser keeps it.
void appendDecoded(std::string_view text, std::string& out, bool* blankRun = nullptr) {
    static constexpr std::pair<std::string_view, std::string_view> kReferences[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&apos;", "'"}, {"&nbsp;", " "}, {"&amp;", "&"}};
    auto written = [&](std::string_view part) {
        if (!blankRun) {
            out.append(part);
            return;
        }
        for (char c : part) {
            if (!isSpace(c))
                out += c;
            else if (!*blankRun)
                out += ' ';
            *blankRun = isSpace(c);
        }
    };
    auto referenced = [&](std::string_view character) {
        out.append(character);
        if (blankRun) *blankRun = false;
    };
    for (std::size_t i = 0; i < text.size();) {
        const auto amp = text.find('&', i);
        written(text.substr(i, amp == std::string_view::npos ? std::string_view::npos : amp - i));
        if (amp == std::string_view::npos) return;
        i = amp;
        if (text.substr(i + 1, 1) == "#") {
            if (const auto read = numericReference(text.substr(i))) {
                referenced(read->first);
                i += read->second;
                continue;
            }
        }
        const auto* known = std::find_if(std::begin(kReferences), std::end(kReferences),
                                         [&](const auto& r) { return text.substr(i, r.first.size()) == r.first; });
        if (known != std::end(kReferences)) {
            referenced(known->second);
            i += known->first.size();
        } else {
            written("&");
            ++i;
        }
    }
}

// The DNA string an "href" links to: "fitting:" and the string, or a web address whose query
// holds "fit=dna:" and the string; none for any other address.
std::optional<std::string> linkedDna(std::string_view href) {
    href = trim(href);
    auto whole = [](std::string_view dna) -> std::optional<std::string> {
        const auto length = matchDnaString(dna);
        if (length == 0 || length != dna.size()) return std::nullopt;
        return std::string(dna);
    };
    if (startsWithNoCase(href, "fitting:")) return whole(href.substr(8));
    if (!startsWithNoCase(href, "http://") && !startsWithNoCase(href, "https://")) return std::nullopt;
    const auto query = href.find('?');
    if (query == std::string_view::npos) return std::nullopt;
    std::string_view rest = href.substr(query + 1);
    rest = rest.substr(0, rest.find('#'));
    while (!rest.empty()) {
        const auto amp = rest.find('&');
        const auto parameter = rest.substr(0, amp);
        if (parameter.starts_with("fit=dna:")) return whole(parameter.substr(8));
        if (amp == std::string_view::npos) break;
        rest.remove_prefix(amp + 1);
    }
    return std::nullopt;
}

// Whether the first line of a text that is not blank is an EFT header.
bool startsWithEftHeader(std::string_view text) {
    for (std::size_t start = 0; start < text.size();) {
        auto end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        const auto line = trim(text.substr(start, end - start));
        if (!line.empty()) return looksLikeEft(line);
        start = end + 1;
    }
    return false;
}

// The elements whose content is text up to their end tag, no markup.
bool isRawTextElement(std::string_view name) {
    return name == "script" || name == "style" || name == "title" || name == "textarea";
}

class Scanner {
public:
    explicit Scanner(std::string_view text) : text_(text) {}

    HtmlFits run() {
        std::size_t at = 0;
        while (at < text_.size()) {
            const auto open = find('<', at);
            content(at, open == std::string_view::npos ? text_.size() : open);
            if (open == std::string_view::npos) break;
            at = markup(open);
        }
        endAnchor(false);
        if (pre_) endPre();
        // The full page of all fits lists them by group and again by name, in the same order.
        auto& texts = found_.eftTexts;
        const auto half = texts.size() / 2;
        if (half > 0 && texts.size() % 2 == 0 && std::equal(texts.begin(), texts.begin() + half, texts.begin() + half))
            texts.resize(half);
        return std::move(found_);
    }

private:
    static constexpr auto npos = std::string_view::npos;

    struct Tag {
        std::string name;  // lower case
        bool end = false;
        std::optional<std::string> href;  // its character references read
        std::size_t after = npos;         // the position after its ">"; npos: the text ends inside it
    };

    // Position of `c` from `from` on, or npos.
    std::size_t find(char c, std::size_t from) {
        const auto at = text_.find(c, from);
        found_.bytesRead += (at == npos ? text_.size() : at + 1) - from;
        return at;
    }
    // Position of `word` (lower case) from `from` on, ASCII letter case aside, or npos.
    std::size_t find(std::string_view word, std::size_t from) {
        for (std::size_t i = from; i + word.size() <= text_.size(); ++i) {
            std::size_t k = 0;
            while (k < word.size() && lower(text_[i + k]) == word[k]) ++k;
            found_.bytesRead += std::min(k + 1, word.size());
            if (k == word.size()) return i;
        }
        return npos;
    }

    // The text between markup: part of the open link's name and of the open "pre" element.
    void content(std::size_t from, std::size_t to) {
        const auto text = text_.substr(from, to - from);
        if (link_) appendDecoded(text, linkName_, &linkBlankRun_);
        if (pre_) appendDecoded(text, *pre_);
        found_.bytesRead += (link_ ? text.size() : 0) + (pre_ ? text.size() : 0);
    }

    // Reads the markup at `at` (a "<"); the position after it.
    std::size_t markup(std::size_t at) {
        const auto rest = text_.substr(at);
        if (rest.starts_with("<!--")) {
            if (rest.starts_with("<!-->")) return at + 5;
            if (rest.starts_with("<!--->")) return at + 6;
            const auto end = find("-->", at + 4);
            return end == npos ? text_.size() : end + 3;
        }
        const bool endTag = rest.size() > 2 && rest[1] == '/' && isLetter(rest[2]);
        if (!endTag && !(rest.size() > 1 && isLetter(rest[1]))) {
            if (rest.size() > 1 && (rest[1] == '!' || rest[1] == '?' || rest[1] == '/')) {
                // A declaration, a processing instruction or a broken end tag: passed over.
                const auto end = find('>', at + 1);
                return end == npos ? text_.size() : end + 1;
            }
            content(at, at + 1);  // a "<" of the text
            return at + 1;
        }
        const auto tag = readTag(at);
        if (tag.after == npos) return text_.size();
        if (tag.end) {
            if (tag.name == "a") endAnchor(true);
            if (tag.name == "pre" && pre_ && --preDepth_ == 0) endPre();
            return tag.after;
        }
        if (tag.name == "a") {
            endAnchor(false);
            if (auto dna = tag.href ? linkedDna(*tag.href) : std::nullopt) link_ = HtmlLink{std::move(*dna), {}, false};
        } else if (tag.name == "pre") {
            if (!pre_) pre_.emplace();
            ++preDepth_;
            // A line break right after the start tag is not part of the text.
            if (tag.after < text_.size() && text_[tag.after] == '\n') return tag.after + 1;
        } else if (tag.name == "br") {
            if (pre_) *pre_ += '\n';
            if (link_) appendDecoded(" ", linkName_, &linkBlankRun_);
        } else if (isRawTextElement(tag.name)) {
            const auto end = find("</" + tag.name, tag.after);
            return end == npos ? text_.size() : end;
        }
        return tag.after;
    }

    // The tag at `at`: its name, its "href" (the first one), where it ends. A ">" inside a
    // quoted attribute value does not end it.
    Tag readTag(std::size_t at) {
        Tag tag;
        std::size_t i = at + 1;
        std::size_t uncounted = at;  // bytes from here on are not counted yet
        if (text_[i] == '/') {
            tag.end = true;
            ++i;
        }
        const auto n = text_.size();
        auto stop = [&](char c) { return isSpace(c) || c == '/' || c == '>'; };
        for (; i < n && !stop(text_[i]); ++i) tag.name += lower(text_[i]);
        while (i < n) {
            while (i < n && (isSpace(text_[i]) || text_[i] == '/')) ++i;
            if (i >= n) break;
            if (text_[i] == '>') {
                tag.after = i + 1;
                break;
            }
            const std::size_t nameStart = i;
            for (++i; i < n && !stop(text_[i]) && text_[i] != '='; ++i) {
            }
            std::string name(text_.substr(nameStart, i - nameStart));
            std::transform(name.begin(), name.end(), name.begin(), lower);
            while (i < n && isSpace(text_[i])) ++i;
            if (i >= n || text_[i] != '=') continue;
            ++i;
            while (i < n && isSpace(text_[i])) ++i;
            std::string_view value;
            if (i < n && (text_[i] == '"' || text_[i] == '\'')) {
                found_.bytesRead += i + 1 - uncounted;
                const auto close = find(text_[i], i + 1);
                if (close == npos) return tag;
                value = text_.substr(i + 1, close - i - 1);
                i = uncounted = close + 1;
            } else {
                const std::size_t valueStart = i;
                while (i < n && !isSpace(text_[i]) && text_[i] != '>') ++i;
                value = text_.substr(valueStart, i - valueStart);
            }
            if (name == "href" && !tag.href) {
                tag.href.emplace();
                appendDecoded(value, *tag.href);
            }
        }
        found_.bytesRead += std::min(i, n) - uncounted;
        return tag;
    }

    void endAnchor(bool closed) {
        if (!link_) return;
        link_->name = std::string(trim(linkName_));
        link_->closed = closed;
        found_.links.push_back(std::move(*link_));
        link_.reset();
        linkName_.clear();
        linkBlankRun_ = false;
    }

    void endPre() {
        if (startsWithEftHeader(*pre_)) found_.eftTexts.push_back(std::move(*pre_));
        pre_.reset();
        preDepth_ = 0;
    }

    std::string_view text_;
    HtmlFits found_;
    std::optional<HtmlLink> link_;  // the open anchor, when it links to a fit
    std::string linkName_;          // its text so far
    bool linkBlankRun_ = false;     // whether that ends in a blank written as such
    std::optional<std::string> pre_;  // the text so far of the open "pre" element
    int preDepth_ = 0;
};

// The name a link gives its fit: its text, without the hull's name and ":" before it.
std::string fitNameOfLink(const HtmlLink& link) {
    std::int64_t shipID = 0;
    std::from_chars(link.dna.data(), link.dna.data() + link.dna.size(), shipID);
    const auto hull = lookUpItem(shipID);
    if (!hull || !morvast::isHullItem(*hull)) return link.name;
    const std::string_view name = link.name;
    if (!name.starts_with(hull->name) || name.substr(hull->name.size(), 1) != ":") return link.name;
    return std::string(trim(name.substr(hull->name.size() + 1)));
}

}  // namespace

HtmlFits scanHtml(std::string_view text) { return Scanner(text).run(); }

void importHtml(const HtmlFits& html, ImportNotes& notes, const FitSink& sink) {
    const auto unclosed = std::count_if(html.links.begin(), html.links.end(), [](const HtmlLink& l) { return !l.closed; });
    if (unclosed == 1)
        notes.add("1 link has no \"</a>\" of its own: its text is read up to the next link or the end of the text");
    else if (unclosed > 1)
        notes.add(std::to_string(unclosed) + " links have no \"</a>\" of their own: the text of each is read up to "
                                             "the next link or the end of the text");
    const bool several = html.links.size() > 1;
    // Each "pre" text holds one fit as the export writes them.
    const std::size_t count = html.links.size() + html.eftTexts.size();
    std::size_t position = 0;
    for (const auto& link : html.links) {
        ImportNotes own;
        try {
            // A link of no text is a fit without a name, as a chat link of no text is.
            if (auto fit = dna::importDna(link.dna, fitNameOfLink(link), &own)) sink(std::move(fit), ++position, count);
        } catch (const PortError& e) {
            own.add(std::string(e.what()) + "; the link is left out");
        }
        notes.addAll(own, several ? "Link \"" + noteQuote(link.name.empty() ? link.dna : link.name) + "\": "
                                  : std::string());
    }
    if (!html.eftTexts.empty()) {
        std::vector<std::string> lines;
        for (const auto& text : html.eftTexts)
            for (auto& line : splitLines(text)) lines.push_back(std::move(line));
        eft::importEftTexts(lines, notes, [&](std::shared_ptr<morvast::Fit> fit, std::size_t, std::size_t) {
            if (fit) sink(std::move(fit), ++position, std::max(count, position));
        });
    }
}

}  // namespace altrix::service::port
