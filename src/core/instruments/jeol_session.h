#pragma once
// Reader of the quantitative text files a JEOL microprobe writes per session:
// elem.qnt (oxide names), wt.qnt (values and total), stg.qnt (group, sample,
// stage) and summary.qnt (comment, date, time).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/balance/composition.h"

namespace quarvel {

// Tokens of one session-file line: white space separates tokens outside double
// quotes; a closing quote ends a token even when it is empty.
std::vector<std::string> split_qnt_line(std::string_view line);

// One Spot per pair of elem/wt lines that agree, in file order. Never fails:
// unusable lines are skipped, unreadable numbers become NaN. A missing optional
// file behaves like an empty text.
std::vector<Spot> parse_qnt_session(std::string_view elem, std::string_view wt,
                                    std::optional<std::string_view> stg,
                                    std::optional<std::string_view> summary,
                                    std::string_view source);

}  // namespace quarvel
