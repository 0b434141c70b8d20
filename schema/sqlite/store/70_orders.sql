-- Store database: staging copy of the shop's orders, upserted per company,
-- branch, application and the shop's ids.

-- One row per shop order.
CREATE TABLE WooOrders (
  [RecID]              INTEGER PRIMARY KEY AUTOINCREMENT,
  [CO]                 TEXT NOT NULL DEFAULT '',
  [Branch]             TEXT NOT NULL DEFAULT '',
  [AppID]              INTEGER NOT NULL DEFAULT 0,
  [OrderId]            INTEGER NOT NULL DEFAULT 0,
  [ParentID]           INTEGER NOT NULL DEFAULT 0,
  [OrderNo]            TEXT NOT NULL DEFAULT '',
  [OrderKey]           TEXT NOT NULL DEFAULT '',
  [CreatedVia]         TEXT NOT NULL DEFAULT '',
  [Version]            TEXT NOT NULL DEFAULT '',
  [Status]             TEXT NOT NULL DEFAULT '',
  [Currency]           TEXT NOT NULL DEFAULT '',
  [DateCreated]        TEXT NOT NULL DEFAULT '',
  [DateCreatedGMT]     TEXT NOT NULL DEFAULT '',
  [DateModified]       TEXT NOT NULL DEFAULT '',
  [DateModifiedGMT]    TEXT NOT NULL DEFAULT '',
  [DiscountTotal]      REAL NOT NULL DEFAULT 0,
  [DiscountTax]        REAL NOT NULL DEFAULT 0,
  [ShippingTotal]      REAL NOT NULL DEFAULT 0,
  [ShippingTax]        REAL NOT NULL DEFAULT 0,
  [CartTax]            REAL NOT NULL DEFAULT 0,
  [Total]              REAL NOT NULL DEFAULT 0,
  [TotalTax]           REAL NOT NULL DEFAULT 0,
  [PricesIncludeTax]   INTEGER NOT NULL DEFAULT 0,
  [CustomerID]         INTEGER NOT NULL DEFAULT 0,
  [CustomerIPAddress]  TEXT NOT NULL DEFAULT '',
  [CustomerUserAgent]  TEXT NOT NULL DEFAULT '',
  [CustomerNote]       TEXT NOT NULL DEFAULT '',
  [PaymentMethod]      TEXT NOT NULL DEFAULT '',
  [PaymentMethodTitle] TEXT NOT NULL DEFAULT '',
  [TransactionID]      TEXT NOT NULL DEFAULT '',
  [DatePaid]           TEXT NOT NULL DEFAULT '',
  [DatePaidGMT]        TEXT NOT NULL DEFAULT '',
  [DateCompleted]      TEXT NOT NULL DEFAULT '',
  [DateCompletedGMT]   TEXT NOT NULL DEFAULT '',
  [CartHash]           TEXT NOT NULL DEFAULT '',
  [BillingFirstName]   TEXT NOT NULL DEFAULT '',
  [BillingLastName]    TEXT NOT NULL DEFAULT '',
  [BillingCompany]     TEXT NOT NULL DEFAULT '',
  [BillingAddress1]    TEXT NOT NULL DEFAULT '',
  [BillingAddress2]    TEXT NOT NULL DEFAULT '',
  [BillingCity]        TEXT NOT NULL DEFAULT '',
  [BillingState]       TEXT NOT NULL DEFAULT '',
  [BillingPostcode]    TEXT NOT NULL DEFAULT '',
  [BillingCountry]     TEXT NOT NULL DEFAULT '',
  [BillingEmail]       TEXT NOT NULL DEFAULT '',
  [BillingPhone]       TEXT NOT NULL DEFAULT '',
  [ShippingFirstName]  TEXT NOT NULL DEFAULT '',
  [ShippingLastName]   TEXT NOT NULL DEFAULT '',
  [ShippingCompany]    TEXT NOT NULL DEFAULT '',
  [ShippingAddress1]   TEXT NOT NULL DEFAULT '',
  [ShippingAddress2]   TEXT NOT NULL DEFAULT '',
  [ShippingCity]       TEXT NOT NULL DEFAULT '',
  [ShippingState]      TEXT NOT NULL DEFAULT '',
  [ShippingPostcode]   TEXT NOT NULL DEFAULT '',
  [ShippingCountry]    TEXT NOT NULL DEFAULT ''
);
CREATE INDEX IX_WooOrders_Key ON WooOrders ([CO], [Branch], [AppID], [OrderId]);

-- Meta data of an order.
CREATE TABLE WooOrderMetaData (
  [RecID]     INTEGER PRIMARY KEY AUTOINCREMENT,
  [CO]        TEXT NOT NULL DEFAULT '',
  [Branch]    TEXT NOT NULL DEFAULT '',
  [AppID]     INTEGER NOT NULL DEFAULT 0,
  [OrderId]   INTEGER NOT NULL DEFAULT 0,
  [ID]        INTEGER NOT NULL DEFAULT 0,
  [MetaKey]   TEXT NOT NULL DEFAULT '',
  [MetaValue] TEXT NOT NULL DEFAULT ''
);
CREATE INDEX IX_WooOrderMetaData_Key ON WooOrderMetaData ([CO], [Branch], [AppID], [OrderId]);

-- Line items of an order.
CREATE TABLE WooOrderLineItems (
  [RecID]       INTEGER PRIMARY KEY AUTOINCREMENT,
  [CO]          TEXT NOT NULL DEFAULT '',
  [Branch]      TEXT NOT NULL DEFAULT '',
  [AppID]       INTEGER NOT NULL DEFAULT 0,
  [OrderId]     INTEGER NOT NULL DEFAULT 0,
  [ID]          INTEGER NOT NULL DEFAULT 0,
  [Name]        TEXT NOT NULL DEFAULT '',
  [ProductID]   INTEGER NOT NULL DEFAULT 0,
  [VariationID] INTEGER NOT NULL DEFAULT 0,
  [Quantity]    REAL NOT NULL DEFAULT 0,
  [TaxClass]    TEXT NOT NULL DEFAULT '',
  [SubTotal]    REAL NOT NULL DEFAULT 0,
  [SubTotalTax] REAL NOT NULL DEFAULT 0,
  [Total]       REAL NOT NULL DEFAULT 0,
  [TotalTax]    REAL NOT NULL DEFAULT 0,
  [SKU]         TEXT NOT NULL DEFAULT '',
  [Price]       REAL NOT NULL DEFAULT 0
);
CREATE INDEX IX_WooOrderLineItems_Key ON WooOrderLineItems ([CO], [Branch], [AppID], [OrderId]);

-- Taxes of line items and of fee lines (LineID is the item or fee id).
CREATE TABLE WooOrderLineTaxes (
  [RecID]            INTEGER PRIMARY KEY AUTOINCREMENT,
  [CO]               TEXT NOT NULL DEFAULT '',
  [Branch]           TEXT NOT NULL DEFAULT '',
  [AppID]            INTEGER NOT NULL DEFAULT 0,
  [OrderId]          INTEGER NOT NULL DEFAULT 0,
  [LineID]           INTEGER NOT NULL DEFAULT 0,
  [TaxID]            INTEGER NOT NULL DEFAULT 0,
  [RateCode]         TEXT NOT NULL DEFAULT '',
  [RateID]           TEXT NOT NULL DEFAULT '',
  [Label]            TEXT NOT NULL DEFAULT '',
  [Compound]         INTEGER NOT NULL DEFAULT 0,
  [TaxTotal]         REAL NOT NULL DEFAULT 0,
  [ShippingTaxTotal] REAL NOT NULL DEFAULT 0
);
CREATE INDEX IX_WooOrderLineTaxes_Key ON WooOrderLineTaxes ([CO], [Branch], [AppID], [OrderId]);

-- Meta data of line items and of fee lines.
CREATE TABLE WooOrderLineMetaData (
  [RecID]     INTEGER PRIMARY KEY AUTOINCREMENT,
  [CO]        TEXT NOT NULL DEFAULT '',
  [Branch]    TEXT NOT NULL DEFAULT '',
  [AppID]     INTEGER NOT NULL DEFAULT 0,
  [OrderId]   INTEGER NOT NULL DEFAULT 0,
  [LineID]    INTEGER NOT NULL DEFAULT 0,
  [MetaId]    INTEGER NOT NULL DEFAULT 0,
  [MetaKey]   TEXT NOT NULL DEFAULT '',
  [MetaValue] TEXT NOT NULL DEFAULT ''
);
CREATE INDEX IX_WooOrderLineMetaData_Key ON WooOrderLineMetaData ([CO], [Branch], [AppID], [OrderId]);

-- Tax lines of an order.
CREATE TABLE WooOrderTaxLines (
  [RecID]            INTEGER PRIMARY KEY AUTOINCREMENT,
  [CO]               TEXT NOT NULL DEFAULT '',
  [Branch]           TEXT NOT NULL DEFAULT '',
  [AppID]            INTEGER NOT NULL DEFAULT 0,
  [OrderId]          INTEGER NOT NULL DEFAULT 0,
  [ID]               INTEGER NOT NULL DEFAULT 0,
  [RateCode]         TEXT NOT NULL DEFAULT '',
  [RateID]           TEXT NOT NULL DEFAULT '',
  [Label]            TEXT NOT NULL DEFAULT '',
  [Compound]         INTEGER NOT NULL DEFAULT 0,
  [TaxTotal]         REAL NOT NULL DEFAULT 0,
  [ShippingTaxTotal] REAL NOT NULL DEFAULT 0
);
CREATE INDEX IX_WooOrderTaxLines_Key ON WooOrderTaxLines ([CO], [Branch], [AppID], [OrderId]);

-- Shipping lines of an order.
CREATE TABLE WooOrderShippingLines (
  [RecID]       INTEGER PRIMARY KEY AUTOINCREMENT,
  [CO]          TEXT NOT NULL DEFAULT '',
  [Branch]      TEXT NOT NULL DEFAULT '',
  [AppID]       INTEGER NOT NULL DEFAULT 0,
  [OrderId]     INTEGER NOT NULL DEFAULT 0,
  [ID]          INTEGER NOT NULL DEFAULT 0,
  [MethodTitle] TEXT NOT NULL DEFAULT '',
  [MethodID]    TEXT NOT NULL DEFAULT '',
  [Total]       REAL NOT NULL DEFAULT 0,
  [TotalTax]    REAL NOT NULL DEFAULT 0
);
CREATE INDEX IX_WooOrderShippingLines_Key ON WooOrderShippingLines ([CO], [Branch], [AppID], [OrderId]);

-- Taxes of shipping lines (LineID is the shipping line id).
CREATE TABLE WooOrderShippingTaxes (
  [RecID]            INTEGER PRIMARY KEY AUTOINCREMENT,
  [CO]               TEXT NOT NULL DEFAULT '',
  [Branch]           TEXT NOT NULL DEFAULT '',
  [AppID]            INTEGER NOT NULL DEFAULT 0,
  [OrderId]          INTEGER NOT NULL DEFAULT 0,
  [LineID]           INTEGER NOT NULL DEFAULT 0,
  [TaxID]            INTEGER NOT NULL DEFAULT 0,
  [RateCode]         TEXT NOT NULL DEFAULT '',
  [RateID]           TEXT NOT NULL DEFAULT '',
  [Label]            TEXT NOT NULL DEFAULT '',
  [Compound]         INTEGER NOT NULL DEFAULT 0,
  [TaxTotal]         REAL NOT NULL DEFAULT 0,
  [ShippingTaxTotal] REAL NOT NULL DEFAULT 0
);
CREATE INDEX IX_WooOrderShippingTaxes_Key ON WooOrderShippingTaxes ([CO], [Branch], [AppID], [OrderId]);

-- Meta data of shipping lines.
CREATE TABLE WooOrderShippingMetaData (
  [RecID]      INTEGER PRIMARY KEY AUTOINCREMENT,
  [CO]         TEXT NOT NULL DEFAULT '',
  [Branch]     TEXT NOT NULL DEFAULT '',
  [AppID]      INTEGER NOT NULL DEFAULT 0,
  [OrderId]    INTEGER NOT NULL DEFAULT 0,
  [ShippingId] INTEGER NOT NULL DEFAULT 0,
  [MetaId]     INTEGER NOT NULL DEFAULT 0,
  [MetaKey]    TEXT NOT NULL DEFAULT '',
  [MetaValue]  TEXT NOT NULL DEFAULT ''
);
CREATE INDEX IX_WooOrderShippingMetaData_Key ON WooOrderShippingMetaData ([CO], [Branch], [AppID], [OrderId]);

-- Fee lines of an order.
CREATE TABLE WooOrderFeeLines (
  [RecID]     INTEGER PRIMARY KEY AUTOINCREMENT,
  [CO]        TEXT NOT NULL DEFAULT '',
  [Branch]    TEXT NOT NULL DEFAULT '',
  [AppID]     INTEGER NOT NULL DEFAULT 0,
  [OrderId]   INTEGER NOT NULL DEFAULT 0,
  [ID]        INTEGER NOT NULL DEFAULT 0,
  [Name]      TEXT NOT NULL DEFAULT '',
  [TaxClass]  TEXT NOT NULL DEFAULT '',
  [TaxStatus] TEXT NOT NULL DEFAULT '',
  [Total]     REAL NOT NULL DEFAULT 0,
  [TotalTax]  REAL NOT NULL DEFAULT 0
);
CREATE INDEX IX_WooOrderFeeLines_Key ON WooOrderFeeLines ([CO], [Branch], [AppID], [OrderId]);

-- Coupon lines of an order.
CREATE TABLE WooOrderCouponLines (
  [RecID]       INTEGER PRIMARY KEY AUTOINCREMENT,
  [CO]          TEXT NOT NULL DEFAULT '',
  [Branch]      TEXT NOT NULL DEFAULT '',
  [AppID]       INTEGER NOT NULL DEFAULT 0,
  [OrderId]     INTEGER NOT NULL DEFAULT 0,
  [ID]          INTEGER NOT NULL DEFAULT 0,
  [Code]        TEXT NOT NULL DEFAULT '',
  [Discount]    REAL NOT NULL DEFAULT 0,
  [DiscountTax] REAL NOT NULL DEFAULT 0
);
CREATE INDEX IX_WooOrderCouponLines_Key ON WooOrderCouponLines ([CO], [Branch], [AppID], [OrderId]);

-- Meta data of coupon lines.
CREATE TABLE WooOrderCouponMetaData (
  [RecID]      INTEGER PRIMARY KEY AUTOINCREMENT,
  [CO]         TEXT NOT NULL DEFAULT '',
  [Branch]     TEXT NOT NULL DEFAULT '',
  [AppID]      INTEGER NOT NULL DEFAULT 0,
  [OrderId]    INTEGER NOT NULL DEFAULT 0,
  [ItemId]     INTEGER NOT NULL DEFAULT 0,
  [CouponCode] TEXT NOT NULL DEFAULT '',
  [MetaId]     INTEGER NOT NULL DEFAULT 0,
  [MetaKey]    TEXT NOT NULL DEFAULT '',
  [MetaValue]  TEXT NOT NULL DEFAULT ''
);
CREATE INDEX IX_WooOrderCouponMetaData_Key ON WooOrderCouponMetaData ([CO], [Branch], [AppID], [OrderId]);

-- Refunds of an order.
CREATE TABLE WooOrderRefunds (
  [RecID]   INTEGER PRIMARY KEY AUTOINCREMENT,
  [CO]      TEXT NOT NULL DEFAULT '',
  [Branch]  TEXT NOT NULL DEFAULT '',
  [AppID]   INTEGER NOT NULL DEFAULT 0,
  [OrderId] INTEGER NOT NULL DEFAULT 0,
  [ID]      INTEGER NOT NULL DEFAULT 0,
  [Reason]  TEXT NOT NULL DEFAULT '',
  [Total]   REAL NOT NULL DEFAULT 0
);
CREATE INDEX IX_WooOrderRefunds_Key ON WooOrderRefunds ([CO], [Branch], [AppID], [OrderId]);
