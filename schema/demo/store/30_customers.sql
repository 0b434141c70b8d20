-- Demo store data for online customers, loyalty members and text messages:
-- the debtor whose e-mail is the demo shop's customer's, the member number
-- series, the loyalty member of the demo's "POSVIP" queue row (the shop's
-- customer Ann Smith, found by her cell number when her orders are imported)
-- with her points, delivery areas, message templates and the SMS parameters
-- (no gateway is configured: SYS/102 is "N").
INSERT INTO DEBMaster (CO, Branch, Account, Name, TradeName, Address1, Address3, PostCode, Cellphone, Email, SalesRep)
VALUES ('01', '001', 'D1001', 'Ann Smith', 'Ann Smith Interiors', '1 Main Road', 'Cape Town', '8001', '0821234567',
        'ann@example.com', 'WEB');

INSERT INTO CorvaleNumberSeries (CO, Branch, ModCode, TxTp, LastNumber, Description)
VALUES ('01', '001', 'POS', 'POSVPM', 1000001, 'Loyalty member numbers');

INSERT INTO POSVIPMembers (CO, VIPNo, SourceBranch, VIPCardNo, Name, CellNo, EMail, DateJoined, Status)
VALUES ('01', 1000001, '001', 'VIP1000001', 'Ann Smith', '0821234567', 'ann@example.com', '2025/07/01', 'A');

INSERT INTO VIPPointsTxans (Module, VIPNo, TranDate, Points, Details) VALUES
  ('POS', 1000001, '2025/06/14', 180, 'Till purchase'),
  ('POS', 1000001, '2025/06/28', 70, 'Till purchase');

INSERT INTO DEBArea (CO, Area, Suburb, Description) VALUES
  ('01', 'CBD', 'City Centre', 'Central business district'),
  ('01', 'NT', 'Newtown', 'Newtown and surrounds');

INSERT INTO SysTxanSMS (CO, Branch, TxTp, MsgType, Description, TxtHeader, TxtTrailer) VALUES
  ('01', '001', 'VIPREG', 'C', 'Loyalty registration', 'Welcome to Demo Rewards, @AccName#!',
   'Your card number is @Account#.'),
  ('01', '001', 'DEBPMT', 'C', 'Payment received', 'Thank you, @AccName#: payment @DocNo# of R @Amount# received.', '');

INSERT INTO SYSParameter (CO, Branch, ModCode, UserCode, ParamNo, ParamName, ParamValue) VALUES
  ('01', '001', 'SYS', '', 99,  'Text message sender name', 'DemoShop'),
  ('01', '001', 'SYS', '', 102, 'Send text messages', 'N'),
  ('01', '001', 'SYS', '', 104, 'SMS gateway address', ''),
  ('01', '001', 'SYS', '', 105, 'SMS gateway user name', ''),
  ('01', '001', 'SYS', '', 106, 'SMS gateway password', ''),
  ('01', '001', 'VIP', '', 12,  'Welcome message to new loyalty members', 'Y');
