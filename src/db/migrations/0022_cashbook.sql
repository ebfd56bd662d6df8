-- The cash book: expense and income categories and entries.
CREATE TABLE cash_categories (
  id     INTEGER PRIMARY KEY,
  name   TEXT NOT NULL,
  kind   TEXT NOT NULL CHECK (kind IN ('expense','income')),
  system TEXT NOT NULL DEFAULT '',
  sort   INTEGER NOT NULL DEFAULT 0,
  active INTEGER NOT NULL DEFAULT 1
);

INSERT INTO cash_categories (name, kind, system, sort) VALUES
  ('Nguyên liệu', 'expense', 'ingredients', 0),
  ('Lương nhân viên', 'expense', 'wages', 1),
  ('Điện, nước, internet', 'expense', '', 2),
  ('Mặt bằng', 'expense', '', 3),
  ('Dụng cụ, sửa chữa', 'expense', '', 4),
  ('Khác', 'expense', '', 5),
  ('Trả nợ nhà cung cấp', 'expense', 'supplier', 6),
  ('Thu khác', 'income', '', 10);

CREATE TABLE cash_entries (
  id          INTEGER PRIMARY KEY,
  at          TEXT NOT NULL,
  kind        TEXT NOT NULL CHECK (kind IN ('expense','income')),
  category_id INTEGER NOT NULL REFERENCES cash_categories(id),
  amount      INTEGER NOT NULL CHECK (amount > 0),
  method      TEXT NOT NULL CHECK (method IN ('cash','transfer')),
  drawer      INTEGER NOT NULL DEFAULT 0,
  shift_id    INTEGER REFERENCES shifts(id),
  note        TEXT NOT NULL DEFAULT '',
  photo       TEXT NOT NULL DEFAULT '',
  staff_id    INTEGER NOT NULL REFERENCES staff(id),
  supplier_id INTEGER REFERENCES suppliers(id),
  stock_in_id INTEGER REFERENCES stock_ins(id),
  ref         TEXT UNIQUE,
  voided_at   TEXT,
  voided_by   INTEGER REFERENCES staff(id),
  void_reason TEXT NOT NULL DEFAULT ''
);

CREATE INDEX cash_entries_at ON cash_entries(at);
CREATE INDEX cash_entries_shift ON cash_entries(shift_id);
CREATE INDEX cash_entries_supplier ON cash_entries(supplier_id);
