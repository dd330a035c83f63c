/*
 * Formats frames and events as text on the given stream and flushes after each, doing nothing
 * while tracing is off.
 */
#include "sim/trace.h"

#include <string>

namespace qrm::sim {

void Trace::frame(double t, char direction, std::string_view bytes) {
  if (!enabled_) return;
  if (!bytes.empty() && bytes.back() == '\r') bytes.remove_suffix(1);
  std::string line;
  line.reserve(bytes.size() + 16);
  for (char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    // The backslash is escaped too, as \x5C, so a backslash in a frame's text can only start an
    // escape.
    if (u >= 0x20 && u < 0x7F && c != '\\') {
      line.push_back(c);
    } else {
      char esc[5];
      std::snprintf(esc, sizeof esc, "\\x%02X", u);
      line += esc;
    }
  }
  std::fprintf(out_, "%.3f %c %s\n", t, direction, line.c_str());
  std::fflush(out_);
}

void Trace::event(double t, std::string_view text) {
  if (!enabled_) return;
  std::fprintf(out_, "%.3f * %.*s\n", t, static_cast<int>(text.size()), text.data());
  std::fflush(out_);
}

}  // namespace qrm::sim
