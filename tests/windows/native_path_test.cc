// The conversions between the tool's UTF-8 texts and Windows' UTF-16 paths,
// and the C runtime's error numbers of system errors.
#include "text/native_path.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cerrno>
#include <string>

namespace dfn {
namespace {

TEST(NativePath, ConvertsUtf8BothWays) {
  const std::string text = "C:\\Data\\\xCE\xA9-\xE6\x97\xA5-\xF0\x9F\x97\xA1.dfn";
  const auto wide = widePath(text);
  ASSERT_TRUE(wide);
  EXPECT_EQ(*wide, L"C:\\Data\\\x03A9-\x65E5-\xD83D\xDDE1.dfn");
  EXPECT_EQ(utf8Text(*wide), text);
  EXPECT_EQ(widePath(""), std::wstring());
  EXPECT_EQ(utf8Text(L""), std::string());
}

TEST(NativePath, RefusesWhatCannotBeConverted) {
  for (const std::string& text :
       {std::string("a\xE9.dfn"), std::string("\xC3"), std::string("\xED\xA0\x80")}) {
    EXPECT_FALSE(widePath(text)) << text;
  }
  // An unpaired surrogate, as Windows allows in names.
  for (const std::wstring& text :
       {std::wstring(L"a\xD800.dfn"), std::wstring(L"\xDC00"), std::wstring(L"x\xDDE1\xD83D")}) {
    EXPECT_FALSE(utf8Text(text));
  }
}

TEST(NativePath, GivesTheCRuntimesErrorNumbers) {
  const std::pair<unsigned long, int> table[] = {
      {ERROR_FILE_NOT_FOUND, ENOENT},    {ERROR_PATH_NOT_FOUND, ENOENT},
      {ERROR_ACCESS_DENIED, EACCES},     {ERROR_SHARING_VIOLATION, EACCES},
      {ERROR_DISK_FULL, ENOSPC},         {ERROR_BROKEN_PIPE, EPIPE},
      {ERROR_NOT_ENOUGH_MEMORY, ENOMEM}, {ERROR_TOO_MANY_OPEN_FILES, EMFILE},
      {ERROR_DIRECTORY, EINVAL},         {ERROR_INVALID_NAME, EINVAL},
  };
  for (const auto& [system, expected] : table) {
    EXPECT_EQ(errorNumberOf(system), expected) << system;
  }
}

}  // namespace
}  // namespace dfn
