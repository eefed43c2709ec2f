#include "app/fault_lines.h"

#include "dfn/unicode_text.h"

namespace dfn {
namespace {

bool isWarning(const CheckError& fault) { return fault.severity() == Severity::Warning; }

std::string textLine(const CheckError& fault) {
  if (!isWarning(fault)) {
    return fault.what();
  }
  std::string line = "Warning: ";
  line += fault.what();
  if (fault.line()) {
    line += " at line ";
    line += std::to_string(*fault.line());
  }
  if (fault.path()) {
    line += " in file: ";
    line += *fault.path();
  }
  return line;
}

std::string gnuLine(std::string_view program, const CheckError& fault) {
  const bool warning = isWarning(fault);
  std::string line;
  if (fault.line() && fault.path()) {
    line = *fault.path();
    line += ':';
    line += std::to_string(*fault.line() + 1);
    line += ":1";
  } else if (warning && fault.path()) {
    line = *fault.path();
  } else {
    line = program;
  }
  line += warning ? ": warning: " : ": error: ";
  line += fault.what();
  return line;
}

std::string jsonLine(const CheckError& fault, SeverityField severity) {
  std::string line = "{\"path\":";
  if (fault.path()) {
    appendJsonText(line, unicodeText(*fault.path()));
  } else {
    line += "null";
  }
  if (fault.line()) {
    line += ",\"line\":";
    line += std::to_string(*fault.line() + 1);
    line += ",\"column\":1";
  } else {
    line += R"(,"line":null,"column":null)";
  }
  if (isWarning(fault)) {
    line += R"(,"severity":"warning")";
  } else if (severity == SeverityField::Shown) {
    line += R"(,"severity":"error")";
  }
  line += ",\"code\":";
  appendJsonText(line, faultCodeName(fault.code()));
  line += ",\"message\":";
  appendJsonText(line, unicodeText(fault.what()));
  line += '}';
  return line;
}

}  // namespace

std::string faultLine(FaultFormat format, std::string_view program, const CheckError& fault,
                      SeverityField severity) {
  switch (format) {
    case FaultFormat::Gnu:
      return gnuLine(program, fault);
    case FaultFormat::Json:
      return jsonLine(fault, severity);
    case FaultFormat::Text:
      break;
  }
  return textLine(fault);
}

namespace {

// "1 fault", "2 faults", "0 faults".
void appendCount(std::string& out, std::uint64_t count, std::string_view noun) {
  out += std::to_string(count);
  out += ' ';
  out += noun;
  if (count != 1) {
    out += 's';
  }
}

}  // namespace

std::string summaryLine(const RunTally& tally) {
  std::string line = "Checked ";
  appendCount(line, tally.scriptFiles, "script file");
  line += ", ";
  appendCount(line, tally.sections, "section");
  line += ": ";
  appendCount(line, tally.faults, "fault");
  line += ", ";
  appendCount(line, tally.warnings, "warning");
  return line;
}

void appendJsonText(std::string& out, std::string_view text) {
  static constexpr std::string_view kHex = "0123456789abcdef";
  out += '"';
  for (const char c : text) {
    // The unsigned copy matters where char is signed: UTF-8 bytes from 0x80 up would be negative
    // there and pass for control characters.
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (byte < 0x20) {
          out += "\\u00";
          out += kHex[byte >> 4U];
          out += kHex[byte & 0xFU];
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

}  // namespace dfn
