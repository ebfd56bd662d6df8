/*
 * Builds the guide that walks a shop owner through one eTax Mobile declaration, with the figures
 * filled in. EtaxViewFor picks the obligation, fills the shared parts of the view and hands it to
 * yearlyGuide or periodicGuide, which add the boxes, notes and steps for their form. The guides
 * read the item, and the periodic one also the profile, from the view itself, so these must be set
 * first. Notes about an unfinished period or a moved deadline are added afterwards. The to_json
 * functions then turn the view into what the client receives.
 */
#include "features/tax/guide.h"

#include <map>
#include <nlohmann/json.hpp>

#include "base/errors.h"
#include "base/money.h"
#include "features/tax/estimate.h"

namespace brimvex::tax {

using nlohmann::json;

namespace {

// The wording of one business line on the two forms: periodic for 01/CNKD, yearly for 01/TKN-CNKD,
// which number the same lines differently.
struct FormLines {
  const char* periodic;
  const char* yearly;
};
// Keyed by tax group code, the same four codes that form.cpp puts in form order. The map is built
// on the first call and shared afterwards.
const std::map<std::string, FormLines>& formLines() {
  static const std::map<std::string, FormLines> lines = {
      {"goods", {"1.1 (a) Phân phối, cung cấp hàng hóa", "(1) Phân phối, cung cấp hàng hóa"}},
      {"service",
       {"1.2 (b) Dịch vụ, xây dựng không bao thầu nguyên vật liệu",
        "(2) Dịch vụ, xây dựng không bao thầu nguyên vật liệu"}},
      {"fnb",
       {"1.4 (d) Sản xuất, vận tải, dịch vụ có gắn với hàng hóa, xây dựng có bao thầu nguyên vật liệu",
        "(4) Sản xuất, vận tải, dịch vụ có gắn với hàng hóa, xây dựng có bao thầu nguyên vật liệu"}},
      {"other", {"1.6 (e) Hoạt động kinh doanh khác", "(6) Hoạt động kinh doanh khác"}},
  };
  return lines;
}

// An unknown code gives "", so its box still appears with its amount but names no form line.
std::string formLine(const std::string& code, bool periodic) {
  auto it = formLines().find(code);
  if (it == formLines().end()) return "";
  return periodic ? it->second.periodic : it->second.yearly;
}

// The empty entry at index 0 lets the quarter number index the array directly. Numbers outside 1
// to 4 give "" instead of reading past the array.
const char* roman(int q) {
  static const char* numerals[] = {"", "I", "II", "III", "IV"};
  return q >= 1 && q <= 4 ? numerals[q] : "";
}

// Leaves money and input false and value 0: the owner chooses something here rather than typing an
// amount.
EtaxField textBox(std::string code, std::string label, std::string text, std::string help) {
  EtaxField f;
  f.code = std::move(code);
  f.label = std::move(label);
  f.text = std::move(text);
  f.help = std::move(help);
  return f;
}

// The values follow the member order of EtaxField, with "" for text and true for money. input
// decides whether the owner types the amount or only compares it.
EtaxField moneyBox(std::string code, std::string label, std::string row, int64_t value, bool input, std::string help) {
  return {std::move(code), std::move(label), std::move(row), value, "", true, input, std::move(help)};
}

// The steps both guides start with.
std::vector<EtaxStep> commonSteps() {
  return {
      {"Đăng nhập eTax Mobile",
       "Đăng nhập bằng tài khoản định danh điện tử VNeID (mức 2) hoặc mã số thuế và mật khẩu thuế. Không cần chữ ký số: "
       "xác nhận nộp bằng mã OTP."},
      {"Chọn \"Hộ, CNKD\" → \"Chính thức\"", "Không chọn bản dùng thử. Bấm Tiếp tục."},
      {"Chọn \"Khai thuế\"", "Trong nhóm chức năng dành cho hộ, cá nhân kinh doanh."},
  };
}

// For a year at or below the threshold. Only revenue is declared, so the tax fields of the view
// keep their zeros and no_tax tells the reader that this is intended.
void yearlyGuide(db::Store& s, EtaxView& v, const std::vector<TaxGroup>& groups) {
  const EtaxItem& it = v.item;
  v.form_name = "Thông báo doanh thu/Tờ khai thuế năm — Mẫu số 01/TKN-CNKD";
  v.form_basis = "Thông tư 89/2026/TT-BTC (thay mẫu của TT 50/2026 từ 01/7/2026)";
  v.app_choice = "Thông báo doanh thu (Doanh thu năm từ 1 tỷ trở xuống)/Tờ khai năm/Đề nghị hoàn";
  v.no_tax = true;
  // Revenue is read for the item's own date range; paid is the overall figure and revenue splits
  // it by group code.
  GroupRevenue g = groupRevenue(s, it.from, it.to);
  v.ytd = g.paid;
  v.bills = g.bills;
  std::string year = std::to_string(it.year);
  v.fields.push_back(textBox("[01a]", "Kỳ tính thuế: Năm", year,
                             "Chọn năm " + year +
                                 ". Hộ mới ra kinh doanh trong 6 tháng đầu năm dùng [01b]/[01c] (cần kế toán xác nhận)."));
  v.fields.push_back(textBox("", "Đối tượng", "Hộ kinh doanh, cá nhân kinh doanh có doanh thu năm từ 01 tỷ đồng trở xuống",
                             "Ô đánh dấu đầu tờ khai."));
  v.fields.push_back(textBox("[02]", "Lần đầu", "Có", "Chọn \"Bổ sung lần thứ\" [03] chỉ khi sửa thông báo đã nộp."));
  for (const TaxGroup& group : groups) {
    auto rev = g.revenue.find(group.code);
    // Groups that sold nothing are skipped, so the owner is not asked to add a business line just
    // to type 0. The loop follows the configured groups, which fixes the order of the boxes.
    if (rev == g.revenue.end() || rev->second == 0) continue;
    std::string line = formLine(group.code, false);
    v.fields.push_back(moneyBox("[08] (2)", "Tổng doanh thu", line, rev->second, true,
                                "Dòng [08] \"Hoạt động sản xuất, kinh doanh hàng hóa, cung cấp dịch vụ có địa điểm kinh "
                                "doanh cố định\", nhóm ngành nghề " + line +
                                    ". Doanh thu đã thu tiền trong năm (sau giảm giá), cùng số với sổ S1a-HKD."));
  }
  // Uses the overall paid figure instead of adding the boxes above, so it serves as a check on
  // what the app sums up.
  v.fields.push_back(moneyBox("[13.1]", "Tổng cộng — Tổng doanh thu", "", g.paid, false,
                              "Ứng dụng tự cộng. Đối chiếu với số này. Doanh thu ≤ 1 tỷ: không khai số thuế GTGT, TNCN "
                              "(để trống/0)."));
  v.notes.push_back("Doanh thu năm " + year + ": " + base::fmtVND(g.paid) +
                    "đ — không quá 1 tỷ đồng nên 0đ thuế GTGT, TNCN phải nộp; vẫn phải thông báo doanh thu (NĐ 68/2026 "
                    "sửa bởi NĐ 141/2026).");
  v.notes.push_back(
      "Cộng cả doanh thu bán qua app giao hàng / sàn TMĐT nếu có (BrimVEX chỉ thấy hoá đơn bán tại quán và đơn app đã "
      "nhập) — cần kế toán xác nhận.");
  v.steps = etaxStepsTKN(it);
}

// For a month or quarter of a year above the threshold. The amounts come from the same TaxReport
// that the draft form uses, so guide and form agree for one period.
void periodicGuide(db::Store& s, EtaxView& v) {
  const EtaxItem& it = v.item;
  v.form_name = "Tờ khai thuế đối với hộ kinh doanh, cá nhân kinh doanh — Mẫu số 01/CNKD";
  v.form_basis = "Thông tư 50/2026/TT-BTC (áp dụng cho hộ có doanh thu năm trên 01 tỷ đồng)";
  v.app_choice = "Kê khai thuế đối với hộ, cá nhân kinh doanh (Doanh thu năm trên 1 tỷ đồng)";
  // The report is computed afresh from the store for the item's kind, year and number.
  TaxReport r = TaxReportFor(s, NewTaxPeriod(it.kind, it.year, it.n));
  v.vat = r.vat;
  v.pit = r.pit;
  v.pit_cut = r.pit_cut;
  v.tax_due = r.total;
  v.ytd = r.ytd;
  v.bills = r.bills;
  std::string n = std::to_string(it.n), year = std::to_string(it.year);
  // Any kind other than "month" is treated as a quarter. The text shows the quarter as a digit,
  // while the help uses the Roman numeral.
  if (it.kind == "month")
    v.fields.push_back(textBox("[01a]", "Kỳ tính thuế: Tháng", "Tháng " + n + " năm " + year,
                               "Khai theo tháng chỉ áp dụng cho hộ có doanh thu năm trên 50 tỷ đồng (NĐ 68/2026 Đ10) — đổi "
                               "trong Cài đặt thuế nếu sai."));
  else
    v.fields.push_back(textBox("[01b]", "Kỳ tính thuế: Quý", "Quý " + n + " năm " + year,
                               "Màn hình \"Kỳ kê khai\": chọn Quý → Quý " + std::string(roman(it.n)) + " → Tiếp tục."));
  v.fields.push_back(textBox("", "Đối tượng",
                             "Hộ kinh doanh, cá nhân kinh doanh thuộc đối tượng nộp thuế TNCN trên doanh thu tính thuế",
                             "Chọn mục đầu tiên (phương pháp tỷ lệ trên doanh thu — BrimVEX chỉ tính theo cách này)."));
  v.fields.push_back(textBox("[02]", "Lần đầu", "Có", "Chỉ chọn \"Bổ sung lần thứ\" [03] khi sửa tờ khai đã nộp."));
  for (const TaxGroupRow& g : r.groups) {
    if (g.revenue == 0) continue;
    std::string line = formLine(g.group.code, true);
    // The two boxes to type come first, then the three to compare, so a group's boxes follow the
    // order of work on the screen rather than their numbers.
    v.fields.push_back(moneyBox("[11]", "Thuế GTGT — Tổng doanh thu", line, g.revenue, true,
                                "Doanh thu đã thu tiền của kỳ (sau giảm giá) thuộc nhóm này. Trên app là ô \"Doanh thu "
                                "tính thuế GTGT\"."));
    // Carries the full revenue, not the taxable part. The app makes the deduction itself, and
    // entering pit_base here would deduct it twice.
    v.fields.push_back(moneyBox("[15]", "Thuế TNCN — Doanh thu chịu thuế", line, g.revenue, true,
                                "Cùng số với [11]. Trên app là ô \"Doanh thu tính thuế TNCN\"."));
    v.fields.push_back(moneyBox("[14]", "Thuế GTGT — Số thuế phải nộp", line, g.vat, false,
                                "App tự tính = [11] × " + fmtBP(g.group.vat_bp) +
                                    ". Đối chiếu; lệch thì kiểm tra nhóm ngành nghề đã chọn."));
    // Derived backwards from the taxable base. With revenue of 300,000,000 and a pit_base of
    // 120,000,000 the box shows 180,000,000, and [17] is the rate applied to the remaining
    // 120,000,000.
    v.fields.push_back(moneyBox("[16]", "Doanh thu được trừ để xác định doanh thu tính thuế", line,
                                g.revenue - g.pit_base, false,
                                "Phần còn lại của mức trừ 1 tỷ đồng/năm dùng cho kỳ này (app tự trừ, kỳ trước dùng trước) — "
                                "cần kế toán xác nhận."));
    // This is g.pit, before the reduction, whereas the draft form's rows show pit_due, after it.
    v.fields.push_back(moneyBox("[17]", "Thuế TNCN — Số thuế phải nộp", line, g.pit, false,
                                "= ([15] − [16]) × " + fmtBP(g.group.pit_bp) + ", trước khi giảm 30%."));
  }
  // Three boxes share the code [18], and codes such as [11] repeat for each group, so a code alone
  // does not identify a box.
  v.fields.push_back(moneyBox("[18]", "Tổng cộng — Tổng doanh thu", "", r.revenue, false, "App tự cộng các dòng ngành nghề."));
  v.fields.push_back(moneyBox("[18]", "Tổng cộng — Thuế GTGT phải nộp", "", r.vat, false, "App tự cộng."));
  v.fields.push_back(moneyBox("[18]", "Tổng cộng — Thuế TNCN phải nộp", "", r.pit, false, "App tự cộng (trước giảm 30%)."));
  // Appears only when something was cut, because it belongs to a separate form filed along with
  // the declaration.
  if (r.pit_cut > 0)
    v.fields.push_back(moneyBox("Mẫu 01 NĐ 398/2026", "Số thuế TNCN được giảm 30%", "", r.pit_cut, false,
                                "Giảm 30% thuế TNCN năm 2026–2027 (doanh thu năm ≤ 10 tỷ), kê khai theo Mẫu số 01 NĐ "
                                "398/2026 nộp cùng tờ khai — cần kế toán xác nhận app có tự trừ không."));
  v.fields.push_back(moneyBox("[20]", "Số thuế còn phải nộp", "", r.total, false,
                              "BrimVEX ước tính = GTGT + TNCN sau giảm 30%. [19] \"Số thuế được miễn\" để app tự điền — cần "
                              "kế toán xác nhận."));
  // Replaces the notes instead of appending, so anything added to v.notes before this point would
  // be lost.
  v.notes = r.warnings;
  v.steps = etaxStepsCNKD(it, v.profile);
}

// The outer loop runs over the statuses, so an overdue item late in the list beats a due one at
// its start; within one status the first in the list wins. items must not be empty, and the result
// refers into it.
const EtaxItem& mostUrgent(const std::vector<EtaxItem>& items) {
  for (const char* status : {"overdue", "due", "open"})
    for (const EtaxItem& it : items)
      if (it.status == status) return it;
  return items.back();
}

}  // namespace

void to_json(json& j, const EtaxField& f) {
  j = json{{"code", f.code},   {"label", f.label}, {"row", f.row},     {"value", f.value},
           {"money", f.money}, {"input", f.input}, {"help", f.help}};
  // The key is left out when there is no text, so a reader must treat a missing "text" as empty.
  if (!f.text.empty()) j["text"] = f.text;
}

void to_json(json& j, const EtaxStep& s) { j = json{{"title", s.title}, {"detail", s.detail}}; }

// The nested lists are converted by the to_json overloads of their element types. The keys are
// what the client reads, so renaming a member here does not require renaming its key.
void to_json(json& j, const EtaxView& v) {
  j = json{{"item", v.item},         {"items", v.items},           {"profile", v.profile},
           {"form_name", v.form_name}, {"form_basis", v.form_basis}, {"app_choice", v.app_choice},
           {"fields", v.fields},     {"steps", v.steps},           {"vat", v.vat},
           {"pit", v.pit},           {"pit_cut", v.pit_cut},       {"tax_due", v.tax_due},
           {"ytd", v.ytd},           {"bills", v.bills},           {"threshold", v.threshold},
           {"no_tax", v.no_tax},     {"partial", v.partial},       {"notes", v.notes},
           {"submissions", v.submissions}, {"draft", v.draft}};
}

std::string viDate(const std::string& date) {
  // Checks only the length and the two dashes, not the digits. "2026-3-7" has 8 characters and
  // comes back unchanged.
  if (date.size() != 10 || date[4] != '-' || date[7] != '-') return date;
  return date.substr(8, 2) + "/" + date.substr(5, 2) + "/" + date.substr(0, 4);
}

// Throws for an empty list before anything else, which mostUrgent relies on. A key that matches no
// obligation is an error too, not a reason to fall back to the most urgent one.
EtaxView EtaxViewFor(db::Store& s, const std::string& key, base::Time now) {
  std::vector<EtaxItem> items = EtaxObligations(s, now);
  if (items.empty()) throw base::UserInvalid("Chưa có kỳ khai nào");
  // Points into items, so the list must stay unchanged until the item has been copied.
  const EtaxItem* chosen = nullptr;
  if (!key.empty()) {
    for (const EtaxItem& it : items)
      if (it.key == key) chosen = &it;
    if (!chosen) throw base::UserInvalid("Kỳ này không có tờ khai cần nộp trên eTax Mobile");
  } else {
    chosen = &mostUrgent(items);
  }
  EtaxView v;
  // A copy, because the guides read v.item and items is moved away at the end.
  v.item = *chosen;
  TaxConfig cfg = TaxConfigGet(s);
  v.profile = cfg.profile;
  // "open" means the period is still running, so its figures can grow.
  v.partial = v.item.status == "open";
  v.submissions = EtaxSubmissions(s, v.item.key);
  v.draft = kDraftMark;
  // Both guides need the item set above, and periodicGuide also passes v.profile on to its steps.
  if (v.item.form == kFormYearly) yearlyGuide(s, v, cfg.groups);
  else periodicGuide(s, v);
  // Inserted after the guide has run, because periodicGuide overwrites the notes. It goes to the
  // front so that the warning about incomplete figures is read first.
  if (v.partial)
    v.notes.insert(v.notes.begin(), "Kỳ " + v.item.label + " chưa kết thúc: số liệu tính đến hôm nay, sẽ còn tăng. Khai sau ngày " +
                                        viDate(v.item.to) + ".");
  // due_shifted is empty when the deadline was not moved. The note gives both dates, because
  // reminders keep to the original one.
  if (!v.item.due_shifted.empty())
    v.notes.push_back("Hạn " + viDate(v.item.due) + " rơi vào ngày nghỉ nên được lùi sang " + viDate(v.item.due_shifted) +
                      " (ngày làm việc tiếp theo). BrimVEX vẫn nhắc theo hạn " + viDate(v.item.due) +
                      ". Tết âm lịch không được tính — cần kế toán xác nhận.");
  // Must stay last: chosen points into this list.
  v.items = std::move(items);
  return v;
}

// Continues the shared opening steps with those of the yearly form. The list order is the order of
// the screens.
std::vector<EtaxStep> etaxStepsTKN(const EtaxItem& item) {
  std::vector<EtaxStep> steps = commonSteps();
  steps.push_back({"Chọn loại hồ sơ 01/TKN-CNKD",
                   "Chọn mục \"Thông báo doanh thu (Doanh thu năm từ 1 tỷ trở xuống)/Tờ khai năm/Đề nghị hoàn\"."});
  steps.push_back({"Chọn thông tin kê khai", "Kỳ tính thuế: Năm " + std::to_string(item.year) +
                                                 ". Đối tượng: hộ kinh doanh (hoặc hộ mới ra kinh doanh). Chọn hoạt động "
                                                 "kinh doanh có địa điểm cố định."});
  steps.push_back({"Nhập doanh thu thực tế",
                   "Nhập tổng doanh thu của từng nhóm ngành nghề theo các ô bên dưới; không khai số thuế GTGT, TNCN."});
  steps.push_back({"Thông báo số tài khoản",
                   "Đính kèm thông báo tài khoản ngân hàng/ví điện tử (01/BK-STK) nếu chưa gửi — cần kế toán xác nhận."});
  steps.push_back({"Nộp bằng OTP",
                   "Kiểm tra, bấm Tiếp tục → \"Nộp tờ khai\", nhập mã OTP, giữ thông báo tiếp nhận, rồi bấm \"Tôi đã nộp\" "
                   "trong BrimVEX."});
  return steps;
}

// Continues the shared opening steps with those of the monthly or quarterly form. The profile is
// needed only for the bank account in the annex step.
std::vector<EtaxStep> etaxStepsCNKD(const EtaxItem& item, const TaxProfile& profile) {
  std::vector<EtaxStep> steps = commonSteps();
  std::string year = std::to_string(item.year), n = std::to_string(item.n);
  steps.push_back({"Chọn tờ khai 01/CNKD",
                   "Chọn mục kê khai thuế đối với hộ, cá nhân kinh doanh có doanh thu năm trên 1 tỷ đồng."});
  // Months are given as digits and quarters as Roman numerals, matching the help text of the
  // period box.
  steps.push_back({"Chọn kỳ kê khai", item.kind == "month"
                                          ? "Tháng → Tháng " + n + " năm " + year + " → Tiếp tục."
                                          : "Quý → Quý " + std::string(roman(item.n)) + " năm " + year + " → Tiếp tục."});
  steps.push_back({"Chọn đối tượng", "Chọn \"HKD, CNKD thuộc đối tượng nộp thuế TNCN trên doanh thu tính thuế\"."});
  steps.push_back({"Chọn địa điểm kê khai",
                   "Tích trụ sở chính rồi Tiếp tục; mỗi địa điểm kinh doanh khai riêng."});
  // [11] and [15] are the boxes periodicGuide marks as input; if that changes, this text must
  // change with it.
  steps.push_back({"Thêm ngành nghề và nhập doanh thu",
                   "Bấm \"Thêm ngành nghề\", chọn đúng nhóm và nhập hai ô doanh thu ([11] và [15]) theo các thẻ bên dưới; "
                   "lần lượt từng nhóm."});
  // These codes are the boxes periodicGuide adds with input false, for comparison only.
  steps.push_back({"Kiểm tra số thuế app tự tính",
                   "Đối chiếu với các ô cần đối chiếu ([14], [16], [17], [18], [20]); app tự trừ mức 1 tỷ đồng/năm khi "
                   "tính TNCN."});
  steps.push_back({"Bảng kê hàng tồn kho, máy móc", "Không cần cho thuế TNCN trên doanh thu; bấm Tiếp tục."});
  // Without an account in the profile the step falls back to a general description, so the
  // sentence still reads whole.
  std::string account = profile.bank_account.empty() ? "tài khoản ngân hàng nhận tiền bán hàng"
                                                     : "tài khoản " + profile.bank_account;
  steps.push_back({"Phụ lục thông báo số tài khoản (01/BK-STK)",
                   "Bắt buộc với tờ khai đầu tiên của năm: thêm " + account +
                       ", chọn ngân hàng, trạng thái khai lần đầu."});
  steps.push_back({"Nộp tờ khai bằng OTP",
                   "Kiểm tra lại, bấm \"Nộp tờ khai\", nhập mã OTP; chỉ xong khi app báo \"Nộp tờ khai thành công\". Lưu "
                   "hoặc tải tờ khai về."});
  steps.push_back({"Nộp tiền thuế",
                   "Nộp bằng chức năng \"Nộp thuế\" của app trước ngày cuối của hạn, rồi bấm \"Tôi đã nộp\" trong BrimVEX "
                   "để dừng nhắc."});
  return steps;
}

}  // namespace brimvex::tax
