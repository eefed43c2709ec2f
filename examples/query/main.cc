// dfnquery: loads a script file, or the categories of a data directory, as
// the checker does and prints the sections whose header matches, with the
// keys and values of their entries.
//
//   dfnquery FILE HEADER
//   dfnquery DATA_DIRECTORY HEADER [CATEGORY]
//
// HEADER matches as the checker files sections: letters a to z in any case.
// A HEADER that ends in "*" matches every header that begins with the rest.
// Line numbers count from 0, as in the checker's messages. The exit status
// is 0 when a section matched, 1 when none did or the check found a fault,
// 2 for a usage error.
#include <dfn/check.h>
#include <dfn/error.h>
#include <dfn/query.h>

#include <charconv>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

namespace {

void printSection(const dfn::DataSection& section) {
  std::cout << '[' << section.header() << "] at line " << section.lineNumber()
            << " in file: " << section.filePath() << '\n';
  for (const dfn::KeyValue& entry : dfn::entriesOf(section)) {
    std::cout << "  " << entry.key << " = " << entry.value;
    if (entry.tagId >= 0) {
      std::cout << "  (tag " << entry.tagId << ')';
    }
    std::cout << '\n';
  }
}

// Prints the sections of the store that `pattern` matches; returns how many.
int printMatches(const dfn::SectionStore& store, std::string_view pattern) {
  if (!pattern.ends_with('*')) {
    const auto section = dfn::findSection(store, pattern);
    if (section) {
      printSection(*section);
    }
    return section ? 1 : 0;
  }
  // The store is ordered by key, so the keys with one prefix are adjacent.
  const std::string prefix = dfn::storeKeyOf(pattern.substr(0, pattern.size() - 1));
  int count = 0;
  for (auto it = store.lowerBound(prefix); it != store.end() && it->first.starts_with(prefix);
       ++it) {
    printSection(*it->second);
    ++count;
  }
  return count;
}

std::optional<std::int32_t> categoryNumber(std::string_view text) {
  std::int32_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc{} || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return number;
}

// Checks what `path` names into `context` and prints the matches after each
// file or category, before the next category clears the store.
int query(const std::string& path, std::string_view pattern, std::optional<std::int32_t> category) {
  dfn::CheckContext context;
  std::error_code error;
  if (!std::filesystem::is_directory(path, error)) {
    dfn::checkFile(context, path);
    return printMatches(context.sectionStore, pattern);
  }
  if (category) {
    dfn::checkCategory(context, path, *category);
    return printMatches(context.sectionStore, pattern);
  }
  int count = 0;
  dfn::checkEveryCategory(context, path,
                          [&](const dfn::Category& /*category*/, const dfn::SectionStore& store) {
                            count += printMatches(store, pattern);
                          });
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<std::int32_t> category;
  if (argc == 4) {
    category = categoryNumber(argv[3]);
  }
  if (argc < 3 || argc > 4 || (argc == 4 && !category)) {
    std::cerr << "usage: dfnquery FILE HEADER | dfnquery DATA_DIRECTORY HEADER [CATEGORY]\n";
    return 2;
  }
  try {
    return query(argv[1], argv[2], category) > 0 ? 0 : 1;
  } catch (const dfn::CheckError& fault) {
    std::cerr << fault.what() << '\n';
    return 1;
  }
}
