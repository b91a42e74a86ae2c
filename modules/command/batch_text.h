#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cmd {

// Batch file text. Pure.

// The file's lines: split at CR LF or LF, ending at the first Ctrl-Z.
std::vector<std::string> SplitBatchLines(std::string_view text);

// Parameters of a batch run: %0 is the name as typed, %1.. the arguments,
// split at blanks, commas, semicolons and '='.
std::vector<std::string> BatchParameters(std::string_view name, std::string_view tail);

// Replaces %0..%9 (from `params`, already shifted), %% and %NAME% (from the
// environment; unset names give nothing). A lone '%' that closes nothing is
// dropped, as DOS drops it.
std::string ExpandBatchLine(std::string_view line, const std::vector<std::string>& params,
                            const std::function<std::optional<std::string>(std::string_view)>& getVar);

// ":LABEL" lines: the label, if the line is one.
std::optional<std::string> LabelOf(std::string_view line);
// The index of the line after the label; labels are matched on their first
// eight characters without regard to case.
std::optional<size_t> FindLabel(const std::vector<std::string>& lines, std::string_view label);

}  // namespace cmd
