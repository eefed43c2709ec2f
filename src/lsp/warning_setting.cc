#include "lsp/warning_setting.h"

#include <algorithm>

#include "dfn/error.h"

namespace dfn::lsp {

std::optional<WarningSet> warningSetting(const nlohmann::json& value,
                                         std::vector<std::string>& unknown) {
  if (value.is_boolean()) {
    return value.get<bool>() ? WarningSet::all() : WarningSet::none();
  }
  if (!value.is_array() || !std::all_of(value.begin(), value.end(), [](const nlohmann::json& code) {
        return code.is_string();
      })) {
    return std::nullopt;
  }
  WarningSet warnings;
  for (const nlohmann::json& code : value) {
    const auto& name = code.get_ref<const std::string&>();
    const std::optional<FaultCode> named = faultCodeNamed(name);
    if (named && severityOf(*named) == Severity::Warning) {
      warnings.add(*named);
    } else {
      unknown.push_back(name);
    }
  }
  return warnings;
}

}  // namespace dfn::lsp
