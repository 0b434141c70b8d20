-- Store database: the queue of changes to publish to the shop.
-- Status: "0" waiting, "1" empty type, "2" failed, "5" type not served, "9" done.
CREATE TABLE OnlineSvrTrig (
  RecID        INTEGER PRIMARY KEY AUTOINCREMENT,
  Status       TEXT NOT NULL DEFAULT '0',
  CO           TEXT NOT NULL DEFAULT '',
  Branch       TEXT NOT NULL DEFAULT '',
  AppID        INTEGER NOT NULL DEFAULT 0,
  TxTp         TEXT NOT NULL DEFAULT '',
  StockCode    TEXT NOT NULL DEFAULT '',
  LinkCode     TEXT NOT NULL DEFAULT '',
  Description1 TEXT NOT NULL DEFAULT '',
  PriceCode    TEXT NOT NULL DEFAULT '',
  Account      TEXT NOT NULL DEFAULT '',
  SubAccount   TEXT NOT NULL DEFAULT '',
  DocNo        TEXT NOT NULL DEFAULT '',
  Text1        TEXT NOT NULL DEFAULT '',
  Text2        TEXT NOT NULL DEFAULT '',
  Text3        TEXT NOT NULL DEFAULT '',
  CreateDate   TEXT NOT NULL DEFAULT '',
  CreateTime   TEXT NOT NULL DEFAULT '',
  CreateUser   TEXT NOT NULL DEFAULT '',
  CreateMacID  TEXT NOT NULL DEFAULT '',
  ProcessDate  TEXT NOT NULL DEFAULT '',
  ProcessTime  TEXT NOT NULL DEFAULT '',
  ProcessUser  TEXT NOT NULL DEFAULT '',
  ProcessMacID TEXT NOT NULL DEFAULT '',
  ReturnMsg    TEXT NOT NULL DEFAULT ''
);
-- The dispatcher's read: waiting rows of one company and branch.
CREATE INDEX OnlineSvrTrig_Waiting ON OnlineSvrTrig (CO, Branch, Status, RecID);
