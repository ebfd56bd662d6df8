#pragma once
// One sheet of a downloaded workbook as the cash-book tests read it: values, money format, top
// border, column widths, the frozen pane and the last row.
#include <string>

#include "testkit/xlsx_book.h"

namespace brimvex::cashtest {

class Sheet {
 public:
  Sheet(testkit::Book& book, int n) : book_(book), doc_(book.sheet(n)) {}
  std::string text(const std::string& ref) { return book_.text(doc_, ref); }
  double number(const std::string& ref) { return testkit::Book::cell(doc_, ref).child("v").text().as_double(); }
  bool money(const std::string& ref) { return book_.numFormat(doc_, ref) == "#,##0"; }
  bool topBorder(const std::string& ref) { return book_.border(doc_, ref).child("top").attribute("style"); }
  double width(int col) {
    for (auto c : doc_.child("worksheet").child("cols").children("col"))
      if (c.attribute("min").as_int() <= col && col <= c.attribute("max").as_int()) return c.attribute("width").as_double();
    return 0;
  }
  std::string pane() {
    return doc_.child("worksheet").child("sheetViews").child("sheetView").child("pane").attribute("topLeftCell").value();
  }
  int lastRow() {
    int last = 0;
    for (auto r : doc_.child("worksheet").child("sheetData").children("row")) last = r.attribute("r").as_int();
    return last;
  }

 private:
  testkit::Book& book_;
  pugi::xml_document doc_;
};

}  // namespace brimvex::cashtest
