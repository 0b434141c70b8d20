-- Demo store data: company "01", branch "001", the service user "SYSTEM"
-- (password "QUOBAT") in group "ADMIN", parameters, tax rates, access
-- rights, currencies and a few queue rows for application 1. Plain INSERT
-- statements that SQL Server and the embedded database both run. The
-- accounting periods depend on today's date: the loader adds them
-- (schema_LoadDemoData), so the demo never goes stale.
INSERT INTO SysCompany (CO, COName, COBusAddress1, COBusAddress2, COBusAddress3, COPhone, COEMail, CORegNo, COVatNo,
                        COWebSite, COBankName, COBranchName, COBranchCode, COAccNo, COAccName)
VALUES ('01', 'Demo Trading (Pty) Ltd', '12 Market Street', 'Newtown', 'Johannesburg', '011 555 0100',
        'accounts@demo.example', '2001/012345/07', '4123456789', 'https://shop.demo.example', 'First Bank',
        'Newtown', '250655', '62000000001', 'Demo Trading');

INSERT INTO SysBranch (CO, Branch, BRName, BRBusAddress1, BRBusAddress2, BRBusAddress3, BRTel, BREmail, BRWebSite,
                       BRRegNo, BRVATNo, Online, BranchType, TradingBranch, BranchCategory, ShortName, BRBankName,
                       BRBranchName, BRBranchCode, BRAccNo, BRAccName)
VALUES ('01', '001', 'Demo Online Store', '12 Market Street', 'Newtown', 'Johannesburg', '011 555 0101',
        'shop@demo.example', 'https://shop.demo.example', '2001/012345/07', '4123456789', 'Y', 'S', 'Y', 'T',
        'ONLINE', 'First Bank', 'Newtown', '250655', '62000000002', 'Demo Online Store');

INSERT INTO SysBRShare (CO, Branch, SHSTK, SHCRD, SHDEB, SHGLG, SHPUR, SHVIP)
VALUES ('01', '001', '001', '001', '001', '001', '001', '001');

INSERT INTO SysUserGroup (CO, UserGroup, GroupName, AllowViewCost, AllowViewProfit, ProfitCalcCost, PswdExp, PswdExpDays)
VALUES ('01', 'ADMIN', 'Administrators', 'Y', 'Y', 'A', 'N', 0);

INSERT INTO SysUser (UserCode, UserName, UserGroup, UserPswd, Status, DefCO, DefBranch, DefWH, DefSalesRep,
                     DefAccount, DefTillNo, UserID, Supervisor, DefaultPrinter)
VALUES ('SYSTEM', 'WooCommerce service', 'ADMIN', 'QUOBAT', 'A', '01', '001', '01', 'WEB', '', '', 1, 'N', '');

INSERT INTO GLGBankMaster (CO, BankCode, BankName, BankAccNo, BranchCode, GLAccNo, LastCheqNo)
VALUES ('01', 'FNB', 'First Bank', '62000000001', '250655', '8400', '0');

INSERT INTO SysCurrencyMst (CCYCode, CCYName, CCYSymbol, CCYNumCode) VALUES
  ('ZAR', 'South African Rand', 'R', 710),
  ('USD', 'US Dollar', '$', 840),
  ('EUR', 'Euro', 'EUR', 978);

INSERT INTO SysCurrencyRates (CCYCode, CCYRateDate, CCYRate) VALUES
  ('ZAR', '2024/01/02', 1),
  ('USD', '2024/01/02', 18.75),
  ('USD', '2025/06/30', 18.42),
  ('EUR', '2025/06/30', 20.05);

-- Company parameters (empty branch), branch parameters, user-group parameters.
INSERT INTO SYSParameter (CO, Branch, ModCode, UserCode, ParamNo, ParamName, ParamValue) VALUES
  ('01', '', '', '', 1,  'Standard VAT rate (percent)', '15'),
  ('01', '', '', '', 3,  'Stock cost basis (L/A/B/S)', 'A'),
  ('01', '', '', '', 5,  'VAT indicator', 'Y'),
  ('01', '', '', '', 20, 'Post online payments to the ledger', 'Y'),
  ('01', '', '', '', 29, 'Home currency description', 'Rand'),
  ('01', '', '', '', 30, 'Multi-currency', 'N'),
  ('01', '', '', '', 32, 'Home currency code', 'ZAR'),
  ('01', '', '', '', 40, 'Cost decimals', '2'),
  ('01', '', '', '', 61, 'Debtor account for online orders', 'WEB001'),
  ('01', '', '', '', 62, 'Selling price code', '01'),
  ('01', '', '', '', 69, 'Default bank code', 'FNB'),
  ('01', '001', '', '', 51,  'Debtor account for DEBQOD orders', 'WEB001'),
  ('01', '001', '', '', 143, 'Transport stock code', 'TRANSPORT'),
  ('01', '001', '', '', 149, 'Documents carry the branch identity', 'N');

INSERT INTO SYSGrpParam (CO, UserGroup, ParamNo, ParamName, ParamValue) VALUES
  ('01', 'ADMIN', 1, 'May override selling prices', 'Y');

-- Module parameters: ledger settings are company-wide, SYS per branch.
INSERT INTO SYSParameter (CO, Branch, ModCode, UserCode, ParamNo, ParamName, ParamValue) VALUES
  ('01', '',    'GLG', '', 7,   'Payment discount contra account', '0'),
  ('01', '',    'GLG', '', 28,  'Ledger sub-accounts in use', 'N'),
  ('01', '',    'GLG', '', 29,  'Ledger account number length', '4'),
  ('01', '001', 'SYS', '', 139, 'Publish items with variations as variable products', 'Y'),
  ('01', '001', 'SYS', '', 162, 'Shop currency code', 'ZAR'),
  ('01', '001', 'SYS', '', 163, 'Register online customers as loyalty members', 'Y'),
  ('01', '001', 'SYS', '', 164, 'Import shop customers and publish loyalty points', 'Y'),
  ('01', '001', 'SYS', '', 165, 'Stock balances held at head office', 'N'),
  ('01', '001', 'SYS', '', 166, 'Shop order status to import', 'processing'),
  ('01', '001', 'SYS', '', 167, 'Existing products receive prices and quantities only', 'N'),
  ('01', '001', 'SYS', '', 168, 'Transaction type of imported orders', 'DEBSOR'),
  ('01', '001', 'SYS', '', 177, 'Warehouse published to the shop', '01');

INSERT INTO SysTax (SeqNo, TaxCode, TaxDesc, TaxRate, FromDate, ToDate) VALUES
  (1, 'S', 'Standard rate (old)', 14, '2000/01/01', '2018/03/31'),
  (2, 'S', 'Standard rate', 15, '2018/04/01', ''),
  (3, 'Z', 'Zero rated', 0, '', ''),
  (4, 'E', 'Exempt', 0, '', '');

INSERT INTO SYSGrpAccess (CO, UserGroup, ModCode, AccessNo, Options) VALUES
  ('01', 'ADMIN', 'DEB', 1, 'Y'), ('01', 'ADMIN', 'DEB', 2, 'Y'),
  ('01', 'ADMIN', 'STK', 1, 'Y'), ('01', 'ADMIN', 'POS', 1, 'Y'),
  ('01', 'ADMIN', 'SYS', 1, 'Y');
INSERT INTO SYSUserAccess (CO, Branch, UserCode, ModCode, AccessNo, Options) VALUES
  ('01', '001', 'SYSTEM', 'SYS', 2, 'Y');

-- A few changes waiting for the shop (application 1): a stock item, its
-- balance and price; the till receipt "CS000001" that settles the shop's
-- cash-on-delivery order 201 (sales order 2, the second the demo imports),
-- which the shop then shows "completed"; and a change to the points of
-- loyalty member 1000001, the shop's customer Ann Smith.
INSERT INTO OnlineSvrTrig (Status, CO, Branch, AppID, TxTp, StockCode, LinkCode, Description1, PriceCode, Account,
                           DocNo, CreateDate, CreateTime, CreateUser, CreateMacID) VALUES
  ('0', '01', '001', 1, 'STKMST', 'MUG-001', '', 'Coffee mug, blue', '', '', '',
   '2025/07/01', '08:00:00', 'SYSTEM', '00-00-00-00-00-00'),
  ('0', '01', '001', 1, 'STKBAL', 'MUG-001', '', '', '', '', '',
   '2025/07/01', '08:00:01', 'SYSTEM', '00-00-00-00-00-00'),
  ('0', '01', '001', 1, 'STKSPU', 'MUG-001', '', '', '01', '', '',
   '2025/07/01', '08:00:02', 'SYSTEM', '00-00-00-00-00-00'),
  ('0', '01', '001', 1, 'POSCSH', '', '', '', '', 'WEB001', 'CS000001',
   '2025/07/01', '08:00:03', 'SYSTEM', '00-00-00-00-00-00'),
  ('0', '01', '001', 1, 'POSVIP', '1000001', '0821234567', '', '', '', '',
   '2025/07/01', '08:00:04', 'SYSTEM', '00-00-00-00-00-00');

-- The till receipt of the "POSCSH" row: made at the till from sales order 2
-- (BaseType and BaseRef name it) when the buyer paid on collection.
INSERT INTO DOCHeader (CO, Branch, SourceBranch, TxTp, TillNo, DocNo, Account, TranDate, TranTime, Name, Reference,
                       BaseType, BaseRef)
VALUES ('01', '001', '001', 'POSCSH', '01', 'CS000001', 'WEB001', '2025/07/01', '08:00:03', 'Ann Smith', '201',
        'DEBSOR', '2');
