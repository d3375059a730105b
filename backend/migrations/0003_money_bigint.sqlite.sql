-- SQLite's INTEGER is 64-bit already; the PostgreSQL variant widens the
-- money columns.

-- A wrong password replaces the organisation's "login_failed" row of the hour.
CREATE INDEX notifications_type ON notifications (account_id, type, created_at);
CREATE INDEX login_failures_account ON login_failures (account_id, at);
