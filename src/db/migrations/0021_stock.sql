-- Ingredients, recipes, suppliers, stock-ins, stocktakes and the stock ledger.
CREATE TABLE ingredients (
  id             INTEGER PRIMARY KEY,
  name           TEXT NOT NULL,
  unit           TEXT NOT NULL CHECK (unit IN ('g','ml','cái')),
  display_unit   TEXT NOT NULL DEFAULT '',
  display_factor INTEGER NOT NULL DEFAULT 1 CHECK (display_factor >= 1),
  min_stock      INTEGER NOT NULL DEFAULT 0 CHECK (min_stock >= 0),
  stock          INTEGER NOT NULL DEFAULT 0,
  avg_cost_milli INTEGER NOT NULL DEFAULT 0 CHECK (avg_cost_milli >= 0),
  low_alerted    INTEGER NOT NULL DEFAULT 0,
  active         INTEGER NOT NULL DEFAULT 1,
  deleted        INTEGER NOT NULL DEFAULT 0,
  sort           INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE suppliers (
  id     INTEGER PRIMARY KEY,
  name   TEXT NOT NULL,
  phone  TEXT NOT NULL DEFAULT '',
  note   TEXT NOT NULL DEFAULT '',
  active INTEGER NOT NULL DEFAULT 1
);

CREATE TABLE stock_ins (
  id          INTEGER PRIMARY KEY,
  at          TEXT NOT NULL,
  supplier    TEXT NOT NULL DEFAULT '',
  supplier_id INTEGER REFERENCES suppliers(id),
  total       INTEGER NOT NULL DEFAULT 0 CHECK (total >= 0),
  paid        INTEGER NOT NULL DEFAULT 0,
  note        TEXT NOT NULL DEFAULT '',
  photo       TEXT NOT NULL DEFAULT '',
  staff_id    INTEGER NOT NULL REFERENCES staff(id)
);

CREATE TABLE stocktakes (
  id             INTEGER PRIMARY KEY,
  created_at     TEXT NOT NULL,
  created_by     INTEGER NOT NULL REFERENCES staff(id),
  status         TEXT NOT NULL DEFAULT 'draft' CHECK (status IN ('draft','confirmed','cancelled')),
  confirmed_at   TEXT,
  confirmed_by   INTEGER REFERENCES staff(id),
  note           TEXT NOT NULL DEFAULT '',
  variance_value INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE stocktake_lines (
  stocktake_id  INTEGER NOT NULL REFERENCES stocktakes(id),
  ingredient_id INTEGER NOT NULL REFERENCES ingredients(id),
  expected      INTEGER NOT NULL,
  counted       INTEGER NOT NULL,
  cost_milli    INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (stocktake_id, ingredient_id)
);

-- The ledger of every stock change; rows are written once and never changed.
CREATE TABLE stock_moves (
  id            INTEGER PRIMARY KEY,
  at            TEXT NOT NULL,
  ingredient_id INTEGER NOT NULL REFERENCES ingredients(id),
  type          TEXT NOT NULL CHECK (type IN ('purchase','sale','waste','adjust','stocktake')),
  qty           INTEGER NOT NULL,
  value         INTEGER NOT NULL DEFAULT 0,
  cost_milli    INTEGER NOT NULL DEFAULT 0,
  stock_after   INTEGER NOT NULL,
  staff_id      INTEGER REFERENCES staff(id),
  order_id      INTEGER REFERENCES orders(id),
  order_item_id INTEGER REFERENCES order_items(id),
  stock_in_id   INTEGER REFERENCES stock_ins(id),
  stocktake_id  INTEGER REFERENCES stocktakes(id),
  reason        TEXT NOT NULL DEFAULT ''
);

CREATE INDEX stock_moves_at ON stock_moves(at);
CREATE INDEX stock_moves_ing ON stock_moves(ingredient_id, at);
CREATE INDEX stock_moves_line ON stock_moves(order_item_id);

CREATE TRIGGER stock_moves_no_update BEFORE UPDATE ON stock_moves
BEGIN
  SELECT RAISE(ABORT, 'stock_moves is append-only');
END;

CREATE TRIGGER stock_moves_no_delete BEFORE DELETE ON stock_moves
BEGIN
  SELECT RAISE(ABORT, 'stock_moves is append-only');
END;

-- Cascades keep menu deletions possible while recipes name the item or option.
CREATE TABLE recipe_lines (
  id            INTEGER PRIMARY KEY,
  item_id       INTEGER REFERENCES items(id) ON DELETE CASCADE,
  option_id     INTEGER REFERENCES options(id) ON DELETE CASCADE,
  ingredient_id INTEGER NOT NULL REFERENCES ingredients(id),
  qty           INTEGER NOT NULL CHECK (qty <> 0),
  CHECK (item_id IS NOT NULL OR option_id IS NOT NULL)
);

CREATE INDEX recipe_item ON recipe_lines(item_id);
CREATE INDEX recipe_option ON recipe_lines(option_id);

ALTER TABLE order_items ADD COLUMN stock_done INTEGER NOT NULL DEFAULT 0;
