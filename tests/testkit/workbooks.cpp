/*
 * Builds XLSX files in memory: SheetXML turns rows into a sheet's XML, Workbook adds the package
 * parts that tie the sheets together, and Zip packs everything through libzip. Entry data is not
 * copied when it is added: libzip reads it during zip_close, so the entries must stay alive and
 * unchanged until then. Long runs of zero bytes come from a callback and are never held in memory
 * as a whole.
 */
#include "testkit/workbooks.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include <zip.h>

namespace brimvex::testkit {

namespace {

// Progress through one zero-filled entry. Zip allocates it and the callback deletes it on
// ZIP_SOURCE_FREE, so it lives as long as its libzip source.
struct Zeros {
  uint64_t size = 0;
  uint64_t pos = 0;
};

zip_int64_t zeros(void* ud, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
  auto* z = static_cast<Zeros*>(ud);
  switch (cmd) {
    case ZIP_SOURCE_OPEN:
      // Each open starts again at the first byte, so a second pass gives the same data.
      z->pos = 0;
      return 0;
    case ZIP_SOURCE_READ: {
      // Gives no more than what is left; the 0 at the end tells libzip the data is over. A size of
      // 10000 read in blocks of 8192 yields 8192, 1808, then 0.
      uint64_t n = std::min<uint64_t>(len, z->size - z->pos);
      std::memset(data, 0, size_t(n));
      z->pos += n;
      return zip_int64_t(n);
    }
    case ZIP_SOURCE_CLOSE:
      return 0;
    case ZIP_SOURCE_STAT: {
      auto* st = static_cast<zip_stat_t*>(data);
      zip_stat_init(st);
      st->size = z->size;
      // libzip uses only the fields flagged in valid, so the size needs its flag.
      st->valid |= ZIP_STAT_SIZE;
      return sizeof(*st);
    }
    case ZIP_SOURCE_ERROR: {
      int* e = static_cast<int*>(data);
      // The error is a pair of ints, libzip code then system code, and the return value is the
      // bytes they take.
      e[0] = ZIP_ER_INTERNAL;
      e[1] = 0;
      return 2 * sizeof(int);
    }
    case ZIP_SOURCE_FREE:
      delete z;
      return 0;
    case ZIP_SOURCE_SUPPORTS:
      // The -1 ends the variable argument list.
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                            ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
      return -1;
  }
}

}  // namespace

std::string Zip(const std::vector<ZipEntry>& entries) {
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &err);
  zip_t* z = zip_open_from_source(out, ZIP_TRUNCATE, &err);
  if (!z) throw std::runtime_error("zip: open");
  // zip_close gives up the archive's reference to the buffer; this extra one keeps it alive so the
  // finished bytes can be read, and zip_source_free below releases it.
  zip_source_keep(out);
  for (const auto& e : entries) {
    // A zeros count above 0 wins, and data is then ignored.
    zip_source_t* s = e.zeros ? zip_source_function(z, zeros, new Zeros{e.zeros, 0})
                              : zip_source_buffer(z, e.data.data(), e.data.size(), 0);
    // Without ZIP_FL_OVERWRITE, a name already in the archive makes the add fail, so duplicate
    // entries throw.
    if (!s || zip_file_add(z, e.name.c_str(), s, ZIP_FL_ENC_UTF_8) < 0) throw std::runtime_error("zip: add");
    zip_set_file_compression(z, zip_uint64_t(zip_name_locate(z, e.name.c_str(), 0)), ZIP_CM_DEFLATE, 9);
  }
  if (zip_close(z) != 0) throw std::runtime_error("zip: close");
  zip_stat_t st;
  zip_source_stat(out, &st);
  std::string bytes(size_t(st.size), '\0');
  zip_source_open(out);
  zip_source_read(out, bytes.data(), bytes.size());
  zip_source_close(out);
  zip_source_free(out);
  zip_error_fini(&err);
  return bytes;
}

namespace {

std::string esc(const std::string& s) {
  std::string out;
  // One pass over the input, so the ampersand of an entity just written is not escaped again.
  for (char c : s) {
    if (c == '<') out += "&lt;";
    else if (c == '&') out += "&amp;";
    else if (c == '>') out += "&gt;";
    else out += c;
  }
  return out;
}

std::string colName(size_t i) {
  std::string s;
  // Base 26 without a zero digit, last letter first. Index 25 gives Z; index 26 starts with n =
  // 27, puts in A, goes on with n = 1 and puts in another A: AA.
  for (size_t n = i + 1; n > 0; n = (n - 1) / 26) s.insert(s.begin(), char('A' + (n - 1) % 26));
  return s;
}

}  // namespace

std::string SheetXML(const std::vector<SheetRow>& rows) {
  std::string x =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
  for (const auto& r : rows) {
    x += "<row r=\"" + std::to_string(r.r) + "\">";
    for (size_t c = 0; c < r.cells.size(); ++c) {
      // An empty cell is left out, but later ones keep their column: cells x, "", y in row 3
      // become A3 and C3.
      if (r.cells[c].empty()) continue;
      x += "<c r=\"" + colName(c) + std::to_string(r.r) + "\" t=\"inlineStr\"><is><t>" + esc(r.cells[c]) +
           "</t></is></c>";
    }
    x += "</row>";
  }
  return x + "</sheetData></worksheet>";
}

std::string Workbook(const std::vector<std::pair<std::string, std::string>>& sheets, const std::vector<ZipEntry>& extra,
                     const std::string& workbookRels) {
  std::vector<ZipEntry> e;
  e.push_back({"[Content_Types].xml",
               "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"});
  e.push_back({"_rels/.rels",
               "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
               "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
               "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"});
  std::string wb = "<?xml version=\"1.0\"?><workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                   "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>";
  std::string rels = "<?xml version=\"1.0\"?><Relationships "
                     "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  for (size_t i = 0; i < sheets.size(); ++i) {
    // One number ties the pieces together: the second sheet gets sheetId 2, relationship rId2 and
    // the part sheet2.xml. If they differed, a reader could not get from the name to the sheet.
    std::string n = std::to_string(i + 1);
    wb += "<sheet name=\"" + esc(sheets[i].first) + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
    rels += "<Relationship Id=\"rId" + n +
            "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
            "Target=\"worksheets/sheet" + n + ".xml\"/>";
    e.push_back({"xl/worksheets/sheet" + n + ".xml", sheets[i].second});
  }
  e.push_back({"xl/workbook.xml", wb + "</sheets></workbook>"});
  // workbookRels goes in as raw XML, so its ids must not repeat the rId numbers the sheets already
  // use.
  e.push_back({"xl/_rels/workbook.xml.rels", rels + workbookRels + "</Relationships>"});
  // An extra part cannot replace one made above: the repeated name makes Zip throw.
  for (const auto& x : extra) e.push_back(x);
  return Zip(e);
}

}  // namespace brimvex::testkit
