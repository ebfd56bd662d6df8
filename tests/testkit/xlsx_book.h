/*
 * Unpacks a workbook into a map of parts and answers questions about single cells from the parsed
 * XML. A cell's look is found by index: its s attribute picks an entry of cellXfs, whose ids point
 * on to the number format, fill, border and font in the styles part. A cell that is not in the
 * sheet gives empty text or an empty node. Nodes belong to their document, so the Book and the
 * sheet document must outlive the nodes taken from them.
 */
#pragma once
// Reads a workbook back for tests: its parts, sheet names, cell texts and each cell's resolved look
// (number format, fill, border, font) and the sheet XML for merges and page setup.
#include <zip.h>

#include <map>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace brimvex::testkit {

// The parts of an XLSX file, unpacked with libzip.
inline std::map<std::string, std::string> unzip(const std::string& bytes) {
  std::map<std::string, std::string> parts;
  zip_error_t err;
  zip_error_init(&err);
  // The buffer is read in place, so bytes must stay alive until zip_close.
  zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &err);
  EXPECT_NE(src, nullptr);
  zip_t* z = zip_open_from_source(src, ZIP_RDONLY, &err);
  EXPECT_NE(z, nullptr) << zip_error_strerror(&err);
  if (!z) {
    // After a failed open the source still belongs to the caller; after a successful one zip_close
    // frees it.
    zip_source_free(src);
    return parts;
  }
  for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(z, i, 0, &st);
    zip_file_t* f = zip_fopen_index(z, i, 0);
    std::string data(st.size, '\0');
    zip_fread(f, data.data(), st.size);
    zip_fclose(f);
    parts[st.name] = data;
  }
  zip_close(z);
  return parts;
}

inline pugi::xml_document xml(const std::string& text) {
  pugi::xml_document d;
  // A text that does not parse records a test failure, but the test goes on with whatever was
  // read.
  EXPECT_TRUE(d.load_string(text.c_str()));
  return d;
}

// Reads one sheet of a workbook with its styles: cell values and their resolved looks.
struct Book {
  std::map<std::string, std::string> parts;
  pugi::xml_document workbook, styles, strings;
  std::vector<std::string> shared;

  explicit Book(const std::string& bytes) : parts(unzip(bytes)) {
    // A missing part reads as empty text, which fails the parse check in xml. Only the shared
    // strings may be absent.
    workbook = xml(parts["xl/workbook.xml"]);
    styles = xml(parts["xl/styles.xml"]);
    if (parts.count("xl/sharedStrings.xml")) {
      strings = xml(parts["xl/sharedStrings.xml"]);
      // An entry without a direct t child is stored as "", which keeps the later indexes in step.
      for (auto si : strings.child("sst").children("si")) shared.push_back(si.child("t").text().get());
    }
  }

  std::vector<std::string> sheetNames() {
    std::vector<std::string> out;
    for (auto s : workbook.child("workbook").child("sheets").children("sheet"))
      out.push_back(s.attribute("name").value());
    return out;
  }

  // Counts from 1 and goes by part name, not by the order of the sheet names.
  pugi::xml_document sheet(int n) { return xml(parts["xl/worksheets/sheet" + std::to_string(n) + ".xml"]); }

  // The non-const reference rules out a temporary document, which would leave the returned node
  // dangling.
  static pugi::xml_node cell(pugi::xml_document& sheet, const std::string& ref) {
    return sheet.child("worksheet").child("sheetData").find_node([&](pugi::xml_node n) {
      return std::string(n.name()) == "c" && ref == n.attribute("r").value();
    });
  }

  std::string text(pugi::xml_document& sheet, const std::string& ref) {
    auto c = cell(sheet, ref);
    if (!c) return "";
    // Type s means v holds an index into the shared strings, and one out of range throws. Other
    // cells give v as written, so an inline string, which has no v, reads as "".
    if (std::string(c.attribute("t").value()) == "s") return shared.at(c.child("v").text().as_uint());
    return c.child("v").text().get();
  }

  pugi::xml_node xf(pugi::xml_document& sheet, const std::string& ref) {
    auto c = cell(sheet, ref);
    if (!c) return {};
    // A cell without an s attribute gets 0, the first entry.
    int i = c.attribute("s").as_int();
    auto x = styles.child("styleSheet").child("cellXfs").first_child();
    for (; i > 0 && x; --i) x = x.next_sibling();
    return x;
  }

  std::string numFormat(pugi::xml_document& sheet, const std::string& ref) {
    auto x = xf(sheet, ref);
    if (!x) return "";
    int id = x.attribute("numFmtId").as_int();
    if (id == 3) return "#,##0";  // built into every spreadsheet program
    // Other ids count only when the workbook declares them; an undeclared one gives "".
    for (auto f : styles.child("styleSheet").child("numFmts").children("numFmt"))
      if (f.attribute("numFmtId").as_int() == id) return f.attribute("formatCode").value();
    return "";
  }

  pugi::xml_node nth(const char* group, const char* item, int i) {
    auto n = styles.child("styleSheet").child(group).child(item);
    // Counts from 0; an index past the last item ends in an empty node.
    for (; i > 0 && n; --i) n = n.next_sibling(item);
    return n;
  }

  std::string fill(pugi::xml_document& sheet, const std::string& ref) {
    auto x = xf(sheet, ref);
    if (!x) return "";
    auto f = nth("fills", "fill", x.attribute("fillId").as_int()).child("patternFill");
    // Only solid fills count, and one whose colour is not given as rgb also reads as "".
    if (std::string(f.attribute("patternType").value()) != "solid") return "";
    return f.child("fgColor").attribute("rgb").value();
  }

  pugi::xml_node border(pugi::xml_document& sheet, const std::string& ref) {
    auto x = xf(sheet, ref);
    return x ? nth("borders", "border", x.attribute("borderId").as_int()) : pugi::xml_node{};
  }

  pugi::xml_node font(pugi::xml_document& sheet, const std::string& ref) {
    auto x = xf(sheet, ref);
    return x ? nth("fonts", "font", x.attribute("fontId").as_int()) : pugi::xml_node{};
  }
};

}  // namespace brimvex::testkit
