-- Lets one statement that changes several rows fail as a whole when one of
-- its parts found no row to change (another request changed it first):
-- "WHERE all_or_nothing(<every part done>)" at its end. The error's
-- SQLSTATE, LR001, tells a lost race from any other failure; the caller
-- reads the rows again and retries.
CREATE FUNCTION all_or_nothing(complete BOOLEAN) RETURNS BOOLEAN LANGUAGE plpgsql VOLATILE AS $$ BEGIN IF complete IS NOT TRUE THEN RAISE EXCEPTION 'a part of the statement found its row changed' USING ERRCODE = 'LR001'; END IF; RETURN TRUE; END $$;
