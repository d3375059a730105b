-- The right to upload an issued number's picture belongs to whoever was
-- issued the number: "next_code" answers a random upload token, of which only
-- the SHA-256 is kept here, and "upload_image" must carry it. Numbers that
-- expire unsaved are swept with their pictures, oldest first.
ALTER TABLE issued_codes ADD COLUMN upload_token_hash TEXT;
CREATE INDEX issued_codes_unsaved ON issued_codes (issued_at) WHERE saved_at IS NULL;
