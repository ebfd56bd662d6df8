-- AI requests and tokens per shop month, for the monthly cap.
CREATE TABLE ai_usage (
  month    TEXT PRIMARY KEY,
  requests INTEGER NOT NULL DEFAULT 0,
  tokens   INTEGER NOT NULL DEFAULT 0
);
