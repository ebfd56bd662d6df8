-- Timed service: rate plans, timers on bill lines and their segments per resource.
CREATE TABLE rate_plans (
  id             INTEGER PRIMARY KEY,
  name           TEXT NOT NULL,
  price_per_hour INTEGER NOT NULL,
  block_min      INTEGER NOT NULL DEFAULT 15,
  rounding       TEXT NOT NULL DEFAULT 'up' CHECK (rounding IN ('up','down','nearest')),
  min_minutes    INTEGER NOT NULL DEFAULT 0,
  round_to       INTEGER NOT NULL DEFAULT 1000,
  bands_json     TEXT NOT NULL DEFAULT '[]',
  is_default     INTEGER NOT NULL DEFAULT 0,
  active         INTEGER NOT NULL DEFAULT 1,
  deleted        INTEGER NOT NULL DEFAULT 0,
  sort           INTEGER NOT NULL DEFAULT 0
);

ALTER TABLE tables ADD COLUMN timed INTEGER NOT NULL DEFAULT 0;
ALTER TABLE tables ADD COLUMN rate_plan_id INTEGER REFERENCES rate_plans(id);
ALTER TABLE areas ADD COLUMN rate_plan_id INTEGER REFERENCES rate_plans(id);

CREATE TABLE time_sessions (
  id            INTEGER PRIMARY KEY,
  order_item_id INTEGER NOT NULL REFERENCES order_items(id),
  table_id      INTEGER REFERENCES tables(id),
  status        TEXT NOT NULL CHECK (status IN ('running','paused','stopped')),
  booked_min    INTEGER NOT NULL DEFAULT 0,
  started_by    INTEGER REFERENCES staff(id),
  stopped_by    INTEGER REFERENCES staff(id),
  stopped_at    TEXT,
  stop_via      TEXT NOT NULL DEFAULT '',
  seconds       INTEGER NOT NULL DEFAULT 0,
  billed_min    INTEGER NOT NULL DEFAULT 0,
  amount        INTEGER NOT NULL DEFAULT 0,
  edited        INTEGER NOT NULL DEFAULT 0
);

CREATE INDEX time_sessions_item ON time_sessions(order_item_id);
CREATE INDEX time_sessions_table ON time_sessions(table_id, status);

CREATE TABLE time_segments (
  id         INTEGER PRIMARY KEY,
  session_id INTEGER NOT NULL REFERENCES time_sessions(id),
  table_id   INTEGER REFERENCES tables(id),
  resource   TEXT NOT NULL,
  plan_json  TEXT NOT NULL,
  start_at   TEXT NOT NULL,
  end_at     TEXT
);

CREATE INDEX time_segments_session ON time_segments(session_id);
CREATE INDEX time_segments_start ON time_segments(start_at);

ALTER TABLE order_items ADD COLUMN time_session_id INTEGER;
