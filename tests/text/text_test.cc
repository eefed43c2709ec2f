// The text helpers: the white-space trims against the regular expressions
// they stand for, line cleaning and upper-casing.
#include "text/text.h"

#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <regex>
#include <string>
#include <vector>

namespace dfn {
namespace {

// The definition of the trims: "\s+$" and "^\s+" (ECMAScript) replaced by
// nothing. Only the tests may pay for a regular expression.
std::string regexTrimRight(const std::string& text) {
  static const std::regex trailing("\\s+$", std::regex::ECMAScript);
  return std::regex_replace(text, trailing, "");
}

std::string regexTrimLeft(const std::string& text) {
  static const std::regex leading("^\\s+", std::regex::ECMAScript);
  return std::regex_replace(text, leading, "");
}

void expectTrimsMatchRegex(const std::string& text) {
  SCOPED_TRACE(::testing::PrintToString(text));
  const std::string right = regexTrimRight(text);
  EXPECT_EQ(trimRight(text), right);
  EXPECT_EQ(trimLeft(text), regexTrimLeft(text));
  EXPECT_EQ(trimWhitespace(text), regexTrimLeft(right));
}

TEST(Trim, MatchesTheRegularExpressionsOnATable) {
  const std::vector<std::string> table = {
      "",
      " ",
      "a",
      " a  b ",
      "\t\n\v\f\r x \t\n\v\f\r",
      "\t\n\v\f\r",
      "x\f",
      "\fx",
      "x\r",
      "\rx",
      "x\v\v",
      "\xA0x\xA0",  // no byte from 0x80 up is white space
      " \x85 ",     // not even the one that is a line end elsewhere
      "\xFF \xFF",
      " a\n b ",  // "^" and "$" bind to the whole text only
      "a \nb",
      "\x1C\x1D\x1E\x1F x \x1C",  // below space but not white space
      "\b x \b",
  };
  for (const std::string& text : table) {
    expectTrimsMatchRegex(text);
  }
}

TEST(Trim, MatchesTheRegularExpressionsOnGeneratedTexts) {
  const std::string alphabet =
      std::string(" \t\n\v\f\r") + "\x80\xA0\xC3\xFF" + "aZ=[" + "\x1A\x7F";
  std::mt19937 random(20240601);
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::uniform_int_distribution<std::size_t> length(0, 12);
  for (int round = 0; round < 5000; ++round) {
    std::string text;
    for (std::size_t size = length(random); text.size() < size;) {
      text.push_back(alphabet[pick(random)]);
    }
    expectTrimsMatchRegex(text);
  }
}

TEST(Trim, ReturnsAViewIntoItsArgument) {
  const std::string text = "  inner  ";
  const std::string_view trimmed = trimWhitespace(text);
  EXPECT_EQ(trimmed, "inner");
  EXPECT_EQ(trimmed.data(), text.data() + 2);
}

TEST(CleanLine, CutsTheCommentAndTrimsTheThreeBlanks) {
  struct Case {
    std::string line;
    std::string cleaned;
  };
  const std::vector<Case> table = {
      {"", ""},
      {"abc", "abc"},
      {"  [Item]  ", "[Item]"},
      {"\t\v {\v\t ", "{"},
      {"a b\tc", "a b\tc"},            // inner blanks stay
      {"NAME=a//b", "NAME=a"},         // the comment cut, wherever it stands
      {"NAME=a // b // c", "NAME=a"},  // at the first "//"
      {"//only a comment", ""},
      {"  // indented comment", "  "},  // blanks only after the cut: unchanged
      {"   ", "   "},                   // blanks only: unchanged, not emptied
      {"\t\v \t", "\t\v \t"},
      {"a/b", "a/b"},  // one slash is no comment
      {"a/ /b", "a/ /b"},
      {"\fx\f", "\fx\f"},  // form feed is no blank here
      {" \f ", "\f"},
      {"x\r", "x\r"},  // nor is carriage return
      {"\r", "\r"},
      {" \r ", "\r"},
      {"\n x \n", "\n x \n"},
      {"\xA0x\xA0", "\xA0x\xA0"},
      {"  [A // note", "[A"},
  };
  for (const Case& c : table) {
    EXPECT_EQ(cleanLine(c.line), c.cleaned) << ::testing::PrintToString(c.line);
  }
}

TEST(UpperCase, ChangesOnlyTheLettersAToZ) {
  std::string every;
  for (int byte = 1; byte < 256; ++byte) {
    every.push_back(static_cast<char>(byte));
  }
  const std::string upper = upperCased(every);
  ASSERT_EQ(upper.size(), every.size());
  for (std::size_t i = 0; i < every.size(); ++i) {
    const auto byte = static_cast<unsigned char>(every[i]);
    const int expected = (byte >= 'a' && byte <= 'z') ? byte - 'a' + 'A' : byte;
    EXPECT_EQ(static_cast<unsigned char>(upper[i]), expected) << "byte " << int{byte};
    // The "C" locale's mapping, which the program never changes.
    EXPECT_EQ(static_cast<unsigned char>(toUpperAscii(every[i])), std::toupper(byte))
        << "byte " << int{byte};
  }

  std::string inPlace = "Alpha\xE4-\xC4z";
  upperCaseInPlace(inPlace);
  EXPECT_EQ(inPlace, "ALPHA\xE4-\xC4Z");
  EXPECT_TRUE(hasLowerAscii("ABCz"));
  EXPECT_FALSE(hasLowerAscii("ABC\xE4\xFF_1"));
}

}  // namespace
}  // namespace dfn
