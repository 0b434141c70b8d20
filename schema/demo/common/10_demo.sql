-- Demo common data: this program's version and title. The demo adds its
-- service row itself, since it names the demo's store database file.
INSERT INTO vcVersions (PgmName, Version, Description, LastPCName, Lastupd)
VALUES ('Tobrix', '1.00.00', 'Tobrix WooCommerce Interface', '', '');
INSERT INTO vcMainMenu (PgmName, DisplayName) VALUES ('Tobrix', 'CORVALE : WooCommerce Interface');
