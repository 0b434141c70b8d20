-- Store database: the ERP's branch replication queue. A row asks the server
-- of a branch to pick up a change (a posted payment, a debtor balance, a new
-- stock link); the branch servers process and mark the rows.
-- Status: "0" waiting.
CREATE TABLE SvrTrig (
  RecID        INT IDENTITY(1,1) NOT NULL PRIMARY KEY,
  Status       NVARCHAR(50) NOT NULL DEFAULT '0',
  CO           NVARCHAR(50) NOT NULL DEFAULT '',
  Branch       NVARCHAR(50) NOT NULL DEFAULT '',
  TxTp         NVARCHAR(50) NOT NULL DEFAULT '',
  StockCode    NVARCHAR(50) NOT NULL DEFAULT '',
  LinkCode     NVARCHAR(50) NOT NULL DEFAULT '',
  Description1 NVARCHAR(100) NOT NULL DEFAULT '',
  PriceCode    NVARCHAR(50) NOT NULL DEFAULT '',
  Account      NVARCHAR(50) NOT NULL DEFAULT '',
  SubAccount   NVARCHAR(50) NOT NULL DEFAULT '',
  DocNo        NVARCHAR(50) NOT NULL DEFAULT '',
  TillNo       NVARCHAR(50) NOT NULL DEFAULT '',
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
  ReturnMSG    NVARCHAR(200) NOT NULL DEFAULT '',
  RetryCnt     INT NOT NULL DEFAULT 0
);
CREATE INDEX SvrTrig_Waiting ON SvrTrig (CO, Branch, Status, RecID);
