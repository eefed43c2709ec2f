// The fault and warning lines of the command line, in each of its formats.
#ifndef DFN_APP_FAULT_LINES_H
#define DFN_APP_FAULT_LINES_H

#include <cstdint>
#include <string>
#include <string_view>

#include "app/options.h"
#include "dfn/error.h"

namespace dfn {

// Whether json lines name the severity of a fault. They do once warnings are
// asked for, so that a reader tells the two apart; without, the line stays
// as it was before there were warnings.
enum class SeverityField { Left, Shown };

// The line that reports `fault`, a fault or a warning, in `format`, without
// its line end. A fault:
// - Text: the message as it is.
// - Gnu: "PATH:LINE:1: error: MESSAGE" for a fault of a line (the line
//   counted from 1), and "PROGRAM: error: MESSAGE" for any other.
// - Json: {"path":..,"line":..,"column":..,"code":..,"message":..}, line
//   and column counted from 1 and null with the path for a fault of no line
//   (the path then null when the fault names none); texts by unicodeText.
//   With SeverityField::Shown, "severity":"error" comes before "code".
// A warning:
// - Text: "Warning: MESSAGE at line N in file: PATH", N counted from 0, or
//   without " at line N" when it has no line.
// - Gnu: "PATH:LINE:1: warning: MESSAGE", or "PATH: warning: MESSAGE"
//   without a line ("PROGRAM: warning: MESSAGE" without a path either).
// - Json: as a fault, with "severity":"warning" whatever `severity` says.
// Raises only std::bad_alloc.
std::string faultLine(FaultFormat format, std::string_view program, const CheckError& fault,
                      SeverityField severity = SeverityField::Left);

// What a run met, for its summary line.
struct RunTally {
  std::uint64_t scriptFiles = 0;  // opened
  std::uint64_t sections = 0;     // in the store at the end of each file or category
  std::uint64_t faults = 0;
  std::uint64_t warnings = 0;
};

// "Checked N script files, M sections: F faults, W warnings", each noun
// singular for 1. Raises only std::bad_alloc.
std::string summaryLine(const RunTally& tally);

// Appends `text`, valid UTF-8, to `out` as a JSON string, quotes included.
void appendJsonText(std::string& out, std::string_view text);

}  // namespace dfn

#endif  // DFN_APP_FAULT_LINES_H
