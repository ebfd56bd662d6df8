-- Incoming bank transactions from the notification services and statement imports.
CREATE TABLE bank_txns (
  id          INTEGER PRIMARY KEY,
  provider    TEXT NOT NULL,
  txn_id      TEXT NOT NULL,
  amount      INTEGER NOT NULL,
  description TEXT NOT NULL DEFAULT '',
  account     TEXT NOT NULL DEFAULT '',
  reference   TEXT NOT NULL DEFAULT '',
  txn_at      TEXT NOT NULL DEFAULT '',
  received_at TEXT NOT NULL,
  source      TEXT NOT NULL DEFAULT 'webhook' CHECK (source IN ('webhook','poll','import')),
  status      TEXT NOT NULL DEFAULT 'unmatched' CHECK (status IN ('matched','unmatched','ignored')),
  order_id    INTEGER REFERENCES orders(id),
  payment_id  INTEGER REFERENCES payments(id),
  reason      TEXT NOT NULL DEFAULT '',
  resolved_by INTEGER REFERENCES staff(id),
  -- A repeated delivery of the same transaction is a harmless duplicate.
  UNIQUE (provider, txn_id)
);

CREATE INDEX bank_txns_status ON bank_txns(status, received_at);
