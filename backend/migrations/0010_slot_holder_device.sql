-- The device whose claim holds an organisation's slot, so that a release
-- without a session token, and the removal of that device's member row,
-- free only a slot that device holds. Empty for slots claimed before.
ALTER TABLE account_slots ADD COLUMN device_code TEXT;
