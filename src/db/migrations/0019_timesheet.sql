-- Staff time clock and the schedule and wage of each staff member.
CREATE TABLE clock_entries (
  id          INTEGER PRIMARY KEY,
  staff_id    INTEGER NOT NULL REFERENCES staff(id),
  clock_in    TEXT NOT NULL,
  clock_out   TEXT,
  in_method   TEXT NOT NULL,
  out_method  TEXT,
  in_by       INTEGER REFERENCES staff(id),
  out_by      INTEGER REFERENCES staff(id),
  late_min    INTEGER NOT NULL DEFAULT 0,
  shift_start TEXT NOT NULL DEFAULT '',
  edited      INTEGER NOT NULL DEFAULT 0,
  note        TEXT NOT NULL DEFAULT '',
  created_at  TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%SZ','now'))
);

CREATE INDEX clock_entries_staff ON clock_entries(staff_id, clock_in);
CREATE INDEX clock_entries_in ON clock_entries(clock_in);
-- At most one open entry per staff member.
CREATE UNIQUE INDEX clock_entries_one_open ON clock_entries(staff_id) WHERE clock_out IS NULL;

ALTER TABLE staff ADD COLUMN shift_start TEXT NOT NULL DEFAULT '';
ALTER TABLE staff ADD COLUMN hourly_wage INTEGER NOT NULL DEFAULT 0;
