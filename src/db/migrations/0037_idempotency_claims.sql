-- A key is recorded by the change it guards, inside the change's own transaction, with the id of
-- what the change made or changed; the answer follows once it is written. Status 0 marks a change
-- that was kept without its answer.
ALTER TABLE idempotency_keys ADD COLUMN resource_id INTEGER;
