// The first-run wizard over real loopback HTTP, from an empty shop to the finish.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "features/setup/routes.h"
#include "testkit/signin_fixture.h"
#include "features/backup/config.h"
#include "features/setup/demo.h"
#include "features/settings/settings.h"
#include "formats/vietqr/vietqr.h"

namespace brimvex::setup {
namespace {

using nlohmann::json;
using testkit::Reply;
using testkit::SigninServer;

// A TCP listener on 127.0.0.1 that stands in for a network printer.
struct FakePrinter {
  // Member initializers run before the constructor body, so the socket is there when bind uses it.
  // The struct owns it and closes it in the destructor.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  uint16_t port = 0;
  FakePrinter() {
    // The braces zero the port, and bind with port 0 lets the kernel pick a free one, so the test
    // can't clash with a service already running.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    // Nothing calls accept. The kernel completes the handshake for connections waiting in the
    // backlog, and that is enough for a scan to find the port open.
    listen(fd, 16);
    socklen_t len = sizeof a;
    // Asks for the port the kernel chose. It comes in network byte order, hence ntohs.
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
  }
  ~FakePrinter() { ::close(fd); }
};

// What a refused call must answer: the HTTP status, the error code for the page and the exact text
// for the user.
struct Want {
  int status;
  std::string error;
  std::string message;
};

// Prints the body with each check, so a failure shows what the server really said.
void expectRefusal(const Reply& r, const Want& w) {
  EXPECT_EQ(r.status, w.status) << r.body;
  EXPECT_EQ(r.error(), w.error) << r.body;
  EXPECT_EQ(r.message(), w.message) << r.body;
}

// One long run on one server, where each block builds on the state left by the ones before it. The
// step numbers, the counts of staff and tables and the audit totals all depend on this order, so a
// block can't be moved or dropped alone.
TEST(SetupWizard, FromAnEmptyShopToFinish) {
  SigninServer s;
  FakePrinter printer;
  // Port, subnets and the spooler list are replaced, so the scan in step 6 depends on the fake
  // printer and not on the network or the print service of the machine running the test.
  s->state<setup::PrinterScan>().port = printer.port;
  s->state<setup::PrinterScan>().subnets = [] { return std::vector<platform::Subnet>{}; };  // probe 127.0.0.1 only
  // An empty list together with an error text. Step 6 expects it to come out as an explanation for
  // the user, not as a failed scan.
  s->state<setup::PrinterScan>().listPrinters = [] { return platform::PrinterList{{}, "CUPS is not running"}; };

  Reply state = s.call("GET", "/api/setup");
  ASSERT_EQ(state.status, 200) << state.body;
  EXPECT_EQ(state.json()["has_owner"], false);
  EXPECT_EQ(state.json()["step"], 1);
  EXPECT_EQ(state.json()["templates"].size(), 6u);
  EXPECT_EQ(state.json()["owner_pin_min"], 6);
  EXPECT_EQ(state.json()["os"], "linux");  // the wizard's folder examples follow it
  // Before there is an owner, the open state leaves out the table count. The owner's view further
  // down has it.
  EXPECT_FALSE(state.json().contains("tables"));

  // Step 1: the shop. 200 Vietnamese letters (more than 200 bytes) pass, 201 do not.
  std::string name200;
  for (int i = 0; i < 200; ++i) name200 += "ấ";
  expectRefusal(s.call("PUT", "/api/setup/shop", {{"name", "  "}}), {400, "invalid", "Vui lòng nhập tên quán"});
  expectRefusal(s.call("PUT", "/api/setup/shop", {{"name", name200 + "a"}}),
                {400, "invalid", "Nội dung quá dài (tối đa 200 ký tự)"});
  // The longest name allowed, and an address with outer spaces that must be gone in the stored
  // value.
  ASSERT_EQ(s.call("PUT", "/api/setup/shop", {{"name", name200}, {"address", " 1 Lê Lợi "}}).status, 200);
  EXPECT_EQ(settings::setting(*s.st, "shop_address"), "1 Lê Lợi");
  // Saving the shop moved the wizard on by itself, without a call to the step route.
  EXPECT_EQ(s.call("GET", "/api/setup").json()["step"], 2);

  // Later steps need the owner's session even while the setup rule lets anyone in.
  expectRefusal(s.call("PUT", "/api/setup/floor", {{"service_mode", "counter"}}),
                {401, "unauthorized", "Tạo chủ quán (bước 2) trước"});

  // Step 2: the owner.
  expectRefusal(s.call("POST", "/api/setup/owner", {{"pin", "246813"}, {"pin2", "246814"}}),
                {400, "pin_mismatch", "Hai lần nhập PIN không giống nhau"});
  // A blank name is not refused here, unlike the blank shop name: the owner gets a default name.
  Reply owner = s.call("POST", "/api/setup/owner", {{"name", " "}, {"pin", "246813"}, {"pin2", "246813"}});
  ASSERT_EQ(owner.status, 201) << owner.body;
  EXPECT_EQ(owner.json()["name"], "Chủ quán");
  EXPECT_EQ(owner.json()["role"], "owner");
  // Making the owner also signs them in. The owner's calls from here on use this token.
  std::string tok = owner.token();
  ASSERT_FALSE(tok.empty());
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM audit_log WHERE action = 'setup'"), 1);

  // With an owner: no session → 401, a cashier → 403, the owner again → 409.
  s.addStaff("Thu ngân", "cashier", "5821");
  // The member just added has the highest id, so MAX(id) finds the cashier.
  Reply cashier = s.login(s.count("SELECT MAX(id) FROM staff"), "5821");
  ASSERT_EQ(cashier.status, 200) << cashier.body;
  expectRefusal(s.call("GET", "/api/setup"), {401, "unauthorized", "Chủ quán đăng nhập để tiếp tục cài đặt"});
  expectRefusal(s.call("GET", "/api/setup", nullptr, cashier.token()),
                {403, "forbidden", "Bạn không có quyền làm việc này"});
  // The two PINs match, so the refusal can only come from the owner who already exists.
  expectRefusal(s.call("POST", "/api/setup/owner", {{"pin", "135792"}, {"pin2", "135792"}}, tok),
                {409, "owner_exists", "Đã có chủ quán — đăng nhập để tiếp tục"});

  // Step 3: the floor.
  expectRefusal(s.call("PUT", "/api/setup/floor", {{"service_mode", "bar"}}, tok),
                {400, "invalid", "Chọn phục vụ tại bàn hoặc tại quầy"});
  // Table service needs at least one area with tables, and the refusal points to counter service
  // as the other way out.
  expectRefusal(s.call("PUT", "/api/setup/floor", {{"service_mode", "table"}, {"areas", json::array()}}, tok),
                {400, "invalid", "Thêm ít nhất một khu vực có bàn (hoặc chọn bán tại quầy)"});
  expectRefusal(s.call("PUT", "/api/setup/floor",
                       {{"service_mode", "table"}, {"areas", {{{"name", "A"}, {"tables", 101}}}}}, tok),
                {400, "invalid", "Mỗi khu vực tối đa 100 bàn"});
  Reply floor = s.call("PUT", "/api/setup/floor",
                       {{"service_mode", "table"},
                        {"areas", {{{"name", "Trong nhà"}, {"tables", 3}}, {{"name", "Sân"}, {"tables", 2}, {"prefix", "S"}}}}},
                       tok);
  ASSERT_EQ(floor.status, 200) << floor.body;
  // Three tables in the first area and two in the second make five. The resumed state below must
  // report the same number.
  EXPECT_EQ(floor.json()["tables"], 5);
  EXPECT_EQ(settings::setting(*s.st, "service_mode"), "table");

  // Step 4: the menu.
  expectRefusal(s.call("POST", "/api/setup/menu", {{"template", "pizza"}}, tok),
                {400, "invalid", "Không có mẫu thực đơn \"pizza\""});
  Reply menu = s.call("POST", "/api/setup/menu", {{"template", "cafe"}}, tok);
  ASSERT_EQ(menu.status, 200) << menu.body;
  EXPECT_EQ(menu.json()["items"], 16);

  // The page raises the other steps; the step never goes down.
  expectRefusal(s.call("PUT", "/api/setup/step", {{"step", 0}}, tok), {400, "invalid", "Dữ liệu không hợp lệ"});
  expectRefusal(s.call("PUT", "/api/setup/step", {{"step", 10}}, tok), {400, "invalid", "Dữ liệu không hợp lệ"});
  // The menu has already brought the wizard to step 5. Asking for 3 is no error, it just answers
  // with the higher step.
  EXPECT_EQ(s.call("PUT", "/api/setup/step", {{"step", 3}}, tok).json()["step"], 5);

  // Step 5: the VietQR test image.
  expectRefusal(s.call("GET", "/api/vietqr/test.png?bin=&account=1", nullptr, tok),
                {400, "invalid", "Chọn ngân hàng và nhập số tài khoản"});
  Reply qr = s.call("GET", "/api/vietqr/test.png?bin=970436&account=0123456789&name=Nguyen%20Van%20A", nullptr, tok);
  ASSERT_EQ(qr.status, 200) << qr.body;
  EXPECT_NE(qr.head.find("Content-Type: image/png"), std::string::npos);
  // A PNG file starts with one non-text byte followed by the letters PNG, so the comparison begins
  // at offset 1.
  EXPECT_EQ(qr.body.substr(1, 3), "PNG");

  // Step 6: the printer scan finds the listener on 127.0.0.1 and explains the empty spooler list.
  Reply scan = s.call("POST", "/api/printers/scan", json::object(), tok);
  ASSERT_EQ(scan.status, 200) << scan.body;
  // Compares the whole array, so the scan must find the listener exactly once and nothing else.
  EXPECT_EQ(scan.json()["found"], json::array({"127.0.0.1:" + std::to_string(printer.port)}));
  EXPECT_EQ(scan.json()["windows"], json::array());
  // True although the system is linux: the field stands for printers known to the system, which
  // here means CUPS.
  EXPECT_EQ(scan.json()["windows_supported"], true);
  EXPECT_EQ(scan.json()["windows_error"],
            "Dịch vụ in CUPS của máy này chưa chạy (hoặc chưa cài) nên không liệt kê được máy in của hệ thống");
  EXPECT_EQ(s.call("POST", "/api/printers/scan", json::object(), cashier.token()).status, 403);

  // The resumed state shows what was made.
  state = s.call("GET", "/api/setup", nullptr, tok);
  EXPECT_EQ(state.json()["tables"], 5);
  EXPECT_EQ(state.json()["menu_items"], 16);
  // The owner and the cashier added above.
  EXPECT_EQ(state.json()["staff"].size(), 2u);
  EXPECT_EQ(state.json()["banks"].size(), 22u);
  // An empty choice means that nothing has been decided yet, and this is what the finish call
  // below is refused for.
  EXPECT_EQ(state.json()["backup"]["choice"], "");

  // Step 8: backups. The finish waits for a choice.
  expectRefusal(s.call("POST", "/api/setup/finish", json::object(), tok),
                {409, "backup_choice",
                 "Chọn nơi sao lưu thêm (USB, Google Drive…) hoặc bấm “Bỏ qua” ở bước Sao lưu"});
  expectRefusal(s.call("POST", "/api/setup/backup", {{"extra_dir", "SaoLuu"}}, tok),
                {400, "invalid",
                 "Nhập đường dẫn đầy đủ của thư mục (VD: /media/usb/SaoLuu hoặc /home/quan/GoogleDrive/BrimVEX)"});
  // A plain file stands where a folder would have to be. Making a folder below it fails for any
  // user, root included, whereas a folder with its write permission removed would not stop root.
  std::string blocker = s.st.dir.file("a-file");
  std::ofstream(blocker) << "x";
  Reply notWritable = s.call("POST", "/api/setup/backup", {{"extra_dir", blocker + "/sub"}}, tok);
  EXPECT_EQ(notWritable.status, 400);
  EXPECT_EQ(notWritable.error(), "not_writable");
  // The middle of the message is the system's own text for the error, placed inside the sentence
  // for the user.
  EXPECT_EQ(notWritable.message(),
            "Không ghi được vào thư mục này: Not a directory. Cắm USB / mở Google Drive rồi thử lại.");

  // Skipping concerns only the extra folder. Encryption is still switched on and a passphrase is
  // made and returned.
  Reply skipped = s.call("POST", "/api/setup/backup", {{"skip", true}}, tok);
  ASSERT_EQ(skipped.status, 200) << skipped.body;
  EXPECT_EQ(skipped.json()["choice"], "skip");
  EXPECT_EQ(skipped.json()["encrypt"], true);
  std::string pass = skipped.json()["passphrase"];
  // Four groups of four characters and three dashes make 19. The dashes sit at positions 4, 9 and
  // 14, which is where i % 5 equals 4.
  ASSERT_EQ(pass.size(), 19u);
  for (size_t i = 0; i < pass.size(); ++i) {
    if (i % 5 == 4) {
      EXPECT_EQ(pass[i], '-');
    } else {
      // The allowed set has no 0, 1, I, L or O, characters that are easily mixed up when a
      // passphrase is copied by hand.
      EXPECT_NE(std::string_view("23456789ABCDEFGHJKMNPQRSTUVWXYZ").find(pass[i]), std::string_view::npos) << pass;
    }
  }
  // What the owner was shown must be what the backup manager holds, or the copy on paper would be
  // of no use.
  EXPECT_EQ(s->state<backup::Manager>().Config().passphrase, pass);

  // Nothing in the test makes this folder, so finding it with stat below shows that the route
  // created it.
  std::string extra = s.st.dir.file("usb/BrimVEX");
  Reply dir = s.call("POST", "/api/setup/backup", {{"extra_dir", extra}, {"encrypt", false}}, tok);
  ASSERT_EQ(dir.status, 200) << dir.body;
  EXPECT_EQ(dir.json()["choice"], "dir");
  EXPECT_EQ(dir.json()["extra_dir"], extra);
  // The request asked for false. Once encryption is on, this step does not turn it off.
  EXPECT_EQ(dir.json()["encrypt"], true);  // kept from before
  // The passphrase is returned when it is made and not again. The next check shows that the
  // configuration still holds the same one.
  EXPECT_EQ(dir.json()["passphrase"], "");
  EXPECT_EQ(s->state<backup::Manager>().Config().passphrase, pass);
  // The keyword struct is needed because stat is also the name of the function called on the next
  // line.
  struct stat st {};
  ASSERT_EQ(stat(extra.c_str(), &st), 0);
  // The mask drops the file type bits. The folder is open to its owner and to nobody else.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // A non-zero result means the file is not there: trying out the folder must leave no test file
  // behind.
  EXPECT_NE(stat((extra + "/.brimvex-test").c_str(), &st), 0);

  // Step 9: devices, then the finish.
  Reply devices = s.call("GET", "/api/setup/devices", nullptr, tok);
  ASSERT_EQ(devices.status, 200);
  EXPECT_TRUE(devices.json()["devices"].is_array());
  Reply finish = s.call("POST", "/api/setup/finish", json::object(), tok);
  ASSERT_EQ(finish.status, 200) << finish.body;
  EXPECT_EQ(finish.json()["backup_time"], "23:30");

  // Every level-2 route is gone for good, also for the owner.
  expectRefusal(s.call("GET", "/api/setup", nullptr, tok), {404, "not_found", "Không tìm thấy"});
  expectRefusal(s.call("PUT", "/api/setup/step", {{"step", 9}}, tok), {404, "not_found", "Không tìm thấy"});
  // The health route lies outside the wizard and keeps answering, which is how a page can learn
  // that the setup is over.
  EXPECT_EQ(s.call("GET", "/api/health").json()["setup_needed"], false);
  // There was one entry after the owner was made, and the rest of the run adds four.
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM audit_log WHERE action = 'setup'"), 5);
}

TEST(SetupWizard, LogoUploadServeAndRemove) {
  SigninServer s;
  // Uploading needs the owner's session, while fetching the logo works without one, as the calls
  // below without a token show.
  Reply owner = s.call("POST", "/api/setup/owner", {{"pin", "246813"}, {"pin2", "246813"}});
  std::string tok = owner.token();

  expectRefusal(s.call("GET", "/api/setup/logo"), {404, "not_found", "Chưa có logo"});
  // The form field has the wrong name. The picture must come in a field called "image".
  expectRefusal(s.upload("/api/setup/logo", "file", "x", tok, "logo.png"),
                {400, "bad_image", "Chọn ảnh (JPG, PNG, WebP, tối đa 12 MB)"});
  // The file name ends in .png but the content is no picture, so the content decides and not the
  // name.
  expectRefusal(s.upload("/api/setup/logo", "image", "not a picture", tok, "logo.png"),
                {400, "bad_image", "Không đọc được ảnh (dùng JPG, PNG hoặc WebP)"});
  // Both logo routes refuse a body past the photo limit in their own words, not with a bare 413.
  std::string big((12 << 20) + 1, 'x');
  for (const char* path : {"/api/setup/logo", "/api/settings/logo"})
    expectRefusal(s.upload(path, "image", big, tok, "logo.png"), {400, "bad_image", "Ảnh quá lớn (tối đa 12 MB)"});
  // A real picture made in memory, so the test needs no image file of its own.
  std::string png = vietqr::QRPNG("logo", 900);
  // The picture is good, so this refusal comes from the disk level alone. The same upload passes
  // once the level is back to "ok", and nothing was stored in between.
  s->sys.setDiskLevel("critical");
  expectRefusal(s.upload("/api/setup/logo", "image", png, tok, "logo.png"),
                {507, "disk_full", "Ổ đĩa máy bán hàng gần đầy — tạm dừng tải ảnh. Dọn bớt file trên máy rồi thử lại."});
  EXPECT_EQ(s.call("GET", "/api/setup/logo").status, 404);
  s->sys.setDiskLevel("ok");
  Reply up = s.upload("/api/setup/logo", "image", png, tok, "logo.png");
  ASSERT_EQ(up.status, 200) << up.body;

  Reply got = s.call("GET", "/api/setup/logo");
  ASSERT_EQ(got.status, 200);
  // A PNG went in and a JPEG comes out, so the upload was converted. FF D8 are the first two bytes
  // of a JPEG file.
  EXPECT_NE(got.head.find("Content-Type: image/jpeg"), std::string::npos);
  EXPECT_EQ(got.body.substr(0, 2), "\xFF\xD8");
  EXPECT_EQ(s.call("GET", "/api/setup", nullptr, tok).json()["shop"]["has_logo"], true);
  struct stat st {};
  ASSERT_EQ(stat(s.st.dir.file("images/logo.jpg").c_str(), &st), 0);
  // Readable and writable for the owner of the file only. The logo reaches others through the
  // route, not through the file.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // Removal uses the upload's own route with a query parameter, and it takes a JSON body instead
  // of a form.
  ASSERT_EQ(s.call("POST", "/api/setup/logo?remove=1", json::object(), tok).status, 200);
  EXPECT_EQ(s.call("GET", "/api/setup/logo").status, 404);
}

TEST(SetupWizard, DemoShopIsFinishedAndItsPINsSignIn) {
  SigninServer s;
  // Seeds the store of the running server directly. The demo counts as a finished setup, so the
  // wizard is closed from the first request.
  setup::SeedDemo(*s.st);
  EXPECT_EQ(s.call("GET", "/api/setup").status, 404);
  EXPECT_EQ(s.call("GET", "/api/health").json()["setup_needed"], false);
  for (auto [role, pin] : {std::pair{"owner", "4058"}, {"cashier", "5384"}, {"waiter", "9713"}}) {
    int64_t id = s.count(std::string("SELECT id FROM staff WHERE role = '") + role + "'");
    Reply in = s.login(id, pin);
    EXPECT_EQ(in.status, 200) << role << " " << in.body;
    EXPECT_EQ(in.json()["role"], role);
  }
}

}  // namespace
}  // namespace brimvex::setup
