-- Soft deletion and per-item station and photo.
ALTER TABLE categories ADD COLUMN deleted INTEGER NOT NULL DEFAULT 0;

ALTER TABLE items ADD COLUMN station TEXT CHECK (station IN ('bar','kitchen','none'));
ALTER TABLE items ADD COLUMN image TEXT;
ALTER TABLE items ADD COLUMN deleted INTEGER NOT NULL DEFAULT 0;

ALTER TABLE areas ADD COLUMN deleted INTEGER NOT NULL DEFAULT 0;
