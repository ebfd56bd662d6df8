-- A merged bill points at the bill that took its lines.
ALTER TABLE orders ADD COLUMN merged_into INTEGER REFERENCES orders(id);
