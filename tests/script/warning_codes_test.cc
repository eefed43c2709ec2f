// The codes of the faults and the warnings: stable names, read back by name,
// a severity each, and the sets of warnings a check is asked for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dfn/check.h"
#include "dfn/error.h"

namespace dfn {
namespace {

TEST(WarningCodes, NamesInTheirOrderEachReadBack) {
  const std::vector<std::string> warnings = {
      "section-dropped",    "header-not-opened",  "line-outside-section",
      "text-after-brace",   "text-after-header",  "empty-header",
      "entry-dropped",      "no-equals",          "blank-key",
      "comment-in-value",   "unknown-key",        "nul-byte",
      "end-of-file-byte",   "byte-order-mark",    "utf-16",
      "section-replaced",   "extension-not-read", "priority-name-unmatched",
      "outside-categories",
  };
  ASSERT_EQ(warnings.size(), static_cast<std::size_t>(kWarningCodeCount));
  for (int i = 0; i < kWarningCodeCount; ++i) {
    const auto code = static_cast<FaultCode>(static_cast<int>(kFirstWarningCode) + i);
    EXPECT_EQ(faultCodeName(code), warnings[i]);
    EXPECT_EQ(severityOf(code), Severity::Warning) << warnings[i];
    EXPECT_EQ(faultCodeNamed(warnings[i]), code);
  }
  for (int i = 0; i < static_cast<int>(kFirstWarningCode); ++i) {
    const auto code = static_cast<FaultCode>(i);
    EXPECT_EQ(severityOf(code), Severity::Error) << faultCodeName(code);
    EXPECT_EQ(faultCodeNamed(faultCodeName(code)), code);
  }
  EXPECT_EQ(faultCodeNamed("cannot-write-output"), FaultCode::CannotWriteOutput);
  EXPECT_EQ(faultCodeNamed("utf16"), std::nullopt);
  EXPECT_EQ(faultCodeNamed("Blank-key"), std::nullopt);
  EXPECT_EQ(faultCodeNamed(""), std::nullopt);
  EXPECT_EQ(faultCodeNamed("unknown"), std::nullopt);
}

TEST(WarningCodes, AFindingHasTheSeverityOfItsCode) {
  EXPECT_EQ(CheckError(FaultCode::BlankKey, "m", "a.dfn", 3).severity(), Severity::Warning);
  EXPECT_EQ(CheckError(FaultCode::InvalidHeader, "m", "a.dfn", 3).severity(), Severity::Error);
  EXPECT_EQ(CheckError("usage").severity(), Severity::Error);
}

TEST(WarningSet, HoldsWarningCodesOnly) {
  WarningSet set;
  EXPECT_TRUE(set.empty());
  EXPECT_EQ(set, WarningSet::none());
  set.add(FaultCode::BlankKey).add(FaultCode::OutsideCategories).add(FaultCode::InvalidHeader);
  EXPECT_FALSE(set.empty());
  EXPECT_TRUE(set.has(FaultCode::BlankKey));
  EXPECT_TRUE(set.has(FaultCode::OutsideCategories));
  EXPECT_FALSE(set.has(FaultCode::NoEquals));
  EXPECT_FALSE(set.has(FaultCode::InvalidHeader));
  set.remove(FaultCode::BlankKey).remove(FaultCode::OutsideCategories);
  EXPECT_TRUE(set.empty());

  const WarningSet all = WarningSet::all();
  for (int i = 0; i <= static_cast<int>(kLastWarningCode); ++i) {
    const auto code = static_cast<FaultCode>(i);
    EXPECT_EQ(all.has(code), severityOf(code) == Severity::Warning) << faultCodeName(code);
  }
  EXPECT_EQ(WarningSet::all().remove(FaultCode::Utf16).has(FaultCode::Utf16), false);
  EXPECT_EQ(CheckOptions().warnings, WarningSet::none());
  EXPECT_FALSE(CheckOptions().allFaults);
  EXPECT_EQ(CheckOptions().threads, 1U);
}

}  // namespace
}  // namespace dfn
