-- Initial schema of the backend store and its seed rows. Written in SQL that
-- both SQLite and PostgreSQL accept: BIGINT ids made by the server, INTEGER
-- flags and counts, TEXT for text, UTC times and JSON. The migration runner
-- owns the "schema_version" table; the resolver-link setting is inserted by
-- the server at start-up, because only it knows the public address.

-- Organisations. "id" is the "org_id" / "account_id" realtime filters on.
CREATE TABLE accounts (
  id BIGINT NOT NULL PRIMARY KEY,
  code TEXT NOT NULL UNIQUE,  -- "org_code": 8 of [A-Z0-9]
  name TEXT NOT NULL,  -- "org_name"
  name_key TEXT NOT NULL UNIQUE,  -- trimmed, lower-cased name
  org_key TEXT NOT NULL,  -- random, opaque
  password_hash TEXT,  -- pbkdf2-sha256$rounds$salt$hash
  recovery_email TEXT,
  phone TEXT,
  contact_email TEXT,  -- from "request_purchase"; never used for recovery
  is_developer INTEGER NOT NULL DEFAULT 0 CHECK (is_developer IN (0,1)),
  next_seq INTEGER NOT NULL DEFAULT 1,
  created_at TEXT NOT NULL,
  last_activity TEXT
);

CREATE TABLE members (  -- realtime table "members"
  id BIGINT NOT NULL PRIMARY KEY,
  account_id BIGINT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  device_code TEXT NOT NULL,
  name TEXT NOT NULL DEFAULT '',
  role TEXT NOT NULL CHECK (role IN ('read','create','both','admin')),
  can_view_account INTEGER NOT NULL DEFAULT 0 CHECK (can_view_account IN (0,1)),
  developer_permissions TEXT NOT NULL DEFAULT '[]',  -- JSON array of "balance"/"delete"/"contact"
  added_at TEXT NOT NULL,
  last_seen_at TEXT,
  UNIQUE (account_id, device_code)
);
CREATE INDEX members_device ON members (device_code);
CREATE UNIQUE INDEX members_one_admin ON members (account_id) WHERE role = 'admin';

CREATE TABLE owner_sessions (
  token_hash TEXT NOT NULL PRIMARY KEY,  -- SHA-256 of the "session_token"
  account_id BIGINT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  device_code TEXT NOT NULL,
  device_name TEXT,
  slot_id TEXT,  -- bound by the first claim after issue
  created_at TEXT NOT NULL,
  last_used_at TEXT NOT NULL,
  expires_at TEXT NOT NULL,
  revoked_at TEXT,
  revoke_reason TEXT
);
CREATE INDEX owner_sessions_account ON owner_sessions (account_id);

CREATE TABLE account_slots (
  account_id BIGINT NOT NULL PRIMARY KEY REFERENCES accounts(id) ON DELETE CASCADE,
  slot_id TEXT NOT NULL,
  slot_name TEXT NOT NULL,
  claimed_at TEXT NOT NULL,
  last_seen_at TEXT NOT NULL
);
CREATE TABLE kicked_slots (
  account_id BIGINT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  slot_id TEXT NOT NULL,
  kicked_at TEXT NOT NULL,
  PRIMARY KEY (account_id, slot_id)
);

CREATE TABLE wallets (
  account_id BIGINT NOT NULL PRIMARY KEY REFERENCES accounts(id) ON DELETE CASCADE,
  qr_balance INTEGER NOT NULL DEFAULT 0 CHECK (qr_balance >= 0),
  scan_balance INTEGER NOT NULL DEFAULT 0 CHECK (scan_balance >= 0),
  low_qr_notified INTEGER NOT NULL DEFAULT 0 CHECK (low_qr_notified IN (0,1)),
  low_scan_notified INTEGER NOT NULL DEFAULT 0 CHECK (low_scan_notified IN (0,1))
);

CREATE TABLE wallet_transactions (
  id BIGINT NOT NULL PRIMARY KEY,
  account_id BIGINT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  type TEXT NOT NULL CHECK (type IN ('purchase','consume','refund','edit_fee',
   'edit_scan_adjust','system_refund','bonus')),
  qr_delta INTEGER NOT NULL DEFAULT 0,
  scan_delta INTEGER NOT NULL DEFAULT 0,
  reason TEXT,  -- "tx_reason_…" key or NULL
  reason_params TEXT,  -- JSON object or NULL
  member_name TEXT,
  device_code TEXT,
  full_code TEXT,
  created_at TEXT NOT NULL
);
CREATE INDEX wallet_tx_account ON wallet_transactions (account_id, created_at DESC);

CREATE TABLE issued_codes (  -- "next_code" answers not yet saved
  full_code TEXT NOT NULL PRIMARY KEY,
  account_id BIGINT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  seq_number INTEGER NOT NULL,
  device_code TEXT NOT NULL,
  issued_at TEXT NOT NULL,
  image_url TEXT,  -- set by "upload_image"
  saved_at TEXT,
  UNIQUE (account_id, seq_number)
);

CREATE TABLE image_codes (  -- the 22 keys of OrgCodeModel
  id BIGINT NOT NULL PRIMARY KEY,
  account_id BIGINT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  full_code TEXT NOT NULL UNIQUE,
  org_code TEXT NOT NULL,
  seq_number INTEGER NOT NULL,
  label TEXT,
  data_type TEXT NOT NULL,
  data TEXT NOT NULL DEFAULT '{}',  -- JSON object of strings
  image_url TEXT,
  scan_count INTEGER NOT NULL DEFAULT 0,
  status TEXT NOT NULL DEFAULT 'active' CHECK (status IN ('active','paused','expired')),
  visibility TEXT NOT NULL CHECK (visibility IN ('public_direct','public_tracked','private_org')),
  creator_device_code TEXT,
  creator_name TEXT,
  created_at TEXT NOT NULL,
  max_total_scans INTEGER,
  max_scans_per_device INTEGER,
  scans_remaining INTEGER,
  scan_balance_used INTEGER NOT NULL DEFAULT 0,
  is_first_edit INTEGER NOT NULL DEFAULT 1 CHECK (is_first_edit IN (0,1)),
  expires_at TEXT,
  last_scanned_at TEXT,
  deletion_scheduled_at TEXT,
  notify_on_scan INTEGER NOT NULL DEFAULT 0 CHECK (notify_on_scan IN (0,1)),
  limit_warned INTEGER NOT NULL DEFAULT 0 CHECK (limit_warned IN (0,1)),
  UNIQUE (account_id, seq_number)
);

CREATE TABLE code_device_scans (  -- per-device successes; first row = new device
  image_code_id BIGINT NOT NULL REFERENCES image_codes(id) ON DELETE CASCADE,
  device_code TEXT NOT NULL,
  successes INTEGER NOT NULL DEFAULT 0,
  first_at TEXT NOT NULL,
  PRIMARY KEY (image_code_id, device_code)
);

CREATE TABLE scan_logs (
  id BIGINT NOT NULL PRIMARY KEY,
  image_code_id BIGINT NOT NULL REFERENCES image_codes(id) ON DELETE CASCADE,
  account_id BIGINT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  device_code TEXT NOT NULL,
  fingerprint TEXT,
  method TEXT NOT NULL,  -- "camera" (scan_code), "link" (resolver)
  result TEXT NOT NULL,  -- "success", "expired", "paused", …
  scanned_at TEXT NOT NULL,
  country TEXT,
  city TEXT,
  os_name TEXT,
  is_mobile INTEGER NOT NULL DEFAULT 0 CHECK (is_mobile IN (0,1)),
  is_new_device INTEGER NOT NULL DEFAULT 0 CHECK (is_new_device IN (0,1)),
  is_proxy INTEGER NOT NULL DEFAULT 0 CHECK (is_proxy IN (0,1)),
  is_org_member INTEGER NOT NULL DEFAULT 0 CHECK (is_org_member IN (0,1)),
  member_name TEXT,
  member_role TEXT,
  platform TEXT,
  source TEXT
);
CREATE INDEX scan_logs_code ON scan_logs (image_code_id, scanned_at DESC);
CREATE INDEX scan_logs_fp ON scan_logs (account_id, fingerprint);

CREATE TABLE notifications (  -- realtime table "notifications"
  id BIGINT NOT NULL PRIMARY KEY,
  account_id BIGINT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  device_code TEXT,  -- NULL = every device of the organisation
  type TEXT NOT NULL,
  title TEXT NOT NULL,  -- "notif_…_title"
  body TEXT NOT NULL,  -- "notif_…_body"
  params TEXT NOT NULL DEFAULT '{}',  -- JSON object
  is_read INTEGER NOT NULL DEFAULT 0 CHECK (is_read IN (0,1)),
  full_code TEXT,
  image_code_id BIGINT,  -- no reference: the code may be gone
  created_at TEXT NOT NULL
);
CREATE INDEX notifications_account ON notifications (account_id, created_at DESC);

CREATE TABLE purchase_requests (  -- PurchaseRequestModel
  id BIGINT NOT NULL PRIMARY KEY,
  account_id BIGINT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  qr_amount INTEGER NOT NULL DEFAULT 0,
  scan_amount INTEGER NOT NULL DEFAULT 0,
  purchase_amount_cents BIGINT,  -- "purchase_amount_usd" × 100
  notes TEXT,
  status TEXT NOT NULL DEFAULT 'pending' CHECK (status IN ('pending','fulfilled','rejected')),
  contact_phone TEXT,
  contact_email TEXT,
  requested_by_device TEXT,
  requested_at TEXT NOT NULL,
  fulfilled_at TEXT,
  rejected_at TEXT,
  rejection_reason TEXT
);
CREATE INDEX purchase_requests_status ON purchase_requests (status, requested_at DESC);

CREATE TABLE qr_requests (  -- request tokens redeemed by "redeem_qr_request"
  token TEXT NOT NULL PRIMARY KEY,  -- "rq" + 22 base32
  type TEXT NOT NULL CHECK (type IN ('password_recovery','balance_request')),
  account_id BIGINT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  device_code TEXT,
  payload TEXT NOT NULL,  -- JSON object
  lang TEXT,
  created_at TEXT NOT NULL,
  expires_at TEXT NOT NULL,
  redeemed_at TEXT,
  redeemed_by TEXT  -- operator organisation code
);

CREATE TABLE otp_codes (
  id BIGINT NOT NULL PRIMARY KEY,
  purpose TEXT NOT NULL CHECK (purpose IN ('password_reset','email_change')),
  account_id BIGINT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  email TEXT NOT NULL,
  code_hash TEXT NOT NULL,  -- SHA-256 of row id + code
  created_at TEXT NOT NULL,
  expires_at TEXT NOT NULL,
  attempts INTEGER NOT NULL DEFAULT 0,
  consumed_at TEXT
);
CREATE INDEX otp_codes_account ON otp_codes (account_id, purpose);

CREATE TABLE rate_counters (
  bucket TEXT NOT NULL,  -- e.g. "auth:<org id>:<device>"
  window_start TEXT NOT NULL,
  hits INTEGER NOT NULL,
  PRIMARY KEY (bucket, window_start)
);
CREATE TABLE bans (
  bucket TEXT NOT NULL PRIMARY KEY,
  until TEXT NOT NULL
);
CREATE TABLE login_failures (
  id BIGINT NOT NULL PRIMARY KEY,
  account_id BIGINT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  device_code TEXT,
  at TEXT NOT NULL
);

CREATE TABLE contact_settings (  -- one row, the 16 keys
  id INTEGER NOT NULL PRIMARY KEY CHECK (id = 1),
  contact_message TEXT NOT NULL DEFAULT '',
  whatsapp_number TEXT,
  whatsapp_numbers TEXT NOT NULL DEFAULT '',
  whatsapp_enabled INTEGER NOT NULL DEFAULT 1 CHECK (whatsapp_enabled IN (0,1)),
  email_address TEXT,
  email_enabled INTEGER NOT NULL DEFAULT 0 CHECK (email_enabled IN (0,1)),
  email_subject TEXT NOT NULL DEFAULT '',
  email_body TEXT NOT NULL DEFAULT '',
  recovery_wa_numbers TEXT NOT NULL DEFAULT '',
  recovery_wa_message TEXT NOT NULL DEFAULT '',
  recovery_wa_enabled INTEGER NOT NULL DEFAULT 0 CHECK (recovery_wa_enabled IN (0,1)),
  recovery_email_address TEXT,
  recovery_email_subject TEXT NOT NULL DEFAULT '',
  recovery_email_body TEXT NOT NULL DEFAULT '',
  recovery_email_enabled INTEGER NOT NULL DEFAULT 0 CHECK (recovery_email_enabled IN (0,1)),
  direct_request_enabled INTEGER NOT NULL DEFAULT 0 CHECK (direct_request_enabled IN (0,1))
);

CREATE TABLE app_settings (  -- REST "app_settings"
  key TEXT NOT NULL PRIMARY KEY,
  value TEXT NOT NULL,  -- JSON text, or the plain resolver link
  updated_at TEXT NOT NULL
);

CREATE TABLE admin_ads (  -- REST "admin_ads"
  id BIGINT NOT NULL PRIMARY KEY,
  sort_order INTEGER NOT NULL DEFAULT 0,
  active INTEGER NOT NULL DEFAULT 0 CHECK (active IN (0,1)),
  content TEXT NOT NULL DEFAULT '{}',  -- {lang: {"icon","text","link"}}, strings only
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);

CREATE TABLE ready_templates (  -- REST "ready_templates"
  id BIGINT NOT NULL PRIMARY KEY,
  name TEXT NOT NULL DEFAULT '',  -- plain or LangText JSON text
  builtin_icon TEXT,
  published INTEGER NOT NULL DEFAULT 0 CHECK (published IN (0,1)),
  sort_order INTEGER NOT NULL DEFAULT 0,
  template TEXT NOT NULL,  -- QRTemplate JSON object
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);

CREATE TABLE media (  -- index of the files in the media folder
  bucket TEXT NOT NULL,  -- "code-images", "ad-icons"
  name TEXT NOT NULL,  -- e.g. "KX7PQ2MZ/00042_smart.png"
  content_type TEXT NOT NULL,
  size_bytes INTEGER NOT NULL,
  account_id BIGINT REFERENCES accounts(id) ON DELETE CASCADE,  -- code images only
  created_at TEXT NOT NULL,
  PRIMARY KEY (bucket, name)
);

CREATE TABLE mail_outbox (  -- "sent" one-time codes and reset links
  id BIGINT NOT NULL PRIMARY KEY,
  to_address TEXT NOT NULL,
  subject TEXT NOT NULL,
  body TEXT NOT NULL,
  created_at TEXT NOT NULL
);

CREATE TABLE realtime_changes (  -- change records for fan-out between PostgreSQL processes
  id BIGINT NOT NULL PRIMARY KEY,
  table_name TEXT NOT NULL,  -- "members", "notifications"
  change_type TEXT NOT NULL CHECK (change_type IN ('INSERT','UPDATE','DELETE')),
  account_id BIGINT NOT NULL,
  record TEXT,  -- JSON row or NULL
  old_record TEXT,  -- JSON row or NULL
  created_at TEXT NOT NULL
);

INSERT INTO app_settings (key, value, updated_at) VALUES ('pro_section', '{"enabled":true}', '2026-01-01T00:00:00.000Z');
INSERT INTO app_settings (key, value, updated_at) VALUES ('welcome_gift', '{"qr":1,"scans":10}', '2026-01-01T00:00:00.000Z');
INSERT INTO app_settings (key, value, updated_at) VALUES ('web_ads', '{"master":true,"bottom":true,"sides":true}', '2026-01-01T00:00:00.000Z');
INSERT INTO app_settings (key, value, updated_at) VALUES ('web_site', '{"enabled":true,"message":""}', '2026-01-01T00:00:00.000Z');
INSERT INTO contact_settings (id) VALUES (1);
