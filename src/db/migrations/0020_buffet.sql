-- Buffet packages priced per guest, with their hidden ticket items.
CREATE TABLE buffet_packages (
  id               INTEGER PRIMARY KEY,
  name             TEXT NOT NULL,
  adult_price      INTEGER NOT NULL CHECK (adult_price >= 0),
  child_price      INTEGER NOT NULL DEFAULT 0 CHECK (child_price >= 0),
  time_limit       INTEGER NOT NULL DEFAULT 0,
  overtime_fee     INTEGER NOT NULL DEFAULT 0,
  item_ids         TEXT NOT NULL DEFAULT '[]',
  category_ids     TEXT NOT NULL DEFAULT '[]',
  adult_item_id    INTEGER REFERENCES items(id),
  child_item_id    INTEGER REFERENCES items(id),
  overtime_item_id INTEGER REFERENCES items(id),
  active           INTEGER NOT NULL DEFAULT 1,
  deleted          INTEGER NOT NULL DEFAULT 0,
  sort             INTEGER NOT NULL DEFAULT 0
);

-- '' for the shop's own categories; hidden system categories carry a tag.
ALTER TABLE categories ADD COLUMN system TEXT NOT NULL DEFAULT '';

ALTER TABLE orders ADD COLUMN buffet_package_id INTEGER REFERENCES buffet_packages(id);
ALTER TABLE orders ADD COLUMN buffet_adults INTEGER NOT NULL DEFAULT 0;
ALTER TABLE orders ADD COLUMN buffet_children INTEGER NOT NULL DEFAULT 0;
ALTER TABLE orders ADD COLUMN buffet_started_at TEXT;

ALTER TABLE order_items ADD COLUMN buffet INTEGER NOT NULL DEFAULT 0;
