-- Electronic invoices, one per bill.
CREATE TABLE einvoices (
  id             INTEGER PRIMARY KEY,
  order_id       INTEGER NOT NULL UNIQUE REFERENCES orders(id),
  ref_id         TEXT NOT NULL UNIQUE,
  provider       TEXT NOT NULL DEFAULT '',
  status         TEXT NOT NULL DEFAULT 'queued'
                 CHECK (status IN ('queued','issued','failed','cancelled','cancel_manual')),
  amount         INTEGER NOT NULL,
  buyer_tax_code TEXT NOT NULL DEFAULT '',
  buyer_name     TEXT NOT NULL DEFAULT '',
  buyer_address  TEXT NOT NULL DEFAULT '',
  buyer_email    TEXT NOT NULL DEFAULT '',
  number         TEXT NOT NULL DEFAULT '',
  series         TEXT NOT NULL DEFAULT '',
  lookup_code    TEXT NOT NULL DEFAULT '',
  tax_code       TEXT NOT NULL DEFAULT '',
  transaction_id TEXT NOT NULL DEFAULT '',
  error          TEXT NOT NULL DEFAULT '',
  attempts       INTEGER NOT NULL DEFAULT 0,
  next_try_at    TEXT NOT NULL,
  created_at     TEXT NOT NULL,
  issued_at      TEXT,
  cancelled_at   TEXT,
  cancel_reason  TEXT NOT NULL DEFAULT '',
  created_by     INTEGER REFERENCES staff(id)
);

CREATE INDEX einvoices_status ON einvoices(status, next_try_at);
CREATE INDEX einvoices_created ON einvoices(created_at);
