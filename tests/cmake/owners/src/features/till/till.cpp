// Writes order_lines and orders; the UPDATE inside kPage is only text.
constexpr const char* kPage = R"JS(fetch("/api"); // "UPDATE items"
)JS";

void pay(Tx& tx) {
  tx.Exec("insert or replace into order_lines(id) values(1)");
  tx.Exec("Update Orders set status='paid'");
}
