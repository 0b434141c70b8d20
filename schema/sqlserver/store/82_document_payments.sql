-- Store database: the tender lines of a posted document (how a payment or a
-- sale was paid: cash, card, transfer ...), keyed like the document header.
-- The payment posting reads them with the document; nothing in the service
-- writes them.
CREATE TABLE DOCPayments (
  RecID        INT IDENTITY(1,1) NOT NULL PRIMARY KEY,
  CO           NVARCHAR(10) NOT NULL DEFAULT '',
  Branch       NVARCHAR(10) NOT NULL DEFAULT '',
  TxTp         NVARCHAR(6) NOT NULL DEFAULT '',
  DocNo        NVARCHAR(15) NOT NULL DEFAULT '',
  TillNo       NVARCHAR(10) NOT NULL DEFAULT '',
  [LineNo]     INT NOT NULL DEFAULT 0,
  TranDate     NVARCHAR(10) NOT NULL DEFAULT '',
  PaymentType  NVARCHAR(10) NOT NULL DEFAULT '',
  PaymentDesc  NVARCHAR(50) NOT NULL DEFAULT '',
  Reference    NVARCHAR(50) NOT NULL DEFAULT '',
  Amount       DECIMAL(18,4) NOT NULL DEFAULT 0,
  DTODate      NVARCHAR(10) NOT NULL DEFAULT '',
  DTOTime      NVARCHAR(8) NOT NULL DEFAULT '',
  DTOUser      NVARCHAR(20) NOT NULL DEFAULT '',
  DTOMacID     NVARCHAR(20) NOT NULL DEFAULT ''
);
CREATE INDEX DOCPayments_Doc ON DOCPayments (CO, Branch, TxTp, DocNo);
