-- Demo stock: a plain mug, a cap with a picture and a hoodie in two sizes
-- (a variable product with two variations); their prices and balances, the
-- meta field that publishes the online store's stock as a location, the
-- shop's taxonomy (as in the demo shop) and the product rows the ERP's
-- catalogue screens stage before a first publish. The picture and the queue
-- rows that publish these items are added by the demo set-up (tobrix demo),
-- so that the demo queue stays as other tests know it. Plain INSERT
-- statements for both engines.
INSERT INTO STKMaster (CO, Branch, StockCode, LinkCode, StockType, Description1, Descriptions, Notes, Units,
                       QtyDecimal, Weight, ItemLength, ItemBreadth, ItemHeight, VATCode, OnlineRange) VALUES
  ('01', '001', 'MUG-001', '', 'S', 'Coffee mug, blue', 'Stoneware mug, 350 ml',
   '<p>Dishwasher-safe stoneware mug in ocean blue.</p>', 1, 0, 0.4, 12, 9, 10, 'S', 'Y'),
  ('01', '001', 'CAP-001', '', 'S', 'Baseball cap', 'Cotton cap, one size',
   '<p>Six-panel cotton cap with an adjustable strap.</p>', 1, 0, 0.15, 25, 18, 12, 'S', 'Y'),
  ('01', '001', 'HOODIE', '', 'P', 'Fleece hoodie', 'Warm fleece hoodie',
   '<p>Brushed fleece hoodie with a kangaroo pocket.</p>', 1, 0, 0, 0, 0, 0, 'S', 'Y'),
  ('01', '001', 'HOODIE', 'HOODIE-M', 'C', 'Fleece hoodie M', 'Warm fleece hoodie, size M', '', 1, 0, 0.7, 30, 25,
   4, 'S', 'Y'),
  ('01', '001', 'HOODIE', 'HOODIE-L', 'C', 'Fleece hoodie L', 'Warm fleece hoodie, size L', '', 1, 0, 0.75, 32, 26,
   4, 'S', 'Y');

INSERT INTO STKPrice (CO, Branch, StockCode, LinkCode, PriceCode, FromDate, ToDate, Excl, Incl, MUP, GP) VALUES
  ('01', '001', 'MUG-001', '', '01', '2024/01/01', '', 86.9565, 100, 45, 31.03),
  ('01', '001', 'CAP-001', '', '01', '2024/01/01', '', 130.4348, 150, 50, 33.33),
  ('01', '001', 'HOODIE', 'HOODIE-M', '01', '2024/01/01', '', 391.3043, 450, 60, 37.5),
  ('01', '001', 'HOODIE', 'HOODIE-L', '01', '2024/01/01', '', 417.3913, 480, 60, 37.5);

INSERT INTO STKBalance (CO, Branch, StockCode, WH, Onhand, SalesOrder) VALUES
  ('01', '001', 'MUG-001', '01', 42, 0),
  ('01', '001', 'CAP-001', '01', 15, 0),
  ('01', '001', 'HOODIE', '01', 18, 0);

INSERT INTO SysMetaData (CO, MetaType, Branch, TableName, FieldName, MetaField, MetaDescription, LocSlug, LocName)
VALUES ('01', 'STKMST', '001', 'STKBalance', 'Onhand', '_stock_online_store', 'Stock at the online store',
        'online-store', 'Online store');

-- Pictures: FTP folder, host, user, password and port (the demo set-up sets
-- the port of its FTP server) and the public address prefix.
INSERT INTO SYSParameter (CO, Branch, ModCode, UserCode, ParamNo, ParamName, ParamValue) VALUES
  ('01', '001', 'SYS', '', 134, 'Picture folder on the web server', 'images/'),
  ('01', '001', 'SYS', '', 135, 'Picture FTP host', '127.0.0.1'),
  ('01', '001', 'SYS', '', 136, 'Picture FTP user', 'demo'),
  ('01', '001', 'SYS', '', 137, 'Picture FTP password', 'demo-ftp'),
  ('01', '001', 'SYS', '', 138, 'Picture FTP port', '21'),
  ('01', '001', 'SYS', '', 140, 'Public address of the web server', 'http://127.0.0.1/');

-- The shop's taxonomy for application 1 (the demo shop's ids).
INSERT INTO WooCategories (AppID, CategoryId, Name, Slug) VALUES
  (1, 15, 'Tea', 'tea'),
  (1, 16, 'Clothing', 'clothing');
INSERT INTO WooAttributes (AppID, AttributeId, Name, Slug, Type) VALUES (1, 1, 'Size', 'size', 'select');
INSERT INTO WooAttributeTerms (AppID, AttributeId, TermId, Name, Slug) VALUES
  (1, 1, 21, 'M', 'm'),
  (1, 1, 22, 'L', 'l');

-- What the hoodie and the cap carry on their first publish.
INSERT INTO WooProductCategories (AppId, StockCode, CategoryId, Name, Slug) VALUES
  (1, 'HOODIE', 16, 'Clothing', 'clothing'),
  (1, 'CAP-001', 16, 'Clothing', 'clothing');
INSERT INTO WooProductAttributes (AppID, StockCode, LinkCode, ProductId, AttributeId, Position, Visible, Variation)
VALUES (1, 'HOODIE', '', 0, 1, 0, 1, 1);
INSERT INTO WooProductAttributeTerms (AppID, StockCode, LinkCode, ProductId, AttributeId, TermId, IsDefault) VALUES
  (1, 'HOODIE', '', 0, 1, 21, 1),
  (1, 'HOODIE', '', 0, 1, 22, 0),
  (1, 'HOODIE', 'HOODIE-M', 0, 1, 21, 0),
  (1, 'HOODIE', 'HOODIE-L', 0, 1, 22, 0);
