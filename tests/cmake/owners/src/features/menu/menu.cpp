// UPDATE orders SET status = 'x' -- a comment is not SQL
#include <string>

void addItem(Tx& tx, const std::string& name) {
  tx.Exec("INSERT INTO items(name) VALUES(?) ON CONFLICT(name) DO UPDATE SET name = excluded.name", name);
  const char quote = '"';
  long big = 10'000'000;
  tx.Exec("DELETE FROM items WHERE name = 'a//b'");
}
