-- Store database: the debtors ledger (transactions and their allocations),
-- the general ledger (accounts, the accounts each transaction type posts to,
-- journal lines) and the number series that holds the journal trace counter
-- (MODCODE "GLG", TXTP "GLGTRC").

CREATE TABLE DEBTxan (
  RecID            INT IDENTITY(1,1) NOT NULL PRIMARY KEY,
  CO               NVARCHAR(10) NOT NULL DEFAULT '',
  Branch           NVARCHAR(10) NOT NULL DEFAULT '',
  DebtorType       NVARCHAR(1) NOT NULL DEFAULT '',
  Account          NVARCHAR(20) NOT NULL DEFAULT '',
  SubAccount       NVARCHAR(20) NOT NULL DEFAULT '',
  SourceBranch     NVARCHAR(10) NOT NULL DEFAULT '',
  TxNo             INT NOT NULL DEFAULT 0,
  TranDate         NVARCHAR(10) NOT NULL DEFAULT '',
  AP               INT NOT NULL DEFAULT 0,
  DocType          NVARCHAR(1) NOT NULL DEFAULT '',
  DocNo            NVARCHAR(15) NOT NULL DEFAULT '',
  Reference        NVARCHAR(20) NOT NULL DEFAULT '',
  TxTp             NVARCHAR(6) NOT NULL DEFAULT '',
  Details          NVARCHAR(250) NOT NULL DEFAULT '',
  Amount           DECIMAL(18,4) NOT NULL DEFAULT 0,
  DrCr             NVARCHAR(1) NOT NULL DEFAULT '',
  VATAmount        DECIMAL(18,4) NOT NULL DEFAULT 0,
  VATRate          DECIMAL(18,4) NOT NULL DEFAULT 0,
  VATCode          NVARCHAR(2) NOT NULL DEFAULT '',
  Balance          DECIMAL(18,4) NOT NULL DEFAULT 0,
  DCurr            DECIMAL(18,4) NOT NULL DEFAULT 0,
  D030             DECIMAL(18,4) NOT NULL DEFAULT 0,
  D060             DECIMAL(18,4) NOT NULL DEFAULT 0,
  D090             DECIMAL(18,4) NOT NULL DEFAULT 0,
  D120             DECIMAL(18,4) NOT NULL DEFAULT 0,
  D150             DECIMAL(18,4) NOT NULL DEFAULT 0,
  D180             DECIMAL(18,4) NOT NULL DEFAULT 0,
  DOver            DECIMAL(18,4) NOT NULL DEFAULT 0,
  DTODate          NVARCHAR(10) NOT NULL DEFAULT '',
  DTOTime          NVARCHAR(8) NOT NULL DEFAULT '',
  DTOUser          NVARCHAR(20) NOT NULL DEFAULT '',
  DTOMacID         NVARCHAR(20) NOT NULL DEFAULT '',
  BaseDocType      NVARCHAR(6) NOT NULL DEFAULT '',
  BaseDocNo        NVARCHAR(20) NOT NULL DEFAULT '',
  BaseDocDate      NVARCHAR(10) NOT NULL DEFAULT '',
  Discount         DECIMAL(18,4) NOT NULL DEFAULT 0,
  DiscVATRate      DECIMAL(18,4) NOT NULL DEFAULT 0,
  DiscVATAmount    DECIMAL(18,4) NOT NULL DEFAULT 0,
  TermCode         NVARCHAR(10) NOT NULL DEFAULT '',
  PaymentDue       NVARCHAR(10) NOT NULL DEFAULT '',
  PaymentMethod    NVARCHAR(10) NOT NULL DEFAULT '',
  PaymentRef       NVARCHAR(20) NOT NULL DEFAULT '',
  PaidAmount       DECIMAL(18,4) NOT NULL DEFAULT 0,
  PaymentStatus    NVARCHAR(1) NOT NULL DEFAULT '',
  Previouspost     NVARCHAR(1) NOT NULL DEFAULT '',
  Gltrace          INT NOT NULL DEFAULT 0,
  TargetdocType    NVARCHAR(6) NOT NULL DEFAULT '',
  TargetDocNo      NVARCHAR(20) NOT NULL DEFAULT '',
  PaymentDate      NVARCHAR(10) NOT NULL DEFAULT '',
  Notepad          NVARCHAR(MAX) NOT NULL DEFAULT '',
  PaymentBank      NVARCHAR(10) NOT NULL DEFAULT '',
  GLAccNo          INT NOT NULL DEFAULT 0,
  PostingDate      NVARCHAR(10) NOT NULL DEFAULT '',
  ProductionDate   NVARCHAR(10) NOT NULL DEFAULT '',
  ReasonCode       NVARCHAR(10) NOT NULL DEFAULT '',
  DealRangeDays    INT NOT NULL DEFAULT 0,
  GLSubAccNo       INT NOT NULL DEFAULT 0
);
CREATE INDEX DEBTxan_Doc ON DEBTxan (CO, Branch, Account, TxTp, DocNo);

CREATE TABLE DebTxanDetail (
  RecID          INT IDENTITY(1,1) NOT NULL PRIMARY KEY,
  CO             NVARCHAR(10) NOT NULL DEFAULT '',
  Branch         NVARCHAR(10) NOT NULL DEFAULT '',
  Account        NVARCHAR(20) NOT NULL DEFAULT '',
  SourceBranch   NVARCHAR(10) NOT NULL DEFAULT '',
  TranDate       NVARCHAR(10) NOT NULL DEFAULT '',
  SourceTxTp     NVARCHAR(6) NOT NULL DEFAULT '',
  SourceDocNo    NVARCHAR(20) NOT NULL DEFAULT '',
  TxTp           NVARCHAR(6) NOT NULL DEFAULT '',
  DocNo          NVARCHAR(20) NOT NULL DEFAULT '',
  Reference      NVARCHAR(20) NOT NULL DEFAULT '',
  Details        NVARCHAR(250) NOT NULL DEFAULT '',
  Amount         DECIMAL(18,4) NOT NULL DEFAULT 0,
  VATAmount      DECIMAL(18,4) NOT NULL DEFAULT 0,
  Discount       DECIMAL(18,4) NOT NULL DEFAULT 0,
  DiscVATAmount  DECIMAL(18,4) NOT NULL DEFAULT 0,
  DrCr           NVARCHAR(1) NOT NULL DEFAULT '',
  Status         NVARCHAR(1) NOT NULL DEFAULT '',
  GLTrace        INT NOT NULL DEFAULT 0,
  DocDate        NVARCHAR(10) NOT NULL DEFAULT '',
  DTODate        NVARCHAR(10) NOT NULL DEFAULT '',
  DTOTime        NVARCHAR(8) NOT NULL DEFAULT '',
  DTOUser        NVARCHAR(20) NOT NULL DEFAULT '',
  DTOMacID       NVARCHAR(20) NOT NULL DEFAULT ''
);
CREATE INDEX DebTxanDetail_Doc ON DebTxanDetail (CO, Branch, Account, TxTp, DocNo);

CREATE TABLE GLGAccTxans (
  RecID        INT IDENTITY(1,1) NOT NULL PRIMARY KEY,
  CO           NVARCHAR(10) NOT NULL DEFAULT '',
  GLAccNo      INT NOT NULL DEFAULT 0,
  GLSubAccNo   INT NOT NULL DEFAULT 0,
  GLTrace      INT NOT NULL DEFAULT 0,
  AP           INT NOT NULL DEFAULT 0,
  TranDate     NVARCHAR(10) NOT NULL DEFAULT '',
  TxTp         NVARCHAR(6) NOT NULL DEFAULT '',
  Details      NVARCHAR(100) NOT NULL DEFAULT '',
  Debit        DECIMAL(18,4) NOT NULL DEFAULT 0,
  Credit       DECIMAL(18,4) NOT NULL DEFAULT 0,
  Amount       DECIMAL(18,4) NOT NULL DEFAULT 0,
  DrCr         NVARCHAR(1) NOT NULL DEFAULT '',
  SourceBranch NVARCHAR(10) NOT NULL DEFAULT '',
  Remarks      NVARCHAR(100) NOT NULL DEFAULT '',
  Account      NVARCHAR(20) NOT NULL DEFAULT '',
  DocNo        NVARCHAR(15) NOT NULL DEFAULT '',
  DocTxTp      NVARCHAR(6) NOT NULL DEFAULT '',
  Ref1         NVARCHAR(50) NOT NULL DEFAULT '',
  Ref2         NVARCHAR(50) NOT NULL DEFAULT '',
  Ref3         NVARCHAR(50) NOT NULL DEFAULT '',
  VATCode      NVARCHAR(2) NOT NULL DEFAULT '',
  VATAmount    DECIMAL(18,4) NOT NULL DEFAULT 0,
  CostCenter   NVARCHAR(10) NOT NULL DEFAULT '',
  Reversal     NVARCHAR(1) NOT NULL DEFAULT '',
  Recon        NVARCHAR(1) NOT NULL DEFAULT '',
  ReconDate    NVARCHAR(10) NOT NULL DEFAULT '',
  ReconNo      INT NOT NULL DEFAULT 0,
  PostingDate  NVARCHAR(10) NOT NULL DEFAULT '',
  DTODate      NVARCHAR(10) NOT NULL DEFAULT '',
  DTOTime      NVARCHAR(8) NOT NULL DEFAULT '',
  DTOUser      NVARCHAR(20) NOT NULL DEFAULT '',
  DTOMacID     NVARCHAR(20) NOT NULL DEFAULT ''
);
CREATE INDEX GLGAccTxans_Trace ON GLGAccTxans (CO, GLTrace);

-- Debtor master: the ERP's customers (open-item accounts have AccountType "OI").
CREATE TABLE DEBMaster (
  RecID        INT IDENTITY(1,1) NOT NULL PRIMARY KEY,
  CO           NVARCHAR(10) NOT NULL DEFAULT '',
  Branch       NVARCHAR(10) NOT NULL DEFAULT '',
  Account      NVARCHAR(20) NOT NULL DEFAULT '',
  Name         NVARCHAR(50) NOT NULL DEFAULT '',
  TradeName    NVARCHAR(50) NOT NULL DEFAULT '',
  Address1     NVARCHAR(40) NOT NULL DEFAULT '',
  Address2     NVARCHAR(40) NOT NULL DEFAULT '',
  Address3     NVARCHAR(40) NOT NULL DEFAULT '',
  Address4     NVARCHAR(40) NOT NULL DEFAULT '',
  PostCode     NVARCHAR(10) NOT NULL DEFAULT '',
  Telephone    NVARCHAR(40) NOT NULL DEFAULT '',
  Cellphone    NVARCHAR(40) NOT NULL DEFAULT '',
  Email        NVARCHAR(100) NOT NULL DEFAULT '',
  VATNumber    NVARCHAR(20) NOT NULL DEFAULT '',
  BPNumber     NVARCHAR(20) NOT NULL DEFAULT '',
  VIP          NVARCHAR(20) NOT NULL DEFAULT '',
  SalesRep     NVARCHAR(10) NOT NULL DEFAULT '',
  VATIndicator NVARCHAR(1) NOT NULL DEFAULT 'I',
  MonthEnd     INT NOT NULL DEFAULT 0,
  AccountType  NVARCHAR(2) NOT NULL DEFAULT 'OI',
  CONSTRAINT DEBMaster_Account UNIQUE (CO, Branch, Account)
);

-- General-ledger accounts of a company.
CREATE TABLE GLGAccMaster (
  RecID       INT IDENTITY(1,1) NOT NULL PRIMARY KEY,
  CO          NVARCHAR(10) NOT NULL DEFAULT '',
  GLAccNo     INT NOT NULL DEFAULT 0,
  Description NVARCHAR(100) NOT NULL DEFAULT '',
  AccType     NVARCHAR(2) NOT NULL DEFAULT '',
  CONSTRAINT GLGAccMaster_Account UNIQUE (CO, GLAccNo)
);

-- The accounts a transaction type posts to: AmountType "I" inclusive, "E"
-- exclusive, "T" tax, "C" cost, "X" exempt; DrCr "D" debit, else credit.
CREATE TABLE GLGTxTpLinks (
  RecID      INT IDENTITY(1,1) NOT NULL PRIMARY KEY,
  CO         NVARCHAR(10) NOT NULL DEFAULT '',
  TxTp       NVARCHAR(6) NOT NULL DEFAULT '',
  GLAccNo    INT NOT NULL DEFAULT 0,
  AmountType NVARCHAR(1) NOT NULL DEFAULT '',
  DrCr       NVARCHAR(1) NOT NULL DEFAULT ''
);
CREATE INDEX GLGTxTpLinks_Type ON GLGTxTpLinks (CO, TxTp, GLAccNo);

-- Number series of the ERP's modules; the ledger's journal trace counter is
-- the row MODCODE "GLG", TXTP "GLGTRC", raised by one per journal.
CREATE TABLE SYSNUMBERS (
  RecID       INT IDENTITY(1,1) NOT NULL PRIMARY KEY,
  CO          NVARCHAR(10) NOT NULL DEFAULT '',
  MODCODE     NVARCHAR(10) NOT NULL DEFAULT '',
  TXTP        NVARCHAR(6) NOT NULL DEFAULT '',
  NUMBER      INT NOT NULL DEFAULT 0,
  Description NVARCHAR(100) NOT NULL DEFAULT '',
  CONSTRAINT SYSNUMBERS_Series UNIQUE (CO, MODCODE, TXTP)
);
