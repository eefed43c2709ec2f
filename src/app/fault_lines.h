// The fault lines of the command line, in each of its formats.
#ifndef DFN_APP_FAULT_LINES_H
#define DFN_APP_FAULT_LINES_H

#include <string>
#include <string_view>

#include "app/options.h"
#include "dfn/error.h"

namespace dfn {

// The line that reports `fault` in `format`, without its line end:
// - Text: the message as it is.
// - Gnu: "PATH:LINE:1: error: MESSAGE" for a fault of a line (the line
//   counted from 1), and "PROGRAM: error: MESSAGE" for any other.
// - Json: {"path":..,"line":..,"column":..,"code":..,"message":..}, line
//   and column counted from 1 and null with the path for a fault of no line
//   (the path then null when the fault names none); texts by unicodeText.
// Raises only std::bad_alloc.
std::string faultLine(FaultFormat format, std::string_view program, const CheckError& fault);

// Appends `text`, valid UTF-8, to `out` as a JSON string, quotes included.
void appendJsonText(std::string& out, std::string_view text);

}  // namespace dfn

#endif  // DFN_APP_FAULT_LINES_H
