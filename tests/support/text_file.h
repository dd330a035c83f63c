#pragma once
// Reading back what a test made the tool write: a whole file as bytes, and a
// text cut at a separator (CR LF between lines, ";" between fields).

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace qrm::test {

// The file's bytes; empty when it cannot be read.
inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The pieces between the separators; a text ending in one ends in an empty
// piece.
inline std::vector<std::string> split(const std::string& text, const std::string& separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + separator.size())
    parts.push_back(text.substr(start, at - start));
  parts.push_back(text.substr(start));
  return parts;
}

}  // namespace qrm::test
