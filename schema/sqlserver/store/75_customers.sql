-- Store database: staging copy of the shop's customers, upserted per
-- application and shop customer id. Texts are NVARCHAR(MAX): the shop's values
-- are never cut.

-- One row per shop customer.
CREATE TABLE WooCustomers (
  [RecID]            INT IDENTITY(1,1) NOT NULL PRIMARY KEY,
  [AppID]            INT NOT NULL DEFAULT 0,
  [CustomerId]       INT NOT NULL DEFAULT 0,
  [DateCreated]      NVARCHAR(MAX) NOT NULL DEFAULT '',
  [DateCreatedGmt]   NVARCHAR(MAX) NOT NULL DEFAULT '',
  [DateModified]     NVARCHAR(MAX) NOT NULL DEFAULT '',
  [DateModifiedGmt]  NVARCHAR(MAX) NOT NULL DEFAULT '',
  [Email]            NVARCHAR(MAX) NOT NULL DEFAULT '',
  [FirstName]        NVARCHAR(MAX) NOT NULL DEFAULT '',
  [LastName]         NVARCHAR(MAX) NOT NULL DEFAULT '',
  [Role]             NVARCHAR(MAX) NOT NULL DEFAULT '',
  [Username]         NVARCHAR(MAX) NOT NULL DEFAULT '',
  [Password]         NVARCHAR(MAX) NOT NULL DEFAULT '',
  [IsPayingCustomer] INT NOT NULL DEFAULT 0,
  [AvatarUrl]        NVARCHAR(MAX) NOT NULL DEFAULT ''
);
CREATE INDEX IX_WooCustomers_Key ON WooCustomers ([AppID], [CustomerId]);

-- Billing address of a customer.
CREATE TABLE WooBillingAddress (
  [RecID]      INT IDENTITY(1,1) NOT NULL PRIMARY KEY,
  [AppID]      INT NOT NULL DEFAULT 0,
  [CustomerId] INT NOT NULL DEFAULT 0,
  [FirstName]  NVARCHAR(MAX) NOT NULL DEFAULT '',
  [LastName]   NVARCHAR(MAX) NOT NULL DEFAULT '',
  [Company]    NVARCHAR(MAX) NOT NULL DEFAULT '',
  [Address1]   NVARCHAR(MAX) NOT NULL DEFAULT '',
  [Address2]   NVARCHAR(MAX) NOT NULL DEFAULT '',
  [City]       NVARCHAR(MAX) NOT NULL DEFAULT '',
  [State]      NVARCHAR(MAX) NOT NULL DEFAULT '',
  [PostCode]   NVARCHAR(MAX) NOT NULL DEFAULT '',
  [Country]    NVARCHAR(MAX) NOT NULL DEFAULT '',
  [Email]      NVARCHAR(MAX) NOT NULL DEFAULT '',
  [Phone]      NVARCHAR(MAX) NOT NULL DEFAULT ''
);
CREATE INDEX IX_WooBillingAddress_Key ON WooBillingAddress ([AppID], [CustomerId]);

-- Shipping address of a customer.
CREATE TABLE WooShippingAddress (
  [RecID]      INT IDENTITY(1,1) NOT NULL PRIMARY KEY,
  [AppID]      INT NOT NULL DEFAULT 0,
  [CustomerId] INT NOT NULL DEFAULT 0,
  [FirstName]  NVARCHAR(MAX) NOT NULL DEFAULT '',
  [LastName]   NVARCHAR(MAX) NOT NULL DEFAULT '',
  [Company]    NVARCHAR(MAX) NOT NULL DEFAULT '',
  [Address1]   NVARCHAR(MAX) NOT NULL DEFAULT '',
  [Address2]   NVARCHAR(MAX) NOT NULL DEFAULT '',
  [City]       NVARCHAR(MAX) NOT NULL DEFAULT '',
  [State]      NVARCHAR(MAX) NOT NULL DEFAULT '',
  [PostCode]   NVARCHAR(MAX) NOT NULL DEFAULT '',
  [Country]    NVARCHAR(MAX) NOT NULL DEFAULT ''
);
CREATE INDEX IX_WooShippingAddress_Key ON WooShippingAddress ([AppID], [CustomerId]);

-- Meta data of a customer.
CREATE TABLE WooCustomerMetaData (
  [RecID]      INT IDENTITY(1,1) NOT NULL PRIMARY KEY,
  [AppID]      INT NOT NULL DEFAULT 0,
  [CustomerId] INT NOT NULL DEFAULT 0,
  [MetaID]     INT NOT NULL DEFAULT 0,
  [MetaKey]    NVARCHAR(MAX) NOT NULL DEFAULT '',
  [MetaValue]  NVARCHAR(MAX) NOT NULL DEFAULT ''
);
CREATE INDEX IX_WooCustomerMetaData_Key ON WooCustomerMetaData ([AppID], [CustomerId]);
