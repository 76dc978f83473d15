// The update dialog's page without a window: Markdown with raw HTML, a script link and
// references to issues, users and commits.
#include "gui/releaseNotes.h"

#include <gtest/gtest.h>

using namespace altrix::gui::release;

namespace {

// Filled by position: the stylesheet, then the prefixes for issues, users, commits and release
// tags. A prefix ends in a slash because the reference follows it directly, as in `issues/` and
// `123`.
const Links links{"https://css.example/b.css", "https://code.example/p/issues/", "https://code.example/",
                  "https://code.example/p/commit/", "https://code.example/p/releases/tag/"};

// A plain, case-sensitive search, so the expected strings below fix the exact quoting and spacing
// of the HTML.
bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

TEST(ReleaseNotes, RawHtmlAndScriptLinksAreDropped) {
    const std::string html = notesToHtml(
        "Fixes\n\n<script>alert(1)</script>\n\nA [bad link](javascript:alert(2)) and <b onclick=\"x()\">bold</b>.\n\n"
        "<iframe src=\"https://evil.example\"></iframe>\n",
        links);
    // Left without its closing bracket, so a tag that kept attributes would be found as well.
    EXPECT_FALSE(has(html, "<script")) << html;
    // The script's content has to go with its tags, not stay behind as text.
    EXPECT_FALSE(has(html, "alert(1)")) << html;
    EXPECT_FALSE(has(html, "javascript:")) << html;
    EXPECT_FALSE(has(html, "onclick")) << html;
    EXPECT_FALSE(has(html, "<iframe")) << html;
    EXPECT_TRUE(has(html, "<p>Fixes</p>")) << html;
    EXPECT_TRUE(has(html, "A bad link and")) << "the text of a link that is no web address stays: " << html;
    const std::string other = notesToHtml("[blank](about:blank) [mail](mailto:a@b.example) [web](https://a.example/)", links);
    EXPECT_FALSE(has(other, "about:blank")) << other;
    EXPECT_FALSE(has(other, "mailto:")) << other;
    EXPECT_TRUE(has(other, "<a href=\"https://a.example/\">web</a>")) << other;
}

TEST(ReleaseNotes, ReferencesBecomeLinksAsWholeWordsOnly) {
    const std::string html = notesToHtml(
        "- Fixed #123 reported by @some_user in abc1234f.\n"
        "- Not references: x#12, me@mail, deadbeefzz, abc12, `#77 in code`.\n\n"
        "Commit A1B2C3D4E5F60718293A4B5C6D7E8F9012345678 and [#5](https://code.example/x) as given.\n",
        links);
    EXPECT_TRUE(has(html, "<a href=\"https://code.example/p/issues/123\">#123</a>")) << html;
    EXPECT_TRUE(has(html, "<a href=\"https://code.example/some_user\">@some_user</a>")) << html;
    EXPECT_TRUE(has(html, "<a href=\"https://code.example/p/commit/abc1234f\">abc1234f</a>")) << html;
    // Forty digits in capitals are still a commit, and the address keeps their case. The string
    // stops at the bracket, so the link's text is left open.
    EXPECT_TRUE(has(html, "<a href=\"https://code.example/p/commit/A1B2C3D4E5F60718293A4B5C6D7E8F9012345678\">"))
        << html;
    // Each piece is the end of an address that a wrong link would have. The closing quote matters:
    // `issues/12"` does not match the genuine `issues/123"`, and `deadbeef"` would show that a
    // word was cut at its first letter that is no hex digit.
    for (const char* word : {"issues/12\"", "/mail\"", "deadbeef\"", "abc12\"", "issues/77\"", "issues/5\""})
        EXPECT_FALSE(has(html, word)) << word << "\n" << html;
    EXPECT_TRUE(has(html, "<code>#77 in code</code>")) << html;
    EXPECT_TRUE(has(html, "<a href=\"https://code.example/x\">#5</a>")) << "a link is left as written";
}

TEST(ReleaseNotes, PageHeadingDateAndPreReleaseNotice) {
    // 23:30 at five hours behind UTC is already 04:30 on March 6 in UTC, so a converted date would
    // show the wrong day.
    const std::string final = releasePage("v2.1.0", "2024-03-05T23:30:00-05:00", false, "Notes", links);
    EXPECT_TRUE(has(final, "<link rel=\"stylesheet\" href=\"https://css.example/b.css\">"));
    EXPECT_TRUE(has(final, "<h2>altrix v2.1.0</h2>"));
    EXPECT_TRUE(has(final, "<small>March 05, 2024</small>")) << "the date as written, not converted";
    EXPECT_FALSE(has(final, "pre-release"));
    EXPECT_LT(final.find("<hr>"), final.find("<p>Notes</p>"));
    const std::string pre = releasePage("v2.2.0b1", "2024-12-31T00:00:00Z", true, "Notes", links);
    EXPECT_TRUE(has(pre, "<p class=\"text-danger\"><b>This is a pre-release, be prepared for unstable features</b></p>"));
    // A missing rule fails here too, since `find` then gives `npos`, the largest value.
    EXPECT_LT(pre.find("<hr>"), pre.find("text-danger"));
    EXPECT_EQ(releaseDate("nonsense"), "");
}

TEST(ReleaseNotes, OnlyWebAddressesOpenInTheBrowser) {
    EXPECT_TRUE(opensInBrowser("https://code.example/p/issues/1"));
    // The scheme counts in capitals too.
    EXPECT_TRUE(opensInBrowser("HTTP://code.example/"));
    for (const char* url : {"javascript:alert(1)", "file:///etc/passwd", "about:blank", "data:text/html,x", "",
                            "httpx://a", "ftp://a"})
        EXPECT_FALSE(opensInBrowser(url)) << url;
}
