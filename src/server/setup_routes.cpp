// The first-run wizard: the routes of access level 2 that name the shop, create the owner, lay out
// the floor and the menu and choose where backups go, plus three owner tools the settings page
// keeps using afterwards (printer scan, VietQR test image, shop logo).
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stop_token>
#include <system_error>
#include <thread>

#include "backup/config.h"
#include "base/crypto.h"
#include "base/files.h"
#include "base/fold.h"
#include "image/resize.h"
#include "netscan/netscan.h"
#include "server/answers.h"
#include "server/auth_routes.h"
#include "server/lan.h"
#include "server/menu_routes.h"
#include "server/multipart.h"
#include "server/server.h"
#include "store/audit.h"
#include "store/floor.h"
#include "store/menu.h"
#include "store/settings.h"
#include "store/setup.h"
#include "store/staff.h"
#include "store/templates.h"
#include "vietqr/vietqr.h"

namespace brimvex::server {

using nlohmann::json;

namespace {

// A fresh backup passphrase: four groups of four symbols without look-alike letters.
std::string newPassphrase() {
  static constexpr std::string_view alphabet = "23456789ABCDEFGHJKMNPQRSTUVWXYZ";
  std::string bytes = base::RandomBytes(16);
  std::string out;
  // Each random byte picks one symbol by its remainder: with 31 symbols, byte 200 gives index 14,
  // which is 'G'. The dashes before symbols 4, 8 and 12 make the result 19 characters long.
  for (size_t i = 0; i < 16; ++i) {
    if (i == 4 || i == 8 || i == 12) out += '-';
    out += alphabet[static_cast<unsigned char>(bytes[i]) % alphabet.size()];
  }
  return out;
}

// Creates the folder with its parents (0700) and proves a file can be written in it; throws
// std::system_error with the first failure.
void checkWritableDir(const std::string& path) {
  // Each pass that reaches a slash or the end creates one more level: "/a/b" makes "/a" and then
  // "/a/b". Starting at 1 skips the leading slash, which would give an empty name. A level that
  // already exists is accepted, so doubled or trailing slashes do no harm.
  for (size_t at = 1; at <= path.size(); ++at) {
    if (at != path.size() && path[at] != '/') continue;
    std::string part = path.substr(0, at);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) throw std::system_error(errno, std::generic_category());
  }
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) throw std::system_error(errno, std::generic_category());
  // mkdir also reports EEXIST when the last part is an ordinary file, so the type has to be
  // checked separately.
  if (!S_ISDIR(st.st_mode)) throw std::system_error(ENOTDIR, std::generic_category());
  std::string probe = path + "/.brimvex-test";
  // Mode bits alone don't prove that a write works, for example on a full or read-only disk, so a
  // small file is really written and then removed.
  int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) throw std::system_error(errno, std::generic_category());
  bool ok = ::write(fd, "ok", 2) == 2;
  // Saved at once, because close and unlink may overwrite errno before it is thrown.
  int err = errno;
  ::close(fd);
  if (!ok) {
    ::unlink(probe.c_str());
    throw std::system_error(err, std::generic_category());
  }
  if (::unlink(probe.c_str()) != 0) throw std::system_error(errno, std::generic_category());
}

constexpr size_t kMaxLogo = 5 << 20;
constexpr int kLogoSide = 512;

// The one place of the logo: setupLogo writes and removes it, logoImage reads it and setupState
// reports whether it is there. It lies in the same folder as the item photos.
std::string logoPath(const Server& s) { return s.Store.DataDir() + "/images/logo.jpg"; }

// A folder under that name, or any failure of stat, counts as no file.
bool fileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The step raises of the handlers: a failed write only loses the resume point.
void raiseStep(Server& s, int n) {
  try {
    store::SetSetupStep(s.Store, n);
  } catch (const std::exception&) {
  }
}

// A failed audit entry is dropped on purpose: the change it describes has already been made, and a
// throw would turn a completed step into an error for the owner.
void auditSetup(Server& s, int64_t staff, const std::string& event, const std::string& summary) {
  try {
    store::AuditSystem(s.Store, staff, "setup", json{{"event", event}, {"summary", summary}});
  } catch (const std::exception&) {
  }
}

// False after answering 401 when the request has no owner's session.
bool requireSetupOwner(Response& w, const Request& r) {
  Staff me = staffFrom(r);
  if (me.id > 0 && me.role == "owner") return true;
  apiError(w, 401, "unauthorized", "Tạo chủ quán (bước 2) trước");
  return false;
}

// A missing key, null and a value of another type all read as empty text, so {"name": 5} is
// handled like a request without a name.
std::string str(const json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// ---- handlers ----

Response setupState(Server& s, Request& r) {
  store::Settings set = store::GetSettings(s.Store);
  bool hasOwner = store::HasOwner(s.Store);
  Staff me = staffFrom(r);
  json out{{"done", false},
           {"has_owner", hasOwner},
           {"step", store::SetupStep(s.Store)},
           {"logged_in", me.id > 0},
           {"shop",
            {{"name", set.shop_name},
             {"address", set.shop_address},
             {"phone", set.shop_phone},
             {"has_logo", fileExists(logoPath(s))}}},
           {"service_mode", store::setting(s.Store, "service_mode")},
           {"templates", store::MenuTemplates()},
           {"lan_urls", LANURLs(s.Port)},
           {"owner_pin_min", store::kOwnerPINMin},
           {"os", "windows"}};
  // Before an owner exists, or without a session, the answer stops at the basics above. Staff,
  // bank account, printers and backup settings are added only for a signed-in member.
  if (hasOwner && me.id > 0) {
    size_t items = 0;
    for (const auto& c : store::Menu(s.Store)) items += c.Items.size();
    backup::Config bc = s.backups->Config();
    out["tables"] = store::Tables(s.Store).size();
    out["menu_items"] = items;
    out["staff"] = store::AllStaff(s.Store);
    out["bank"] = {{"bin", set.bank_bin}, {"account", set.bank_account}, {"name", set.account_name}};
    out["printers"] = set.printers;
    out["banks"] = vietqr::Banks();
    out["backup"] = {{"choice", store::setting(s.Store, "setup_backup")},
                     {"extra_dir", bc.extra_dir},
                     {"encrypt", bc.encrypt}};
  }
  return writeJSON(out);
}

Response setupShop(Server& s, Request& r) {
  Response w;
  json in;
  if (!readJSON(w, r, in)) return w;
  std::string name(base::TrimSpace(str(in, "name"))), address(base::TrimSpace(str(in, "address"))),
      phone(base::TrimSpace(str(in, "phone")));
  if (name.empty()) return apiError(400, "invalid", "Vui lòng nhập tên quán");
  // All three texts are checked before the first one is stored, so a refused request changes
  // nothing. Address and phone may be empty, which clears the stored value.
  for (const auto* f : {&name, &address, &phone})
    if (base::RuneCount(*f) > 200) return apiError(400, "invalid", "Nội dung quá dài (tối đa 200 ký tự)");
  store::setSetting(s.Store, "shop_name", name);
  store::setSetting(s.Store, "shop_address", address);
  store::setSetting(s.Store, "shop_phone", phone);
  raiseStep(s, 2);
  s.publish("settings", 0);
  return writeJSON(json{{"ok", true}});
}

Response setupLogo(Server& s, Request& r) {
  // Removal comes before the disk check, so a logo can still be deleted when the disk is nearly
  // full. The result of remove is ignored: without a logo the answer is ok as well.
  if (r.queryValue("remove") == "1") {
    std::remove(logoPath(s).c_str());
    return writeJSON(json{{"ok", true}});
  }
  Response w;
  if (menuhttp::diskFull(s, w)) return w;
  auto file = formFile(r, "image");
  if (!file) return apiError(400, "bad_image", "Chọn ảnh logo (JPG, PNG, tối đa 5 MB)");
  // This measures the picture itself, not the whole request body with its multipart framing.
  if (file->bytes.size() > kMaxLogo) return apiError(400, "bad_image", "Ảnh quá lớn (tối đa 5 MB)");
  std::string jpeg;
  try {
    jpeg = image::resizeJPEGSide(file->bytes, kLogoSide);
  } catch (const image::ImageError&) {
    // Only a picture that can't be decoded is the sender's mistake; any other exception leaves the
    // handler.
    return apiError(400, "bad_image", "Không đọc được ảnh (dùng JPG hoặc PNG)");
  }
  std::string dir = s.Store.DataDir() + "/images";
  // The logo may be the first picture of the shop, stored before any item photo has created the
  // folder.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    throw std::system_error(errno, std::generic_category(), "create " + dir);
  base::WriteFileAtomic(logoPath(s), jpeg);
  return writeJSON(json{{"ok", true}});
}

Response logoImage(Server& s, Request&) {
  std::string bytes;
  try {
    bytes = base::ReadFile(logoPath(s));
  } catch (const std::system_error&) {
    // A logo that was never uploaded and one that can't be read give the same answer.
    return apiError(404, "not_found", "Chưa có logo");
  }
  Response w;
  w.set("Content-Type", "image/jpeg");
  w.body = std::move(bytes);
  return w;
}

Response setupOwner(Server& s, Request& r) {
  Response w;
  json in;
  if (!readJSON(w, r, in)) return w;
  std::string pin = str(in, "pin");
  if (pin != str(in, "pin2")) return apiError(400, "pin_mismatch", "Hai lần nhập PIN không giống nhau");
  // Held until the handler returns, so the owner check and AddStaff act as one step. Otherwise two
  // requests at the same moment could both find no owner and both create one.
  std::lock_guard lock(s.setupMu);
  bool exists = true;
  try {
    exists = store::HasOwner(s.Store);
  } catch (const std::exception&) {
    // When the lookup fails, an owner is assumed: refusing can be tried again, while a second
    // owner must not come about.
    exists = true;
  }
  if (exists) return apiError(409, "owner_exists", "Đã có chủ quán — đăng nhập để tiếp tục");
  std::string name(base::TrimSpace(str(in, "name")));
  if (name.empty()) name = "Chủ quán";
  store::AddedStaff added = store::AddStaff(s.Store, name, "owner", pin, true, 0);
  // Signing in with the PIN just stored proves that the new account works before a session is
  // opened for it.
  store::Staff owner = store::Authenticate(s.Store, added.id, pin);
  // The id comes from the new account, since the request itself need not carry a session yet.
  auditSetup(s, owner.id, "owner", "Tạo chủ quán " + owner.name + " (cài đặt ban đầu)");
  startSession(s, w, r, owner.id);
  raiseStep(s, 3);
  s.publish("staff", 0);
  created(w);
  // The answer is written into w instead of being made anew, because startSession has already
  // worked on w and its part would be lost.
  writeJSON(w, json{{"id", owner.id}, {"name", owner.name}, {"role", owner.role}});
  return w;
}

Response setupFloor(Server& s, Request& r) {
  Response w;
  if (!requireSetupOwner(w, r)) return w;
  json in;
  if (!readJSON(w, r, in)) return w;
  std::string mode = str(in, "service_mode");
  std::vector<store::AreaSpec> areas;
  try {
    // A missing or null list is the same as an empty one; a list of the wrong shape is answered
    // 400 before anything is stored.
    if (auto it = in.find("areas"); it != in.end() && !it->is_null()) areas = it->get<std::vector<store::AreaSpec>>();
  } catch (const std::exception&) {
    return apiError(400, "bad_json", "Dữ liệu gửi lên không hợp lệ");
  }
  if (mode != "table" && mode != "counter") return apiError(400, "invalid", "Chọn phục vụ tại bàn hoặc tại quầy");
  // Only table service needs areas. {"service_mode": "table"} alone is refused here, while
  // {"service_mode": "counter"} goes on and hands SetupFloor an empty list.
  if (mode == "table" && areas.empty())
    return apiError(400, "invalid", "Thêm ít nhất một khu vực có bàn (hoặc chọn bán tại quầy)");
  int64_t tables = store::SetupFloor(s.Store, areas);
  store::setSetting(s.Store, "service_mode", mode);
  raiseStep(s, 4);
  // Two events, because both the floor and the service_mode setting have changed.
  s.publish("floor", 0);
  s.publish("settings", 0);
  return writeJSON(json{{"ok", true}, {"tables", tables}});
}

Response setupMenu(Server& s, Request& r) {
  Response w;
  if (!requireSetupOwner(w, r)) return w;
  json in;
  if (!readJSON(w, r, in)) return w;
  std::string id = str(in, "template");
  // A missing template arrives here as empty text. If this throws, neither the step is raised nor
  // the event sent, so the wizard stays at the menu.
  int64_t items = store::ApplyMenuTemplate(s.Store, id, staffFrom(r).id);
  raiseStep(s, 5);
  s.publish("menu", 0);
  return writeJSON(json{{"ok", true}, {"items", items}});
}

Response setupStep(Server& s, Request& r) {
  Response w;
  if (!requireSetupOwner(w, r)) return w;
  json in;
  if (!readJSON(w, r, in)) return w;
  auto it = in.find("step");
  // Only whole JSON numbers from 1 to 9 pass; "2" and 2.5 are refused. The range is tested on 64
  // bits before the cast to int below, where 4294967297 would otherwise turn into 1.
  if (it == in.end() || !it->is_number_integer() || it->get<int64_t>() < 1 || it->get<int64_t>() > 9)
    return apiError(400, "invalid", "Dữ liệu không hợp lệ");
  raiseStep(s, int(it->get<int64_t>()));
  // The step is read back from the store, not echoed, because raiseStep swallows a failed write.
  return writeJSON(json{{"ok", true}, {"step", store::SetupStep(s.Store)}});
}

Response setupDevices(Server& s, Request&) {
  return writeJSON(json{{"devices", s.devices.recent(s.now(), std::chrono::minutes(15))}, {"lan_urls", LANURLs(s.Port)}});
}

// Skipping and choosing a folder share one path: the folder is settled first, then the encryption,
// and both are saved in a single SetConfig call. The configuration read at the start supplies what
// the request leaves alone and what is put back after a failure.
Response setupBackup(Server& s, Request& r) {
  Response w;
  if (!requireSetupOwner(w, r)) return w;
  json in;
  if (!readJSON(w, r, in)) return w;
  backup::Config cur = s.backups->Config();
  bool skip = in.value("skip", false);
  // These values stand for a skip: the extra folder set earlier is kept, not cleared.
  std::string choice = "skip", folder = cur.extra_dir;
  if (!skip) {
    std::string dir(base::TrimSpace(str(in, "extra_dir")));
    // Only absolute paths are taken; a relative one would depend on the folder the server was
    // started in.
    if (dir.empty() || dir.front() != '/')
      return apiError(400, "invalid",
                      "Nhập đường dẫn đầy đủ của thư mục (VD: E:\\SaoLuu hoặc G:\\My Drive\\BrimVEX)");
    try {
      // Tried now, while the owner is at the screen, so that a missing drive shows here and not at
      // the first backup.
      checkWritableDir(dir);
    } catch (const std::system_error& e) {
      return apiError(400, "not_writable", "Không ghi được vào thư mục này: " + e.code().message() +
                                               ". Cắm USB / mở Google Drive rồi thử lại.");
    }
    choice = "dir";
    folder = dir;
  }
  bool encrypt = cur.encrypt;
  std::string passphrase;
  auto enc = in.find("encrypt");
  // Encryption is the default: a missing, null or true "encrypt" makes a new passphrase, after a
  // skip too. With false the present setting stays and passphrase remains empty.
  if (enc == in.end() || enc->is_null() || (enc->is_boolean() && enc->get<bool>())) {
    passphrase = newPassphrase();
    encrypt = true;
  }
  backup::Config now;
  try {
    now = s.backups->SetConfig(cur.time, folder, encrypt, passphrase, false);
  } catch (const std::exception& e) {
    // A failed save leaves the new values in effect: put the old ones back so that backups are
    // never sealed with a passphrase nobody was shown.
    try {
      s.backups->SetConfig(cur.time, cur.extra_dir, cur.encrypt, cur.passphrase, cur.passphrase.empty());
    } catch (const std::exception&) {
    }
    return apiError(400, "invalid", e.what());
  }
  // The new configuration is already in effect, so a failure here must not hide the answer with
  // its passphrase. If no choice was stored before, setupFinish keeps asking for one.
  try {
    store::setSetting(s.Store, "setup_backup", choice);
  } catch (const std::exception&) {
  }
  auditSetup(s, staffFrom(r).id, "backup",
             choice == "skip" ? "Bỏ qua sao lưu ra ngoài máy (không khuyến nghị)" : "Sao lưu thêm vào " + folder);
  return writeJSON(json{{"ok", true},
                        {"choice", choice},
                        {"extra_dir", now.extra_dir},
                        {"encrypt", now.encrypt},
                        {"passphrase", passphrase}});
}

Response setupFinish(Server& s, Request& r) {
  Response w;
  if (!requireSetupOwner(w, r)) return w;
  // Both "skip" and "dir" count as a choice. Only an owner who has not answered the backup step is
  // held back.
  if (store::setting(s.Store, "setup_backup").empty())
    return apiError(409, "backup_choice",
                    "Chọn nơi sao lưu thêm (USB, Google Drive…) hoặc bấm “Bỏ qua” ở bước Sao lưu");
  store::FinishSetup(s.Store);
  auditSetup(s, staffFrom(r).id, "finish", "Hoàn tất cài đặt ban đầu");
  s.publish("settings", 0);
  return writeJSON(json{{"ok", true}, {"backup_time", s.backups->Config().time}});
}

// The spooler's English note in words the owner reads.
std::string printerListError(const std::string& note) {
  if (note == "CUPS is not installed") return "Máy này chưa cài dịch vụ in CUPS nên không liệt kê được máy in của hệ thống";
  return "Không đọc được danh sách máy in của hệ thống";
}

// Probes every host of the subnets in one call while a timer thread watches the time limit, then
// adds the printers the system itself lists. The hooks scanSubnets and listPrinters replace the
// real lookups when they are set.
Response scanPrinters(Server& s, Request& r) {
  Response w;
  if (!menuhttp::ownerOnly(w, r)) return w;
  std::vector<netscan::Subnet> subnets = s.scanSubnets ? s.scanSubnets() : netscan::LocalSubnets();
  std::vector<std::string> addresses;
  for (const auto& sn : subnets)
    for (auto& h : netscan::Hosts(sn)) addresses.push_back(std::move(h));
  // This machine is probed as well, so there is one address to try even when no subnet is found.
  addresses.push_back("127.0.0.1");

  // The scan ends at the latest 20 seconds after the request came in.
  std::stop_source stop;
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  std::thread timer([&] {
    std::unique_lock lock(mu);
    // wait_for returns false only when the 20 seconds passed with done still false. If Probe
    // finishes before this thread starts to wait, the predicate sees done at once and the missed
    // notification does not matter.
    if (!cv.wait_for(lock, std::chrono::seconds(20), [&] { return done; })) stop.request_stop();
  });
  netscan::Options opt;
  opt.port = s.scanPort;
  std::vector<std::string> found;
  try {
    found = netscan::Probe(addresses, opt, stop.get_token());
  } catch (...) {
    {
      std::lock_guard lock(mu);
      done = true;
    }
    cv.notify_all();
    timer.join();
    throw;
  }
  {
    std::lock_guard lock(mu);
    done = true;
  }
  cv.notify_all();
  // The timer uses mu, cv, done and stop of this function by reference, so it must be over before
  // they go. After an early finish it wakes at once and the join does not wait out the limit.
  timer.join();

  netscan::PrinterList list = s.listPrinters ? s.listPrinters() : netscan::ListPrinters();
  json windows = json::array();
  for (const auto& p : list.printers) windows.push_back({{"name", p.name}, {"details", p.details}});
  json cidrs = json::array();
  for (const auto& sn : subnets) cidrs.push_back(netscan::to_string(sn));
  json out{{"found", found}, {"windows", windows}, {"subnets", cidrs}, {"windows_supported", true}};
  // The key is there only when the listing left a note; printers found on the network are returned
  // either way.
  if (!list.note.empty()) out["windows_error"] = printerListError(list.note);
  return writeJSON(out);
}

Response testVietQR(Server& s, Request& r) {
  (void)s;
  Response w;
  if (!menuhttp::ownerOnly(w, r)) return w;
  // Filled from the query and never stored, so the owner can try bank details before saving them.
  // The shop name is a fixed text because the query carries none.
  store::Settings set;
  set.shop_name = "x";
  set.bank_bin = r.queryValue("bin");
  set.bank_account = r.queryValue("account");
  set.account_name = r.queryValue("name");
  try {
    set.Normalize();
  } catch (const std::exception&) {
    return apiError(400, "invalid", "Chọn ngân hàng và nhập số tài khoản");
  }
  // Tested after Normalize, on the values that go into the code.
  if (set.bank_bin.empty() || set.bank_account.empty())
    return apiError(400, "invalid", "Chọn ngân hàng và nhập số tài khoản");
  vietqr::vietQRInfo info = vietqr::vietQRFor(10000, "BrimVEX thu", set);
  if (info.payload.empty()) return apiError(400, "invalid", "Không tạo được mã VietQR với thông tin này");
  Response png;
  png.set("Content-Type", "image/png");
  png.body = vietqr::QRPNG(info.payload, 384);
  return png;
}

}  // namespace

void Server::setupRoutes() {
  // Turns a plain handler function into one the router can call. The result keeps a pointer to
  // this server, so it must not be called after the server is gone.
  auto h = [this](Response (*fn)(Server&, Request&)) { return [this, fn](Request& r) { return fn(*this, r); }; };
  router_.Handle("GET /api/setup", h(setupState));
  router_.Handle("PUT /api/setup/shop", h(setupShop));
  router_.Handle("POST /api/setup/logo", h(setupLogo));
  // The settings page and the wizard share one handler; each pattern has its own entry in the
  // access table. Handle throws for a pattern without one, so a route added here needs its level
  // there as well.
  router_.Handle("POST /api/settings/logo", h(setupLogo));
  router_.Handle("GET /api/setup/logo", h(logoImage));
  router_.Handle("POST /api/setup/owner", h(setupOwner));
  router_.Handle("PUT /api/setup/floor", h(setupFloor));
  router_.Handle("POST /api/setup/menu", h(setupMenu));
  router_.Handle("PUT /api/setup/step", h(setupStep));
  router_.Handle("GET /api/setup/devices", h(setupDevices));
  router_.Handle("POST /api/setup/backup", h(setupBackup));
  router_.Handle("POST /api/setup/finish", h(setupFinish));
  router_.Handle("POST /api/printers/scan", h(scanPrinters));
  router_.Handle("GET /api/vietqr/test.png", h(testVietQR));
}

}  // namespace brimvex::server
