-- A second bot channel: outbox rows name their channel and chat.
ALTER TABLE outbox ADD COLUMN channel TEXT NOT NULL DEFAULT 'telegram';
ALTER TABLE outbox ADD COLUMN chat_id TEXT NOT NULL DEFAULT '';
ALTER TABLE outbox ADD COLUMN parts_sent INTEGER NOT NULL DEFAULT 0;

-- Rows queued before this went to the single Telegram chat.
UPDATE outbox SET chat_id = COALESCE((SELECT value FROM settings WHERE key = 'telegram_chat_id'), '');

-- The unique index is the whole de-duplication of notices.
CREATE UNIQUE INDEX outbox_ref ON outbox(channel, chat_id, ref) WHERE ref IS NOT NULL;
CREATE INDEX outbox_due ON outbox(channel, status, next_at);

-- Move the single-chat Telegram settings to the per-channel form.
INSERT OR IGNORE INTO settings(key, value)
  SELECT 'telegram_chats', json_array(json_object('id', value))
  FROM settings WHERE key = 'telegram_chat_id' AND value <> '';
INSERT OR IGNORE INTO settings(key, value)
  SELECT 'notify_report_time', value FROM settings WHERE key = 'telegram_report_time';
INSERT OR IGNORE INTO settings(key, value)
  SELECT 'notify_shift_msgs', value FROM settings WHERE key = 'telegram_shift_msgs';
DELETE FROM settings WHERE key IN ('telegram_chat_id', 'telegram_report_time', 'telegram_shift_msgs');

INSERT OR IGNORE INTO settings(key, value) VALUES ('zalo_enabled', '1');
