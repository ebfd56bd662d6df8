/*
 * Builds the 503 answers for a shop that cannot use its data. damagedAnswer renders the problem
 * twice, as an HTML page and as JSON, and unavailable picks one by the request path. shortProblem
 * is meant to run first, on the raw damage text.
 */
#include "server/damaged_answer.h"

#include <nlohmann/json.hpp>

#include "base/text.h"
#include "db/errors.h"

namespace brimvex::server {

// Title and body go in as raw HTML, so the caller escapes variable text, as damagedAnswer does
// with EscapeHTML.
std::string recoveryPage(const std::string& title, const std::string& body) {
  return "<!doctype html><html lang=\"vi\"><head><meta charset=\"utf-8\">"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
         "<title>BrimVEX – " + title + "</title></head><body>" + body + "</body></html>";
}

http::Response unavailable(const http::Request& request, const std::string& page, const std::string& json) {
  http::Response r;
  r.status = 503;
  r.set("Cache-Control", "no-store");
  r.set("Retry-After", "30");
  if (request.path.rfind("/api/", 0) == 0) {
    r.set("Content-Type", "application/json; charset=utf-8");
    r.body = json;
  } else {
    r.set("Content-Type", "text/html; charset=utf-8");
    r.body = page;
  }
  return r;
}

http::Response damagedAnswer(const http::Request& request, const std::string& problem) {
  std::string page = recoveryPage(
      "Dữ liệu bị hỏng",
      "<h1>Dữ liệu bán hàng bị hỏng</h1>"
      "<p>BrimVEX không mở được file dữ liệu nên tạm dừng bán hàng để không làm mất thêm dữ liệu.</p>"
      "<p>Lỗi: <code>" + base::EscapeHTML(problem) + "</code></p>"
      "<p>Hãy khôi phục từ bản sao lưu gần nhất rồi khởi động lại BrimVEX.</p>");
  nlohmann::json api{{"error", db::ErrDamaged.code}, {"message", db::ErrDamaged.message}, {"problem", problem}};
  // With the replace handler, invalid UTF-8 in problem becomes a replacement character; the
  // default handler would throw.
  return unavailable(request, page, api.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
}

std::string shortProblem(const std::string& text) {
  std::string line = text.substr(0, text.find('\n'));
  if (line.size() > 200) {
    // The limit counts bytes. If a three-byte character starts at 199, byte 200 is a continuation
    // byte, so cut steps back to 199 and the character is dropped whole.
    size_t cut = 200;
    while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
    line = line.substr(0, cut) + "…";
  }
  return line;
}

}  // namespace brimvex::server
