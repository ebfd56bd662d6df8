-- The chat assistant's conversation log; chat decisions of approval requests.
CREATE TABLE assistant_log (
  id        INTEGER PRIMARY KEY,
  at        TEXT NOT NULL,
  channel   TEXT NOT NULL,
  chat_id   TEXT NOT NULL,
  chat_name TEXT NOT NULL DEFAULT '',
  direction TEXT NOT NULL CHECK (direction IN ('in','out')),
  text      TEXT NOT NULL,
  intent    TEXT NOT NULL DEFAULT '',
  allowed   INTEGER NOT NULL DEFAULT 1
);

CREATE INDEX assistant_log_at ON assistant_log(at);

ALTER TABLE remote_approvals ADD COLUMN via TEXT NOT NULL DEFAULT '';

INSERT OR IGNORE INTO settings(key, value) VALUES
  ('asst_questions', '1'),
  ('asst_actions', '0');
