-- Hash chain on the audit log, and transfer reconciliation on payments.
ALTER TABLE audit_log ADD COLUMN hash TEXT;

-- Rows are never removed; a row may be updated only until its hash is set.
CREATE TRIGGER audit_log_no_delete BEFORE DELETE ON audit_log
BEGIN
  SELECT RAISE(ABORT, 'audit_log is append-only');
END;

CREATE TRIGGER audit_log_no_update BEFORE UPDATE ON audit_log
WHEN OLD.hash IS NOT NULL
BEGIN
  SELECT RAISE(ABORT, 'audit_log is append-only');
END;

ALTER TABLE payments ADD COLUMN status TEXT NOT NULL DEFAULT 'ok'
  CHECK (status IN ('ok','pending','written_off'));
ALTER TABLE payments ADD COLUMN verified_via TEXT NOT NULL DEFAULT '';
ALTER TABLE payments ADD COLUMN note TEXT NOT NULL DEFAULT '';
ALTER TABLE payments ADD COLUMN matched_at TEXT;
ALTER TABLE payments ADD COLUMN matched_by INTEGER REFERENCES staff(id);
ALTER TABLE payments ADD COLUMN resolved_at TEXT;
ALTER TABLE payments ADD COLUMN resolved_by INTEGER REFERENCES staff(id);

CREATE INDEX payments_created ON payments(created_at);
CREATE INDEX payments_pending ON payments(status) WHERE status = 'pending';
