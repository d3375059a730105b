-- Credits and scan counts are 64-bit end to end: PostgreSQL's INTEGER holds
-- 32 bits, so the money columns become BIGINT (SQLite's INTEGER already is).
-- The CHECKs stay as they were.
ALTER TABLE wallets ALTER COLUMN qr_balance TYPE BIGINT, ALTER COLUMN scan_balance TYPE BIGINT;
ALTER TABLE wallet_transactions ALTER COLUMN qr_delta TYPE BIGINT, ALTER COLUMN scan_delta TYPE BIGINT;
ALTER TABLE image_codes ALTER COLUMN scan_count TYPE BIGINT, ALTER COLUMN max_total_scans TYPE BIGINT,
  ALTER COLUMN max_scans_per_device TYPE BIGINT, ALTER COLUMN scans_remaining TYPE BIGINT,
  ALTER COLUMN scan_balance_used TYPE BIGINT;
ALTER TABLE code_device_scans ALTER COLUMN successes TYPE BIGINT;
ALTER TABLE purchase_requests ALTER COLUMN qr_amount TYPE BIGINT, ALTER COLUMN scan_amount TYPE BIGINT;

-- A wrong password replaces the organisation's "login_failed" row of the hour.
CREATE INDEX notifications_type ON notifications (account_id, type, created_at);
CREATE INDEX login_failures_account ON login_failures (account_id, at);
