// splitAtDelimiter, splitNumberPair and firstOfNumberPair.
#include "tags/entry_split.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "support/run_program.h"
#include "text/integer_text.h"

namespace dfn {
namespace {

// An empty part passes wherever it points, since an empty view need not point into the text at
// all.
bool viewsInside(std::string_view part, std::string_view text) {
  return part.empty() ||
         (part.data() >= text.data() && part.data() + part.size() <= text.data() + text.size());
}

struct SplitCase {
  std::string_view text;
  std::string_view key;
  std::string_view value;
};

// The expected parts show that only the first delimiter counts and that trimming depends on
// finding one: " = x" gives an empty key and "x", while "  x  " comes back whole with its spaces.
TEST(SplitAtDelimiter, SplitsAtTheFirstDelimiterAndTrimsBothParts) {
  const std::vector<SplitCase> cases{
      {"NAME=dagger", "NAME", "dagger"},
      {"  NAME \t=  dagger  ", "NAME", "dagger"},
      {"a b = c  d", "a b", "c  d"},
      {"A=B=C", "A", "B=C"},
      {"A = B = C ", "A", "B = C"},
      {"\fK\r=\v v \f", "K", "v"},      // the trim's white space includes \f and \r
      {"K=\x85\xA0", "K", "\x85\xA0"},  // no byte above 0x7F is white space
      {"NAME=", "NAME", ""},
      {"NAME= \t ", "NAME", ""},
      {"=x", "", "x"},
      {" = x", "", "x"},
      {"=", "", ""},
      {"==", "", "="},
      // No delimiter: the whole text, not trimmed, and no value.
      {"NEWBIE", "NEWBIE", ""},
      {"  x  ", "  x  ", ""},
      {"   ", "   ", ""},
      {"", "", ""},
  };
  for (const SplitCase& c : cases) {
    const KeyAndValue parts = splitAtDelimiter(c.text, '=');
    EXPECT_EQ(parts.key, c.key) << '"' << c.text << '"';
    EXPECT_EQ(parts.value, c.value) << '"' << c.text << '"';
    // Equal characters would not prove this: a view of a temporary copy could compare equal and
    // still dangle later.
    EXPECT_TRUE(viewsInside(parts.key, c.text)) << '"' << c.text << '"';
    EXPECT_TRUE(viewsInside(parts.value, c.text)) << '"' << c.text << '"';
  }
}

// The '=' signs on both sides must survive as plain text when ':' is the delimiter.
TEST(SplitAtDelimiter, SplitsAtTheGivenDelimiterOnly) {
  const KeyAndValue parts = splitAtDelimiter("a=b : c=d", ':');
  EXPECT_EQ(parts.key, "a=b");
  EXPECT_EQ(parts.value, "c=d");
}

struct PairCase {
  std::string_view text;
  std::int32_t first;
  std::int32_t second;
};

// The first space decides everything. In "  5 7" it is at index 0, so the first part is empty and
// reads as 0, and the rest " 5 7" reads as 5; the 7 is never reached. A first number that cannot
// be read becomes 0, while a second one falls back on the first, as "5 99999999999" giving 5 and 5
// shows.
TEST(SplitNumberPair, ReadsTwoNumbersAroundTheFirstSpace) {
  const std::vector<PairCase> cases{
      {"", 0, 0},
      {"5", 0, 0},  // no separator: nothing is read
      {"0x10", 0, 0},
      {"5 10", 5, 10},
      {"-5 +10", -5, 10},
      {"0x10 020", 16, 16},
      {"0X1F 0x", 31, 0},
      {"08 09", 0, 0},  // octal: the 0 is read, the 8 and 9 end it
      {"5 abc", 5, 5},  // no second number: second is first
      {"abc 7", 0, 7},
      {"abc def", 0, 0},
      {"1 2 3", 1, 2},
      {"5 ", 5, 5},
      {"5  10", 5, 10},  // the number after the space skips white space
      {"5 \t10", 5, 10},
      {" 5", 0, 5},
      {"  5 7", 0, 5},
      {"5\t10", 0, 0},  // only the space separates
      {"7abc 9xyz", 7, 9},
      {"99999999999 3", 0, 3},
      {"5 99999999999", 5, 5},
      {"2147483647 -2147483648", 2147483647, -2147483647 - 1},
      {"-2147483649 2147483648", 0, 0},
  };
  for (const PairCase& c : cases) {
    const NumberPair pair = splitNumberPair(c.text, ' ');
    EXPECT_EQ(pair.first, c.first) << '"' << c.text << '"';
    // Run on the same text as splitNumberPair, so that the two functions cannot drift apart on any
    // row.
    EXPECT_EQ(firstOfNumberPair(c.text, ' '), c.first) << '"' << c.text << '"';
    EXPECT_EQ(pair.second, c.second) << '"' << c.text << '"';
  }
}

TEST(SplitNumberPair, SeparatesAtTheGivenSeparatorOnly) {
  const NumberPair pair = splitNumberPair("5,0x10", ',');
  EXPECT_EQ(pair.first, 5);
  EXPECT_EQ(pair.second, 16);
  // A space is no separator here, so the text counts as having none and both numbers stay 0
  // although it starts with a 5.
  const NumberPair none = splitNumberPair("5 10", ',');
  EXPECT_EQ(none.first, 0);
  EXPECT_EQ(firstOfNumberPair("5 10", ','), 0);
  EXPECT_EQ(firstOfNumberPair("5,0x10", ','), 5);
  EXPECT_EQ(none.second, 0);
}

// One part as std::stoi(part, nullptr, 0) reads it: C's strtol of base 0, a
// failure when no digit is read or the value leaves the 32-bit range.
std::optional<std::int32_t> oracleInteger(const std::string& part) {
  // strtol sets errno on overflow but does not clear it on success, so an ERANGE left by an
  // earlier text would make this one fail.
  errno = 0;
  char* end = nullptr;
  const long value = std::strtol(part.c_str(), &end, 0);
  // An end that has not moved means no digit was read. The range needs both tests: where long has
  // 64 bits, 99999999999 converts without ERANGE and only the INT_MAX bound refuses it; where long
  // has 32 bits, ERANGE does.
  if (end == part.c_str() || errno == ERANGE || value < INT_MIN || value > INT_MAX) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(value);
}

// The expected result, built from string copies and strtol so that it shares no code with
// splitNumberPair. "abc 7" gives 0 and 7, "5 abc" gives 5 and 5, and a text without a space gives
// the default pair.
NumberPair oraclePair(const std::string& text) {
  const std::size_t space = text.find(' ');
  if (space == std::string::npos) {
    return {};
  }
  NumberPair pair;
  pair.first = oracleInteger(text.substr(0, space)).value_or(0);
  const std::string rest = text.substr(space + 1);
  pair.second = rest.empty() ? pair.first : oracleInteger(rest).value_or(pair.first);
  return pair;
}

// Texts shaped like number values, with the parts that trip conversions up.
class NumberTextGenerator {
 public:
  // A fixed seed makes a failing text come back on the next run of the same build.
  explicit NumberTextGenerator(std::uint32_t seed) : engine_(seed) {}

  // A third of the separators are a single space. The tab and the empty one often leave a text
  // with no space at all, which exercises the path without a separator. One text in five gets a
  // third number, which should be ignored if the first two are read as usual.
  std::string pair() {
    std::string text = number();
    text += pick({" ", " ", " ", "  ", "\t", " \t", "\t ", "", "   "});
    text += number();
    if (chance(5)) {
      text += pick({" ", "\t"}) + number();
    }
    return text;
  }

  // Joins optional white space, sign, base prefix, digits and a tail, such as "\t-0x1Fg". Since
  // digits may return nothing, a bare sign or a bare "0x" also occurs, and a prefix "0" before an
  // 8 makes an octal number that ends at once.
  std::string number() {
    std::string text;
    if (chance(4)) {
      text += pick({" ", "\t", "\n", "\v", "\f", "\r", "  ", " \t "});
    }
    text += pick({"", "", "", "+", "-"});
    if (chance(3)) {
      text += pick({"0", "0x", "0X", "00", "000", "0x0"});
    }
    text += digits();
    if (chance(4)) {
      text += pick({"abc", "g", "x", "8", "9", ".5", "=", ",", "-1", "z"});
    }
    return text;
  }

 private:
  std::string digits() {
    // The shift binds before the |, so this gives a value below 2^48. Read as decimal it nearly
    // always leaves the 32-bit range while still fitting 64 bits.
    if (chance(6)) {
      return std::to_string(static_cast<std::int64_t>(engine_()) << 16 | engine_());
    }
    // Repeats one digit from 1 to 9 for 10 to 34 places. The short ones lie around the 32-bit
    // limit, where 1111111111 fits and 2222222222 does not; the long ones overflow 64 bits too.
    if (chance(6)) {
      return std::string(static_cast<std::size_t>(10 + below(25)),
                         static_cast<char>('1' + below(9)));
    }
    // The decimal digits are listed twice, so 20 of the 32 choices are decimal and runs that are
    // valid without a hex prefix stay common.
    static constexpr std::string_view kDigits = "0123456789abcdefABCDEF0123456789";
    std::string text;
    const std::uint32_t count = below(12);
    for (std::uint32_t i = 0; i < count; ++i) {
      text.push_back(kDigits[below(static_cast<std::uint32_t>(kDigits.size()))]);
    }
    return text;
  }

  std::string pick(std::initializer_list<std::string_view> choices) {
    return std::string(*(choices.begin() + below(static_cast<std::uint32_t>(choices.size()))));
  }
  bool chance(std::uint32_t oneIn) { return below(oneIn) == 0; }
  // The distribution includes both ends, hence bound - 1. The bound must be at least 1, since 0
  // would wrap to the largest value.
  std::uint32_t below(std::uint32_t bound) {
    return std::uniform_int_distribution<std::uint32_t>(0, bound - 1)(engine_);
  }

  std::mt19937 engine_;
};

TEST(SplitNumberPair, AgreesWithTheCLibraryOnGeneratedValues) {
  if (testing::kUnderWine) {
    GTEST_SKIP() << "under wine: its C library's strtol reads \"0x\" as no number, where C reads "
                    "the 0";
  }
  NumberTextGenerator generator(20240601U);
  int disagreements = 0;
  // Stops after ten disagreements, so that one systematic difference does not bury the log under
  // thousands of failures.
  for (int i = 0; i < 50000 && disagreements < 10; ++i) {
    const std::string text = generator.pair();
    const NumberPair expected = oraclePair(text);
    const NumberPair actual = splitNumberPair(text, ' ');
    // firstOfNumberPair reads the first number alone and must agree.
    if (actual.first != expected.first || actual.second != expected.second ||
        firstOfNumberPair(text, ' ') != expected.first) {
      ++disagreements;
      ADD_FAILURE() << "\"" << text << "\": got (" << actual.first << ", " << actual.second
                    << "), the C library reads (" << expected.first << ", " << expected.second
                    << ")";
    }
  }
}

// Compares optionals, so a failed read and a genuine 0 count as different. The pair test cannot
// see that difference in the first number, where a failure also becomes 0.
TEST(ParseInt32, AgreesWithTheCLibraryOnGeneratedNumbers) {
  if (testing::kUnderWine) {
    GTEST_SKIP() << "under wine: its C library's strtol reads \"0x\" as no number, where C reads "
                    "the 0";
  }
  NumberTextGenerator generator(7U);
  int disagreements = 0;
  for (int i = 0; i < 50000 && disagreements < 10; ++i) {
    const std::string text = generator.number();
    const auto expected = oracleInteger(text);
    const auto actual = parseInt32(text, NumberBase::Detect);
    if (actual != expected) {
      ++disagreements;
      ADD_FAILURE() << "\"" << text << "\": got " << (actual ? std::to_string(*actual) : "none")
                    << ", the C library reads " << (expected ? std::to_string(*expected) : "none");
    }
  }
}

}  // namespace
}  // namespace dfn
