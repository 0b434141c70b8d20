-- Demo data for the order import: the sales-order number series, the items
-- the demo shop sells (a tea by its stock code, a T-shirt size by its link
-- code) with their balances in warehouse "01", and the transport item that
-- carries the shipping charge (stock type "H": no stock is held). Plain
-- INSERT statements for both engines.
INSERT INTO CorvaleNumberSeries (CO, Branch, ModCode, TxTp, LastNumber, Description) VALUES
  ('01', '001', 'DEB', 'DEBSOR', 0, 'Sales orders');

INSERT INTO STKMaster (CO, Branch, StockCode, LinkCode, StockType, Description1, Description2, Units, QtyDecimal,
                       SellDecimal, Weight, ItemLength, ItemBreadth, ItemHeight, VATCode, AvgCostExcl, AvgCostIncl,
                       OnlineRange) VALUES
  ('01', '001', 'TEA-RB-250', '', 'S', 'Rooibos tea 250 g', 'Loose leaf', 1, 0, 2, 0.25, 10, 6, 15, 'S', 2.5, 2.875,
   'Y'),
  ('01', '001', 'TSHIRT', 'TS-M', 'C', 'T-shirt M', 'Cotton, size M', 1, 0, 2, 0.2, 30, 25, 2, 'S', 6, 6.9, 'Y'),
  ('01', '001', 'TRANSPORT', '', 'H', 'Delivery', 'Courier delivery', 1, 0, 2, 0, 0, 0, 0, 'S', 0, 0, 'N');

INSERT INTO STKBalance (CO, Branch, StockCode, WH, Onhand, SalesOrder) VALUES
  ('01', '001', 'TEA-RB-250', '01', 120, 0),
  ('01', '001', 'TSHIRT', '01', 40, 0);
