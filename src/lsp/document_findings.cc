#include "lsp/document_findings.h"

#include <algorithm>
#include <map>
#include <utility>

#include "lsp/file_system.h"

namespace dfn::lsp {
namespace {

// The text of the warning at the replacing section. The one at the
// replaced section is the library's; this one names the other end.
std::string sectionReplacesMessage(std::string_view key, std::string_view replacedPath,
                                   std::int64_t replacedLine, bool otherFile) {
  std::string text = "Section '" + std::string(key) + "' replaces the one opened at line " +
                     std::to_string(replacedLine) + " in file: " + std::string(replacedPath);
  if (otherFile) {
    text += " (which one wins depends on the order in which the file system lists the files)";
  }
  return text;
}

CheckOptions optionsWith(WarningSet warnings) {
  CheckOptions options;
  options.allFaults = true;
  options.warnings = warnings;
  return options;
}

// Gathers the findings of one check, and the sections it files.
struct Gathered {
  Findings findings;
  std::vector<SectionFiling> filings;

  void watch(CheckContext& context) {
    context.filed = [this](const FiledSection& filed) {
      filings.push_back({std::string(filed.key), std::string(filed.section.filePath()),
                         filed.section.lineNumber()});
    };
  }
  FaultReport report() {
    return [this](const CheckError& finding) { findings.push_back(finding); };
  }
  Findings result() && { return withReplacingSections(std::move(findings), filings); }
};

}  // namespace

Findings textFindings(std::string_view text, const std::string& path, int category,
                      WarningSet warnings) {
  Gathered gathered;
  CheckContext context;
  context.categoryNumber = category;
  gathered.watch(context);
  checkText(context, text, path, optionsWith(warnings), gathered.report());
  return std::move(gathered).result();
}

std::optional<Findings> fileFindings(const std::string& path, int category, WarningSet warnings) {
  // Read once, so that what is checked is what was tested to be a file.
  const std::optional<std::string> bytes = lsp::fileBytes(path);
  if (!bytes) {
    return std::nullopt;
  }
  return textFindings(*bytes, path, category, warnings);
}

bool isByteWarning(FaultCode code) {
  return code == FaultCode::ByteOrderMark || code == FaultCode::Utf16 ||
         code == FaultCode::NulByte || code == FaultCode::EndOfFileByte;
}

bool isCategoryWarning(FaultCode code) {
  return code == FaultCode::SectionReplaced || code == FaultCode::ExtensionNotRead ||
         code == FaultCode::PriorityNameUnmatched;
}

Findings withByteWarnings(const Findings& text, const Findings& bytes) {
  Findings joined;
  joined.reserve(text.size() + bytes.size());
  auto next = bytes.begin();
  const auto addBytesUpTo = [&](std::int64_t line) {
    for (; next != bytes.end(); ++next) {
      if (!isByteWarning(next->code())) {
        continue;
      }
      if (next->line().value_or(0) > line) {
        return;
      }
      joined.push_back(*next);
    }
  };
  for (const CheckError& finding : text) {
    if (isByteWarning(finding.code())) {
      continue;
    }
    addBytesUpTo(finding.line().value_or(0));
    joined.push_back(finding);
  }
  addBytesUpTo(INT64_MAX);
  return joined;
}

Findings withReplacingSections(Findings findings, const std::vector<SectionFiling>& filings) {
  std::map<std::pair<std::string_view, std::int64_t>, std::size_t> filingAt;
  for (std::size_t i = 0; i < filings.size(); ++i) {
    filingAt.emplace(
        std::pair<std::string_view, std::int64_t>(filings[i].path, filings[i].startLine), i);
  }
  Findings paired;
  paired.reserve(findings.size());
  for (CheckError& finding : findings) {
    const bool replaced =
        finding.code() == FaultCode::SectionReplaced && finding.path() && finding.line();
    std::optional<CheckError> replacing;
    if (replaced) {
      const auto at = filingAt.find({*finding.path(), *finding.line()});
      if (at != filingAt.end()) {
        const SectionFiling& old = filings[at->second];
        const auto later =
            std::find_if(filings.begin() + static_cast<std::ptrdiff_t>(at->second) + 1,
                         filings.end(), [&](const SectionFiling& f) { return f.key == old.key; });
        if (later != filings.end()) {
          replacing.emplace(
              FaultCode::SectionReplaced,
              sectionReplacesMessage(old.key, old.path, old.startLine, old.path != later->path),
              later->path, later->startLine);
        }
      }
    }
    paired.push_back(std::move(finding));
    if (replacing) {
      paired.push_back(std::move(*replacing));
    }
  }
  return paired;
}

}  // namespace dfn::lsp
