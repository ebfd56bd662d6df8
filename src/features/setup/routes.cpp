// The first-run wizard: the routes of access level 2 that name the shop, create the owner, lay out
// the floor and the menu and choose where backups go, plus three owner tools the settings page
// keeps using afterwards (printer scan, VietQR test image, shop logo).
#include "features/setup/routes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>
#include <system_error>

#include "base/crypto.h"
#include "base/errors.h"
#include "base/files.h"
#include "base/fold.h"
#include "base/json_fields.h"
#include "base/log.h"
#include "db/audit.h"
#include "db/store.h"
#include "features/backup/config.h"
#include "features/catalogue/floor.h"
#include "features/catalogue/menu.h"
#include "features/settings/settings.h"
#include "features/setup/errors.h"
#include "features/setup/setup.h"
#include "features/setup/templates.h"
#include "features/staff/staff.h"
#include "formats/vietqr/vietqr.h"
#include "http/answers.h"
#include "platform/lan.h"
#include "platform/netscan.h"
#include "upload/photo.h"

namespace brimvex::setup {

using nlohmann::json;

namespace {

// A fresh backup passphrase: four groups of four symbols without look-alike letters.
std::string newPassphrase() {
  // 31 symbols: 0, 1, I, L and O are left out because they are easily misread when the passphrase
  // is copied by hand.
  static constexpr std::string_view alphabet = "23456789ABCDEFGHJKMNPQRSTUVWXYZ";
  std::string bytes = base::RandomBytes(16);
  std::string out;
  for (size_t i = 0; i < 16; ++i) {
    // Dashes go in before symbols 4, 8 and 12, so the result is 19 characters long, like
    // XXXX-XXXX-XXXX-XXXX.
    if (i == 4 || i == 8 || i == 12) out += '-';
    // The remainder picks the symbol: byte 40 gives 40 % 31 = 9, which is 'B'.
    out += alphabet[static_cast<unsigned char>(bytes[i]) % alphabet.size()];
  }
  return out;
}

// Creates the folder with its parents (0700) and proves a file can be written in it; throws
// std::system_error with the first failure.
void checkWritableDir(const std::string& path) {
  // Starts at 1 so that the leading slash of an absolute path does not yield an empty first part.
  // "/media/usb/SaoLuu" is made as "/media", then "/media/usb", then the whole path.
  for (size_t at = 1; at <= path.size(); ++at) {
    if (at != path.size() && path[at] != '/') continue;
    std::string part = path.substr(0, at);
    // A part that is already there is fine. EEXIST also comes back when the name belongs to a
    // plain file, which is why the type is checked after the loop.
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) throw std::system_error(errno, std::generic_category());
  }
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) throw std::system_error(errno, std::generic_category());
  if (!S_ISDIR(st.st_mode)) throw std::system_error(ENOTDIR, std::generic_category());
  // Permission bits alone do not tell whether a write will succeed (a read-only mount or a full
  // disk, for example), so a real file is written and removed again.
  std::string probe = path + "/.brimvex-test";
  int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) throw std::system_error(errno, std::generic_category());
  bool ok = ::write(fd, "ok", 2) == 2;
  // Kept before close and unlink, either of which may overwrite errno and hide the reason the
  // write failed.
  int err = errno;
  ::close(fd);
  if (!ok) {
    ::unlink(probe.c_str());
    throw std::system_error(err, std::generic_category());
  }
  // A probe that cannot be removed counts as a failure too: the folder must allow deleting as well
  // as writing.
  if (::unlink(probe.c_str()) != 0) throw std::system_error(errno, std::generic_category());
}

// Handed to upload::Photo as the size for the logo.
constexpr int kLogoSide = 512;
// Shared by both refusals of testVietQR, so that malformed and missing bank details read the same.
constexpr const char* kChooseBank = "Chọn ngân hàng và nhập số tài khoản";
constexpr const char* kLogoName = "logo.jpg";

// The logo has one fixed name in the images folder. Saving, removing, serving and the has_logo
// flag must all agree on it, and a new upload takes the place of the old one.
std::string logoPath(const db::Store& s) { return upload::ImagesDir(s.DataDir()) + "/" + kLogoName; }

// True only for a regular file; a stat that fails for whatever reason counts as no file.
bool fileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The step raises of the handlers: a failed write only loses the resume point.
void raiseStep(db::Store& s, int n) {
  try {
    // Handlers call this after their own data is saved, so a failure here is logged instead of
    // turning a finished step into an error.
    SetSetupStep(s, n);
  } catch (const std::exception& e) {
    base::Log("setup: step {}: {}", n, e.what());
  }
}

// The wizard's own steps are done already; a lost audit row must not undo them.
void auditSetup(db::Store& s, int64_t staff, const std::string& event, const std::string& summary) {
  try {
    db::AuditSystem(s, staff, "setup", json{{"event", event}, {"summary", summary}});
  } catch (const std::exception& e) {
    base::Log("setup: audit {}: {}", event, e.what());
  }
}

// Throws ErrNoOwnerYet when the request has no owner's session.
void requireSetupOwner(const http::Request& r) {
  staff::Caller me = staff::staffFrom(r);
  // An id of zero or below means nobody is logged in. A valid session of another role is refused
  // in the same way.
  if (me.id <= 0 || me.role != staff::Role::kOwner) throw base::Error(ErrNoOwnerYet);
}

// The wizard's texts name folders the way the machine running the server writes them.
#ifdef _WIN32
constexpr const char* kOS = "windows";
constexpr const char* kBackupExample = "E:\\SaoLuu hoặc G:\\My Drive\\BrimVEX";
#else
constexpr const char* kOS = "linux";
// Shown inside the refusal of setupBackup when the folder is not given as a full path.
constexpr const char* kBackupExample = "/media/usb/SaoLuu hoặc /home/quan/GoogleDrive/BrimVEX";
#endif

// A missing key, a null and a value of another type all read as "", so the handlers treat them as
// a field left blank and need no type errors of their own.
std::string str(const json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

struct BackupBody {
  bool skip = false;
  std::string extra_dir;
  bool encrypt = true;  // absent or null: seal the backups with a new passphrase
};
// Found by nlohmann::json when the body is converted. Absent fields take their defaults, but only
// encrypt also accepts null; a null or wrongly typed skip or extra_dir throws.
void from_json(const json& j, BackupBody& b) {
  b.skip = j.value("skip", false);
  b.extra_dir = j.value("extra_dir", std::string());
  if (auto it = j.find("encrypt"); it != j.end() && !it->is_null()) b.encrypt = it->get<bool>();
}

// ---- handlers ----

http::Response setupState(const RouteDeps& d, http::Request& r) {
  // Answers in two parts: what the wizard needs before anybody can log in, then the shop's details
  // once an owner exists and the caller has a session.
  settings::Settings set = settings::GetSettings(d.store);
  bool hasOwner = staff::HasOwner(d.store);
  staff::Caller me = staff::staffFrom(r);
  json out{{"done", false},
           {"has_owner", hasOwner},
           {"step", SetupStep(d.store)},
           {"logged_in", me.id > 0},
           {"shop",
            {{"name", set.shop_name},
             {"address", set.shop_address},
             {"phone", set.shop_phone},
             {"has_logo", fileExists(logoPath(d.store))}}},
           {"service_mode", settings::setting(d.store, "service_mode")},
           {"templates", MenuTemplates()},
           {"lan_urls", platform::LANURLs(d.port)},
           {"owner_pin_min", staff::kOwnerPINMin},
           {"os", kOS}};
  // Staff, bank, printer and backup details stay out of the answer until then. The backup block
  // tells whether encryption is on but leaves the passphrase out.
  if (hasOwner && me.id > 0) {
    // The menu comes grouped by category, so the total is the sum over the groups.
    size_t items = 0;
    for (const auto& c : catalogue::Menu(d.store)) items += c.items.size();
    backup::Config bc = d.backups.Config();
    out["tables"] = catalogue::Tables(d.store).size();
    out["menu_items"] = items;
    out["staff"] = staff::AllStaff(d.store);
    out["bank"] = {{"bin", set.bank_bin}, {"account", set.bank_account}, {"name", set.account_name}};
    out["printers"] = set.printers;
    out["banks"] = vietqr::Banks();
    out["backup"] = {
        {"choice", settings::setting(d.store, "setup_backup")}, {"extra_dir", bc.extra_dir}, {"encrypt", bc.encrypt}};
  }
  return http::writeJSON(out);
}

// Asks for no owner, since this is the first step and the owner is created only in the one after
// it.
http::Response setupShop(const RouteDeps& d, http::Request& r) {
  http::Response w;
  json in;
  // When the body cannot be read, w goes back as readJSON left it; the other handlers follow the
  // same pattern.
  if (!http::readJSON(w, r, in)) return w;
  std::string name = base::CleanLine(str(in, "name")), address = base::CleanLine(str(in, "address")),
              phone = base::CleanLine(str(in, "phone"));
  // Checked after CleanLine, on the same text that gets stored.
  if (name.empty()) throw base::UserInvalid("Vui lòng nhập tên quán");
  // Counted in characters and not bytes, as Vietnamese letters take several bytes in UTF-8.
  // Exactly 200 still passes.
  for (const auto* f : {&name, &address, &phone})
    if (base::RuneCount(*f) > 200) throw base::UserInvalid("Nội dung quá dài (tối đa 200 ký tự)");
  SaveShop(d.store, name, address, phone);
  // Raised only after the save, so a failed save does not move the resume point past this step.
  raiseStep(d.store, 2);
  d.publish("settings", 0);
  return http::writeJSON(json{{"ok", true}});
}

// Serves both the wizard's route and the settings page's. With remove=1 it deletes the logo and
// reads no upload.
http::Response setupLogo(const RouteDeps& d, http::Request& r) {
  if (r.queryValue("remove") == "1") {
    // The result is ignored, so removing a logo that was never set also answers ok.
    std::remove(logoPath(d.store).c_str());
    return http::writeJSON(json{{"ok", true}});
  }
  // Comes before the photo is read, so a nearly full disk refuses the upload before any work is
  // done on it.
  d.sys.requireRoomForUpload();
  std::string jpeg = upload::Photo(r, kLogoSide);
  upload::SavePhoto(d.store.DataDir(), kLogoName, jpeg);
  return http::writeJSON(json{{"ok", true}});
}

// Public, because the route table gives it kPublic access; a file that cannot be read is answered
// as not found.
http::Response logoImage(const RouteDeps& d, http::Request&) {
  std::string bytes;
  try {
    bytes = base::ReadFile(logoPath(d.store));
  } catch (const std::system_error&) {
    throw base::UserError(base::ErrNotFound, "Chưa có logo");
  }
  http::Response w;
  w.set("Content-Type", "image/jpeg");
  w.body = std::move(bytes);
  return w;
}

// Creates the first owner and logs them in with the same request, because the later steps demand
// an owner's session. The order is: compare the PINs, take the lock, check for an owner, add,
// authenticate, open the session.
http::Response setupOwner(const RouteDeps& d, http::Request& r) {
  http::Response w;
  json in;
  if (!http::readJSON(w, r, in)) return w;
  std::string pin = str(in, "pin");
  // Needs no shared state, so it is settled before the lock is taken.
  if (pin != str(in, "pin2")) throw base::Error(ErrPINMismatch);
  // Held until the function returns, covering both the check and the insert. Without it two
  // requests at the same moment could each see no owner and each create one.
  std::lock_guard lock(d.setupMu);
  // Starts as true so that a check that throws ends in a refusal.
  bool exists = true;
  try {
    exists = staff::HasOwner(d.store);
  } catch (const std::exception& e) {
    // Unsure whether an owner exists: never create a second one.
    base::Log("setup: owner check: {}", e.what());
  }
  if (exists) throw base::Error(ErrOwnerExists);
  std::string name = base::CleanLine(str(in, "name"));
  // A blank name is allowed here, unlike the shop's name, and becomes a general title.
  if (name.empty()) name = "Chủ quán";
  staff::AddedStaff added = staff::AddStaff(d.store, name, "owner", pin, true, 0);
  // Logs in with the PIN just stored, which yields the full staff record used below and proves
  // that the PIN works before a session is opened.
  staff::Staff owner = staff::Authenticate(d.store, added.id, pin);
  auditSetup(d.store, owner.id, "owner", "Tạo chủ quán " + owner.name + " (cài đặt ban đầu)");
  // Works on w, the response that is returned at the end; the status and body are added to that
  // same object, so do not replace it with a new one.
  staff::startSession(d.store, d.random, w, r, owner.id);
  raiseStep(d.store, 3);
  d.publish("staff", 0);
  http::created(w);
  http::writeJSON(w, json{{"id", owner.id}, {"name", owner.name}, {"role", staff::RoleName(owner.role)}});
  return w;
}

// Replaces the whole floor and records whether the shop serves at tables or at a counter.
http::Response setupFloor(const RouteDeps& d, http::Request& r) {
  requireSetupOwner(r);
  http::Response w;
  json in;
  if (!http::readJSON(w, r, in)) return w;
  std::string mode = str(in, "service_mode");
  std::vector<AreaSpec> areas;
  try {
    // Absent or null areas mean none. An element that does not convert to AreaSpec is answered as
    // bad JSON by the catch below.
    if (auto it = in.find("areas"); it != in.end() && !it->is_null()) areas = it->get<std::vector<AreaSpec>>();
  } catch (const std::exception&) {
    throw base::Error(base::ErrBadJSON);
  }
  if (mode != "table" && mode != "counter") throw base::UserInvalid("Chọn phục vụ tại bàn hoặc tại quầy");
  // A counter shop may have no tables at all, so only table service needs an area.
  if (mode == "table" && areas.empty())
    throw base::UserInvalid("Thêm ít nhất một khu vực có bàn (hoặc chọn bán tại quầy)");
  // Runs before the mode is stored: if the floor is refused, for instance because orders exist,
  // the exception leaves the old service mode in place.
  int64_t tables = SetupFloor(d.store, areas);
  settings::setSetting(d.store, "service_mode", mode);
  raiseStep(d.store, 4);
  d.publish("floor", 0);
  d.publish("settings", 0);
  return http::writeJSON(json{{"ok", true}, {"tables", tables}});
}

http::Response setupMenu(const RouteDeps& d, http::Request& r) {
  requireSetupOwner(r);
  http::Response w;
  json in;
  if (!http::readJSON(w, r, in)) return w;
  std::string id = str(in, "template");
  // An unknown template or a shop with orders throws here, before the step is raised or the menu
  // change published. The caller's id goes into the audit row.
  int64_t items = ApplyMenuTemplate(d.store, id, staff::staffFrom(r).id);
  raiseStep(d.store, 5);
  d.publish("menu", 0);
  return http::writeJSON(json{{"ok", true}, {"items", items}});
}

// Lets the page move the resume point on without saving anything else.
http::Response setupStep(const RouteDeps& d, http::Request& r) {
  requireSetupOwner(r);
  http::Response w;
  json in;
  if (!http::readJSON(w, r, in)) return w;
  std::optional<int64_t> step = base::OptIntField(in, "step", base::kIntMin, base::kIntMax);
  // The range is checked on the 64-bit value, which makes the cast to int below lossless.
  if (!step || *step < 1 || *step > 9) throw base::Error(base::ErrInvalid);
  raiseStep(d.store, int(*step));
  // Answers the stored step and not the requested one, as steps are never lowered: with 5 stored,
  // a request for 3 still answers 5.
  return http::writeJSON(json{{"ok", true}, {"step", SetupStep(d.store)}});
}

http::Response setupDevices(const RouteDeps& d, http::Request&) {
  // The 15 minutes are counted back from the store's clock, not read separately from the system.
  return http::writeJSON(json{{"devices", d.devices.recent(d.store.clock().Now(), std::chrono::minutes(15))},
                              {"lan_urls", platform::LANURLs(d.port)}});
}

// Tests the folder, saves the backup configuration, then records the choice that setupFinish
// insists on.
http::Response setupBackup(const RouteDeps& d, http::Request& r) {
  requireSetupOwner(r);
  http::Response w;
  BackupBody in;
  if (!http::readJSON(w, r, in)) return w;
  // Serves twice: it supplies the values this step does not change, and it is what gets restored
  // if the save fails.
  backup::Config cur = d.backups.Config();
  // Skipping keeps the folder configured so far and records "skip" as the choice.
  std::string choice = "skip", folder = cur.extra_dir;
  if (!in.skip) {
    std::string dir(base::TrimSpace(in.extra_dir));
    // A relative path would depend on the directory the server was started in.
    if (dir.empty() || dir.front() != '/')
      throw base::UserInvalid(std::string("Nhập đường dẫn đầy đủ của thư mục (VD: ") + kBackupExample + ")");
    try {
      // Done before the configuration is touched, so a folder that fails the test changes no
      // setting.
      checkWritableDir(dir);
    } catch (const std::system_error& e) {
      throw base::UserError(ErrNotWritable, "Không ghi được vào thư mục này: " + e.code().message() +
                                                ". Cắm USB / mở Google Drive rồi thử lại.");
    }
    choice = "dir";
    folder = dir;
  }
  bool encrypt = cur.encrypt;
  std::string passphrase;
  // Each request with encryption makes a new passphrase, so repeating this step replaces the one
  // shown before.
  if (in.encrypt) {
    passphrase = newPassphrase();
    encrypt = true;
  }
  backup::Config now;
  try {
    now = d.backups.SetConfig(cur.time, folder, encrypt, passphrase, false);
  } catch (const std::exception& e) {
    // A failed save leaves the new values in effect: put the old ones back so that backups are
    // never sealed with a passphrase nobody was shown.
    try {
      // The last argument is true only when there was no passphrase before.
      d.backups.SetConfig(cur.time, cur.extra_dir, cur.encrypt, cur.passphrase, cur.passphrase.empty());
    } catch (const std::exception& again) {
      base::Log("setup: backup config restore: {}", again.what());
    }
    // Thrown whether or not the restore worked; the owner sees the reason of the first failure.
    throw base::UserInvalid(e.what());
  }
  try {
    settings::setSetting(d.store, "setup_backup", choice);
  } catch (const std::exception& e) {
    // The backup folder is saved already; the finish step asks for the choice again.
    base::Log("setup: backup choice: {}", e.what());
  }
  // The summary names the folder but not the passphrase.
  auditSetup(d.store, staff::staffFrom(r).id, "backup",
             choice == "skip" ? "Bỏ qua sao lưu ra ngoài máy (không khuyến nghị)" : "Sao lưu thêm vào " + folder);
  // The new passphrase is handed to the page here for the owner to keep; setupState does not
  // repeat it. It is empty when the request declined encryption.
  return http::writeJSON(json{{"ok", true},
                              {"choice", choice},
                              {"extra_dir", now.extra_dir},
                              {"encrypt", now.encrypt},
                              {"passphrase", passphrase}});
}

http::Response setupFinish(const RouteDeps& d, http::Request& r) {
  requireSetupOwner(r);
  // Empty means that neither a folder nor "skip" was recorded, which includes the case where
  // setupBackup could not store the choice.
  if (settings::setting(d.store, "setup_backup").empty())
    throw base::Error(ErrBackupChoice);
  FinishSetup(d.store);
  auditSetup(d.store, staff::staffFrom(r).id, "finish", "Hoàn tất cài đặt ban đầu");
  d.publish("settings", 0);
  return http::writeJSON(json{{"ok", true}, {"backup_time", d.backups.Config().time}});
}

// The spooler's English note in words the owner reads.
std::string printerListError(const std::string& note) {
  // Compares the whole note, so a change to that English text would fall through to the general
  // sentence.
  if (note == "CUPS is not running")
    return "Dịch vụ in CUPS của máy này chưa chạy (hoặc chưa cài) nên không liệt kê được máy in của hệ thống";
  return "Không đọc được danh sách máy in của hệ thống";
}

// Looks for printers in two ways: by probing the network's addresses and by asking the system's
// print service for its list.
http::Response scanPrinters(const RouteDeps& d, http::Request& r) {
  // An empty function means the real networks of the machine; a set one replaces them, as tests
  // do.
  std::vector<platform::Subnet> subnets = d.scanSubnets ? d.scanSubnets() : platform::LocalSubnets();
  std::vector<std::string> addresses;
  for (const auto& sn : subnets)
    for (auto& h : platform::Hosts(sn)) addresses.push_back(std::move(h));
  // Added by hand so that a printer port open on this machine itself is found as well.
  addresses.push_back("127.0.0.1");

  platform::Options opt;
  // 0 stands for 9100, the usual port of raw network printing.
  opt.port = d.scanPort;
  opt.limit = std::chrono::seconds(20);  // the scan ends at the latest 20 seconds after the request came in
  std::vector<std::string> found = platform::Probe(addresses, opt);

  platform::PrinterList list = d.listPrinters ? d.listPrinters() : platform::ListPrinters();
  // The "windows" keys carry the system's printer list on every platform, CUPS queues included.
  json windows = json::array();
  for (const auto& p : list.printers) windows.push_back({{"name", p.name}, {"details", p.details}});
  json cidrs = json::array();
  for (const auto& sn : subnets) cidrs.push_back(platform::to_string(sn));
  json out{{"found", found}, {"windows", windows}, {"subnets", cidrs}, {"windows_supported", true}};
  // A failed listing only adds a message; the printers found on the network are still answered.
  if (!list.note.empty()) out["windows_error"] = printerListError(list.note);
  return http::writeJSON(out);
}

// Draws a sample code from the details in the query without saving them, so the owner can try them
// with a banking app first.
http::Response testVietQR(const RouteDeps& d, http::Request& r) {
  settings::Settings set;
  // A filler, since the query brings only bank details while Normalize works on the whole Settings
  // object.
  set.shop_name = "x";
  set.bank_bin = r.queryValue("bin");
  set.bank_account = r.queryValue("account");
  set.account_name = r.queryValue("name");
  try {
    set.Normalize();
  } catch (const std::exception&) {
    throw base::UserInvalid(kChooseBank);
  }
  // Needed besides Normalize: without both a bank and an account there is nothing to encode.
  if (set.bank_bin.empty() || set.bank_account.empty()) throw base::UserInvalid(kChooseBank);
  // The sample asks for 10000 with a fixed note; an empty payload means no code could be built.
  vietqr::vietQRInfo info =
      vietqr::vietQRFor(10000, "BrimVEX thu", vietqr::BankAccount{set.bank_bin, set.bank_account, set.account_name});
  if (info.payload.empty()) throw base::UserInvalid("Không tạo được mã VietQR với thông tin này");
  return http::sendPNG(vietqr::QRPNG(info.payload, 384));
}

}  // namespace

// routes_connect.cpp
http::Routes connectRoutes(const RouteDeps& d);

// RouteDeps holds references, so what they refer to must outlive the returned routes.
http::Routes Routes(const RouteDeps& d) {
  using std::chrono::seconds;
  http::Routes routes = {
      {"GET /api/setup", http::kSetup, http::bind(d, setupState)},
      {"PUT /api/setup/shop", http::kSetup, http::bind(d, setupShop)},
      {.pattern = "POST /api/setup/logo",
       .access = http::kSetup,
       .handler = http::bind(d, setupLogo),
       .max_body = upload::kPhotoBody,
       .body_deadline = seconds(120),
       .disk_upload = true,
       .heavy = true},
      // The settings page replaces the logo after the wizard, through the same handler.
      {.pattern = "POST /api/settings/logo",
       .access = http::kOwner,
       .handler = http::bind(d, setupLogo),
       .max_body = upload::kPhotoBody,
       .disk_upload = true,
       .heavy = true},
      {"GET /api/setup/logo", http::kPublic, http::bind(d, logoImage)},
      {"POST /api/setup/owner", http::kSetup, http::bind(d, setupOwner)},
      {"PUT /api/setup/floor", http::kSetup, http::bind(d, setupFloor)},
      {"POST /api/setup/menu", http::kSetup, http::bind(d, setupMenu)},
      {"PUT /api/setup/step", http::kSetup, http::bind(d, setupStep)},
      {"GET /api/setup/devices", http::kSetup, http::bind(d, setupDevices)},
      {"POST /api/setup/backup", http::kSetup, http::bind(d, setupBackup)},
      {"POST /api/setup/finish", http::kSetup, http::bind(d, setupFinish)},
      // Probes every address of the shop network for up to 20 s.
      {.pattern = "POST /api/printers/scan",
       .access = http::kOwner,
       .handler = http::bind(d, scanPrinters),
       .heavy = true},
      {"GET /api/vietqr/test.png", http::kOwner, http::bind(d, testVietQR)},
  };
  // The connect code's route lives in its own source file and joins the same table here.
  for (auto& route : connectRoutes(d)) routes.push_back(std::move(route));
  return routes;
}

// The mutex and the PrinterScan are handed to the feature with f.own because the routes only refer
// to them; as plain locals they would be gone when this function returns.
http::Feature Feature(const Deps& deps) {
  http::Feature f("setup");
  auto& ownerCreation = f.own(std::make_shared<std::mutex>());
  auto& scan = f.own(std::make_shared<PrinterScan>());
  // Filled by position: the values must stay in the order in which RouteDeps declares its fields.
  f.routes = Routes({deps.store, deps.publish, deps.port, deps.random, deps.devices, deps.backups, ownerCreation,
                     scan.port, scan.subnets, scan.listPrinters, deps.sys, deps.allowedHosts,
                     deps.interfaceAddresses});
  return f;
}

}  // namespace brimvex::setup
