-- The receipt printer that printed a station ticket when the station printer failed.
ALTER TABLE order_items ADD COLUMN backup_printer TEXT NOT NULL DEFAULT '';
