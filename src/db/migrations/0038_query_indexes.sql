-- Indexes for the busiest reads. The one new column is virtual: nothing stores or writes it.

-- Opening a bill finds the day's last running number in one index seek ("YYYYMMDD-" and the
-- number after it; past 9999 the number has more digits, so the text of the code cannot be used).
CREATE INDEX orders_day_number ON orders(substr(code, 1, 9), CAST(substr(code, 10) AS INTEGER));

-- The audit page's per-staff counts read the amount from the index instead of parsing every
-- row's detail. SQLite 3.40 recomputes an indexed expression from the row, but reads an indexed
-- virtual column from the index, hence the column.
ALTER TABLE audit_log ADD COLUMN count_amount GENERATED ALWAYS AS
  (CASE WHEN json_valid(detail) THEN json_extract(detail, '$.amount') END) VIRTUAL;
CREATE INDEX audit_staff_counts ON audit_log(action, at, staff_id, count_amount);
