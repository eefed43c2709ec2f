#include "app/options.h"

#include "dfn/categories.h"
#include "script/faults.h"
#include "text/integer_text.h"

#ifndef DFN_VERSION
#error "DFN_VERSION must name the project's version"
#endif

namespace dfn {
namespace {

constexpr std::string_view kFormatOption = "--format";
constexpr std::string_view kWarningsOption = "--warnings";
constexpr std::string_view kCategoryOption = "--category";
constexpr std::string_view kStdinNameOption = "--stdin-name";

// The usage fault of a name in --warnings=CODE,... that is no warning's code.
std::string unknownWarningCode(std::string_view name, std::string_view program) {
  std::string message = "Unknown warning code: ";
  message += name;
  message += " (see ";
  message += program;
  message += " --help)";
  return message;
}

// What a list of warning codes names: its codes, or the first name that is
// no warning's code.
struct NamedWarnings {
  WarningSet codes = WarningSet::none();
  std::optional<std::string_view> unknown;
};

// Reads the comma-separated `names`; a fault's code is no warning's, and
// an empty name none either.
NamedWarnings warningsNamed(std::string_view names) {
  NamedWarnings named;
  while (true) {
    const std::size_t comma = names.find(',');
    const std::string_view name = names.substr(0, comma);
    const std::optional<FaultCode> code = faultCodeNamed(name);
    if (!code || severityOf(*code) != Severity::Warning) {
      named.unknown = name;
      return named;
    }
    named.codes.add(*code);
    if (comma == std::string_view::npos) {
      return named;
    }
    names.remove_prefix(comma + 1);
  }
}

std::optional<FaultFormat> formatNamed(std::string_view name) {
  if (name == "text") {
    return FaultFormat::Text;
  }
  if (name == "gnu") {
    return FaultFormat::Gnu;
  }
  if (name == "json") {
    return FaultFormat::Json;
  }
  return std::nullopt;
}

// Reads the options of one command line into `options`.
class OptionReader {
 public:
  OptionReader(int argc, const char* const* argv, const Program& program, Options& options)
      : argc_(argc), argv_(argv), program_(program), options_(options) {}

  // Returns the index of the first path.
  int read() {
    int index = 1;
    for (; index < argc_; ++index) {
      const std::string_view word = argv_[index];
      if (word == "--") {
        return index + 1;
      }
      if (word.size() < 2 || word.front() != '-') {
        break;
      }
      if (word[1] == '-') {
        readLong(word, index);
      } else {
        readShort(word);
      }
    }
    return index;
  }

 private:
  void decide(Options::Action action) {
    if (!decided_) {
      options_.action = action;
      decided_ = true;
    }
  }

  void fault(const std::string& message) {
    if (!decided_) {
      options_.fault.emplace(message, FaultCode::Usage);
      decided_ = true;
    }
  }

  // "-qW": every letter a short option, or the word is unknown whole.
  void readShort(std::string_view word) {
    for (const char letter : word.substr(1)) {
      if (letter != 'h' && letter != 'V' && letter != 'q' && letter != 'W') {
        fault(faults::unknownOption(word, program_.name));
        return;
      }
    }
    for (const char letter : word.substr(1)) {
      const char option[] = {'-', letter, '\0'};
      readFlag(option);
    }
  }

  // An option that takes no value; false when `name` is none.
  bool readFlag(std::string_view name) {
    if (name == "-h" || name == "--help") {
      decide(Options::Action::Help);
    } else if (name == "-V" || name == "--version") {
      decide(Options::Action::Version);
    } else if (name == "-q" || name == "--quiet") {
      if (program_.gathers) {
        options_.quiet = true;
      } else {
        fault(faults::optionNotTaken(name, program_.name));
      }
    } else if (name == "--all") {
      options_.all = true;
    } else if (name == "-W" || name == kWarningsOption) {
      options_.warnings = true;
      options_.warningCodes = WarningSet::all();
    } else if (name == "--strict") {
      options_.warnings = true;
      options_.strict = true;
    } else {
      return false;
    }
    return true;
  }

  void readLong(std::string_view word, int& index) {
    if (readFlag(word)) {
      return;
    }
    if (word.starts_with("--warnings=")) {
      options_.warnings = true;  // also for the severity in a json usage fault
      readWarningCodes(word.substr(kWarningsOption.size() + 1));
    } else if (const auto format = valueOf(kFormatOption, word, index)) {
      readFormat(*format);
    } else if (const auto category = valueOf(kCategoryOption, word, index)) {
      readCategory(*category);
    } else if (const auto name = valueOf(kStdinNameOption, word, index)) {
      options_.stdinName = *name;
    } else {
      fault(faults::unknownOption(word, program_.name));
    }
  }

  // The value of `option` when `word` is it: after its "=", or the next
  // word. Nothing when `word` is another option, or when the value is
  // missing, which is a fault (and so no later fault of the word counts).
  std::optional<std::string_view> valueOf(std::string_view option, std::string_view word,
                                          int& index) {
    if (word == option) {
      if (index + 1 < argc_) {
        return std::string_view(argv_[++index]);
      }
      fault(faults::optionNeedsValue(word, program_.name));  // the first fault stays
      return std::nullopt;
    }
    if (word.starts_with(option) && word.size() > option.size() && word[option.size()] == '=') {
      return word.substr(option.size() + 1);
    }
    return std::nullopt;
  }

  void readWarningCodes(std::string_view names) {
    const NamedWarnings named = warningsNamed(names);
    if (named.unknown) {
      fault(unknownWarningCode(*named.unknown, program_.name));
    } else {
      options_.warningCodes = named.codes;
    }
  }

  void readFormat(std::string_view name) {
    if (const auto format = formatNamed(name)) {
      options_.format = *format;
    } else {
      fault(faults::unknownFormat(name, program_.name));
    }
  }

  void readCategory(std::string_view argument) {
    const auto number = categoryOfArgument(argument);
    if (number && *number >= 0 && *number < kCategoryCount) {
      options_.category = *number;
    } else {
      fault(faults::unknownCategory(argument, program_.name));
    }
  }

  int argc_;
  const char* const* argv_;
  const Program& program_;
  Options& options_;
  bool decided_ = false;  // an action or a fault came first
};

}  // namespace

Options parseOptions(int argc, const char* const* argv, const Program& program) {
  Options options;
  for (int index = OptionReader(argc, argv, program, options).read(); index < argc; ++index) {
    options.paths.emplace_back(argv[index]);
  }
  return options;
}

std::optional<std::int32_t> categoryOfArgument(std::string_view argument) {
  if (const auto number = parseInt32(argument, NumberBase::Decimal)) {
    return number;
  }
  return categoryNamed(argument);
}

std::string versionLine(const Program& program) {
  std::string line(program.name);
  line += ' ';
  line += DFN_VERSION;
  return line;
}

}  // namespace dfn
