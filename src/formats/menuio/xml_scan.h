#pragma once
// A forward-only walk over the tags of an XML text, for parts too large to hold as a tree.
// It never expands entities and refuses any "<!" declaration (DOCTYPE, ENTITY).
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace brimvex::menuio::xml {

struct Error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// One tag: "<a:b x='1'>", "</a:b>" or "<b/>".
struct Tag {
  std::string_view name;   // qualified name
  std::string_view attrs;  // raw attribute text
  bool end = false;        // a closing tag
  bool empty = false;      // a self-closing tag
  size_t begin = 0;        // offset of "<"
  size_t stop = 0;         // offset after ">"
};

// An element found by local name: its start tag and the offsets of its content and of its end.
struct Element {
  Tag start;
  size_t content = 0;     // first byte after the start tag
  size_t contentEnd = 0;  // offset of the closing tag ("" for a self-closing element)
  size_t stop = 0;        // offset after the closing tag
};

// The part of a qualified name after its prefix.
std::string_view Local(std::string_view name);

class Scanner {
 public:
  explicit Scanner(std::string_view text, size_t from = 0, size_t to = std::string_view::npos);
  // The next tag; false at the end. Comments, CDATA and processing instructions are skipped.
  bool Next(Tag& t);
  // The next element whose local name is `local`, searched from the current position.
  bool NextElement(std::string_view local, Element& e);
  size_t pos() const { return pos_; }

 private:
  std::string_view s_;
  size_t pos_;
  size_t end_;
};

// The decoded value of the attribute with the given local name (any prefix); false when absent.
bool Attr(std::string_view attrs, std::string_view local, std::string& value);

// Text with the five predefined entities and character references decoded; others kept as typed.
std::string Decode(std::string_view text);

}  // namespace brimvex::menuio::xml
