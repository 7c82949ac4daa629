-- The doctors, patients and ambulatory sheets of the sample host database, run after
-- host-schema.sql. Text is code page 1251 (the script is read with character set WIN1251).
COMMIT;
