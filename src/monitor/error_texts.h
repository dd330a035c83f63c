#pragma once
// Description texts for the error numbers the controller reports; shown in
// the error description on the Monitor page and returned by the remote
// interface.

#include <cstdint>
#include <string_view>

namespace qrm {

// The text for an error number; "..." for a number the controller does not
// define (gaps, negative numbers, numbers above the highest defined one).
// Texts may hold line feeds, one per display line.
std::string_view GetErrorText(std::int32_t error_number);

}  // namespace qrm
