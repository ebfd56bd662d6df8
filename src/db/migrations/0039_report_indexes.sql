-- Indexes for the owner's reports: lines cancelled in a period (the dashboard's voids, the sales
-- report's cancelled count, the day digest) and lines ordered in a period (the department
-- reconciliation) were read by walking every line of the file.
CREATE INDEX order_items_cancelled ON order_items(cancelled_at) WHERE status = 'cancelled';
CREATE INDEX order_items_created ON order_items(created_at);
