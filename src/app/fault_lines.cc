/*
 * Turns a CheckError into the single line shown to the user. faultLine picks the format and
 * returns the bare message for text, while gnuLine and jsonLine build theirs from the fault's
 * optional path and line. The JSON texts go through appendJsonText, which adds the quotes and
 * escapes.
 */
#include "app/fault_lines.h"

#include <array>

#include "dfn/unicode_text.h"

namespace dfn {
namespace {

std::string gnuLine(std::string_view program, const CheckError& fault) {
  std::string line;
  // A location needs both parts; a fault with a path but no line is reported under the program's
  // name.
  if (fault.line() && fault.path()) {
    line = *fault.path();
    line += ':';
    // Fault lines count from 0, so a stored 6 is shown as 7.
    line += std::to_string(*fault.line() + 1);
    line += ":1";
  } else {
    line = program;
  }
  line += ": error: ";
  line += fault.what();
  return line;
}

std::string jsonLine(const CheckError& fault) {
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
  line += ",\"code\":";
  appendJsonText(line, faultCodeName(fault.code()));
  line += ",\"message\":";
  appendJsonText(line, unicodeText(fault.what()));
  line += '}';
  return line;
}

}  // namespace

std::string faultLine(FaultFormat format, std::string_view program, const CheckError& fault) {
  switch (format) {
    case FaultFormat::Gnu:
      return gnuLine(program, fault);
    case FaultFormat::Json:
      return jsonLine(fault);
    case FaultFormat::Text:
      break;
  }
  return fault.what();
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
