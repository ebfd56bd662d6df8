-- Tax declarations the owner recorded as submitted.
CREATE TABLE etax_submissions (
  id           INTEGER PRIMARY KEY,
  period_key   TEXT NOT NULL,
  form         TEXT NOT NULL,
  submitted_on TEXT NOT NULL,
  reference    TEXT NOT NULL DEFAULT '',
  revenue      INTEGER NOT NULL DEFAULT 0,
  tax          INTEGER NOT NULL DEFAULT 0,
  staff_id     INTEGER REFERENCES staff(id),
  created_at   TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%SZ','now'))
);

CREATE INDEX etax_submissions_key ON etax_submissions(period_key, id);
