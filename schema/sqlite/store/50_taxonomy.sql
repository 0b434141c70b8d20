-- The shop's product taxonomy mirrored per application (AppID) and shop id.
CREATE TABLE IF NOT EXISTS WooAttributes (
  RecID        INTEGER PRIMARY KEY AUTOINCREMENT,
  AppID        INTEGER NOT NULL,
  AttributeId  INTEGER NOT NULL,
  Name         TEXT NOT NULL DEFAULT '',
  Slug         TEXT NOT NULL DEFAULT '',
  Type         TEXT NOT NULL DEFAULT '',
  OrderBy      TEXT NOT NULL DEFAULT '',
  HasArchives  INTEGER NOT NULL DEFAULT 0
);
CREATE UNIQUE INDEX IF NOT EXISTS UX_WooAttributes ON WooAttributes (AppID, AttributeId);

CREATE TABLE IF NOT EXISTS WooAttributeTerms (
  RecID        INTEGER PRIMARY KEY AUTOINCREMENT,
  AppID        INTEGER NOT NULL,
  AttributeId  INTEGER NOT NULL DEFAULT 0,
  TermId       INTEGER NOT NULL,
  Name         TEXT NOT NULL DEFAULT '',
  Slug         TEXT NOT NULL DEFAULT '',
  Description  TEXT NOT NULL DEFAULT '',
  MenuOrder    INTEGER NOT NULL DEFAULT 0,
  Count        INTEGER NOT NULL DEFAULT 0
);
CREATE UNIQUE INDEX IF NOT EXISTS UX_WooAttributeTerms ON WooAttributeTerms (AppID, TermId);
CREATE INDEX IF NOT EXISTS IX_WooAttributeTerms_Name ON WooAttributeTerms (AppID, AttributeId, Name);

CREATE TABLE IF NOT EXISTS WooCategories (
  RecID        INTEGER PRIMARY KEY AUTOINCREMENT,
  AppID        INTEGER NOT NULL,
  CategoryId   INTEGER NOT NULL,
  Name         TEXT NOT NULL DEFAULT '',
  Slug         TEXT NOT NULL DEFAULT '',
  Parent       INTEGER NOT NULL DEFAULT 0,
  Description  TEXT NOT NULL DEFAULT '',
  Display      TEXT NOT NULL DEFAULT '',
  ImgID        INTEGER NOT NULL DEFAULT 0,
  ImgSrc       TEXT NOT NULL DEFAULT '',
  ImgName      TEXT NOT NULL DEFAULT '',
  ImgAlt       TEXT NOT NULL DEFAULT '',
  MenuOrder    INTEGER NOT NULL DEFAULT 0,
  Count        INTEGER NOT NULL DEFAULT 0
);
CREATE UNIQUE INDEX IF NOT EXISTS UX_WooCategories ON WooCategories (AppID, CategoryId);

CREATE TABLE IF NOT EXISTS WooShippingClasses (
  RecID        INTEGER PRIMARY KEY AUTOINCREMENT,
  AppID        INTEGER NOT NULL,
  ShippingId   INTEGER NOT NULL,
  Name         TEXT NOT NULL DEFAULT '',
  Slug         TEXT NOT NULL DEFAULT '',
  Description  TEXT NOT NULL DEFAULT '',
  Count        INTEGER NOT NULL DEFAULT 0
);
CREATE UNIQUE INDEX IF NOT EXISTS UX_WooShippingClasses ON WooShippingClasses (AppID, ShippingId);

CREATE TABLE IF NOT EXISTS WooTags (
  RecID        INTEGER PRIMARY KEY AUTOINCREMENT,
  AppID        INTEGER NOT NULL,
  TagId        INTEGER NOT NULL,
  Name         TEXT NOT NULL DEFAULT '',
  Slug         TEXT NOT NULL DEFAULT '',
  Description  TEXT NOT NULL DEFAULT '',
  Count        INTEGER NOT NULL DEFAULT 0
);
CREATE UNIQUE INDEX IF NOT EXISTS UX_WooTags ON WooTags (AppID, TagId);
