#include "app/options.h"

#include "script/faults.h"

#ifndef DFN_VERSION
#error "DFN_VERSION must name the project's version"
#endif

namespace dfn {
namespace {

constexpr std::string_view kFormatOption = "--format";
constexpr std::string_view kWarningsOption = "--warnings";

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

// Reads the options into `options`; returns the index of the first path.
int readOptions(int argc, const char* const* argv, const Program& program, Options& options) {
  bool decided = false;  // an action or a fault came first
  const auto decide = [&](Options::Action action) {
    if (!decided) {
      options.action = action;
      decided = true;
    }
  };
  const auto fault = [&](const std::string& message) {
    if (!decided) {
      options.fault.emplace(message, FaultCode::Usage);
      decided = true;
    }
  };
  int index = 1;
  for (; index < argc; ++index) {
    const std::string_view word = argv[index];
    if (word == "--") {
      return index + 1;
    }
    if (word.size() < 2 || word.front() != '-') {
      break;
    }
    if (word == "-h" || word == "--help") {
      decide(Options::Action::Help);
    } else if (word == "-V" || word == "--version") {
      decide(Options::Action::Version);
    } else if (word == "-q" || word == "--quiet" || word == "--all") {
      if (!program.gathers) {
        fault(faults::optionNotTaken(word, program.name));
      } else if (word == "--all") {
        options.all = true;
      } else {
        options.quiet = true;
      }
    } else if (word == "-W" || word == kWarningsOption) {
      options.warnings = true;
      options.warningCodes = WarningSet::all();
    } else if (word.starts_with("--warnings=")) {
      options.warnings = true;  // also for the severity in a json usage fault
      const NamedWarnings named = warningsNamed(word.substr(kWarningsOption.size() + 1));
      if (named.unknown) {
        fault(unknownWarningCode(*named.unknown, program.name));
      } else {
        options.warningCodes = named.codes;
      }
    } else if (word == "--strict") {
      options.warnings = true;
      options.strict = true;
    } else if (word == kFormatOption || word.starts_with("--format=")) {
      std::string_view name;
      if (word.size() > kFormatOption.size()) {
        name = word.substr(kFormatOption.size() + 1);
      } else if (index + 1 < argc) {
        name = argv[++index];
      } else {
        fault(faults::optionNeedsValue(word, program.name));
        continue;
      }
      if (const auto format = formatNamed(name)) {
        options.format = *format;
      } else {
        fault(faults::unknownFormat(name, program.name));
      }
    } else {
      fault(faults::unknownOption(word, program.name));
    }
  }
  return index;
}

}  // namespace

Options parseOptions(int argc, const char* const* argv, const Program& program) {
  Options options;
  for (int index = readOptions(argc, argv, program, options); index < argc; ++index) {
    options.paths.emplace_back(argv[index]);
  }
  return options;
}

std::string versionLine(const Program& program) {
  std::string line(program.name);
  line += ' ';
  line += DFN_VERSION;
  return line;
}

}  // namespace dfn
