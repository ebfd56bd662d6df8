// The built-in starter menus of the first-run wizard.
#include "features/setup/templates.h"

namespace brimvex::setup {
namespace {

// A required single choice: min and max are both 1. The item's own price is the M price and L adds
// 6000, so a Bạc xỉu at 29000 comes to 35000 in L.
tplGroup size() { return {"Size", 1, 1, {{"M", 0}, {"L", 6000}}}; }
// Optional (min 0), so it lists just the departures from the normal amount; sugarLevel is the
// required counterpart with a fixed scale.
tplGroup sugar() { return {"Đường", 0, 1, {{"Ít đường", 0}, {"Không đường", 0}, {"Nhiều đường", 0}}}; }
tplGroup ice() { return {"Đá", 0, 1, {{"Ít đá", 0}, {"Không đá", 0}, {"Đá riêng", 0}}}; }
tplGroup sugarLevel() {
  return {"Mức đường", 1, 1, {{"100% đường", 0}, {"70% đường", 0}, {"50% đường", 0}, {"30% đường", 0}, {"0% đường", 0}}};
}
// Up to four of the five may be combined; one of each of the four dearest adds 3 × 8000 + 10000 =
// 34000.
tplGroup topping() {
  return {"Topping",
          0,
          4,
          {{"Trân châu đen", 6000},
           {"Trân châu trắng", 8000},
           {"Thạch phô mai", 8000},
           {"Pudding trứng", 8000},
           {"Kem cheese", 10000}}};
}
tplGroup bowl() { return {"Tô", 1, 1, {{"Tô thường", 0}, {"Tô đặc biệt", 10000}}}; }
tplGroup spicy() { return {"Độ cay", 0, 1, {{"Không cay", 0}, {"Cay vừa", 0}, {"Cay nhiều", 0}}}; }
tplGroup extra() { return {"Thêm", 0, 3, {{"Thêm trứng", 6000}, {"Thêm thịt", 15000}, {"Thêm rau", 0}}}; }

// Builds the rate plan of a timed template, with a single band for the dearer hours. Rounding "up"
// and the 1000 step are the same for each plan built here; price, block and minimum come from the
// caller.
timed::RatePlan hourly(std::string name, int64_t price, int64_t block, int64_t minMinutes, timed::RateBand band) {
  timed::RatePlan p;
  p.name = std::move(name);
  p.price_per_hour = price;
  p.block_min = block;
  p.rounding = "up";
  p.min_minutes = minMinutes;
  p.round_to = 1000;
  p.bands = {std::move(band)};
  p.is_default = false;
  p.active = true;
  return p;
}

// Fills only the descriptive parts. item_count, sample and timed keep their defaults until the
// closing loop of build, and hourly stays empty unless build sets it afterwards.
MenuTemplate make(std::string id, std::string name, std::string desc, std::vector<tplGroup> groups,
                  std::vector<tplCategory> categories) {
  MenuTemplate t;
  t.id = std::move(id);
  t.name = std::move(name);
  t.desc = std::move(desc);
  t.groups = std::move(groups);
  t.categories = std::move(categories);
  return t;
}

// Assembles the list in the order it is served. Items refer to groups by plain name, so each name
// an item lists must be spelled exactly as in the groups handed to the same make call.
std::vector<MenuTemplate> build() {
  using G = std::vector<std::string>;
  // Group-name lists shared by several drinks. sda and da fit the café groups, mdt the milk tea
  // ones, where the sugar group is "Mức đường" and not "Đường".
  const G sda{"Size", "Đường", "Đá"}, da{"Đường", "Đá"}, mdt{"Size", "Mức đường", "Đá", "Topping"};
  std::vector<MenuTemplate> list;

  list.push_back(make("cafe", "Cà phê", "Cà phê pha phin, trà trái cây, nước ép, bánh ngọt",
                  {size(), sugar(), ice()},
                  {{"Cà phê",
                    "bar",
                    {{"Cà phê đen", 20000, da},
                     {"Cà phê sữa", 25000, da},
                     {"Bạc xỉu", 29000, sda},
                     {"Cà phê muối", 32000, {"Size", "Đá"}},
                     {"Cà phê cốt dừa", 39000, {"Size"}},
                     {"Espresso", 30000, {}},
                     {"Cappuccino", 45000, {"Size"}}}},
                   {"Trà & nước",
                    "bar",
                    {{"Trà đào cam sả", 39000, sda},
                     {"Trà vải", 35000, sda},
                     {"Trà tắc", 15000, da},
                     {"Nước cam", 35000, da},
                     {"Sinh tố bơ", 40000, {"Đường"}},
                     {"Nước suối", 10000, {}}}},
                   {"Bánh", "none", {{"Bánh flan", 15000, {}}, {"Bánh tiramisu", 35000, {}}, {"Bánh mì que", 12000, {}}}}}));

  list.push_back(make("trasua", "Trà sữa", "Trà sữa, trà trái cây, topping, ăn vặt",
                  {size(), sugarLevel(), ice(), topping()},
                  {{"Trà sữa",
                    "bar",
                    {{"Trà sữa truyền thống", 30000, mdt},
                     {"Trà sữa trân châu đường đen", 38000, mdt},
                     {"Trà sữa matcha", 35000, mdt},
                     {"Trà sữa khoai môn", 35000, mdt},
                     {"Sữa tươi trân châu", 35000, {"Size", "Đá"}}}},
                   {"Trà trái cây",
                    "bar",
                    {{"Trà đào", 32000, mdt},
                     {"Trà dâu tằm", 32000, mdt},
                     {"Trà chanh dây", 30000, mdt},
                     {"Hồng trà macchiato", 35000, {"Size", "Mức đường", "Đá"}}}},
                   {"Ăn vặt",
                    "kitchen",
                    {{"Khoai tây chiên", 25000, {}}, {"Bánh tráng trộn", 20000, {}}, {"Xúc xích chiên", 15000, {}}}}}));

  list.push_back(make("quanan", "Quán ăn", "Phở, bún, cơm, món thêm, nước uống",
                  {bowl(), spicy(), extra()},
                  {{"Phở & bún",
                    "kitchen",
                    {{"Phở bò tái", 45000, {"Tô", "Thêm"}},
                     {"Phở bò chín", 45000, {"Tô", "Thêm"}},
                     {"Phở gà", 40000, {"Tô", "Thêm"}},
                     {"Bún bò Huế", 45000, {"Tô", "Độ cay", "Thêm"}},
                     {"Bún chả", 40000, {"Thêm"}}}},
                   {"Cơm",
                    "kitchen",
                    {{"Cơm tấm sườn", 40000, {"Thêm"}},
                     {"Cơm gà xối mỡ", 45000, {"Độ cay"}},
                     {"Cơm chiên dương châu", 40000, {}},
                     {"Canh chua", 30000, {}}}},
                   {"Món thêm", "kitchen", {{"Quẩy", 5000, {}}, {"Trứng chần", 6000, {}}, {"Chả giò (5 cuốn)", 30000, {}}}},
                   {"Nước uống",
                    "bar",
                    {{"Trà đá", 3000, {}}, {"Nước ngọt", 15000, {}}, {"Nước suối", 10000, {}}, {"Bia", 20000, {}}}}}));

  // Held in a variable rather than pushed at once, because the rate plan has to be set before the
  // template moves into the list.
  MenuTemplate karaoke = make("karaoke", "Karaoke", "Phòng hát tính giờ (giờ vàng cuối tuần), bia, nước, trái cây, đồ nhắm",
                       {},
                       {{"Bia & nước",
                         "bar",
                         {{"Bia Tiger", 25000, {}},
                          {"Bia Heineken", 30000, {}},
                          {"Nước ngọt", 20000, {}},
                          {"Red Bull", 25000, {}},
                          {"Nước suối", 15000, {}}}},
                        {"Trái cây & đồ nhắm",
                         "kitchen",
                         {{"Đĩa trái cây", 150000, {}},
                          {"Khô mực nướng", 120000, {}},
                          {"Khoai tây chiên", 50000, {}},
                          {"Đậu phộng", 30000, {}}}}});
  // A 15-minute block at 150000 an hour is 37500, with a minimum of 60 minutes. The band raises
  // the hour to 200000 from 18:00 to 23:00; the weekend golden hours are also promised in desc, so
  // the two change together.
  karaoke.hourly = hourly("Phòng hát", 150000, 15, 60, {"Giờ vàng", {5, 6, 0}, "18:00", "23:00", 200000});
  list.push_back(std::move(karaoke));

  MenuTemplate bida = make("bida", "Bida", "Bàn bida tính giờ theo block 5 phút, nước, cà phê, ăn vặt",
                    {},
                    {{"Nước",
                      "bar",
                      {{"Cà phê sữa đá", 20000, {}},
                       {"Sting", 15000, {}},
                       {"Bò húc", 20000, {}},
                       {"Trà đá", 5000, {}},
                       {"Nước suối", 10000, {}}}},
                     {"Ăn vặt", "kitchen", {{"Mì xào bò", 35000, {}}, {"Hướng dương", 15000, {}}, {"Khô gà", 30000, {}}}}});
  // A 5-minute block at 60000 an hour is 5000, and the 30-minute minimum is six such blocks,
  // 30000. The block length also stands in desc, which must follow a change here.
  bida.hourly = hourly("Bàn bida", 60000, 5, 30, {"Tối", {}, "17:00", "23:59", 70000});
  list.push_back(std::move(bida));

  MenuTemplate court = make("santhethao", "Sân thể thao",
                     "Sân pickleball, cầu lông, bóng đá mini tính giờ (giờ cao điểm), nước, thuê dụng cụ",
                     {},
                     {{"Nước",
                       "bar",
                       {{"Revive", 15000, {}}, {"Pocari", 20000, {}}, {"Nước suối", 10000, {}}, {"Nước tăng lực", 20000, {}}}},
                      {"Dụng cụ", "none", {{"Thuê vợt", 30000, {}}, {"Bóng pickleball", 25000, {}}, {"Thuê giày", 30000, {}}}}});
  // A 30-minute block is 100000 at the base price and 150000 at the peak price; the minimum of 60
  // minutes spans two blocks.
  court.hourly = hourly("Thuê sân", 200000, 30, 60, {"Cao điểm", {}, "17:00", "21:00", 300000});
  list.push_back(std::move(court));

  // Runs once all six are in the list, so that each hourly is final when timed is derived from it.
  // The café menu has 7 + 6 + 3 items and gets item_count 16.
  for (auto& t : list) {
    for (const auto& c : t.categories) {
      for (const auto& it : c.items) {
        ++t.item_count;
        // Stops at four names while the count goes on; a first category with fewer than four would
        // be topped up from the next.
        if (t.sample.size() < 4) t.sample.push_back(it.name);
      }
    }
    t.timed = t.hourly.has_value();
  }
  return list;
}

}  // namespace

const std::vector<MenuTemplate>& MenuTemplates() {
  // Built on the first call and kept for the life of the program, so the reference stays valid.
  // The language runs this initialisation once even when several threads arrive together, and if
  // build throws, the next call tries again.
  static const std::vector<MenuTemplate> list = build();
  return list;
}

}  // namespace brimvex::setup
