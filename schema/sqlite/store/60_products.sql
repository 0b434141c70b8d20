-- Store database: staging copy of the shop's products (delete-then-insert per
-- ERP item and application).

-- The shop's copy of a published product, one row per ERP item (stock code and link code).
CREATE TABLE WooProducts (
  [RecID]             INTEGER PRIMARY KEY AUTOINCREMENT,
  [AppId]             INTEGER NOT NULL DEFAULT 0,
  [StockCode]         TEXT NOT NULL DEFAULT '',
  [LinkCode]          TEXT NOT NULL DEFAULT '',
  [ProductId]         INTEGER NOT NULL DEFAULT 0,
  [Name]              TEXT NOT NULL DEFAULT '',
  [Slug]              TEXT NOT NULL DEFAULT '',
  [Permalink]         TEXT NOT NULL DEFAULT '',
  [DateCreated]       TEXT NOT NULL DEFAULT '',
  [DateCreatedGmt]    TEXT NOT NULL DEFAULT '',
  [DateModified]      TEXT NOT NULL DEFAULT '',
  [DateModifiedGmt]   TEXT NOT NULL DEFAULT '',
  [Type]              TEXT NOT NULL DEFAULT '',
  [Status]            TEXT NOT NULL DEFAULT '',
  [Featured]          INTEGER NOT NULL DEFAULT 0,
  [CatalogVisibility] TEXT NOT NULL DEFAULT '',
  [Description]       TEXT NOT NULL DEFAULT '',
  [ShortDescription]  TEXT NOT NULL DEFAULT '',
  [Sku]               TEXT NOT NULL DEFAULT '',
  [Price]             REAL NOT NULL DEFAULT 0,
  [RegularPrice]      REAL NOT NULL DEFAULT 0,
  [SalePrice]         REAL NOT NULL DEFAULT 0,
  [DateOnSaleFrom]    TEXT NOT NULL DEFAULT '',
  [DateOnSaleFromGmt] TEXT NOT NULL DEFAULT '',
  [DateOnSaleTo]      TEXT NOT NULL DEFAULT '',
  [DateOnSaleToGmt]   TEXT NOT NULL DEFAULT '',
  [PriceHtml]         TEXT NOT NULL DEFAULT '',
  [OnSale]            INTEGER NOT NULL DEFAULT 0,
  [Purchasable]       INTEGER NOT NULL DEFAULT 0,
  [TotalSales]        REAL NOT NULL DEFAULT 0,
  [Virtual]           INTEGER NOT NULL DEFAULT 0,
  [Downloadable]      INTEGER NOT NULL DEFAULT 0,
  [DownloadLimit]     INTEGER NOT NULL DEFAULT 0,
  [DownloadExpiry]    INTEGER NOT NULL DEFAULT 0,
  [ExternalUrl]       TEXT NOT NULL DEFAULT '',
  [ButtonText]        TEXT NOT NULL DEFAULT '',
  [TaxStatus]         TEXT NOT NULL DEFAULT '',
  [TaxClass]          TEXT NOT NULL DEFAULT '',
  [ManageStock]       INTEGER NOT NULL DEFAULT 0,
  [StockQuantity]     INTEGER NOT NULL DEFAULT 0,
  [StockStatus]       TEXT NOT NULL DEFAULT '',
  [Backorders]        TEXT NOT NULL DEFAULT '',
  [BackordersAllowed] INTEGER NOT NULL DEFAULT 0,
  [Backordered]       INTEGER NOT NULL DEFAULT 0,
  [SoldIndividually]  INTEGER NOT NULL DEFAULT 0,
  [Weight]            REAL NOT NULL DEFAULT 0,
  [Length]            REAL NOT NULL DEFAULT 0,
  [Width]             REAL NOT NULL DEFAULT 0,
  [Height]            REAL NOT NULL DEFAULT 0,
  [ShippingRequired]  INTEGER NOT NULL DEFAULT 0,
  [ShippingTaxable]   INTEGER NOT NULL DEFAULT 0,
  [ShippingClass]     TEXT NOT NULL DEFAULT '',
  [ShippingClassId]   INTEGER NOT NULL DEFAULT 0,
  [ReviewsAllowed]    INTEGER NOT NULL DEFAULT 0,
  [AverageRating]     REAL NOT NULL DEFAULT 0,
  [RatingCount]       INTEGER NOT NULL DEFAULT 0,
  [ParentId]          INTEGER NOT NULL DEFAULT 0,
  [PurchaseNote]      TEXT NOT NULL DEFAULT ''
);
CREATE INDEX IX_WooProducts_Key ON WooProducts ([AppId], [StockCode], [LinkCode]);

-- Related product ids of a product.
CREATE TABLE WooRelatedProducts (
  [RecID]     INTEGER PRIMARY KEY AUTOINCREMENT,
  [AppId]     INTEGER NOT NULL DEFAULT 0,
  [StockCode] TEXT NOT NULL DEFAULT '',
  [LinkCode]  TEXT NOT NULL DEFAULT '',
  [ProductId] INTEGER NOT NULL DEFAULT 0,
  [RelatedId] INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IX_WooRelatedProducts_Key ON WooRelatedProducts ([AppId], [StockCode], [LinkCode]);

-- Up-sell product ids of a product.
CREATE TABLE WooUpSellProducts (
  [RecID]     INTEGER PRIMARY KEY AUTOINCREMENT,
  [AppId]     INTEGER NOT NULL DEFAULT 0,
  [StockCode] TEXT NOT NULL DEFAULT '',
  [LinkCode]  TEXT NOT NULL DEFAULT '',
  [ProductId] INTEGER NOT NULL DEFAULT 0,
  [UpSellId]  INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IX_WooUpSellProducts_Key ON WooUpSellProducts ([AppId], [StockCode], [LinkCode]);

-- Cross-sell product ids of a product.
CREATE TABLE WooCrossSellProducts (
  [RecID]       INTEGER PRIMARY KEY AUTOINCREMENT,
  [AppId]       INTEGER NOT NULL DEFAULT 0,
  [StockCode]   TEXT NOT NULL DEFAULT '',
  [LinkCode]    TEXT NOT NULL DEFAULT '',
  [ProductId]   INTEGER NOT NULL DEFAULT 0,
  [CrossSellId] INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IX_WooCrossSellProducts_Key ON WooCrossSellProducts ([AppId], [StockCode], [LinkCode]);

-- Variation ids of a variable product.
CREATE TABLE WooVariationProducts (
  [RecID]       INTEGER PRIMARY KEY AUTOINCREMENT,
  [AppId]       INTEGER NOT NULL DEFAULT 0,
  [StockCode]   TEXT NOT NULL DEFAULT '',
  [LinkCode]    TEXT NOT NULL DEFAULT '',
  [ProductId]   INTEGER NOT NULL DEFAULT 0,
  [VariationId] INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IX_WooVariationProducts_Key ON WooVariationProducts ([AppId], [StockCode], [LinkCode]);

-- Grouped product ids of a product.
CREATE TABLE WooGroupedProducts (
  [RecID]     INTEGER PRIMARY KEY AUTOINCREMENT,
  [AppId]     INTEGER NOT NULL DEFAULT 0,
  [StockCode] TEXT NOT NULL DEFAULT '',
  [LinkCode]  TEXT NOT NULL DEFAULT '',
  [ProductId] INTEGER NOT NULL DEFAULT 0,
  [GroupedId] INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IX_WooGroupedProducts_Key ON WooGroupedProducts ([AppId], [StockCode], [LinkCode]);

-- Downloadable files of a product.
CREATE TABLE WooProductDownloads (
  [RecID]     INTEGER PRIMARY KEY AUTOINCREMENT,
  [AppId]     INTEGER NOT NULL DEFAULT 0,
  [StockCode] TEXT NOT NULL DEFAULT '',
  [LinkCode]  TEXT NOT NULL DEFAULT '',
  [ProductId] INTEGER NOT NULL DEFAULT 0,
  [FileID]    TEXT NOT NULL DEFAULT '',
  [Name]      TEXT NOT NULL DEFAULT '',
  [File]      TEXT NOT NULL DEFAULT ''
);
CREATE INDEX IX_WooProductDownloads_Key ON WooProductDownloads ([AppId], [StockCode], [LinkCode]);

-- Categories of a stock code (all its link codes share them).
CREATE TABLE WooProductCategories (
  [RecID]      INTEGER PRIMARY KEY AUTOINCREMENT,
  [AppId]      INTEGER NOT NULL DEFAULT 0,
  [StockCode]  TEXT NOT NULL DEFAULT '',
  [CategoryId] INTEGER NOT NULL DEFAULT 0,
  [Name]       TEXT NOT NULL DEFAULT '',
  [Slug]       TEXT NOT NULL DEFAULT ''
);
CREATE INDEX IX_WooProductCategories_Key ON WooProductCategories ([AppId], [StockCode]);

-- Tags of a product.
CREATE TABLE WooProductTags (
  [RecID]     INTEGER PRIMARY KEY AUTOINCREMENT,
  [AppId]     INTEGER NOT NULL DEFAULT 0,
  [StockCode] TEXT NOT NULL DEFAULT '',
  [LinkCode]  TEXT NOT NULL DEFAULT '',
  [ProductId] INTEGER NOT NULL DEFAULT 0,
  [TagId]     INTEGER NOT NULL DEFAULT 0,
  [Name]      TEXT NOT NULL DEFAULT '',
  [Slug]      TEXT NOT NULL DEFAULT ''
);
CREATE INDEX IX_WooProductTags_Key ON WooProductTags ([AppId], [StockCode], [LinkCode]);

-- Images of a product.
CREATE TABLE WooProductImages (
  [RecID]           INTEGER PRIMARY KEY AUTOINCREMENT,
  [AppId]           INTEGER NOT NULL DEFAULT 0,
  [StockCode]       TEXT NOT NULL DEFAULT '',
  [LinkCode]        TEXT NOT NULL DEFAULT '',
  [ProductId]       INTEGER NOT NULL DEFAULT 0,
  [ImgId]           INTEGER NOT NULL DEFAULT 0,
  [DateCreated]     TEXT NOT NULL DEFAULT '',
  [DateCreatedGmt]  TEXT NOT NULL DEFAULT '',
  [DateModified]    TEXT NOT NULL DEFAULT '',
  [DateModifiedGmt] TEXT NOT NULL DEFAULT '',
  [Src]             TEXT NOT NULL DEFAULT '',
  [Name]            TEXT NOT NULL DEFAULT '',
  [Alt]             TEXT NOT NULL DEFAULT ''
);
CREATE INDEX IX_WooProductImages_Key ON WooProductImages ([AppId], [StockCode], [LinkCode]);

-- Attributes of a variation; Options is the options joined with commas (NULL when none).
CREATE TABLE WooProductAttributes (
  [RecID]       INTEGER PRIMARY KEY AUTOINCREMENT,
  [AppId]       INTEGER NOT NULL DEFAULT 0,
  [StockCode]   TEXT NOT NULL DEFAULT '',
  [LinkCode]    TEXT NOT NULL DEFAULT '',
  [ProductId]   INTEGER NOT NULL DEFAULT 0,
  [AttributeId] INTEGER NOT NULL DEFAULT 0,
  [Position]    INTEGER NOT NULL DEFAULT 0,
  [Visible]     INTEGER NOT NULL DEFAULT 0,
  [Variation]   INTEGER NOT NULL DEFAULT 0,
  [Options]     TEXT NULL
);
CREATE INDEX IX_WooProductAttributes_Key ON WooProductAttributes ([AppId], [StockCode], [LinkCode]);

-- One row per attribute option of a variation, with the shop's term id and whether it is a default.
CREATE TABLE WooProductAttributeTerms (
  [RecID]       INTEGER PRIMARY KEY AUTOINCREMENT,
  [AppId]       INTEGER NOT NULL DEFAULT 0,
  [StockCode]   TEXT NOT NULL DEFAULT '',
  [LinkCode]    TEXT NOT NULL DEFAULT '',
  [ProductId]   INTEGER NOT NULL DEFAULT 0,
  [AttributeId] INTEGER NOT NULL DEFAULT 0,
  [TermId]      INTEGER NOT NULL DEFAULT 0,
  [IsDefault]   INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IX_WooProductAttributeTerms_Key ON WooProductAttributeTerms ([AppId], [StockCode], [LinkCode]);

-- Default attributes of a variation.
CREATE TABLE WooProductDefaultAttributes (
  [RecID]       INTEGER PRIMARY KEY AUTOINCREMENT,
  [AppId]       INTEGER NOT NULL DEFAULT 0,
  [StockCode]   TEXT NOT NULL DEFAULT '',
  [LinkCode]    TEXT NOT NULL DEFAULT '',
  [ProductId]   INTEGER NOT NULL DEFAULT 0,
  [AttributeId] INTEGER NOT NULL DEFAULT 0,
  [Name]        TEXT NOT NULL DEFAULT '',
  [Option]      TEXT NOT NULL DEFAULT ''
);
CREATE INDEX IX_WooProductDefaultAttributes_Key ON WooProductDefaultAttributes ([AppId], [StockCode], [LinkCode]);

-- Meta data of a product.
CREATE TABLE WooProductMetaData (
  [RecID]     INTEGER PRIMARY KEY AUTOINCREMENT,
  [AppId]     INTEGER NOT NULL DEFAULT 0,
  [StockCode] TEXT NOT NULL DEFAULT '',
  [LinkCode]  TEXT NOT NULL DEFAULT '',
  [ProductId] INTEGER NOT NULL DEFAULT 0,
  [MetaID]    INTEGER NOT NULL DEFAULT 0,
  [MetaKey]   TEXT NOT NULL DEFAULT '',
  [MetaValue] TEXT NOT NULL DEFAULT ''
);
CREATE INDEX IX_WooProductMetaData_Key ON WooProductMetaData ([AppId], [StockCode], [LinkCode]);

-- Reviews of a product (cleared with the product; the service writes none).
CREATE TABLE WooProductReviews (
  [RecID]         INTEGER PRIMARY KEY AUTOINCREMENT,
  [AppId]         INTEGER NOT NULL DEFAULT 0,
  [StockCode]     TEXT NOT NULL DEFAULT '',
  [LinkCode]      TEXT NOT NULL DEFAULT '',
  [ProductId]     INTEGER NOT NULL DEFAULT 0,
  [ReviewId]      INTEGER NOT NULL DEFAULT 0,
  [Reviewer]      TEXT NOT NULL DEFAULT '',
  [ReviewerEmail] TEXT NOT NULL DEFAULT '',
  [Review]        TEXT NOT NULL DEFAULT '',
  [Rating]        INTEGER NOT NULL DEFAULT 0,
  [DateCreated]   TEXT NOT NULL DEFAULT ''
);
CREATE INDEX IX_WooProductReviews_Key ON WooProductReviews ([AppId], [StockCode], [LinkCode]);
