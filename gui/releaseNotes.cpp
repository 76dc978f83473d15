/*
 * Turns a release's tag, date, pre-release flag and Markdown notes into the HTML text of one page.
 * releasePage writes the head of the page, escaping the values it puts in, and appends the result
 * of notesToHtml, which is HTML already. notesToHtml parses the notes into a cmark tree, changes
 * that tree and renders it, so the reference links are built as nodes and not pasted in as tags.
 * opensInBrowser decides there which links of the notes survive. Nothing but constant tables and
 * compiled patterns is kept between calls.
 */
#include "gui/releaseNotes.h"

#include "service/htmlExport.h"

#include <cmark.h>

#include <array>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <regex>
#include <vector>

namespace altrix::gui::release {
namespace {

// The cast is needed because isalnum is undefined for a negative char, which a byte of UTF-8 text
// can be.
bool wordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Looks at every ancestor and not just the parent, because emphasis may stand between a text and
// its link, as in [**#12**](url).
bool insideLink(cmark_node* node) {
    for (cmark_node* up = cmark_node_parent(node); up; up = cmark_node_parent(up))
        if (cmark_node_get_type(up) == CMARK_NODE_LINK) return true;
    return false;
}

// cmark copies the literal, so a temporary string may be passed. The new node belongs to the
// caller until it is inserted into a tree.
cmark_node* textNode(const std::string& text) {
    cmark_node* node = cmark_node_new(CMARK_NODE_TEXT);
    cmark_node_set_literal(node, text.c_str());
    return node;
}

cmark_node* linkNode(const std::string& url, const std::string& text) {
    cmark_node* link = cmark_node_new(CMARK_NODE_LINK);
    cmark_node_set_url(link, url.c_str());
    cmark_node_append_child(link, textNode(text));
    return link;
}

// Splits a text node at its references, each put in a link.
void linkReferences(cmark_node* node, const Links& links) {
    // Group 1 is an issue, 2 a user, 3 a commit; the group that matched picks the address below.
    // An at sign is tried before the bare digits, so "@abcdef" is a user and not a commit.
    static const std::regex reference(R"(#([0-9]+)|@([A-Za-z0-9_]+)|([0-9a-fA-F]{6,40}))");
    const std::string text = cmark_node_get_literal(node) ? cmark_node_get_literal(node) : "";
    std::vector<cmark_node*> parts;
    std::size_t done = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), reference); it != std::sregex_iterator(); ++it) {
        const auto& match = *it;
        const auto begin = static_cast<std::size_t>(match.position(0));
        const auto end = begin + static_cast<std::size_t>(match.length(0));
        // Whole words only: no word character may touch the reference on either side.
        if ((begin > 0 && wordChar(text[begin - 1])) || (end < text.size() && wordChar(text[end]))) continue;
        if (begin < done) continue;
        std::string url;
        if (match[1].matched) url = links.issue + match[1].str();
        else if (match[2].matched) url = links.user + match[2].str();
        else url = links.commit + match[3].str();
        // `done` marks the end of the text already turned into nodes. For "see #12." the match
        // spans 4 to 7: "see " becomes a text node, "#12" a link, and the "." left after 7 is
        // added once the loop ends.
        if (begin > done) parts.push_back(textNode(text.substr(done, begin - done)));
        parts.push_back(linkNode(url, match.str(0)));
        done = end;
    }
    // Without a reference the node stays in the tree as it is.
    if (parts.empty()) return;
    if (done < text.size()) parts.push_back(textNode(text.substr(done)));
    // Each part goes directly before the old node, hence after the part inserted before it, which
    // keeps the reading order. The old node must stay in place until the last part is in.
    for (cmark_node* part : parts) cmark_node_insert_before(node, part);
    cmark_node_free(node);
}

}  // namespace

std::string notesToHtml(std::string_view markdown, const Links& links) {
    std::unique_ptr<cmark_node, void (*)(cmark_node*)> root(
        cmark_parse_document(markdown.data(), markdown.size(), CMARK_OPT_DEFAULT | CMARK_OPT_VALIDATE_UTF8),
        cmark_node_free);
    if (!root) return {};
    // The nodes are gathered first and changed only after the walk, since the iterator must not
    // step on nodes that are being replaced or freed. Texts inside a link are left out here, so
    // the text of a link dissolved below gets no reference links either.
    std::vector<cmark_node*> texts;
    std::vector<cmark_node*> otherLinks;
    cmark_iter* iter = cmark_iter_new(root.get());
    for (cmark_event_type ev; (ev = cmark_iter_next(iter)) != CMARK_EVENT_DONE;) {
        cmark_node* node = cmark_iter_get_node(iter);
        if (ev == CMARK_EVENT_ENTER && cmark_node_get_type(node) == CMARK_NODE_TEXT && !insideLink(node))
            texts.push_back(node);
        // A link is met twice, on entering and on leaving; taking it only on entering keeps it
        // from being listed, and later freed, twice.
        if (ev == CMARK_EVENT_ENTER && cmark_node_get_type(node) == CMARK_NODE_LINK) {
            const char* url = cmark_node_get_url(node);
            if (!opensInBrowser(url ? url : "")) otherLinks.push_back(node);
        }
    }
    cmark_iter_free(iter);
    // Only web links stay links; the others keep their text.
    for (cmark_node* link : otherLinks) {
        // The children must move out before the link is freed, because cmark_node_free frees the
        // whole subtree.
        while (cmark_node* child = cmark_node_first_child(link)) {
            cmark_node_unlink(child);
            cmark_node_insert_before(link, child);
        }
        cmark_node_free(link);
    }
    for (cmark_node* node : texts) linkReferences(node, links);
    // Without CMARK_OPT_UNSAFE raw HTML and javascript: or data: link targets are left out.
    char* html = cmark_render_html(root.get(), CMARK_OPT_DEFAULT);
    std::string out = html ? html : "";
    // cmark hands over a malloc'ed buffer, so it is released with free and not delete.
    std::free(html);
    return out;
}

std::string releaseDate(std::string_view publishedAt) {
    static const std::array<const char*, 12> months = {"January", "February", "March",     "April",   "May",      "June",
                                                       "July",    "August",   "September", "October", "November", "December"};
    static const std::regex date(R"(^(\d{4})-(\d{2})-(\d{2}))");
    std::cmatch match;
    // Searches by pointer range because a string_view need not end in a null character.
    if (!std::regex_search(publishedAt.data(), publishedAt.data() + publishedAt.size(), match, date)) return {};
    const int month = std::stoi(match[2].str());
    // Two digits can still be 00 or 13 to 99, which would index outside the table. Month 03 gives
    // index 2, March; the day is copied as written, with its leading zero.
    if (month < 1 || month > 12) return {};
    return std::string(months[static_cast<std::size_t>(month - 1)]) + " " + match[3].str() + ", " + match[1].str();
}

std::string releasePage(const std::string& tag, const std::string& publishedAt, bool prerelease, std::string_view body,
                        const Links& links) {
    std::string page = "<link rel=\"stylesheet\" href=\"" + service::htmlEscape(links.stylesheet) + "\">\n";
    page +=
        "<style>\n"
        "body { padding: 10px; font-size: 0.87em; }\n"
        "p, li { text-align: justify; }\n"
        "h2 { text-align: center; margin: 0; }\n"
        ".date { text-align: right; }\n"
        "hr { border: 1px solid black; }\n"
        "</style>\n";
    page += "<h2>altrix " + service::htmlEscape(tag) + "</h2>\n";
    page += "<div class=\"date\"><small>" + service::htmlEscape(releaseDate(publishedAt)) + "</small></div>\n<hr>\n";
    if (prerelease)
        page += "<p class=\"text-danger\"><b>This is a pre-release, be prepared for unstable features</b></p>\n";
    page += notesToHtml(body, links);
    return page;
}

bool opensInBrowser(std::string_view url) {
    auto startsWith = [&](std::string_view scheme) {
        if (url.size() < scheme.size()) return false;
        for (std::size_t i = 0; i < scheme.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
        return true;
    };
    return startsWith("http://") || startsWith("https://");
}

}  // namespace altrix::gui::release
