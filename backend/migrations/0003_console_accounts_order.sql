-- The console's accounts list: developer accounts first, then by name. With
-- this order in an index a page reads its rows in order and stops at its
-- limit instead of sorting every organisation (and counting every one's
-- members) on each request.
CREATE INDEX accounts_console_order ON accounts (is_developer DESC, name_key, id);
