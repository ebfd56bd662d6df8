-- Station progress of bill lines.
ALTER TABLE order_items ADD COLUMN sent_at TEXT;
ALTER TABLE order_items ADD COLUMN done_at TEXT;
ALTER TABLE order_items ADD COLUMN done_by INTEGER REFERENCES staff(id);

-- Lines already at their station count as sent when they were added.
UPDATE order_items SET sent_at = created_at WHERE status IN ('sent','done');

CREATE INDEX order_items_station ON order_items(station, status);
