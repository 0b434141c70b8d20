-- Store database: the queue of changes to publish to the shop.
-- Status: "0" waiting, "1" empty type, "2" failed, "5" type not served, "9" done.
CREATE TABLE OnlineSvrTrig (
  RecID        INT IDENTITY(1,1) NOT NULL PRIMARY KEY,
  Status       NVARCHAR(50) NOT NULL DEFAULT '0',
  CO           NVARCHAR(50) NOT NULL DEFAULT '',
  Branch       NVARCHAR(50) NOT NULL DEFAULT '',
  AppID        INT NOT NULL DEFAULT 0,
  TxTp         NVARCHAR(50) NOT NULL DEFAULT '',
  StockCode    NVARCHAR(50) NOT NULL DEFAULT '',
  LinkCode     NVARCHAR(50) NOT NULL DEFAULT '',
  Description1 NVARCHAR(100) NOT NULL DEFAULT '',
  PriceCode    NVARCHAR(50) NOT NULL DEFAULT '',
  Account      NVARCHAR(50) NOT NULL DEFAULT '',
  SubAccount   NVARCHAR(50) NOT NULL DEFAULT '',
  DocNo        NVARCHAR(50) NOT NULL DEFAULT '',
  Text1        NVARCHAR(255) NOT NULL DEFAULT '',
  Text2        NVARCHAR(255) NOT NULL DEFAULT '',
  Text3        NVARCHAR(255) NOT NULL DEFAULT '',
  CreateDate   NVARCHAR(50) NOT NULL DEFAULT '',
  CreateTime   NVARCHAR(50) NOT NULL DEFAULT '',
  CreateUser   NVARCHAR(50) NOT NULL DEFAULT '',
  CreateMacID  NVARCHAR(50) NOT NULL DEFAULT '',
  ProcessDate  NVARCHAR(50) NOT NULL DEFAULT '',
  ProcessTime  NVARCHAR(50) NOT NULL DEFAULT '',
  ProcessUser  NVARCHAR(50) NOT NULL DEFAULT '',
  ProcessMacID NVARCHAR(50) NOT NULL DEFAULT '',
  ReturnMsg    NVARCHAR(200) NOT NULL DEFAULT ''
);
-- The dispatcher's read: waiting rows of one company and branch.
CREATE INDEX OnlineSvrTrig_Waiting ON OnlineSvrTrig (CO, Branch, Status, RecID);
