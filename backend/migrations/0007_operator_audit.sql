-- What the operators' console does to money and accounts leaves a trace. An
-- operator's credit or debit keeps its notes and the operator's member name
-- on its ledger row; a deleted account leaves a row naming it, the time and
-- the operator, which outlives the account (no reference to it).
ALTER TABLE wallet_transactions ADD COLUMN notes TEXT;
ALTER TABLE wallet_transactions ADD COLUMN operator_name TEXT;

CREATE TABLE account_deletions (
  id BIGINT NOT NULL PRIMARY KEY,
  account_code TEXT NOT NULL,
  account_name TEXT NOT NULL,
  deleted_at TEXT NOT NULL,
  operator_org TEXT NOT NULL,  -- the operators' organisation code
  operator_name TEXT,  -- the operator device's member name
  operator_device TEXT  -- its device code, masked as the log masks it
);
CREATE INDEX account_deletions_code ON account_deletions (account_code, deleted_at);
