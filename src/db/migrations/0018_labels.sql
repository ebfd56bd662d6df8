-- Cup labels: per-category and per-item switches, and the printed mark of a line.
ALTER TABLE categories ADD COLUMN print_label INTEGER;
ALTER TABLE items ADD COLUMN print_label INTEGER;
ALTER TABLE order_items ADD COLUMN label_printed INTEGER NOT NULL DEFAULT 0;
