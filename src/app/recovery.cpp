/*
 * Keeps the shop port answering while the database cannot be opened. The options, not the request,
 * decide between the disk-full answer and the damaged-file answer. One thread serves while the
 * calling thread waits for the stop signal or keeps asking ready, then shuts the server down and
 * joins.
 */
#include "app/recovery.h"

#include <atomic>
#include <nlohmann/json.hpp>
#include <thread>

#include "base/log.h"
#include "base/text.h"
#include "http/http.h"
#include "server/damaged_answer.h"

namespace brimvex::app {

namespace {

// The problem text is escaped because it is placed inside HTML, where a "<" in it would be read as
// markup.
std::string DiskFullPage(const std::string& problem) {
  return server::recoveryPage(
      "Ổ đĩa đầy",
      "<h1>Ổ đĩa của máy bán hàng đã đầy</h1>"
      "<p>BrimVEX chưa mở được dữ liệu vì ổ đĩa không còn chỗ trống. Dữ liệu bán hàng vẫn còn nguyên, "
      "không bị hỏng.</p>"
      "<p>Lỗi: <code>" + base::EscapeHTML(problem) + "</code></p>"
      "<p>Giải phóng chỗ trống trên máy này: dọn Thùng rác, xoá bớt file trong thư mục Tải về, video hoặc "
      "chương trình không dùng đến. Không xoá thư mục dữ liệu BrimVEX.</p>"
      "<p>Khi ổ đĩa có chỗ trống, BrimVEX tự mở lại trong vài giây, không cần khởi động lại. "
      "Tải lại trang này để bán hàng tiếp.</p>");
}

http::Response DiskFullAnswer(const http::Request& req, const std::string& problem) {
  nlohmann::json api{{"error", "disk_full"},
                     {"message", "Ổ đĩa máy bán hàng đã đầy, BrimVEX tạm dừng cho đến khi có chỗ trống"},
                     {"problem", problem}};
  // With the replace handler, invalid UTF-8 in the problem text becomes a replacement character;
  // by default dump would throw and the request would get no proper answer.
  return server::unavailable(req, DiskFullPage(problem),
                             api.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
}

}  // namespace

void runRecovery(StopSignal& stop, const RecoveryOptions& o, const std::function<bool()>& ready) {
  http::Handler handler = [&](http::Request& req) {
    return o.diskFull ? DiskFullAnswer(req, o.problem) : server::damagedAnswer(req, o.problem);
  };
  http::HttpOptions opts;
  opts.header_timeout = std::chrono::seconds(10);
  opts.idle_timeout = std::chrono::seconds(30);
  std::unique_ptr<http::HttpServer> srv;
  try {
    // The port is opened on the calling thread, before the serving thread exists, so a port
    // already in use reaches the caller as an exception.
    srv = http::HttpServer::Listen(o.address, handler, opts);
  } catch (const std::exception& e) {
    throw std::runtime_error("port " + std::to_string(o.port) + ": " + e.what());
  }
  base::Log("recovery page on port {}", o.port);
  std::thread serving([&] {
    try {
      srv->Serve();
    } catch (const std::exception& e) {
      base::Log("recovery page: serving failed: {}", e.what());
      // Without this the caller would go on waiting with no page being served. It fires the
      // caller's own signal, so the caller sees a stop too.
      stop.Fire();
    }
  });
  if (ready) {
    // Waits first and asks afterwards, so the first try comes one kDiskFullRetry after the page
    // goes up, and ready is not asked once stop has fired.
    while (!stop.WaitFor(kDiskFullRetry) && !ready()) {
    }
  } else {
    stop.Wait();
  }
  srv->Shutdown(std::chrono::seconds(3));
  // The thread uses srv and stop by reference, so it must end before this function returns.
  serving.join();
}

}  // namespace brimvex::app
