-- Store database: the ERP's side of the shop's customers. Online customers
-- (one row per shop customer and debtor branch, keyed by the shop's customer
-- id), point-of-sale loyalty members, delivery areas and debtor contact
-- persons. Widths are the ERP's: the service cuts its values to them.

-- One row per shop customer: Account is the shop's customer id,
-- CorvaleAccount the matched ERP debtor (may be empty), VIPNo the loyalty
-- member linked to the shop account (0 when none).
CREATE TABLE DEBOnlineCustMst (
  [RecID]          INT IDENTITY(1,1) NOT NULL PRIMARY KEY,
  [CO]             NVARCHAR(10) NOT NULL DEFAULT '',
  [Branch]         NVARCHAR(10) NOT NULL DEFAULT '',
  [Type]           NVARCHAR(1) NOT NULL DEFAULT '',
  [Account]        NVARCHAR(20) NOT NULL DEFAULT '',
  [Title]          NVARCHAR(10) NOT NULL DEFAULT '',
  [Name]           NVARCHAR(50) NOT NULL DEFAULT '',
  [DelAddress1]    NVARCHAR(50) NOT NULL DEFAULT '',
  [DelAddress2]    NVARCHAR(50) NOT NULL DEFAULT '',
  [DelAddress3]    NVARCHAR(50) NOT NULL DEFAULT '',
  [DelAddress4]    NVARCHAR(50) NOT NULL DEFAULT '',
  [DelPostCode]    NVARCHAR(6) NOT NULL DEFAULT '',
  [Telephone]      NVARCHAR(40) NOT NULL DEFAULT '',
  [Fax]            NVARCHAR(40) NOT NULL DEFAULT '',
  [Email]          NVARCHAR(70) NOT NULL DEFAULT '',
  [CellPhone]      NVARCHAR(20) NOT NULL DEFAULT '',
  [IDNo]           NVARCHAR(20) NOT NULL DEFAULT '',
  [DateJoined]     NVARCHAR(10) NOT NULL DEFAULT '',
  [BirthDate]      NVARCHAR(10) NOT NULL DEFAULT '',
  [Gender]         NVARCHAR(1) NOT NULL DEFAULT '',
  [Status]         NVARCHAR(1) NOT NULL DEFAULT '',
  [Area]           NVARCHAR(50) NOT NULL DEFAULT '',
  [Region]         NVARCHAR(50) NOT NULL DEFAULT '',
  [Route]          NVARCHAR(50) NOT NULL DEFAULT '',
  [Suburb]         NVARCHAR(50) NOT NULL DEFAULT '',
  [MemberPswd]     NVARCHAR(50) NOT NULL DEFAULT '',
  [CorvaleAccount] NVARCHAR(20) NOT NULL DEFAULT '',
  [VIPNo]          INT NOT NULL DEFAULT 0,
  [SalesRep]       NVARCHAR(10) NOT NULL DEFAULT '',
  [VATNumber]      NVARCHAR(20) NOT NULL DEFAULT '',
  [VATIndicator]   NVARCHAR(1) NOT NULL DEFAULT '',
  [CreateDate]     NVARCHAR(10) NOT NULL DEFAULT '',
  [CreateTime]     NVARCHAR(8) NOT NULL DEFAULT '',
  [CreateUser]     NVARCHAR(20) NOT NULL DEFAULT '',
  [CreateMacID]    NVARCHAR(20) NOT NULL DEFAULT '',
  [Version]        NVARCHAR(20) NOT NULL DEFAULT '',
  [DTODate]        NVARCHAR(10) NOT NULL DEFAULT '',
  [DTOTime]        NVARCHAR(8) NOT NULL DEFAULT '',
  [DTOUser]        NVARCHAR(50) NOT NULL DEFAULT '',
  [DTOMacID]       NVARCHAR(50) NOT NULL DEFAULT '',
  CONSTRAINT DEBOnlineCustMst_Account UNIQUE ([CO], [Branch], [Account])
);
CREATE INDEX DEBOnlineCustMst_VIPNo ON DEBOnlineCustMst ([CO], [VIPNo]);

-- Loyalty (VIP) members of a company. VIPCardNo is the card number (the
-- cell number for members registered by the shop).
CREATE TABLE POSVIPMembers (
  [RecID]        INT IDENTITY(1,1) NOT NULL PRIMARY KEY,
  [CO]           NVARCHAR(10) NOT NULL DEFAULT '',
  [VIPNo]        INT NOT NULL DEFAULT 0,
  [SourceBranch] NVARCHAR(10) NOT NULL DEFAULT '',
  [VIPCardNo]    NVARCHAR(30) NOT NULL DEFAULT '',
  [Name]         NVARCHAR(100) NOT NULL DEFAULT '',
  [Title]        NVARCHAR(10) NOT NULL DEFAULT '',
  [Address1]     NVARCHAR(50) NOT NULL DEFAULT '',
  [Address2]     NVARCHAR(50) NOT NULL DEFAULT '',
  [Address3]     NVARCHAR(50) NOT NULL DEFAULT '',
  [Address4]     NVARCHAR(50) NOT NULL DEFAULT '',
  [PostCode]     NVARCHAR(10) NOT NULL DEFAULT '',
  [CellNo]       NVARCHAR(20) NOT NULL DEFAULT '',
  [Telephone]    NVARCHAR(40) NOT NULL DEFAULT '',
  [EMail]        NVARCHAR(70) NOT NULL DEFAULT '',
  [DateJoined]   NVARCHAR(10) NOT NULL DEFAULT '',
  [BirthDate]    NVARCHAR(10) NOT NULL DEFAULT '',
  [IDNo]         NVARCHAR(20) NOT NULL DEFAULT '',
  [Gender]       NVARCHAR(1) NOT NULL DEFAULT '',
  [Status]       NVARCHAR(1) NOT NULL DEFAULT '',
  [VIPPackCode]  NVARCHAR(10) NOT NULL DEFAULT '',
  [VIPGradeCode] NVARCHAR(10) NOT NULL DEFAULT '',
  [DEBAccount]   NVARCHAR(20) NOT NULL DEFAULT '',
  [Area]         NVARCHAR(50) NOT NULL DEFAULT '',
  [Suburb]       NVARCHAR(50) NOT NULL DEFAULT '',
  [DTODate]      NVARCHAR(10) NOT NULL DEFAULT '',
  [DTOTime]      NVARCHAR(8) NOT NULL DEFAULT '',
  [DTOUser]      NVARCHAR(50) NOT NULL DEFAULT '',
  [DTOMacID]     NVARCHAR(50) NOT NULL DEFAULT '',
  CONSTRAINT POSVIPMembers_VIPNo UNIQUE ([CO], [VIPNo])
);
CREATE INDEX POSVIPMembers_CellNo ON POSVIPMembers ([CO], [CellNo]);
CREATE INDEX POSVIPMembers_CardNo ON POSVIPMembers ([VIPCardNo]);

-- Delivery areas of a company: the area code a shop order names and its suburb.
CREATE TABLE DEBArea (
  [RecID]       INT IDENTITY(1,1) NOT NULL PRIMARY KEY,
  [CO]          NVARCHAR(10) NOT NULL DEFAULT '',
  [Area]        NVARCHAR(50) NOT NULL DEFAULT '',
  [Suburb]      NVARCHAR(50) NOT NULL DEFAULT '',
  [Description] NVARCHAR(100) NOT NULL DEFAULT '',
  CONSTRAINT DEBArea_Area UNIQUE ([CO], [Area])
);

-- Contact persons of a debtor: SMSTxans "Y" wants transaction messages,
-- SMSOTP "Y" one-time passwords; PrtySeq orders them.
CREATE TABLE DEBContacts (
  [RecID]     INT IDENTITY(1,1) NOT NULL PRIMARY KEY,
  [CO]        NVARCHAR(10) NOT NULL DEFAULT '',
  [Branch]    NVARCHAR(10) NOT NULL DEFAULT '',
  [Account]   NVARCHAR(20) NOT NULL DEFAULT '',
  [Title]     NVARCHAR(10) NOT NULL DEFAULT '',
  [Name]      NVARCHAR(50) NOT NULL DEFAULT '',
  [Surname]   NVARCHAR(50) NOT NULL DEFAULT '',
  [CellPhone] NVARCHAR(20) NOT NULL DEFAULT '',
  [Email]     NVARCHAR(70) NOT NULL DEFAULT '',
  [Status]    NVARCHAR(1) NOT NULL DEFAULT 'A',
  [SMSTxans]  NVARCHAR(1) NOT NULL DEFAULT 'N',
  [SMSOTP]    NVARCHAR(1) NOT NULL DEFAULT 'N',
  [PrtySeq]   INT NOT NULL DEFAULT 0
);
CREATE INDEX DEBContacts_Account ON DEBContacts ([CO], [Branch], [Account]);
