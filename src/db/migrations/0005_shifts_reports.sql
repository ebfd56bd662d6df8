-- Frozen cash figures of a closed shift, and the drawer of each payment.
ALTER TABLE shifts ADD COLUMN expected_cash INTEGER;
ALTER TABLE shifts ADD COLUMN cash_difference INTEGER;

ALTER TABLE payments ADD COLUMN shift_id INTEGER REFERENCES shifts(id);
UPDATE payments SET shift_id = (SELECT shift_id FROM orders WHERE orders.id = payments.order_id);

CREATE INDEX payments_shift ON payments(shift_id);
CREATE INDEX orders_closed ON orders(status, closed_at);
CREATE INDEX audit_action ON audit_log(action, at);
