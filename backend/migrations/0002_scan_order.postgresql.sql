-- Scan log rows get their order of writing in "seq", the tie-breaker of rows
-- written in the same millisecond ("id" is random). PostgreSQL variant: a
-- sequence as the column's default, which concurrent writers draw from
-- without waiting on each other.

CREATE SEQUENCE scan_logs_seq_source;

ALTER TABLE scan_logs ADD COLUMN seq BIGINT;

-- Rows already stored: by time, then by id (their order within one
-- millisecond was never kept).
UPDATE scan_logs SET seq = ordered.n
  FROM (SELECT id, ROW_NUMBER() OVER (ORDER BY scanned_at, id) AS n FROM scan_logs) AS ordered
  WHERE scan_logs.id = ordered.id;

SELECT setval('scan_logs_seq_source', COALESCE(MAX(seq), 0) + 1, false) FROM scan_logs;

ALTER TABLE scan_logs ALTER COLUMN seq SET DEFAULT nextval('scan_logs_seq_source');

ALTER TABLE scan_logs ALTER COLUMN seq SET NOT NULL;

ALTER SEQUENCE scan_logs_seq_source OWNED BY scan_logs.seq;

CREATE UNIQUE INDEX scan_logs_seq_order ON scan_logs (seq);
