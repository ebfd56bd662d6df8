-- The printing after a payment, written in the payment's own transaction so a restart finds the
-- jobs it cut short. receipt: '' until the receipt is handed to the printer, 'sending' from then
-- until the job ends. state: 'printing' while the job runs, 'done' with its result.
CREATE TABLE payment_prints (
  order_id INTEGER PRIMARY KEY REFERENCES orders(id),
  staff_id INTEGER NOT NULL DEFAULT 0,
  sender TEXT NOT NULL DEFAULT '',
  cash INTEGER NOT NULL DEFAULT 0,
  send INTEGER NOT NULL DEFAULT 0,
  bank INTEGER NOT NULL DEFAULT 0,
  receipt TEXT NOT NULL DEFAULT '',
  state TEXT NOT NULL DEFAULT 'printing',
  result TEXT NOT NULL DEFAULT '{}',
  created_at TEXT NOT NULL
);
CREATE INDEX payment_prints_state ON payment_prints(state);
