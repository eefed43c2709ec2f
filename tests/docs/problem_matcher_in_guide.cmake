# The regular expression the editors guide shows is the problem matcher's own
# (.github/dfncheck-problem-matcher.json), on a line of its own.
file(READ ${SOURCE_DIR}/.github/dfncheck-problem-matcher.json matcher)
string(JSON regexp GET "${matcher}" problemMatcher 0 pattern 0 regexp)
file(READ ${SOURCE_DIR}/docs/editors.md guide)
string(FIND "${guide}" "\n${regexp}\n" found)
if(found EQUAL -1)
  message(FATAL_ERROR "docs/editors.md does not show the problem matcher's expression\n"
                      "  ${regexp}")
endif()
