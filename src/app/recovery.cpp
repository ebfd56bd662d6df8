#include "app/recovery.h"

#include <atomic>
#include <nlohmann/json.hpp>
#include <thread>

#include "base/log.h"
#include "base/text.h"
#include "http/http.h"

namespace brimvex::app {

namespace {

std::string Page(const std::string& title, const std::string& body) {
  return "<!doctype html><html lang=\"vi\"><head><meta charset=\"utf-8\">"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
         "<title>BrimVEX – " + title + "</title></head><body>" + body + "</body></html>";
}

std::string DamagedPage(const std::string& problem) {
  return Page("Dữ liệu bị hỏng",
              "<h1>Dữ liệu bán hàng bị hỏng</h1>"
              "<p>BrimVEX không mở được file dữ liệu nên tạm dừng bán hàng để không làm mất thêm dữ liệu.</p>"
              "<p>Lỗi: <code>" + base::EscapeHTML(problem) + "</code></p>"
              "<p>Hãy khôi phục từ bản sao lưu gần nhất rồi khởi động lại BrimVEX.</p>");
}

std::string DiskFullPage(const std::string& problem) {
  return Page("Ổ đĩa đầy",
              "<h1>Ổ đĩa của máy bán hàng đã đầy</h1>"
              "<p>BrimVEX chưa mở được dữ liệu vì ổ đĩa không còn chỗ trống. Dữ liệu bán hàng vẫn còn nguyên, "
              "không bị hỏng.</p>"
              "<p>Lỗi: <code>" + base::EscapeHTML(problem) + "</code></p>"
              "<p>Giải phóng chỗ trống trên máy này: dọn Thùng rác, xoá bớt file trong thư mục Tải về, video hoặc "
              "chương trình không dùng đến. Không xoá thư mục dữ liệu BrimVEX.</p>"
              "<p>Khi ổ đĩa có chỗ trống, BrimVEX tự mở lại trong vài giây, không cần khởi động lại. "
              "Tải lại trang này để bán hàng tiếp.</p>");
}

}  // namespace

std::string shortProblem(const std::string& text) {
  std::string line = text.substr(0, text.find('\n'));
  if (line.size() > 200) {
    size_t cut = 200;
    while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
    line = line.substr(0, cut) + "…";
  }
  return line;
}

void runRecovery(StopSignal& stop, const RecoveryOptions& o, const std::function<bool()>& ready) {
  std::string page = o.diskFull ? DiskFullPage(o.problem) : DamagedPage(o.problem);
  nlohmann::json api = o.diskFull ? nlohmann::json{{"error", "disk_full"},
                                                   {"message", "Ổ đĩa máy bán hàng đã đầy, BrimVEX tạm dừng cho "
                                                               "đến khi có chỗ trống"},
                                                   {"problem", o.problem}}
                                  : nlohmann::json{{"error", "recovery"},
                                                   {"message", "Dữ liệu bị hỏng, BrimVEX đang ở chế độ khôi phục"},
                                                   {"problem", o.problem}};
  std::string apiBody = api.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  http::Handler handler = [&](http::Request& req) {
    http::Response r;
    r.status = 503;
    r.set("Cache-Control", "no-store");
    r.set("Retry-After", "30");
    if (req.path.rfind("/api/", 0) == 0) {
      r.set("Content-Type", "application/json; charset=utf-8");
      r.body = apiBody;
    } else {
      r.set("Content-Type", "text/html; charset=utf-8");
      r.body = page;
    }
    return r;
  };
  http::HttpOptions opts;
  opts.header_timeout = std::chrono::seconds(10);
  opts.idle_timeout = std::chrono::seconds(30);
  std::unique_ptr<http::HttpServer> srv;
  try {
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
      stop.Fire();
    }
  });
  if (ready) {
    while (!stop.WaitFor(kDiskFullRetry) && !ready()) {
    }
  } else {
    stop.Wait();
  }
  srv->Shutdown(std::chrono::seconds(3));
  serving.join();
}

}  // namespace brimvex::app
