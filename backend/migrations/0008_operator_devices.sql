-- An operator is named by its device as well as by its member name, which can
-- be renamed: an operator's credit or debit and a redeemed request code keep
-- the operator device's code, masked as the log masks it (as
-- "account_deletions" does), beside the name.
ALTER TABLE wallet_transactions ADD COLUMN operator_device TEXT;
ALTER TABLE qr_requests ADD COLUMN redeemed_by_name TEXT;
ALTER TABLE qr_requests ADD COLUMN redeemed_by_device TEXT;
