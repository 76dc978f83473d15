#pragma once
// The page of the update dialog without a window: the release notes rendered from Markdown
// (raw HTML dropped, issue, user and commit references made links), the page around them, and
// which addresses a click may hand to the web browser.

#include <string>
#include <string_view>

namespace altrix::gui::release {

// Where the references of the notes lead; each ends where the reference is appended.
struct Links {
    std::string stylesheet = "https://cdn.jsdelivr.net/npm/bootstrap@4.0.0/dist/css/bootstrap.min.css";
    std::string issue = "https://github.com/altrix-planner/altrix/issues/";
    std::string user = "https://github.com/";
    std::string commit = "https://github.com/altrix-planner/altrix/commit/";
    std::string release = "https://github.com/altrix-planner/altrix/releases/tag/";
};

// The notes as HTML in one pass: raw HTML is dropped and a link that is no web address keeps
// only its text; in the text
// (not in code or in links) a number sign and digits links to the issue, an at sign and a
// word to the user, and a run of 6 to 40 hexadecimal digits to the commit, each as a whole
// word only.
std::string notesToHtml(std::string_view markdown, const Links& links = {});

// The publication date as written in an ISO 8601 time ("2024-03-05T10:00:00Z" gives
// "March 05, 2024"); empty when the text holds no date.
std::string releaseDate(std::string_view publishedAt);

// The whole page: stylesheet, style, heading "altrix " and the tag, date, rule, the
// pre-release notice for a pre-release, then the notes.
std::string releasePage(const std::string& tag, const std::string& publishedAt, bool prerelease,
                        std::string_view body, const Links& links = {});

// Only web addresses go to the browser.
bool opensInBrowser(std::string_view url);

}  // namespace altrix::gui::release
