-- Store database: the debtors' aged balances, one row per account and
-- accounting period as at the end of that period. The D buckets age the
-- account's debits by period with every credit applied to the oldest debits
-- first (DCurr the period itself, D030 one period back ... D180 six back,
-- Dover seven or more back); the B buckets add up the open balances of the
-- transactions of one period each (BCurr ... B180) and of every period
-- before (BOver). PDC: post-dated cheques.
CREATE TABLE DEBBalance (
  RecID      INT IDENTITY(1,1) NOT NULL PRIMARY KEY,
  CO         NVARCHAR(10) NOT NULL DEFAULT '',
  Branch     NVARCHAR(10) NOT NULL DEFAULT '',
  DebtorType NVARCHAR(1) NOT NULL DEFAULT '',
  Account    NVARCHAR(20) NOT NULL DEFAULT '',
  AP         INT NOT NULL DEFAULT 0,
  DCurr      DECIMAL(18,4) NOT NULL DEFAULT 0,
  D030       DECIMAL(18,4) NOT NULL DEFAULT 0,
  D060       DECIMAL(18,4) NOT NULL DEFAULT 0,
  D090       DECIMAL(18,4) NOT NULL DEFAULT 0,
  D120       DECIMAL(18,4) NOT NULL DEFAULT 0,
  D150       DECIMAL(18,4) NOT NULL DEFAULT 0,
  D180       DECIMAL(18,4) NOT NULL DEFAULT 0,
  Dover      DECIMAL(18,4) NOT NULL DEFAULT 0,
  PDC        DECIMAL(18,4) NOT NULL DEFAULT 0,
  DTODate    NVARCHAR(10) NOT NULL DEFAULT '',
  DTOTime    NVARCHAR(8) NOT NULL DEFAULT '',
  DTOUser    NVARCHAR(20) NOT NULL DEFAULT '',
  DTOMacID   NVARCHAR(20) NOT NULL DEFAULT '',
  BCurr      DECIMAL(18,4) NOT NULL DEFAULT 0,
  B030       DECIMAL(18,4) NOT NULL DEFAULT 0,
  B060       DECIMAL(18,4) NOT NULL DEFAULT 0,
  B090       DECIMAL(18,4) NOT NULL DEFAULT 0,
  B120       DECIMAL(18,4) NOT NULL DEFAULT 0,
  B150       DECIMAL(18,4) NOT NULL DEFAULT 0,
  B180       DECIMAL(18,4) NOT NULL DEFAULT 0,
  BOver      DECIMAL(18,4) NOT NULL DEFAULT 0,
  CONSTRAINT DEBBalance_Period UNIQUE (CO, Branch, Account, AP)
);
