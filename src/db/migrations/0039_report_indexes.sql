-- Indexes for the owner's reports: lines cancelled in a period (the dashboard's voids, the sales
-- report's cancelled count, the day digest) and lines ordered in a period (the department
-- reconciliation) were read by walking every line of the file.
CREATE INDEX order_items_cancelled ON order_items(cancelled_at) WHERE status = 'cancelled';
CREATE INDEX order_items_created ON order_items(created_at);

-- A statement row looks for the live transfer it repeats by reference and amount, or by the bill.
CREATE INDEX bank_txns_reference ON bank_txns(reference, amount);
CREATE INDEX bank_txns_order ON bank_txns(order_id);
