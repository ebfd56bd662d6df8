/*
 * Walks XML text by moving an offset from tag to tag, without building a tree. Scanner::Next cuts
 * out one tag; NextElement repeats it and counts nesting to find where an element closes. Attr
 * then picks one value out of a tag's raw attribute text and passes it through Decode. Names and
 * attributes are views into the scanned text, so that text must outlive the Tag and Element
 * values.
 */
#include "formats/menuio/xml_scan.h"

#include <charconv>
#include "base/text.h"

namespace brimvex::menuio::xml {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }


}  // namespace

// The last colon decides, so "a:b:c" gives "c"; a name without a colon comes back whole.
std::string_view Local(std::string_view name) {
  auto colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// `to` is cut to the text's size. `from` needs no such check, since a search starting past the end
// finds nothing and Next reports the end.
Scanner::Scanner(std::string_view text, size_t from, size_t to)
    : s_(text), pos_(from), end_(to == std::string_view::npos || to > text.size() ? text.size() : to) {}

bool Scanner::Next(Tag& t) {
  for (;;) {
    size_t lt = s_.find('<', pos_);
    if (lt == std::string_view::npos || lt >= end_) {
      pos_ = end_;
      return false;
    }
    // The view stops at end_, so markup that crosses the end of the window counts as unterminated.
    // Offsets in it are relative to lt.
    std::string_view rest = s_.substr(lt, end_ - lt);
    // The search starts after the opener; otherwise "<!-->" would be closed by its own dashes.
    auto skipTo = [&](std::string_view close, size_t skip) {
      size_t e = rest.find(close, skip);
      if (e == std::string_view::npos) throw Error("unterminated markup");
      pos_ = lt + e + close.size();
    };
    if (rest.starts_with("<!--")) {
      skipTo("-->", 4);
      continue;
    }
    if (rest.starts_with("<![CDATA[")) {
      skipTo("]]>", 9);
      continue;
    }
    if (rest.starts_with("<?")) {
      skipTo("?>", 2);
      continue;
    }
    // This must follow the comment and CDATA tests, because those also begin with "<!".
    if (rest.starts_with("<!")) throw Error("doctype");
    t = Tag{};
    t.begin = lt;
    size_t i = 1;
    if (i < rest.size() && rest[i] == '/') {
      t.end = true;
      ++i;
    }
    size_t nameStart = i;
    while (i < rest.size() && !isSpace(rest[i]) && rest[i] != '>' && rest[i] != '/') ++i;
    t.name = rest.substr(nameStart, i - nameStart);
    if (t.name.empty()) throw Error("bad tag");
    size_t attrStart = i;
    // Inside quotes ">" and "<" are plain text: the tag <a b="1>2"> ends at its second ">".
    char quote = 0;
    for (; i < rest.size(); ++i) {
      char c = rest[i];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '<') {
        throw Error("bad tag");
      } else if (c == '>') {
        break;
      }
    }
    if (i >= rest.size()) throw Error("unterminated tag");
    size_t attrEnd = i;
    // For <b/> the name loop stops at the slash, so attrStart is 2 and attrEnd 3; dropping the
    // slash leaves attrs empty.
    if (!t.end && attrEnd > attrStart && rest[attrEnd - 1] == '/') {
      t.empty = true;
      --attrEnd;
    }
    t.attrs = rest.substr(attrStart, attrEnd - attrStart);
    t.stop = lt + i + 1;
    pos_ = t.stop;
    return true;
  }
}

// On success the position is past the whole element, so the next call finds a later one and not a
// nested one of the same name. To look inside, give another Scanner content and contentEnd as its
// window.
bool Scanner::NextElement(std::string_view local, Element& e) {
  Tag t;
  while (Next(t)) {
    if (t.end || Local(t.name) != local) continue;
    e = Element{};
    e.start = t;
    e.content = t.stop;
    if (t.empty) {
      e.contentEnd = e.stop = t.stop;
      return true;
    }
    // Only tags with the same local name count. In <a><a/><a></a></a> the depth stays 1 at the
    // empty tag, then goes 2, 1, 0.
    int depth = 1;
    Tag u;
    while (Next(u)) {
      if (Local(u.name) != local) continue;
      if (!u.end) {
        if (!u.empty) ++depth;
        continue;
      }
      if (--depth == 0) {
        e.contentEnd = u.begin;
        e.stop = u.stop;
        return true;
      }
    }
    throw Error("unterminated element");
  }
  return false;
}

bool Attr(std::string_view attrs, std::string_view local, std::string& value) {
  size_t i = 0;
  while (i < attrs.size()) {
    while (i < attrs.size() && isSpace(attrs[i])) ++i;
    size_t ns = i;
    while (i < attrs.size() && attrs[i] != '=' && !isSpace(attrs[i])) ++i;
    std::string_view name = attrs.substr(ns, i - ns);
    while (i < attrs.size() && isSpace(attrs[i])) ++i;
    // A word without "=" is passed over and the search goes on with the next one.
    if (i >= attrs.size() || attrs[i] != '=') {
      if (name.empty()) return false;
      continue;
    }
    ++i;
    while (i < attrs.size() && isSpace(attrs[i])) ++i;
    if (i >= attrs.size() || (attrs[i] != '"' && attrs[i] != '\'')) return false;
    char q = attrs[i++];
    size_t vs = i;
    while (i < attrs.size() && attrs[i] != q) ++i;
    std::string_view raw = attrs.substr(vs, i - vs);
    if (i < attrs.size()) ++i;
    if (Local(name) == local) {
      // `value` is written only on a match, so it keeps its old content when the result is false.
      value = Decode(raw);
      return true;
    }
  }
  return false;
}

std::string Decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    size_t amp = text.find('&', i);
    if (amp == std::string_view::npos) {
      out.append(text.substr(i));
      break;
    }
    out.append(text.substr(i, amp - i));
    size_t semi = text.find(';', amp);
    // At most 11 characters may stand between "&" and ";", so a stray "&" is not paired with a
    // distant semicolon.
    std::string_view ent = semi == std::string_view::npos || semi - amp > 12 ? std::string_view()
                                                                           : text.substr(amp + 1, semi - amp - 1);
    bool done = true;
    if (ent == "lt") out += '<';
    else if (ent == "gt") out += '>';
    else if (ent == "amp") out += '&';
    else if (ent == "quot") out += '"';
    else if (ent == "apos") out += '\'';
    else if (ent.size() > 1 && ent[0] == '#') {
      uint32_t c = 0;
      bool hex = ent[1] == 'x' || ent[1] == 'X';
      std::string_view num = ent.substr(hex ? 2 : 1);
      auto [p, ec] = std::from_chars(num.data(), num.data() + num.size(), c, hex ? 16 : 10);
      // The whole number must parse: "&#x41;" gives "A", while "&#12z;" or a value too large for
      // 32 bits stays as typed.
      if (ec == std::errc() && p == num.data() + num.size() && !num.empty()) base::AppendUTF8(out, c);
      else done = false;
    } else {
      done = false;
    }
    if (done) {
      i = semi + 1;
    } else {
      // Only the ampersand is copied and the scan resumes right after it, so "&&lt;" becomes "&<".
      out += '&';
      i = amp + 1;
    }
  }
  return out;
}

}  // namespace brimvex::menuio::xml
