-- Common database: service rows, program versions and titles, parameter
-- and access-right defaults.
CREATE TABLE vcServices (
  RecID               INTEGER PRIMARY KEY AUTOINCREMENT,
  Suite               TEXT NOT NULL DEFAULT 'CORVALE',
  SvrName             TEXT NOT NULL DEFAULT 'WCSVR',
  AppID               INTEGER NOT NULL DEFAULT 0,
  AppName             TEXT NOT NULL DEFAULT '',
  DefCO               TEXT NOT NULL DEFAULT '',
  DefBranch           TEXT NOT NULL DEFAULT '',
  LocDBConnector      TEXT NOT NULL DEFAULT '',
  LocDBHost           TEXT NOT NULL DEFAULT '',
  LocDBDBase          TEXT NOT NULL DEFAULT '',
  LocDBUser           TEXT NOT NULL DEFAULT '',
  LocDBPswd           TEXT NOT NULL DEFAULT '',
  RemDBConnector      TEXT NOT NULL DEFAULT '',
  RemDBHost           TEXT NOT NULL DEFAULT '',
  RemDBDBase          TEXT NOT NULL DEFAULT '',
  RemDBUser           TEXT NOT NULL DEFAULT '',
  RemDBPswd           TEXT NOT NULL DEFAULT '',
  StartTime           TEXT NOT NULL DEFAULT '00:00:00',
  EndTime             TEXT NOT NULL DEFAULT '23:59:59',
  RunInterval0        INTEGER NOT NULL DEFAULT 60,
  StoreURL            TEXT NOT NULL DEFAULT '',
  OAuthConsumerKey    TEXT NOT NULL DEFAULT '',
  OAuthConsumerSecret TEXT NOT NULL DEFAULT ''
);

CREATE TABLE vcVersions (
  PgmName     TEXT PRIMARY KEY,
  Version     TEXT NOT NULL DEFAULT '',
  Description TEXT NOT NULL DEFAULT '',
  LastPCName  TEXT NOT NULL DEFAULT '',
  Lastupd     TEXT NOT NULL DEFAULT ''
);

CREATE TABLE vcMainMenu (
  PgmName     TEXT PRIMARY KEY,
  DisplayName TEXT NOT NULL DEFAULT ''
);

CREATE TABLE vcSysParmControl (
  RecID        INTEGER PRIMARY KEY AUTOINCREMENT,
  Suite        TEXT NOT NULL DEFAULT 'CORVALE',
  ParmType     TEXT NOT NULL DEFAULT 'M',
  ModCode      TEXT NOT NULL DEFAULT '',
  ParmNo       INTEGER NOT NULL DEFAULT 0,
  ParmName     TEXT NOT NULL DEFAULT '',
  DefaultValue TEXT NOT NULL DEFAULT ''
);

CREATE TABLE vcSysAccess (
  RecID    INTEGER PRIMARY KEY AUTOINCREMENT,
  Suite    TEXT NOT NULL DEFAULT 'CORVALE',
  ModCode  TEXT NOT NULL DEFAULT '',
  AccessNo INTEGER NOT NULL DEFAULT 0
);
