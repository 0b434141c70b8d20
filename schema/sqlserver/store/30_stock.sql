-- Store database: stock items, selling prices, stock balances, the meta
-- fields published with an item and the item's pictures.

-- One row per stock item of a company and branch. StockType "P" is the
-- parent of an item with variants, "C" one of its children (told apart by
-- LinkCode); any other type is a plain item with an empty LinkCode.
CREATE TABLE STKMaster (
  RecID          INT IDENTITY(1,1) NOT NULL PRIMARY KEY,
  CO             NVARCHAR(10) NOT NULL DEFAULT '',
  Branch         NVARCHAR(10) NOT NULL DEFAULT '',
  StockCode      NVARCHAR(25) NOT NULL DEFAULT '',
  LinkCode       NVARCHAR(25) NOT NULL DEFAULT '',
  StockType      NVARCHAR(1) NOT NULL DEFAULT 'S',
  Status         NVARCHAR(1) NOT NULL DEFAULT 'A',
  Description1   NVARCHAR(100) NOT NULL DEFAULT '',
  Description2   NVARCHAR(100) NOT NULL DEFAULT '',
  Descriptions   NVARCHAR(1000) NOT NULL DEFAULT '',
  Notes          NVARCHAR(4000) NOT NULL DEFAULT '',
  Barcode        NVARCHAR(25) NOT NULL DEFAULT '',
  DeptCode       NVARCHAR(10) NOT NULL DEFAULT '',
  SubDept        NVARCHAR(10) NOT NULL DEFAULT '',
  VATCode        NVARCHAR(5) NOT NULL DEFAULT 'S',
  TileItem       NVARCHAR(1) NOT NULL DEFAULT 'N',
  TileSize       NVARCHAR(20) NOT NULL DEFAULT '',
  TileGrade      NVARCHAR(10) NOT NULL DEFAULT '',
  Variant        NVARCHAR(20) NOT NULL DEFAULT '',
  SaleGroup      NVARCHAR(10) NOT NULL DEFAULT '',
  PackSize       NVARCHAR(20) NOT NULL DEFAULT '',
  SerialTrack    NVARCHAR(1) NOT NULL DEFAULT 'N',
  Units          INT NOT NULL DEFAULT 1,
  QtyDecimal     INT NOT NULL DEFAULT 0,
  CostDecimal    INT NOT NULL DEFAULT 2,
  SellDecimal    INT NOT NULL DEFAULT 2,
  CasePall       INT NOT NULL DEFAULT 0,
  PackCase       INT NOT NULL DEFAULT 0,
  Weight         DECIMAL(18,4) NOT NULL DEFAULT 0,
  Sqmbox         DECIMAL(18,4) NOT NULL DEFAULT 0,
  ItemLength     DECIMAL(18,4) NOT NULL DEFAULT 0,
  ItemBreadth    DECIMAL(18,4) NOT NULL DEFAULT 0,
  ItemHeight     DECIMAL(18,4) NOT NULL DEFAULT 0,
  LastCostExcl   DECIMAL(18,4) NOT NULL DEFAULT 0,
  LastCostIncl   DECIMAL(18,4) NOT NULL DEFAULT 0,
  AvgCostExcl    DECIMAL(18,4) NOT NULL DEFAULT 0,
  AvgCostIncl    DECIMAL(18,4) NOT NULL DEFAULT 0,
  BaseCostExcl   DECIMAL(18,4) NOT NULL DEFAULT 0,
  BaseCostIncl   DECIMAL(18,4) NOT NULL DEFAULT 0,
  ListCostExcl   DECIMAL(18,4) NOT NULL DEFAULT 0,
  ListCostIncl   DECIMAL(18,4) NOT NULL DEFAULT 0,
  RebateLastExcl DECIMAL(18,4) NOT NULL DEFAULT 0,
  RebateAvgExcl  DECIMAL(18,4) NOT NULL DEFAULT 0,
  OnlineRange    NVARCHAR(1) NOT NULL DEFAULT 'N',
  DTODate        NVARCHAR(10) NOT NULL DEFAULT '',
  DTOTime        NVARCHAR(8) NOT NULL DEFAULT '',
  DTOUser        NVARCHAR(20) NOT NULL DEFAULT '',
  DTOMacID       NVARCHAR(20) NOT NULL DEFAULT ''
);
CREATE UNIQUE INDEX STKMaster_Item ON STKMaster (CO, Branch, StockCode, LinkCode);
CREATE INDEX STKMaster_Link ON STKMaster (CO, Branch, LinkCode);

-- Selling prices of an item under a price code, each valid from FromDate
-- to ToDate ("yyyy/mm/dd"; an empty ToDate is open-ended).
CREATE TABLE STKPrice (
  RecID      INT IDENTITY(1,1) NOT NULL PRIMARY KEY,
  CO         NVARCHAR(10) NOT NULL DEFAULT '',
  Branch     NVARCHAR(10) NOT NULL DEFAULT '',
  StockCode  NVARCHAR(25) NOT NULL DEFAULT '',
  LinkCode   NVARCHAR(25) NOT NULL DEFAULT '',
  PriceCode  NVARCHAR(10) NOT NULL DEFAULT '',
  FromDate   NVARCHAR(10) NOT NULL DEFAULT '',
  ToDate     NVARCHAR(10) NOT NULL DEFAULT '',
  Excl       DECIMAL(18,4) NOT NULL DEFAULT 0,
  Incl       DECIMAL(18,4) NOT NULL DEFAULT 0,
  MUP        DECIMAL(18,4) NOT NULL DEFAULT 0,
  GP         DECIMAL(18,4) NOT NULL DEFAULT 0,
  DiscP      DECIMAL(18,4) NOT NULL DEFAULT 0,
  DiscV      DECIMAL(18,4) NOT NULL DEFAULT 0,
  MaxDiscP   DECIMAL(18,4) NOT NULL DEFAULT 0,
  MaxDiscV   DECIMAL(18,4) NOT NULL DEFAULT 0,
  DefaultMUP DECIMAL(18,4) NOT NULL DEFAULT 0,
  DefaultGP  DECIMAL(18,4) NOT NULL DEFAULT 0,
  PriceRule  NVARCHAR(10) NOT NULL DEFAULT '',
  Rounding   NVARCHAR(10) NOT NULL DEFAULT '',
  DTODate    NVARCHAR(10) NOT NULL DEFAULT '',
  DTOTime    NVARCHAR(8) NOT NULL DEFAULT '',
  DTOUser    NVARCHAR(20) NOT NULL DEFAULT '',
  DTOMacID   NVARCHAR(20) NOT NULL DEFAULT ''
);
CREATE INDEX STKPrice_Item ON STKPrice (CO, Branch, StockCode, LinkCode, PriceCode);

-- Stock balances of a stock code per branch and warehouse.
CREATE TABLE STKBalance (
  RecID       INT IDENTITY(1,1) NOT NULL PRIMARY KEY,
  CO          NVARCHAR(10) NOT NULL DEFAULT '',
  Branch      NVARCHAR(10) NOT NULL DEFAULT '',
  StockCode   NVARCHAR(25) NOT NULL DEFAULT '',
  WH          NVARCHAR(5) NOT NULL DEFAULT '',
  Onhand      DECIMAL(18,4) NOT NULL DEFAULT 0,
  PurOrder    DECIMAL(18,4) NOT NULL DEFAULT 0,
  SalesOrder  DECIMAL(18,4) NOT NULL DEFAULT 0,
  Dispatch    DECIMAL(18,4) NOT NULL DEFAULT 0,
  Laybye      DECIMAL(18,4) NOT NULL DEFAULT 0,
  Consignment DECIMAL(18,4) NOT NULL DEFAULT 0,
  InTransit   DECIMAL(18,4) NOT NULL DEFAULT 0,
  DTODate     NVARCHAR(10) NOT NULL DEFAULT '',
  DTOTime     NVARCHAR(8) NOT NULL DEFAULT '',
  DTOUser     NVARCHAR(20) NOT NULL DEFAULT '',
  DTOMacID    NVARCHAR(20) NOT NULL DEFAULT ''
);
CREATE UNIQUE INDEX STKBalance_Item ON STKBalance (CO, Branch, StockCode, WH);

-- The meta fields published with every stock item of a company: the value
-- of column FieldName of table TableName for the item in Branch, sent under
-- the meta key MetaField. A row with a location slug also names a stock
-- location ("Onhand" rows give that location's quantity).
CREATE TABLE SysMetaData (
  RecID           INT IDENTITY(1,1) NOT NULL PRIMARY KEY,
  CO              NVARCHAR(10) NOT NULL DEFAULT '',
  MetaType        NVARCHAR(10) NOT NULL DEFAULT '',
  Branch          NVARCHAR(10) NOT NULL DEFAULT '',
  TableName       NVARCHAR(50) NOT NULL DEFAULT '',
  FieldName       NVARCHAR(50) NOT NULL DEFAULT '',
  MetaField       NVARCHAR(100) NOT NULL DEFAULT '',
  MetaDescription NVARCHAR(100) NOT NULL DEFAULT '',
  LocSlug         NVARCHAR(100) NOT NULL DEFAULT '',
  LocName         NVARCHAR(100) NOT NULL DEFAULT ''
);
CREATE INDEX SysMetaData_Type ON SysMetaData (CO, MetaType);

-- Pictures of a stock item. Uploaded is "Y" once the picture is on the
-- shop's web server under Src.
CREATE TABLE STKMstImages (
  RecID     INT IDENTITY(1,1) NOT NULL PRIMARY KEY,
  CO        NVARCHAR(10) NOT NULL DEFAULT '',
  StockCode NVARCHAR(25) NOT NULL DEFAULT '',
  LinkCode  NVARCHAR(25) NOT NULL DEFAULT '',
  ImageNo   INT NOT NULL DEFAULT 0,
  ImageData VARBINARY(MAX) NULL,
  Name      NVARCHAR(100) NOT NULL DEFAULT '',
  ImageType NVARCHAR(10) NOT NULL DEFAULT '',
  Uploaded  NVARCHAR(1) NOT NULL DEFAULT 'N',
  Src       NVARCHAR(500) NOT NULL DEFAULT '',
  DTODate   NVARCHAR(10) NOT NULL DEFAULT '',
  DTOTime   NVARCHAR(8) NOT NULL DEFAULT '',
  DTOUser   NVARCHAR(20) NOT NULL DEFAULT '',
  DTOMacID  NVARCHAR(20) NOT NULL DEFAULT ''
);
CREATE INDEX STKMstImages_Item ON STKMstImages (CO, StockCode, LinkCode, Uploaded);
