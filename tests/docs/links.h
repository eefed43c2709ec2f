// The links between the README and the guides: every relative link names a
// file that exists and, after a "#", a heading of that file.
#ifndef DFN_TESTS_DOCS_LINKS_H
#define DFN_TESTS_DOCS_LINKS_H

#include <string>
#include <string_view>
#include <vector>

namespace dfn::testing {

// The anchors of a Markdown text's headings, as the code hosts make them:
// the heading's text in lower case, blanks as "-", other punctuation but "-"
// and "_" dropped; a repeated anchor gets "-1", "-2", ... Headings inside
// fenced blocks are not headings.
std::vector<std::string> headingAnchors(std::string_view text);

// What is wrong with the relative links of the Markdown file at `path`
// (those with no scheme such as "https:"), one line per broken link, or an
// empty text. Links inside fenced blocks and code spans are not links.
std::string brokenLinks(const std::string& path);

}  // namespace dfn::testing

#endif  // DFN_TESTS_DOCS_LINKS_H
