-- Scan log rows get their order of writing in "seq", the tie-breaker of rows
-- written in the same millisecond ("id" is random). SQLite variant: a trigger
-- numbers each new row above every other; writes are serialised, so two rows
-- never draw the same number.

ALTER TABLE scan_logs ADD COLUMN seq INTEGER;

-- Rows already stored: by time, then by rowid, which SQLite hands out above
-- every living row, so it follows the order of writing.
UPDATE scan_logs SET seq = ordered.n
  FROM (SELECT rowid AS row_ref, ROW_NUMBER() OVER (ORDER BY scanned_at, rowid) AS n FROM scan_logs) AS ordered
  WHERE scan_logs.rowid = ordered.row_ref;

CREATE UNIQUE INDEX scan_logs_seq_order ON scan_logs (seq);

CREATE TRIGGER scan_logs_seq_next AFTER INSERT ON scan_logs FOR EACH ROW WHEN NEW.seq IS NULL
  BEGIN UPDATE scan_logs SET seq = (SELECT COALESCE(MAX(seq), 0) + 1 FROM scan_logs) WHERE rowid = NEW.rowid; END;
