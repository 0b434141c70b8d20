-- Store database: staging copy of the shop's products (delete-then-insert per
-- ERP item and application). Texts are NVARCHAR(MAX): the shop's values are
-- never cut. Amounts are DECIMAL with the six decimals the shop may send.

-- The shop's copy of a published product, one row per ERP item (stock code and link code).
CREATE TABLE WooProducts (
  [RecID]             INT IDENTITY(1,1) NOT NULL PRIMARY KEY,
  [AppId]             INT NOT NULL DEFAULT 0,
  [StockCode]         NVARCHAR(100) NOT NULL DEFAULT '',
  [LinkCode]          NVARCHAR(100) NOT NULL DEFAULT '',
  [ProductId]         INT NOT NULL DEFAULT 0,
  [Name]              NVARCHAR(MAX) NOT NULL DEFAULT '',
  [Slug]              NVARCHAR(MAX) NOT NULL DEFAULT '',
  [Permalink]         NVARCHAR(MAX) NOT NULL DEFAULT '',
  [DateCreated]       NVARCHAR(MAX) NOT NULL DEFAULT '',
  [DateCreatedGmt]    NVARCHAR(MAX) NOT NULL DEFAULT '',
  [DateModified]      NVARCHAR(MAX) NOT NULL DEFAULT '',
  [DateModifiedGmt]   NVARCHAR(MAX) NOT NULL DEFAULT '',
  [Type]              NVARCHAR(MAX) NOT NULL DEFAULT '',
  [Status]            NVARCHAR(MAX) NOT NULL DEFAULT '',
  [Featured]          INT NOT NULL DEFAULT 0,
  [CatalogVisibility] NVARCHAR(MAX) NOT NULL DEFAULT '',
  [Description]       NVARCHAR(MAX) NOT NULL DEFAULT '',
  [ShortDescription]  NVARCHAR(MAX) NOT NULL DEFAULT '',
  [Sku]               NVARCHAR(MAX) NOT NULL DEFAULT '',
  [Price]             DECIMAL(18,6) NOT NULL DEFAULT 0,
  [RegularPrice]      DECIMAL(18,6) NOT NULL DEFAULT 0,
  [SalePrice]         DECIMAL(18,6) NOT NULL DEFAULT 0,
  [DateOnSaleFrom]    NVARCHAR(MAX) NOT NULL DEFAULT '',
  [DateOnSaleFromGmt] NVARCHAR(MAX) NOT NULL DEFAULT '',
  [DateOnSaleTo]      NVARCHAR(MAX) NOT NULL DEFAULT '',
  [DateOnSaleToGmt]   NVARCHAR(MAX) NOT NULL DEFAULT '',
  [PriceHtml]         NVARCHAR(MAX) NOT NULL DEFAULT '',
  [OnSale]            INT NOT NULL DEFAULT 0,
  [Purchasable]       INT NOT NULL DEFAULT 0,
  [TotalSales]        FLOAT NOT NULL DEFAULT 0,
  [Virtual]           INT NOT NULL DEFAULT 0,
  [Downloadable]      INT NOT NULL DEFAULT 0,
  [DownloadLimit]     INT NOT NULL DEFAULT 0,
  [DownloadExpiry]    INT NOT NULL DEFAULT 0,
  [ExternalUrl]       NVARCHAR(MAX) NOT NULL DEFAULT '',
  [ButtonText]        NVARCHAR(MAX) NOT NULL DEFAULT '',
  [TaxStatus]         NVARCHAR(MAX) NOT NULL DEFAULT '',
  [TaxClass]          NVARCHAR(MAX) NOT NULL DEFAULT '',
  [ManageStock]       INT NOT NULL DEFAULT 0,
  [StockQuantity]     INT NOT NULL DEFAULT 0,
  [StockStatus]       NVARCHAR(MAX) NOT NULL DEFAULT '',
  [Backorders]        NVARCHAR(MAX) NOT NULL DEFAULT '',
  [BackordersAllowed] INT NOT NULL DEFAULT 0,
  [Backordered]       INT NOT NULL DEFAULT 0,
  [SoldIndividually]  INT NOT NULL DEFAULT 0,
  [Weight]            FLOAT NOT NULL DEFAULT 0,
  [Length]            FLOAT NOT NULL DEFAULT 0,
  [Width]             FLOAT NOT NULL DEFAULT 0,
  [Height]            FLOAT NOT NULL DEFAULT 0,
  [ShippingRequired]  INT NOT NULL DEFAULT 0,
  [ShippingTaxable]   INT NOT NULL DEFAULT 0,
  [ShippingClass]     NVARCHAR(MAX) NOT NULL DEFAULT '',
  [ShippingClassId]   INT NOT NULL DEFAULT 0,
  [ReviewsAllowed]    INT NOT NULL DEFAULT 0,
  [AverageRating]     FLOAT NOT NULL DEFAULT 0,
  [RatingCount]       INT NOT NULL DEFAULT 0,
  [ParentId]          INT NOT NULL DEFAULT 0,
  [PurchaseNote]      NVARCHAR(MAX) NOT NULL DEFAULT ''
);
CREATE INDEX IX_WooProducts_Key ON WooProducts ([AppId], [StockCode], [LinkCode]);

-- Related product ids of a product.
CREATE TABLE WooRelatedProducts (
  [RecID]     INT IDENTITY(1,1) NOT NULL PRIMARY KEY,
  [AppId]     INT NOT NULL DEFAULT 0,
  [StockCode] NVARCHAR(100) NOT NULL DEFAULT '',
  [LinkCode]  NVARCHAR(100) NOT NULL DEFAULT '',
  [ProductId] INT NOT NULL DEFAULT 0,
  [RelatedId] INT NOT NULL DEFAULT 0
);
CREATE INDEX IX_WooRelatedProducts_Key ON WooRelatedProducts ([AppId], [StockCode], [LinkCode]);

-- Up-sell product ids of a product.
CREATE TABLE WooUpSellProducts (
  [RecID]     INT IDENTITY(1,1) NOT NULL PRIMARY KEY,
  [AppId]     INT NOT NULL DEFAULT 0,
  [StockCode] NVARCHAR(100) NOT NULL DEFAULT '',
  [LinkCode]  NVARCHAR(100) NOT NULL DEFAULT '',
  [ProductId] INT NOT NULL DEFAULT 0,
  [UpSellId]  INT NOT NULL DEFAULT 0
);
CREATE INDEX IX_WooUpSellProducts_Key ON WooUpSellProducts ([AppId], [StockCode], [LinkCode]);

-- Cross-sell product ids of a product.
CREATE TABLE WooCrossSellProducts (
  [RecID]       INT IDENTITY(1,1) NOT NULL PRIMARY KEY,
  [AppId]       INT NOT NULL DEFAULT 0,
  [StockCode]   NVARCHAR(100) NOT NULL DEFAULT '',
  [LinkCode]    NVARCHAR(100) NOT NULL DEFAULT '',
  [ProductId]   INT NOT NULL DEFAULT 0,
  [CrossSellId] INT NOT NULL DEFAULT 0
);
CREATE INDEX IX_WooCrossSellProducts_Key ON WooCrossSellProducts ([AppId], [StockCode], [LinkCode]);

-- Variation ids of a variable product.
CREATE TABLE WooVariationProducts (
  [RecID]       INT IDENTITY(1,1) NOT NULL PRIMARY KEY,
  [AppId]       INT NOT NULL DEFAULT 0,
  [StockCode]   NVARCHAR(100) NOT NULL DEFAULT '',
  [LinkCode]    NVARCHAR(100) NOT NULL DEFAULT '',
  [ProductId]   INT NOT NULL DEFAULT 0,
  [VariationId] INT NOT NULL DEFAULT 0
);
CREATE INDEX IX_WooVariationProducts_Key ON WooVariationProducts ([AppId], [StockCode], [LinkCode]);

-- Grouped product ids of a product.
CREATE TABLE WooGroupedProducts (
  [RecID]     INT IDENTITY(1,1) NOT NULL PRIMARY KEY,
  [AppId]     INT NOT NULL DEFAULT 0,
  [StockCode] NVARCHAR(100) NOT NULL DEFAULT '',
  [LinkCode]  NVARCHAR(100) NOT NULL DEFAULT '',
  [ProductId] INT NOT NULL DEFAULT 0,
  [GroupedId] INT NOT NULL DEFAULT 0
);
CREATE INDEX IX_WooGroupedProducts_Key ON WooGroupedProducts ([AppId], [StockCode], [LinkCode]);

-- Downloadable files of a product.
CREATE TABLE WooProductDownloads (
  [RecID]     INT IDENTITY(1,1) NOT NULL PRIMARY KEY,
  [AppId]     INT NOT NULL DEFAULT 0,
  [StockCode] NVARCHAR(100) NOT NULL DEFAULT '',
  [LinkCode]  NVARCHAR(100) NOT NULL DEFAULT '',
  [ProductId] INT NOT NULL DEFAULT 0,
  [FileID]    NVARCHAR(MAX) NOT NULL DEFAULT '',
  [Name]      NVARCHAR(MAX) NOT NULL DEFAULT '',
  [File]      NVARCHAR(MAX) NOT NULL DEFAULT ''
);
CREATE INDEX IX_WooProductDownloads_Key ON WooProductDownloads ([AppId], [StockCode], [LinkCode]);

-- Categories of a stock code (all its link codes share them).
CREATE TABLE WooProductCategories (
  [RecID]      INT IDENTITY(1,1) NOT NULL PRIMARY KEY,
  [AppId]      INT NOT NULL DEFAULT 0,
  [StockCode]  NVARCHAR(100) NOT NULL DEFAULT '',
  [CategoryId] INT NOT NULL DEFAULT 0,
  [Name]       NVARCHAR(MAX) NOT NULL DEFAULT '',
  [Slug]       NVARCHAR(MAX) NOT NULL DEFAULT ''
);
CREATE INDEX IX_WooProductCategories_Key ON WooProductCategories ([AppId], [StockCode]);

-- Tags of a product.
CREATE TABLE WooProductTags (
  [RecID]     INT IDENTITY(1,1) NOT NULL PRIMARY KEY,
  [AppId]     INT NOT NULL DEFAULT 0,
  [StockCode] NVARCHAR(100) NOT NULL DEFAULT '',
  [LinkCode]  NVARCHAR(100) NOT NULL DEFAULT '',
  [ProductId] INT NOT NULL DEFAULT 0,
  [TagId]     INT NOT NULL DEFAULT 0,
  [Name]      NVARCHAR(MAX) NOT NULL DEFAULT '',
  [Slug]      NVARCHAR(MAX) NOT NULL DEFAULT ''
);
CREATE INDEX IX_WooProductTags_Key ON WooProductTags ([AppId], [StockCode], [LinkCode]);

-- Images of a product.
CREATE TABLE WooProductImages (
  [RecID]           INT IDENTITY(1,1) NOT NULL PRIMARY KEY,
  [AppId]           INT NOT NULL DEFAULT 0,
  [StockCode]       NVARCHAR(100) NOT NULL DEFAULT '',
  [LinkCode]        NVARCHAR(100) NOT NULL DEFAULT '',
  [ProductId]       INT NOT NULL DEFAULT 0,
  [ImgId]           INT NOT NULL DEFAULT 0,
  [DateCreated]     NVARCHAR(MAX) NOT NULL DEFAULT '',
  [DateCreatedGmt]  NVARCHAR(MAX) NOT NULL DEFAULT '',
  [DateModified]    NVARCHAR(MAX) NOT NULL DEFAULT '',
  [DateModifiedGmt] NVARCHAR(MAX) NOT NULL DEFAULT '',
  [Src]             NVARCHAR(MAX) NOT NULL DEFAULT '',
  [Name]            NVARCHAR(MAX) NOT NULL DEFAULT '',
  [Alt]             NVARCHAR(MAX) NOT NULL DEFAULT ''
);
CREATE INDEX IX_WooProductImages_Key ON WooProductImages ([AppId], [StockCode], [LinkCode]);

-- Attributes of a variation; Options is the options joined with commas (NULL when none).
CREATE TABLE WooProductAttributes (
  [RecID]       INT IDENTITY(1,1) NOT NULL PRIMARY KEY,
  [AppId]       INT NOT NULL DEFAULT 0,
  [StockCode]   NVARCHAR(100) NOT NULL DEFAULT '',
  [LinkCode]    NVARCHAR(100) NOT NULL DEFAULT '',
  [ProductId]   INT NOT NULL DEFAULT 0,
  [AttributeId] INT NOT NULL DEFAULT 0,
  [Position]    INT NOT NULL DEFAULT 0,
  [Visible]     INT NOT NULL DEFAULT 0,
  [Variation]   INT NOT NULL DEFAULT 0,
  [Options]     NVARCHAR(MAX) NULL
);
CREATE INDEX IX_WooProductAttributes_Key ON WooProductAttributes ([AppId], [StockCode], [LinkCode]);

-- One row per attribute option of a variation, with the shop's term id and whether it is a default.
CREATE TABLE WooProductAttributeTerms (
  [RecID]       INT IDENTITY(1,1) NOT NULL PRIMARY KEY,
  [AppId]       INT NOT NULL DEFAULT 0,
  [StockCode]   NVARCHAR(100) NOT NULL DEFAULT '',
  [LinkCode]    NVARCHAR(100) NOT NULL DEFAULT '',
  [ProductId]   INT NOT NULL DEFAULT 0,
  [AttributeId] INT NOT NULL DEFAULT 0,
  [TermId]      INT NOT NULL DEFAULT 0,
  [IsDefault]   INT NOT NULL DEFAULT 0
);
CREATE INDEX IX_WooProductAttributeTerms_Key ON WooProductAttributeTerms ([AppId], [StockCode], [LinkCode]);

-- Default attributes of a variation.
CREATE TABLE WooProductDefaultAttributes (
  [RecID]       INT IDENTITY(1,1) NOT NULL PRIMARY KEY,
  [AppId]       INT NOT NULL DEFAULT 0,
  [StockCode]   NVARCHAR(100) NOT NULL DEFAULT '',
  [LinkCode]    NVARCHAR(100) NOT NULL DEFAULT '',
  [ProductId]   INT NOT NULL DEFAULT 0,
  [AttributeId] INT NOT NULL DEFAULT 0,
  [Name]        NVARCHAR(MAX) NOT NULL DEFAULT '',
  [Option]      NVARCHAR(MAX) NOT NULL DEFAULT ''
);
CREATE INDEX IX_WooProductDefaultAttributes_Key ON WooProductDefaultAttributes ([AppId], [StockCode], [LinkCode]);

-- Meta data of a product.
CREATE TABLE WooProductMetaData (
  [RecID]     INT IDENTITY(1,1) NOT NULL PRIMARY KEY,
  [AppId]     INT NOT NULL DEFAULT 0,
  [StockCode] NVARCHAR(100) NOT NULL DEFAULT '',
  [LinkCode]  NVARCHAR(100) NOT NULL DEFAULT '',
  [ProductId] INT NOT NULL DEFAULT 0,
  [MetaID]    INT NOT NULL DEFAULT 0,
  [MetaKey]   NVARCHAR(MAX) NOT NULL DEFAULT '',
  [MetaValue] NVARCHAR(MAX) NOT NULL DEFAULT ''
);
CREATE INDEX IX_WooProductMetaData_Key ON WooProductMetaData ([AppId], [StockCode], [LinkCode]);

-- Reviews of a product (cleared with the product; the service writes none).
CREATE TABLE WooProductReviews (
  [RecID]         INT IDENTITY(1,1) NOT NULL PRIMARY KEY,
  [AppId]         INT NOT NULL DEFAULT 0,
  [StockCode]     NVARCHAR(100) NOT NULL DEFAULT '',
  [LinkCode]      NVARCHAR(100) NOT NULL DEFAULT '',
  [ProductId]     INT NOT NULL DEFAULT 0,
  [ReviewId]      INT NOT NULL DEFAULT 0,
  [Reviewer]      NVARCHAR(MAX) NOT NULL DEFAULT '',
  [ReviewerEmail] NVARCHAR(MAX) NOT NULL DEFAULT '',
  [Review]        NVARCHAR(MAX) NOT NULL DEFAULT '',
  [Rating]        INT NOT NULL DEFAULT 0,
  [DateCreated]   NVARCHAR(MAX) NOT NULL DEFAULT ''
);
CREATE INDEX IX_WooProductReviews_Key ON WooProductReviews ([AppId], [StockCode], [LinkCode]);
