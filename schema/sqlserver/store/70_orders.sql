-- Store database: staging copy of the shop's orders, upserted per company,
-- branch, application and the shop's ids. Texts are NVARCHAR(MAX): the shop's
-- values are never cut. Amounts are DECIMAL with the six decimals the shop may send.

-- One row per shop order.
CREATE TABLE WooOrders (
  [RecID]              INT IDENTITY(1,1) NOT NULL PRIMARY KEY,
  [CO]                 NVARCHAR(20) NOT NULL DEFAULT '',
  [Branch]             NVARCHAR(20) NOT NULL DEFAULT '',
  [AppID]              INT NOT NULL DEFAULT 0,
  [OrderId]            INT NOT NULL DEFAULT 0,
  [ParentID]           INT NOT NULL DEFAULT 0,
  [OrderNo]            NVARCHAR(MAX) NOT NULL DEFAULT '',
  [OrderKey]           NVARCHAR(MAX) NOT NULL DEFAULT '',
  [CreatedVia]         NVARCHAR(MAX) NOT NULL DEFAULT '',
  [Version]            NVARCHAR(MAX) NOT NULL DEFAULT '',
  [Status]             NVARCHAR(MAX) NOT NULL DEFAULT '',
  [Currency]           NVARCHAR(MAX) NOT NULL DEFAULT '',
  [DateCreated]        NVARCHAR(MAX) NOT NULL DEFAULT '',
  [DateCreatedGMT]     NVARCHAR(MAX) NOT NULL DEFAULT '',
  [DateModified]       NVARCHAR(MAX) NOT NULL DEFAULT '',
  [DateModifiedGMT]    NVARCHAR(MAX) NOT NULL DEFAULT '',
  [DiscountTotal]      DECIMAL(18,6) NOT NULL DEFAULT 0,
  [DiscountTax]        DECIMAL(18,6) NOT NULL DEFAULT 0,
  [ShippingTotal]      DECIMAL(18,6) NOT NULL DEFAULT 0,
  [ShippingTax]        DECIMAL(18,6) NOT NULL DEFAULT 0,
  [CartTax]            DECIMAL(18,6) NOT NULL DEFAULT 0,
  [Total]              DECIMAL(18,6) NOT NULL DEFAULT 0,
  [TotalTax]           DECIMAL(18,6) NOT NULL DEFAULT 0,
  [PricesIncludeTax]   INT NOT NULL DEFAULT 0,
  [CustomerID]         INT NOT NULL DEFAULT 0,
  [CustomerIPAddress]  NVARCHAR(MAX) NOT NULL DEFAULT '',
  [CustomerUserAgent]  NVARCHAR(MAX) NOT NULL DEFAULT '',
  [CustomerNote]       NVARCHAR(MAX) NOT NULL DEFAULT '',
  [PaymentMethod]      NVARCHAR(MAX) NOT NULL DEFAULT '',
  [PaymentMethodTitle] NVARCHAR(MAX) NOT NULL DEFAULT '',
  [TransactionID]      NVARCHAR(MAX) NOT NULL DEFAULT '',
  [DatePaid]           NVARCHAR(MAX) NOT NULL DEFAULT '',
  [DatePaidGMT]        NVARCHAR(MAX) NOT NULL DEFAULT '',
  [DateCompleted]      NVARCHAR(MAX) NOT NULL DEFAULT '',
  [DateCompletedGMT]   NVARCHAR(MAX) NOT NULL DEFAULT '',
  [CartHash]           NVARCHAR(MAX) NOT NULL DEFAULT '',
  [BillingFirstName]   NVARCHAR(MAX) NOT NULL DEFAULT '',
  [BillingLastName]    NVARCHAR(MAX) NOT NULL DEFAULT '',
  [BillingCompany]     NVARCHAR(MAX) NOT NULL DEFAULT '',
  [BillingAddress1]    NVARCHAR(MAX) NOT NULL DEFAULT '',
  [BillingAddress2]    NVARCHAR(MAX) NOT NULL DEFAULT '',
  [BillingCity]        NVARCHAR(MAX) NOT NULL DEFAULT '',
  [BillingState]       NVARCHAR(MAX) NOT NULL DEFAULT '',
  [BillingPostcode]    NVARCHAR(MAX) NOT NULL DEFAULT '',
  [BillingCountry]     NVARCHAR(MAX) NOT NULL DEFAULT '',
  [BillingEmail]       NVARCHAR(MAX) NOT NULL DEFAULT '',
  [BillingPhone]       NVARCHAR(MAX) NOT NULL DEFAULT '',
  [ShippingFirstName]  NVARCHAR(MAX) NOT NULL DEFAULT '',
  [ShippingLastName]   NVARCHAR(MAX) NOT NULL DEFAULT '',
  [ShippingCompany]    NVARCHAR(MAX) NOT NULL DEFAULT '',
  [ShippingAddress1]   NVARCHAR(MAX) NOT NULL DEFAULT '',
  [ShippingAddress2]   NVARCHAR(MAX) NOT NULL DEFAULT '',
  [ShippingCity]       NVARCHAR(MAX) NOT NULL DEFAULT '',
  [ShippingState]      NVARCHAR(MAX) NOT NULL DEFAULT '',
  [ShippingPostcode]   NVARCHAR(MAX) NOT NULL DEFAULT '',
  [ShippingCountry]    NVARCHAR(MAX) NOT NULL DEFAULT ''
);
CREATE INDEX IX_WooOrders_Key ON WooOrders ([CO], [Branch], [AppID], [OrderId]);

-- Meta data of an order.
CREATE TABLE WooOrderMetaData (
  [RecID]     INT IDENTITY(1,1) NOT NULL PRIMARY KEY,
  [CO]        NVARCHAR(20) NOT NULL DEFAULT '',
  [Branch]    NVARCHAR(20) NOT NULL DEFAULT '',
  [AppID]     INT NOT NULL DEFAULT 0,
  [OrderId]   INT NOT NULL DEFAULT 0,
  [ID]        INT NOT NULL DEFAULT 0,
  [MetaKey]   NVARCHAR(MAX) NOT NULL DEFAULT '',
  [MetaValue] NVARCHAR(MAX) NOT NULL DEFAULT ''
);
CREATE INDEX IX_WooOrderMetaData_Key ON WooOrderMetaData ([CO], [Branch], [AppID], [OrderId]);

-- Line items of an order.
CREATE TABLE WooOrderLineItems (
  [RecID]       INT IDENTITY(1,1) NOT NULL PRIMARY KEY,
  [CO]          NVARCHAR(20) NOT NULL DEFAULT '',
  [Branch]      NVARCHAR(20) NOT NULL DEFAULT '',
  [AppID]       INT NOT NULL DEFAULT 0,
  [OrderId]     INT NOT NULL DEFAULT 0,
  [ID]          INT NOT NULL DEFAULT 0,
  [Name]        NVARCHAR(MAX) NOT NULL DEFAULT '',
  [ProductID]   INT NOT NULL DEFAULT 0,
  [VariationID] INT NOT NULL DEFAULT 0,
  [Quantity]    FLOAT NOT NULL DEFAULT 0,
  [TaxClass]    NVARCHAR(MAX) NOT NULL DEFAULT '',
  [SubTotal]    DECIMAL(18,6) NOT NULL DEFAULT 0,
  [SubTotalTax] DECIMAL(18,6) NOT NULL DEFAULT 0,
  [Total]       DECIMAL(18,6) NOT NULL DEFAULT 0,
  [TotalTax]    DECIMAL(18,6) NOT NULL DEFAULT 0,
  [SKU]         NVARCHAR(MAX) NOT NULL DEFAULT '',
  [Price]       DECIMAL(18,6) NOT NULL DEFAULT 0
);
CREATE INDEX IX_WooOrderLineItems_Key ON WooOrderLineItems ([CO], [Branch], [AppID], [OrderId]);

-- Taxes of line items and of fee lines (LineID is the item or fee id).
CREATE TABLE WooOrderLineTaxes (
  [RecID]            INT IDENTITY(1,1) NOT NULL PRIMARY KEY,
  [CO]               NVARCHAR(20) NOT NULL DEFAULT '',
  [Branch]           NVARCHAR(20) NOT NULL DEFAULT '',
  [AppID]            INT NOT NULL DEFAULT 0,
  [OrderId]          INT NOT NULL DEFAULT 0,
  [LineID]           INT NOT NULL DEFAULT 0,
  [TaxID]            INT NOT NULL DEFAULT 0,
  [RateCode]         NVARCHAR(MAX) NOT NULL DEFAULT '',
  [RateID]           NVARCHAR(MAX) NOT NULL DEFAULT '',
  [Label]            NVARCHAR(MAX) NOT NULL DEFAULT '',
  [Compound]         INT NOT NULL DEFAULT 0,
  [TaxTotal]         DECIMAL(18,6) NOT NULL DEFAULT 0,
  [ShippingTaxTotal] DECIMAL(18,6) NOT NULL DEFAULT 0
);
CREATE INDEX IX_WooOrderLineTaxes_Key ON WooOrderLineTaxes ([CO], [Branch], [AppID], [OrderId]);

-- Meta data of line items and of fee lines.
CREATE TABLE WooOrderLineMetaData (
  [RecID]     INT IDENTITY(1,1) NOT NULL PRIMARY KEY,
  [CO]        NVARCHAR(20) NOT NULL DEFAULT '',
  [Branch]    NVARCHAR(20) NOT NULL DEFAULT '',
  [AppID]     INT NOT NULL DEFAULT 0,
  [OrderId]   INT NOT NULL DEFAULT 0,
  [LineID]    INT NOT NULL DEFAULT 0,
  [MetaId]    INT NOT NULL DEFAULT 0,
  [MetaKey]   NVARCHAR(MAX) NOT NULL DEFAULT '',
  [MetaValue] NVARCHAR(MAX) NOT NULL DEFAULT ''
);
CREATE INDEX IX_WooOrderLineMetaData_Key ON WooOrderLineMetaData ([CO], [Branch], [AppID], [OrderId]);

-- Tax lines of an order.
CREATE TABLE WooOrderTaxLines (
  [RecID]            INT IDENTITY(1,1) NOT NULL PRIMARY KEY,
  [CO]               NVARCHAR(20) NOT NULL DEFAULT '',
  [Branch]           NVARCHAR(20) NOT NULL DEFAULT '',
  [AppID]            INT NOT NULL DEFAULT 0,
  [OrderId]          INT NOT NULL DEFAULT 0,
  [ID]               INT NOT NULL DEFAULT 0,
  [RateCode]         NVARCHAR(MAX) NOT NULL DEFAULT '',
  [RateID]           NVARCHAR(MAX) NOT NULL DEFAULT '',
  [Label]            NVARCHAR(MAX) NOT NULL DEFAULT '',
  [Compound]         INT NOT NULL DEFAULT 0,
  [TaxTotal]         DECIMAL(18,6) NOT NULL DEFAULT 0,
  [ShippingTaxTotal] DECIMAL(18,6) NOT NULL DEFAULT 0
);
CREATE INDEX IX_WooOrderTaxLines_Key ON WooOrderTaxLines ([CO], [Branch], [AppID], [OrderId]);

-- Shipping lines of an order.
CREATE TABLE WooOrderShippingLines (
  [RecID]       INT IDENTITY(1,1) NOT NULL PRIMARY KEY,
  [CO]          NVARCHAR(20) NOT NULL DEFAULT '',
  [Branch]      NVARCHAR(20) NOT NULL DEFAULT '',
  [AppID]       INT NOT NULL DEFAULT 0,
  [OrderId]     INT NOT NULL DEFAULT 0,
  [ID]          INT NOT NULL DEFAULT 0,
  [MethodTitle] NVARCHAR(MAX) NOT NULL DEFAULT '',
  [MethodID]    NVARCHAR(MAX) NOT NULL DEFAULT '',
  [Total]       DECIMAL(18,6) NOT NULL DEFAULT 0,
  [TotalTax]    DECIMAL(18,6) NOT NULL DEFAULT 0
);
CREATE INDEX IX_WooOrderShippingLines_Key ON WooOrderShippingLines ([CO], [Branch], [AppID], [OrderId]);

-- Taxes of shipping lines (LineID is the shipping line id).
CREATE TABLE WooOrderShippingTaxes (
  [RecID]            INT IDENTITY(1,1) NOT NULL PRIMARY KEY,
  [CO]               NVARCHAR(20) NOT NULL DEFAULT '',
  [Branch]           NVARCHAR(20) NOT NULL DEFAULT '',
  [AppID]            INT NOT NULL DEFAULT 0,
  [OrderId]          INT NOT NULL DEFAULT 0,
  [LineID]           INT NOT NULL DEFAULT 0,
  [TaxID]            INT NOT NULL DEFAULT 0,
  [RateCode]         NVARCHAR(MAX) NOT NULL DEFAULT '',
  [RateID]           NVARCHAR(MAX) NOT NULL DEFAULT '',
  [Label]            NVARCHAR(MAX) NOT NULL DEFAULT '',
  [Compound]         INT NOT NULL DEFAULT 0,
  [TaxTotal]         DECIMAL(18,6) NOT NULL DEFAULT 0,
  [ShippingTaxTotal] DECIMAL(18,6) NOT NULL DEFAULT 0
);
CREATE INDEX IX_WooOrderShippingTaxes_Key ON WooOrderShippingTaxes ([CO], [Branch], [AppID], [OrderId]);

-- Meta data of shipping lines.
CREATE TABLE WooOrderShippingMetaData (
  [RecID]      INT IDENTITY(1,1) NOT NULL PRIMARY KEY,
  [CO]         NVARCHAR(20) NOT NULL DEFAULT '',
  [Branch]     NVARCHAR(20) NOT NULL DEFAULT '',
  [AppID]      INT NOT NULL DEFAULT 0,
  [OrderId]    INT NOT NULL DEFAULT 0,
  [ShippingId] INT NOT NULL DEFAULT 0,
  [MetaId]     INT NOT NULL DEFAULT 0,
  [MetaKey]    NVARCHAR(MAX) NOT NULL DEFAULT '',
  [MetaValue]  NVARCHAR(MAX) NOT NULL DEFAULT ''
);
CREATE INDEX IX_WooOrderShippingMetaData_Key ON WooOrderShippingMetaData ([CO], [Branch], [AppID], [OrderId]);

-- Fee lines of an order.
CREATE TABLE WooOrderFeeLines (
  [RecID]     INT IDENTITY(1,1) NOT NULL PRIMARY KEY,
  [CO]        NVARCHAR(20) NOT NULL DEFAULT '',
  [Branch]    NVARCHAR(20) NOT NULL DEFAULT '',
  [AppID]     INT NOT NULL DEFAULT 0,
  [OrderId]   INT NOT NULL DEFAULT 0,
  [ID]        INT NOT NULL DEFAULT 0,
  [Name]      NVARCHAR(MAX) NOT NULL DEFAULT '',
  [TaxClass]  NVARCHAR(MAX) NOT NULL DEFAULT '',
  [TaxStatus] NVARCHAR(MAX) NOT NULL DEFAULT '',
  [Total]     DECIMAL(18,6) NOT NULL DEFAULT 0,
  [TotalTax]  DECIMAL(18,6) NOT NULL DEFAULT 0
);
CREATE INDEX IX_WooOrderFeeLines_Key ON WooOrderFeeLines ([CO], [Branch], [AppID], [OrderId]);

-- Coupon lines of an order.
CREATE TABLE WooOrderCouponLines (
  [RecID]       INT IDENTITY(1,1) NOT NULL PRIMARY KEY,
  [CO]          NVARCHAR(20) NOT NULL DEFAULT '',
  [Branch]      NVARCHAR(20) NOT NULL DEFAULT '',
  [AppID]       INT NOT NULL DEFAULT 0,
  [OrderId]     INT NOT NULL DEFAULT 0,
  [ID]          INT NOT NULL DEFAULT 0,
  [Code]        NVARCHAR(MAX) NOT NULL DEFAULT '',
  [Discount]    DECIMAL(18,6) NOT NULL DEFAULT 0,
  [DiscountTax] DECIMAL(18,6) NOT NULL DEFAULT 0
);
CREATE INDEX IX_WooOrderCouponLines_Key ON WooOrderCouponLines ([CO], [Branch], [AppID], [OrderId]);

-- Meta data of coupon lines.
CREATE TABLE WooOrderCouponMetaData (
  [RecID]      INT IDENTITY(1,1) NOT NULL PRIMARY KEY,
  [CO]         NVARCHAR(20) NOT NULL DEFAULT '',
  [Branch]     NVARCHAR(20) NOT NULL DEFAULT '',
  [AppID]      INT NOT NULL DEFAULT 0,
  [OrderId]    INT NOT NULL DEFAULT 0,
  [ItemId]     INT NOT NULL DEFAULT 0,
  [CouponCode] NVARCHAR(MAX) NOT NULL DEFAULT '',
  [MetaId]     INT NOT NULL DEFAULT 0,
  [MetaKey]    NVARCHAR(MAX) NOT NULL DEFAULT '',
  [MetaValue]  NVARCHAR(MAX) NOT NULL DEFAULT ''
);
CREATE INDEX IX_WooOrderCouponMetaData_Key ON WooOrderCouponMetaData ([CO], [Branch], [AppID], [OrderId]);

-- Refunds of an order.
CREATE TABLE WooOrderRefunds (
  [RecID]   INT IDENTITY(1,1) NOT NULL PRIMARY KEY,
  [CO]      NVARCHAR(20) NOT NULL DEFAULT '',
  [Branch]  NVARCHAR(20) NOT NULL DEFAULT '',
  [AppID]   INT NOT NULL DEFAULT 0,
  [OrderId] INT NOT NULL DEFAULT 0,
  [ID]      INT NOT NULL DEFAULT 0,
  [Reason]  NVARCHAR(MAX) NOT NULL DEFAULT '',
  [Total]   DECIMAL(18,6) NOT NULL DEFAULT 0
);
CREATE INDEX IX_WooOrderRefunds_Key ON WooOrderRefunds ([CO], [Branch], [AppID], [OrderId]);
