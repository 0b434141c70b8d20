-- Store database: staging copy of the shop's customers, upserted per
-- application and shop customer id.

-- One row per shop customer.
CREATE TABLE WooCustomers (
  [RecID]            INTEGER PRIMARY KEY AUTOINCREMENT,
  [AppID]            INTEGER NOT NULL DEFAULT 0,
  [CustomerId]       INTEGER NOT NULL DEFAULT 0,
  [DateCreated]      TEXT NOT NULL DEFAULT '',
  [DateCreatedGmt]   TEXT NOT NULL DEFAULT '',
  [DateModified]     TEXT NOT NULL DEFAULT '',
  [DateModifiedGmt]  TEXT NOT NULL DEFAULT '',
  [Email]            TEXT NOT NULL DEFAULT '',
  [FirstName]        TEXT NOT NULL DEFAULT '',
  [LastName]         TEXT NOT NULL DEFAULT '',
  [Role]             TEXT NOT NULL DEFAULT '',
  [Username]         TEXT NOT NULL DEFAULT '',
  [Password]         TEXT NOT NULL DEFAULT '',
  [IsPayingCustomer] INTEGER NOT NULL DEFAULT 0,
  [AvatarUrl]        TEXT NOT NULL DEFAULT ''
);
CREATE INDEX IX_WooCustomers_Key ON WooCustomers ([AppID], [CustomerId]);

-- Billing address of a customer.
CREATE TABLE WooBillingAddress (
  [RecID]      INTEGER PRIMARY KEY AUTOINCREMENT,
  [AppID]      INTEGER NOT NULL DEFAULT 0,
  [CustomerId] INTEGER NOT NULL DEFAULT 0,
  [FirstName]  TEXT NOT NULL DEFAULT '',
  [LastName]   TEXT NOT NULL DEFAULT '',
  [Company]    TEXT NOT NULL DEFAULT '',
  [Address1]   TEXT NOT NULL DEFAULT '',
  [Address2]   TEXT NOT NULL DEFAULT '',
  [City]       TEXT NOT NULL DEFAULT '',
  [State]      TEXT NOT NULL DEFAULT '',
  [PostCode]   TEXT NOT NULL DEFAULT '',
  [Country]    TEXT NOT NULL DEFAULT '',
  [Email]      TEXT NOT NULL DEFAULT '',
  [Phone]      TEXT NOT NULL DEFAULT ''
);
CREATE INDEX IX_WooBillingAddress_Key ON WooBillingAddress ([AppID], [CustomerId]);

-- Shipping address of a customer.
CREATE TABLE WooShippingAddress (
  [RecID]      INTEGER PRIMARY KEY AUTOINCREMENT,
  [AppID]      INTEGER NOT NULL DEFAULT 0,
  [CustomerId] INTEGER NOT NULL DEFAULT 0,
  [FirstName]  TEXT NOT NULL DEFAULT '',
  [LastName]   TEXT NOT NULL DEFAULT '',
  [Company]    TEXT NOT NULL DEFAULT '',
  [Address1]   TEXT NOT NULL DEFAULT '',
  [Address2]   TEXT NOT NULL DEFAULT '',
  [City]       TEXT NOT NULL DEFAULT '',
  [State]      TEXT NOT NULL DEFAULT '',
  [PostCode]   TEXT NOT NULL DEFAULT '',
  [Country]    TEXT NOT NULL DEFAULT ''
);
CREATE INDEX IX_WooShippingAddress_Key ON WooShippingAddress ([AppID], [CustomerId]);

-- Meta data of a customer.
CREATE TABLE WooCustomerMetaData (
  [RecID]      INTEGER PRIMARY KEY AUTOINCREMENT,
  [AppID]      INTEGER NOT NULL DEFAULT 0,
  [CustomerId] INTEGER NOT NULL DEFAULT 0,
  [MetaID]     INTEGER NOT NULL DEFAULT 0,
  [MetaKey]    TEXT NOT NULL DEFAULT '',
  [MetaValue]  TEXT NOT NULL DEFAULT ''
);
CREATE INDEX IX_WooCustomerMetaData_Key ON WooCustomerMetaData ([AppID], [CustomerId]);
