// The setting dfn.warnings: which warnings the server publishes.
//
// true asks for every warning, false for none, a list of code names (such
// as "blank-key") for those. Nothing raises but std::bad_alloc.
#ifndef DFN_LSP_WARNING_SETTING_H
#define DFN_LSP_WARNING_SETTING_H

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "dfn/check.h"

namespace dfn::lsp {

// The warnings `value` asks for; nothing when it is neither a boolean nor a
// list of strings. The strings of a list that name no warning are left out
// and put in `unknown`, in their order.
std::optional<WarningSet> warningSetting(const nlohmann::json& value,
                                         std::vector<std::string>& unknown);

}  // namespace dfn::lsp

#endif  // DFN_LSP_WARNING_SETTING_H
