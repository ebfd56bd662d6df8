-- The rest of the shop record.
INSERT OR IGNORE INTO settings(key, value) VALUES
  ('shop_address', ''),
  ('shop_phone', ''),
  ('receipt_footer', 'Cảm ơn quý khách, hẹn gặp lại!'),
  ('bank_bin', ''),
  ('bank_account', ''),
  ('account_name', ''),
  ('printers', '[]');
