-- Store database: text messages. Templates per company, branch, event type
-- and message type ("U" subscribed users, "C" customer or member, "N"
-- one-time password to the customer or member, "O" one-time password to
-- subscribed users), the users subscribed to an event, and the one-time
-- password requests the service records (Status "0") for the ERP's programs.

CREATE TABLE SysTxanSMS (
  [RecID]       INT IDENTITY(1,1) NOT NULL PRIMARY KEY,
  [CO]          NVARCHAR(10) NOT NULL DEFAULT '',
  [Branch]      NVARCHAR(10) NOT NULL DEFAULT '',
  [TxTp]        NVARCHAR(10) NOT NULL DEFAULT '',
  [MsgType]     NVARCHAR(1) NOT NULL DEFAULT '',
  [Description] NVARCHAR(100) NOT NULL DEFAULT '',
  [TxtHeader]   NVARCHAR(500) NOT NULL DEFAULT '',
  [TxtTrailer]  NVARCHAR(500) NOT NULL DEFAULT '',
  CONSTRAINT SysTxanSMS_Key UNIQUE ([CO], [Branch], [TxTp], [MsgType])
);

CREATE TABLE SysUserSMS (
  [RecID]    INT IDENTITY(1,1) NOT NULL PRIMARY KEY,
  [CO]       NVARCHAR(10) NOT NULL DEFAULT '',
  [Branch]   NVARCHAR(10) NOT NULL DEFAULT '',
  [TxTp]     NVARCHAR(10) NOT NULL DEFAULT '',
  [MsgType]  NVARCHAR(1) NOT NULL DEFAULT '',
  [UserCode] NVARCHAR(50) NOT NULL DEFAULT '',
  CONSTRAINT SysUserSMS_Key UNIQUE ([CO], [Branch], [TxTp], [MsgType], [UserCode])
);

CREATE TABLE SysTxanOTP (
  [RecID]      INT IDENTITY(1,1) NOT NULL PRIMARY KEY,
  [CO]         NVARCHAR(10) NOT NULL DEFAULT '',
  [Branch]     NVARCHAR(10) NOT NULL DEFAULT '',
  [TxTp]       NVARCHAR(10) NOT NULL DEFAULT '',
  [TxTpKey]    NVARCHAR(50) NOT NULL DEFAULT '',
  [Status]     NVARCHAR(1) NOT NULL DEFAULT '0',
  [OTP]        INT NOT NULL DEFAULT 0,
  [CellNo]     NVARCHAR(20) NOT NULL DEFAULT '',
  [ReqDate]    NVARCHAR(10) NOT NULL DEFAULT '',
  [ReqTime]    NVARCHAR(8) NOT NULL DEFAULT '',
  [ReqUser]    NVARCHAR(50) NOT NULL DEFAULT '',
  [ReqMacID]   NVARCHAR(50) NOT NULL DEFAULT '',
  [UpdDate]    NVARCHAR(10) NOT NULL DEFAULT '',
  [UpdTime]    NVARCHAR(8) NOT NULL DEFAULT '',
  [DocNo]      NVARCHAR(50) NOT NULL DEFAULT '',
  [SMSMessage] NVARCHAR(1000) NOT NULL DEFAULT ''
);
CREATE INDEX SysTxanOTP_Cell ON SysTxanOTP ([CO], [Branch], [CellNo], [Status]);
