// A small workbook reader: the zip is read in memory only, every size is checked before it is
// inflated, large parts are walked tag by tag and only small fragments become XML trees.
#include <algorithm>
#include <charconv>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <pugixml.hpp>
#include <zip.h>

#include "base/fold.h"
#include "formats/menuio/reader.h"
#include "formats/menuio/rows.h"
#include "formats/menuio/xml_scan.h"

namespace brimvex::menuio {

namespace {

// Also caps the relationships kept from one .rels part.
constexpr zip_int64_t kMaxEntries = 10000;
constexpr size_t kMaxSheets = 1000;
constexpr size_t kMaxFragment = 1 << 20;  // one cell or shared text as an XML tree
constexpr size_t kMaxStyles = 65536;      // cell formats kept
constexpr size_t kMaxCustomFormats = 4096;
constexpr uint64_t kDeflateRatio = 1032;  // the most that deflate can expand
constexpr size_t kMaxRunDepth = 32;       // rich text runs inside runs

std::runtime_error fail(const std::string& msg) { return std::runtime_error(msg); }

// Names come from the uploaded file and end up in messages, so they are made valid UTF-8 first.
std::string quoted(std::string_view name) { return "“" + base::ValidUTF8(name) + "”"; }

// Parses "B12" into column 2 (1-based); 0 when there are no letters. Large columns saturate.
int columnOf(std::string_view ref) {
  int col = 0;
  for (char c : ref) {
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    if (c < 'A' || c > 'Z') break;
    // Letters are digits of base 26 without a zero: "AX7" gives 1, then 1 * 26 + 24 = 50, and the
    // 7 ends the loop.
    col = col * 26 + (c - 'A' + 1);
    // The cap keeps the next multiplication inside int however many letters follow.
    if (col > 1'000'000) col = 1'000'000;
  }
  return col;
}

// The digits of a row number or cell reference; -1 when there are none.
long numberIn(std::string_view s) {
  // Leading characters that are not digits are skipped, so "B12" gives 12.
  size_t i = 0;
  while (i < s.size() && !(s[i] >= '0' && s[i] <= '9')) ++i;
  long v = 0;
  size_t start = i;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    v = v * 10 + (s[i] - '0');
    // Capping here keeps v * 10 + 9 within a 32-bit long, and lets callers narrow the result to
    // int.
    if (v > 100'000'000) v = 100'000'000;
  }
  return i == start ? -1 : v;
}

// A part path relative to the folder of `from` ("xl/workbook.xml"), or absolute ("/xl/...").
std::string resolve(std::string_view from, std::string_view target) {
  // From "xl/workbook.xml", the target "worksheets/sheet1.xml" becomes "xl/worksheets/sheet1.xml",
  // while "/xl/styles.xml" becomes "xl/styles.xml": the result has no leading slash, as zip entry
  // names have none.
  std::vector<std::string> parts;
  auto split = [&](std::string_view p) {
    size_t i = 0;
    while (i <= p.size()) {
      size_t j = p.find('/', i);
      if (j == std::string_view::npos) j = p.size();
      std::string_view seg = p.substr(i, j - i);
      if (seg == "..") {
        // A ".." at the root is dropped, so a path cannot climb above the package.
        if (!parts.empty()) parts.pop_back();
      } else if (!seg.empty() && seg != ".") {
        parts.emplace_back(seg);
      }
      i = j + 1;
    }
  };
  if (!target.starts_with("/")) {
    auto slash = from.rfind('/');
    if (slash != std::string_view::npos) split(from.substr(0, slash));
  }
  split(target);
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : "/") + p;
  return out;
}

// Text of the `t` children of a shared or inline string (rich text runs included, phonetic
// runs left out). The walk keeps its own stack; runs nested deeper than any workbook writes them
// refuse the part.
void stringText(const pugi::xml_node& node, std::string& out, const std::string& part) {
  std::vector<pugi::xml_node> next{node.first_child()};  // the next child to visit at each depth
  while (!next.empty()) {
    pugi::xml_node child = next.back();
    if (!child) {
      next.pop_back();
      continue;
    }
    // The step to the sibling comes before any descent, so the walk resumes after the run once its
    // children are done.
    next.back() = child.next_sibling();
    std::string_view name = xml::Local(child.name());
    if (name == "t") {
      for (pugi::xml_node text : child.children())
        if (text.type() == pugi::node_pcdata || text.type() == pugi::node_cdata) out += text.value();
    } else if (name == "r") {
      // A top-level run is met with one entry on the stack, so 32 nested levels pass and the 33rd
      // is refused.
      if (next.size() > kMaxRunDepth)
        throw fail("phần " + quoted(part) + " có chữ định dạng lồng nhau quá sâu (tối đa " +
                   std::to_string(kMaxRunDepth) + " lớp)");
      next.push_back(child.first_child());
    }
    // cutCell looks at no more than the first kCellByteCap * 2 bytes, so text past this point
    // could not show up anyway.
    if (out.size() > kCellByteCap * 4) return;
  }
}

std::string cutCell(std::string_view s) {
  // The byte cut comes first to bound the work, and may split a character, which is why the text
  // is validated after it. The 500 code points kept take at most 2000 bytes, which is the
  // kCellByteCap promised to sinks.
  std::string v = base::ValidUTF8(s.substr(0, kCellByteCap * 2));
  return std::string(base::CutRunes(v, kMaxCellRunes));
}

// The content of a simple `<t>text</t>` without markup or entities; false for anything else.
bool plainText(std::string_view content, std::string_view tag, std::string& out) {
  // A shortcut that spares most simple cells an XML tree. False is not an error: callers then
  // parse the fragment. With tag "v", "<v>42</v>" gives 42, while "<f>A1*2</f><v>42</v>" is left
  // to the parser.
  std::string open1 = "<" + std::string(tag) + ">";
  std::string open2 = "<" + std::string(tag) + " xml:space=\"preserve\">";
  std::string close = "</" + std::string(tag) + ">";
  std::string_view body;
  if (content.starts_with(open1)) body = content.substr(open1.size());
  else if (content.starts_with(open2)) body = content.substr(open2.size());
  else return false;
  if (!body.ends_with(close)) return false;
  body.remove_suffix(close.size());
  // Nested markup and entities need a real parser; copying them would put raw "&amp;" into the
  // text.
  if (body.find_first_of("<&") != std::string_view::npos) return false;
  // Line ends inside XML text read as line feeds.
  if (body.find('\r') != std::string_view::npos) return false;
  out.assign(body);
  return true;
}

// An XML tree of one small fragment; throws when it is not well formed.
void parseFragment(pugi::xml_document& doc, std::string_view text, const std::string& part) {
  if (text.size() > kMaxFragment) throw fail("phần " + quoted(part) + " có một ô quá lớn");
  // The whitespace flag keeps a text that consists of spaces alone, as in "<t> </t>", which
  // pugixml drops by default.
  auto res = doc.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_ws_pcdata_single,
                             pugi::encoding_utf8);
  if (!res) throw fail("phần " + quoted(part) + " không phải XML hợp lệ");
}

}  // namespace

// State of an open workbook. Open fills everything here once; sheet parts are inflated later, when
// Rows asks for them. names and paths run in parallel, indexed by sheet.
struct Workbook::Impl {
  zip_t* zip = nullptr;
  uint64_t partLimit = 0;
  std::vector<std::string> names;
  std::vector<std::string> paths;  // part of each sheet
  std::string shared;              // shared texts, back to back
  // Text i runs from sharedAt[i] to sharedAt[i + 1]. The texts "Size" and "Bar" give 0, 4, 7.
  std::vector<uint32_t> sharedAt;  // start of each shared text in `shared`, plus the end
  std::vector<int> xfFormat;       // number format id of each cell format
  std::map<int, std::string> customFormats;

  ~Impl() {
    // Closes the archive without writing. It also runs when Open throws after the archive was
    // opened.
    if (zip) zip_discard(zip);
  }

  // Tries the exact name and then ignores case, the same lookup as read, so a part found here is
  // found there.
  bool has(const std::string& name) const {
    return zip_name_locate(zip, name.c_str(), 0) >= 0 || zip_name_locate(zip, name.c_str(), ZIP_FL_NOCASE) >= 0;
  }

  // The whole part, inflated under the part limit; the size is checked before any byte is read.
  std::string read(const std::string& name) {
    zip_int64_t idx = zip_name_locate(zip, name.c_str(), 0);
    if (idx < 0) idx = zip_name_locate(zip, name.c_str(), ZIP_FL_NOCASE);
    if (idx < 0) throw fail("thiếu phần " + quoted(name));
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(zip, zip_uint64_t(idx), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
      throw fail("phần " + quoted(name) + " bị hỏng");
    if (st.size > partLimit)
      throw fail("phần " + quoted(name) + " giải nén vượt quá giới hạn " + std::to_string(partLimit) + " byte");
    zip_file_t* f = zip_fopen_index(zip, zip_uint64_t(idx), 0);
    if (!f) throw fail("phần " + quoted(name) + " bị hỏng");
    std::string out;
    // The reservation trusts the declared size, which is acceptable only because it was held
    // against partLimit above.
    out.reserve(size_t(st.size));
    char buf[65536];
    for (;;) {
      zip_int64_t n = zip_fread(f, buf, sizeof buf);
      if (n < 0) {  // bad compressed data or checksum
        zip_fclose(f);
        throw fail("phần " + quoted(name) + " bị hỏng");
      }
      if (n == 0) break;
      // The inflated bytes may not run past what the directory declared.
      if (out.size() + uint64_t(n) > st.size) {
        zip_fclose(f);
        throw fail("phần " + quoted(name) + " bị hỏng (giải nén dài hơn khai báo)");
      }
      out.append(buf, size_t(n));
    }
    zip_fclose(f);
    if (out.size() != st.size) throw fail("phần " + quoted(name) + " bị hỏng (giải nén ngắn hơn khai báo)");
    return out;
  }

  // Relationship id -> target part, for the part `from`.
  std::map<std::string, std::pair<std::string, std::string>> rels(const std::string& from) {
    // The pair is the relationship's type and its resolved target. A part without a .rels file
    // gives an empty map, not an error.
    std::map<std::string, std::pair<std::string, std::string>> out;
    auto slash = from.rfind('/');
    // "xl/workbook.xml" leads to "xl/_rels/workbook.xml.rels"; an empty `from` leads to
    // "_rels/.rels", the relationships of the package itself.
    std::string relsName = (slash == std::string::npos ? "" : from.substr(0, slash + 1)) + "_rels/" +
                           (slash == std::string::npos ? from : from.substr(slash + 1)) + ".rels";
    if (!has(relsName)) return out;
    std::string text = read(relsName);
    scan(relsName, text, [&](xml::Scanner& sc) {
      xml::Element e;
      while (sc.NextElement("Relationship", e)) {
        std::string id, type, target, mode;
        xml::Attr(e.start.attrs, "Id", id);
        xml::Attr(e.start.attrs, "Type", type);
        xml::Attr(e.start.attrs, "Target", target);
        xml::Attr(e.start.attrs, "TargetMode", mode);
        // External targets are not parts of the zip, and an entry without an id cannot be looked
        // up.
        if (mode == "External" || id.empty() || out.size() >= kMaxEntries) continue;
        out.emplace(id, std::make_pair(type, resolve(from, target)));
      }
    });
    return out;
  }

  // Runs fn on a scanner over text and turns scanner errors into messages that name the part.
  // Errors made by fail inside fn pass through unchanged.
  template <class Fn>
  void scan(const std::string& part, std::string_view text, Fn&& fn) {
    try {
      xml::Scanner sc(text);
      fn(sc);
    } catch (const xml::Error& e) {
      if (std::string_view(e.what()) == "doctype")
        throw fail("phần " + quoted(part) + " có khai báo DOCTYPE hoặc ENTITY (không được phép)");
      throw fail("phần " + quoted(part) + " không phải XML hợp lệ");
    }
  }

  void readShared(const std::string& part) {
    std::string text = read(part);
    sharedAt.push_back(0);
    scan(part, text, [&](xml::Scanner& sc) {
      xml::Element e;
      while (sc.NextElement("si", e)) {
        std::string_view content = std::string_view(text).substr(e.content, e.contentEnd - e.content);
        std::string s;
        if (!plainText(content, "t", s)) {
          pugi::xml_document doc;
          // The tree needs a single root, so the whole element goes to the parser and not just its
          // content.
          parseFragment(doc, std::string_view(text).substr(e.start.begin, e.stop - e.start.begin), part);
          stringText(doc.first_child(), s, part);
        }
        shared += cutCell(s);
        // An empty text gets an offset too; skipping it would shift the index of all texts after
        // it.
        sharedAt.push_back(uint32_t(shared.size()));
      }
    });
  }

  void readStyles(const std::string& part) {
    std::string text = read(part);
    scan(part, text, [&](xml::Scanner& sc) {
      xml::Element e;
      if (sc.NextElement("numFmts", e)) {
        // The inner scanner is confined to this element's content, so a numFmt elsewhere in the
        // part is not picked up.
        xml::Scanner in(text, e.content, e.contentEnd);
        xml::Element f;
        while (in.NextElement("numFmt", f) && customFormats.size() < kMaxCustomFormats) {
          std::string id, code;
          xml::Attr(f.start.attrs, "numFmtId", id);
          xml::Attr(f.start.attrs, "formatCode", code);
          long n = numberIn(id);
          if (n >= 0) customFormats[int(n)] = code;
        }
      }
    });
    // A second scan from the start makes the order of the two sections irrelevant.
    scan(part, text, [&](xml::Scanner& sc) {
      xml::Element e;
      if (!sc.NextElement("cellXfs", e)) return;
      xml::Scanner in(text, e.content, e.contentEnd);
      xml::Element xf;
      while (xfFormat.size() < kMaxStyles && in.NextElement("xf", xf)) {
        std::string id;
        long n = xml::Attr(xf.start.attrs, "numFmtId", id) ? numberIn(id) : 0;
        // A cell's style number is a position in this list, so an xf without a usable id still
        // takes its place, as General (0).
        xfFormat.push_back(n < 0 ? 0 : int(n));
      }
    });
  }

  // A format defined in the workbook wins over the built-in one with the same id. An unknown style
  // gives an empty format, the same as General. The view points into customFormats, which does not
  // change after Open.
  std::string_view formatOf(long style) const {
    if (style < 0 || size_t(style) >= xfFormat.size()) return "";
    int id = xfFormat[size_t(style)];
    auto it = customFormats.find(id);
    if (it != customFormats.end()) return it->second;
    return BuiltinFormat(id);
  }

  std::string_view sharedText(long i) const {
    // The last offset is an end, not a start: with two texts there are three offsets, and index 2
    // is refused. This also covers -1 from numberIn and a workbook without shared texts.
    if (i < 0 || size_t(i) + 1 >= sharedAt.size()) return "";
    return std::string_view(shared).substr(sharedAt[size_t(i)], sharedAt[size_t(i) + 1] - sharedAt[size_t(i)]);
  }

  // The displayed text of one `<c>` element.
  std::string cellText(const std::string& part, std::string_view text, const xml::Element& c) {
    std::string type, style;
    xml::Attr(c.start.attrs, "t", type);
    // A cell without a style attribute uses cell format 0.
    long s = xml::Attr(c.start.attrs, "s", style) ? numberIn(style) : 0;
    std::string_view content = text.substr(c.content, c.contentEnd - c.content);
    std::string value;
    bool inlineText = false;
    if (type == "inlineStr") {
      pugi::xml_document doc;
      parseFragment(doc, text.substr(c.start.begin, c.stop - c.start.begin), part);
      for (pugi::xml_node child : doc.first_child().children())
        if (xml::Local(child.name()) == "is") stringText(child, value, part);
      inlineText = true;
    } else if (!plainText(content, "v", value)) {
      if (content.empty()) return "";
      pugi::xml_document doc;
      parseFragment(doc, text.substr(c.start.begin, c.stop - c.start.begin), part);
      for (pugi::xml_node child : doc.first_child().children()) {
        // A formula sits beside its stored result; only the first v counts, so the formula text
        // never reaches the row.
        if (xml::Local(child.name()) != "v") continue;
        for (pugi::xml_node t : child.children())
          if (t.type() == pugi::node_pcdata || t.type() == pugi::node_cdata) value += t.value();
        break;
      }
    }
    // Formula strings, errors and ISO dates already hold the text to show, so no number format is
    // applied.
    if (inlineText || type == "str" || type == "e" || type == "d") return cutCell(value);
    if (type == "s") return std::string(sharedText(numberIn(value)));
    if (type == "b") return value == "1" ? "TRUE" : value == "0" ? "FALSE" : cutCell(value);
    if (value.empty()) return "";
    return cutCell(DisplayNumber(value, formatOf(s)));
  }
};

Workbook::Workbook(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here because destroying impl_ needs the complete Impl, which the header only declares.
Workbook::~Workbook() = default;

const std::vector<std::string>& Workbook::SheetNames() const { return impl_->names; }

// Works in a fixed order: open the archive, check all declared sizes, find the workbook part, list
// the sheets, then load shared texts and styles, which cellText needs. Sheet contents are not read
// yet.
std::unique_ptr<Workbook> Workbook::Open(std::string_view bytes, uint64_t total, uint64_t part) {
  auto m = std::make_unique<Impl>();
  m->partLimit = part;
  zip_error_t err;
  zip_error_init(&err);
  // The 0 tells libzip not to free the buffer. It keeps reading from these bytes, so they must
  // outlive the Workbook.
  zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &err);
  if (!src) {
    zip_error_fini(&err);
    throw fail("không đọc được file");
  }
  m->zip = zip_open_from_source(src, ZIP_RDONLY, &err);
  if (!m->zip) {
    // A successful open hands the source to the archive; after a failed one it is still ours to
    // free.
    zip_source_free(src);
    int code = zip_error_code_zip(&err);
    zip_error_fini(&err);
    if (code == ZIP_ER_NOZIP) throw fail("file không phải dạng .xlsx");
    throw fail("file .xlsx bị hỏng");
  }
  zip_error_fini(&err);

  // Every declared size is added up before anything is inflated.
  zip_int64_t n = zip_get_num_entries(m->zip, 0);
  if (n > kMaxEntries) throw fail("file có quá nhiều phần nén (tối đa " + std::to_string(kMaxEntries) + ")");
  uint64_t sum = 0;
  for (zip_int64_t i = 0; i < n; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(m->zip, zip_uint64_t(i), 0, &st) != 0) throw fail("file .xlsx bị hỏng");
    if (!(st.valid & ZIP_STAT_SIZE) || !(st.valid & ZIP_STAT_COMP_SIZE) || !(st.valid & ZIP_STAT_COMP_METHOD))
      throw fail("file .xlsx bị hỏng");
    if (st.comp_method != ZIP_CM_STORE && st.comp_method != ZIP_CM_DEFLATE)
      throw fail("file .xlsx dùng kiểu nén không hỗ trợ");
    // Comparing with what is left of total avoids adding a huge declared size to sum, which could
    // wrap around. With total 100 and sum 70, a size of 40 exceeds the remaining 30.
    if (st.size > part || st.size > total - std::min(total, sum))
      throw fail("dữ liệu giải nén vượt quá giới hạn " + std::to_string(total) + " byte");
    // A declared size beyond what the compressed bytes can give is a lie.
    uint64_t most = st.comp_method == ZIP_CM_STORE ? st.comp_size : st.comp_size * kDeflateRatio + 1024;
    if (st.size > most) throw fail("file .xlsx bị hỏng");
    sum += st.size;
  }

  std::string workbook = "xl/workbook.xml";
  for (const auto& [id, rel] : m->rels("")) {
    (void)id;
    // Matching the end of the type accepts the different URI prefixes in use for it. Without such
    // a relationship the usual path above stands.
    if (rel.first.ends_with("/officeDocument")) {
      workbook = rel.second;
      break;
    }
  }
  if (!m->has(workbook)) throw fail("thiếu phần " + quoted(workbook));
  auto wbRels = m->rels(workbook);
  {
    std::string text = m->read(workbook);
    m->scan(workbook, text, [&](xml::Scanner& sc) {
      xml::Element e;
      while (sc.NextElement("sheet", e)) {
        if (m->names.size() >= kMaxSheets) throw fail("file có quá nhiều sheet");
        std::string name, rid;
        xml::Attr(e.start.attrs, "name", name);
        xml::Attr(e.start.attrs, "id", rid);
        auto it = wbRels.find(rid);
        m->names.push_back(base::ValidUTF8(name));
        // A sheet whose relationship is missing keeps an empty path, so names and paths stay
        // aligned; Rows reports it if that sheet is asked for.
        m->paths.push_back(it == wbRels.end() ? "" : it->second.second);
      }
    });
  }
  if (m->names.empty()) throw fail("file không có sheet nào");
  std::string sharedPart, stylesPart;
  for (const auto& [id, rel] : wbRels) {
    (void)id;
    if (rel.first.ends_with("/sharedStrings")) sharedPart = rel.second;
    if (rel.first.ends_with("/styles")) stylesPart = rel.second;
  }
  // Without a relationship the conventional locations are tried. A workbook may lack both parts:
  // shared-text cells then read as empty, and numbers get no cell format.
  if (sharedPart.empty() && m->has("xl/sharedStrings.xml")) sharedPart = "xl/sharedStrings.xml";
  if (stylesPart.empty() && m->has("xl/styles.xml")) stylesPart = "xl/styles.xml";
  if (!sharedPart.empty() && m->has(sharedPart)) m->readShared(sharedPart);
  if (!stylesPart.empty() && m->has(stylesPart)) m->readStyles(stylesPart);
  // The constructor is private, so make_unique cannot call it.
  return std::unique_ptr<Workbook>(new Workbook(std::move(m)));
}

void Workbook::Rows(size_t sheet, const RowSink& sink) {
  Impl& m = *impl_;
  // at() throws std::out_of_range for a bad index, outside the try block and so without the sheet
  // message.
  const std::string& name = m.names.at(sheet);
  const std::string& part = m.paths.at(sheet);
  try {
    if (part.empty() || !m.has(part)) throw fail("thiếu dữ liệu của sheet");
    std::string text = m.read(part);
    std::vector<std::string> cells;
    m.scan(part, text, [&](xml::Scanner& sc) {
      long last = 0;
      xml::Element row;
      while (sc.NextElement("row", row)) {
        std::string r;
        long number = xml::Attr(row.start.attrs, "r", r) ? numberIn(r) : -1;
        // A row without a usable number follows the one before: after row 3 it counts as 4.
        if (number <= 0) number = last + 1;
        last = number;
        cells.clear();
        xml::Scanner in(text, row.content, row.contentEnd);
        xml::Element c;
        int col = 0;
        while (in.NextElement("c", c)) {
          std::string ref;
          int at = xml::Attr(c.start.attrs, "r", ref) ? columnOf(ref) : 0;
          // A cell without a reference sits right after the previous one, so a cell following C
          // goes to column 4.
          col = at > 0 ? at : col + 1;
          if (col > kMaxCells) continue;  // cells past the 50th are dropped unread
          std::string v = m.cellText(part, text, c);
          // Empty cells do not extend the row, which is what drops trailing blanks.
          if (v.empty()) continue;
          // Growing to the column fills gaps with empty strings: a row with text in D alone yields
          // four cells, three of them empty.
          if (int(cells.size()) < col) cells.resize(size_t(col));
          cells[size_t(col - 1)] = std::move(v);
        }
        // Called even when no cell had text. The sink may change or move from cells, as the vector
        // is cleared for the next row.
        sink(int(number), cells);
      }
    });
  } catch (const ParseError&) {
    // ParseError is itself a std::exception, so this handler must come first to let it through
    // with its message unchanged.
    throw;
  } catch (const std::exception& e) {
    // Other failures, including those thrown by the sink, gain the sheet's name.
    throw std::runtime_error("không đọc được sheet " + quoted(name) + ": " + e.what());
  }
}

}  // namespace brimvex::menuio
