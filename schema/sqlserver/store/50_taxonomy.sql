-- The shop's product taxonomy mirrored per application (AppID) and shop id.
IF OBJECT_ID(N'dbo.WooAttributes', N'U') IS NULL
CREATE TABLE dbo.WooAttributes (
  RecID        INT IDENTITY(1,1) NOT NULL CONSTRAINT PK_WooAttributes PRIMARY KEY,
  AppID        INT NOT NULL,
  AttributeId  INT NOT NULL,
  Name         NVARCHAR(200) NOT NULL CONSTRAINT DF_WooAttributes_Name DEFAULT N'',
  Slug         NVARCHAR(200) NOT NULL CONSTRAINT DF_WooAttributes_Slug DEFAULT N'',
  Type         NVARCHAR(50) NOT NULL CONSTRAINT DF_WooAttributes_Type DEFAULT N'',
  OrderBy      NVARCHAR(50) NOT NULL CONSTRAINT DF_WooAttributes_OrderBy DEFAULT N'',
  HasArchives  INT NOT NULL CONSTRAINT DF_WooAttributes_HasArchives DEFAULT 0,
  CONSTRAINT UX_WooAttributes UNIQUE (AppID, AttributeId)
);
GO

IF OBJECT_ID(N'dbo.WooAttributeTerms', N'U') IS NULL
CREATE TABLE dbo.WooAttributeTerms (
  RecID        INT IDENTITY(1,1) NOT NULL CONSTRAINT PK_WooAttributeTerms PRIMARY KEY,
  AppID        INT NOT NULL,
  AttributeId  INT NOT NULL CONSTRAINT DF_WooAttributeTerms_AttributeId DEFAULT 0,
  TermId       INT NOT NULL,
  Name         NVARCHAR(200) NOT NULL CONSTRAINT DF_WooAttributeTerms_Name DEFAULT N'',
  Slug         NVARCHAR(200) NOT NULL CONSTRAINT DF_WooAttributeTerms_Slug DEFAULT N'',
  Description  NVARCHAR(MAX) NOT NULL CONSTRAINT DF_WooAttributeTerms_Description DEFAULT N'',
  MenuOrder    INT NOT NULL CONSTRAINT DF_WooAttributeTerms_MenuOrder DEFAULT 0,
  Count        INT NOT NULL CONSTRAINT DF_WooAttributeTerms_Count DEFAULT 0,
  CONSTRAINT UX_WooAttributeTerms UNIQUE (AppID, TermId)
);
GO
IF NOT EXISTS (SELECT 1 FROM sys.indexes WHERE name = N'IX_WooAttributeTerms_Name')
CREATE INDEX IX_WooAttributeTerms_Name ON dbo.WooAttributeTerms (AppID, AttributeId, Name);
GO

IF OBJECT_ID(N'dbo.WooCategories', N'U') IS NULL
CREATE TABLE dbo.WooCategories (
  RecID        INT IDENTITY(1,1) NOT NULL CONSTRAINT PK_WooCategories PRIMARY KEY,
  AppID        INT NOT NULL,
  CategoryId   INT NOT NULL,
  Name         NVARCHAR(200) NOT NULL CONSTRAINT DF_WooCategories_Name DEFAULT N'',
  Slug         NVARCHAR(200) NOT NULL CONSTRAINT DF_WooCategories_Slug DEFAULT N'',
  Parent       INT NOT NULL CONSTRAINT DF_WooCategories_Parent DEFAULT 0,
  Description  NVARCHAR(MAX) NOT NULL CONSTRAINT DF_WooCategories_Description DEFAULT N'',
  Display      NVARCHAR(50) NOT NULL CONSTRAINT DF_WooCategories_Display DEFAULT N'',
  ImgID        INT NOT NULL CONSTRAINT DF_WooCategories_ImgID DEFAULT 0,
  ImgSrc       NVARCHAR(MAX) NOT NULL CONSTRAINT DF_WooCategories_ImgSrc DEFAULT N'',
  ImgName      NVARCHAR(MAX) NOT NULL CONSTRAINT DF_WooCategories_ImgName DEFAULT N'',
  ImgAlt       NVARCHAR(MAX) NOT NULL CONSTRAINT DF_WooCategories_ImgAlt DEFAULT N'',
  MenuOrder    INT NOT NULL CONSTRAINT DF_WooCategories_MenuOrder DEFAULT 0,
  Count        INT NOT NULL CONSTRAINT DF_WooCategories_Count DEFAULT 0,
  CONSTRAINT UX_WooCategories UNIQUE (AppID, CategoryId)
);
GO

IF OBJECT_ID(N'dbo.WooShippingClasses', N'U') IS NULL
CREATE TABLE dbo.WooShippingClasses (
  RecID        INT IDENTITY(1,1) NOT NULL CONSTRAINT PK_WooShippingClasses PRIMARY KEY,
  AppID        INT NOT NULL,
  ShippingId   INT NOT NULL,
  Name         NVARCHAR(200) NOT NULL CONSTRAINT DF_WooShippingClasses_Name DEFAULT N'',
  Slug         NVARCHAR(200) NOT NULL CONSTRAINT DF_WooShippingClasses_Slug DEFAULT N'',
  Description  NVARCHAR(MAX) NOT NULL CONSTRAINT DF_WooShippingClasses_Description DEFAULT N'',
  Count        INT NOT NULL CONSTRAINT DF_WooShippingClasses_Count DEFAULT 0,
  CONSTRAINT UX_WooShippingClasses UNIQUE (AppID, ShippingId)
);
GO

IF OBJECT_ID(N'dbo.WooTags', N'U') IS NULL
CREATE TABLE dbo.WooTags (
  RecID        INT IDENTITY(1,1) NOT NULL CONSTRAINT PK_WooTags PRIMARY KEY,
  AppID        INT NOT NULL,
  TagId        INT NOT NULL,
  Name         NVARCHAR(200) NOT NULL CONSTRAINT DF_WooTags_Name DEFAULT N'',
  Slug         NVARCHAR(200) NOT NULL CONSTRAINT DF_WooTags_Slug DEFAULT N'',
  Description  NVARCHAR(MAX) NOT NULL CONSTRAINT DF_WooTags_Description DEFAULT N'',
  Count        INT NOT NULL CONSTRAINT DF_WooTags_Count DEFAULT 0,
  CONSTRAINT UX_WooTags UNIQUE (AppID, TagId)
);
GO
