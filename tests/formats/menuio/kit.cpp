#include "kit.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

#include <zip.h>

namespace {

std::atomic<bool> probing{false};
std::atomic<size_t> largest{0};

}  // namespace

void* operator new(size_t n) {
  if (probing.load(std::memory_order_relaxed)) {
    size_t cur = largest.load(std::memory_order_relaxed);
    while (n > cur && !largest.compare_exchange_weak(cur, n)) {
    }
  }
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  return p;
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace brimvex::menuio::kit {

void StartProbe() {
  largest = 0;
  probing = true;
}

size_t StopProbe() {
  probing = false;
  return largest;
}

namespace {

struct Zeros {
  uint64_t size = 0;
  uint64_t pos = 0;
};

zip_int64_t zeros(void* ud, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
  auto* z = static_cast<Zeros*>(ud);
  switch (cmd) {
    case ZIP_SOURCE_OPEN:
      z->pos = 0;
      return 0;
    case ZIP_SOURCE_READ: {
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
      st->valid |= ZIP_STAT_SIZE;
      return sizeof(*st);
    }
    case ZIP_SOURCE_ERROR: {
      int* e = static_cast<int*>(data);
      e[0] = ZIP_ER_INTERNAL;
      e[1] = 0;
      return 2 * sizeof(int);
    }
    case ZIP_SOURCE_FREE:
      delete z;
      return 0;
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                            ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
      return -1;
  }
}

}  // namespace

std::string Zip(const std::vector<Entry>& entries) {
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &err);
  zip_t* z = zip_open_from_source(out, ZIP_TRUNCATE, &err);
  if (!z) throw std::runtime_error("zip: open");
  zip_source_keep(out);
  for (const auto& e : entries) {
    zip_source_t* s = e.zeros ? zip_source_function(z, zeros, new Zeros{e.zeros, 0})
                              : zip_source_buffer(z, e.data.data(), e.data.size(), 0);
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

std::string Unzip(const std::string& bytes, const std::string& name) {
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &err);
  zip_t* z = zip_open_from_source(src, ZIP_RDONLY, &err);
  if (!z) throw std::runtime_error("unzip: open");
  zip_stat_t st;
  if (zip_stat(z, name.c_str(), 0, &st) != 0) {
    zip_discard(z);
    throw std::runtime_error("unzip: no " + name);
  }
  std::string out(size_t(st.size), '\0');
  zip_file_t* f = zip_fopen(z, name.c_str(), 0);
  zip_fread(f, out.data(), out.size());
  zip_fclose(f);
  zip_discard(z);
  return out;
}

void SetDeclaredSize(std::string& zip, const std::string& name, uint32_t size) {
  auto put = [&](size_t at) {
    for (int i = 0; i < 4; ++i) zip[at + size_t(i)] = char((size >> (8 * i)) & 0xFF);
  };
  auto u16 = [&](size_t at) { return size_t(uint8_t(zip[at])) | size_t(uint8_t(zip[at + 1])) << 8; };
  for (size_t i = 0; i + 46 < zip.size(); ++i) {
    if (zip.compare(i, 4, "PK\x03\x04") == 0 && zip.compare(i + 30, name.size(), name) == 0 && u16(i + 26) == name.size())
      put(i + 22);
    if (zip.compare(i, 4, "PK\x01\x02") == 0 && zip.compare(i + 46, name.size(), name) == 0 && u16(i + 28) == name.size())
      put(i + 24);
  }
}

namespace {

std::string esc(const std::string& s) {
  std::string out;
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
  for (size_t n = i + 1; n > 0; n = (n - 1) / 26) s.insert(s.begin(), char('A' + (n - 1) % 26));
  return s;
}

}  // namespace

std::string SheetXML(const std::vector<Row>& rows) {
  std::string x =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
  for (const auto& r : rows) {
    x += "<row r=\"" + std::to_string(r.r) + "\">";
    for (size_t c = 0; c < r.cells.size(); ++c) {
      if (r.cells[c].empty()) continue;
      x += "<c r=\"" + colName(c) + std::to_string(r.r) + "\" t=\"inlineStr\"><is><t>" + esc(r.cells[c]) +
           "</t></is></c>";
    }
    x += "</row>";
  }
  return x + "</sheetData></worksheet>";
}

std::string Workbook(const std::vector<std::pair<std::string, std::string>>& sheets, const std::vector<Entry>& extra,
                     const std::string& workbookRels) {
  std::vector<Entry> e;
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
    std::string n = std::to_string(i + 1);
    wb += "<sheet name=\"" + esc(sheets[i].first) + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
    rels += "<Relationship Id=\"rId" + n +
            "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
            "Target=\"worksheets/sheet" + n + ".xml\"/>";
    e.push_back({"xl/worksheets/sheet" + n + ".xml", sheets[i].second});
  }
  e.push_back({"xl/workbook.xml", wb + "</sheets></workbook>"});
  e.push_back({"xl/_rels/workbook.xml.rels", rels + workbookRels + "</Relationships>"});
  for (const auto& x : extra) e.push_back(x);
  return Zip(e);
}

}  // namespace brimvex::menuio::kit
