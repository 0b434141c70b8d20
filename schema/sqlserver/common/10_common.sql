-- Common database: service rows, program versions and titles, parameter
-- and access-right defaults.
CREATE TABLE vcServices (
  RecID               INT IDENTITY(1,1) PRIMARY KEY,
  Suite               VARCHAR(20)  NOT NULL DEFAULT 'CORVALE',
  SvrName             VARCHAR(20)  NOT NULL DEFAULT 'WCSVR',
  AppID               INT          NOT NULL DEFAULT 0,
  AppName             VARCHAR(50)  NOT NULL DEFAULT '',
  DefCO               VARCHAR(10)  NOT NULL DEFAULT '',
  DefBranch           VARCHAR(10)  NOT NULL DEFAULT '',
  LocDBConnector      VARCHAR(50)  NOT NULL DEFAULT '',
  LocDBHost           VARCHAR(100) NOT NULL DEFAULT '',
  LocDBDBase          VARCHAR(260) NOT NULL DEFAULT '',
  LocDBUser           VARCHAR(50)  NOT NULL DEFAULT '',
  LocDBPswd           VARCHAR(100) NOT NULL DEFAULT '',
  RemDBConnector      VARCHAR(50)  NOT NULL DEFAULT '',
  RemDBHost           VARCHAR(100) NOT NULL DEFAULT '',
  RemDBDBase          VARCHAR(100) NOT NULL DEFAULT '',
  RemDBUser           VARCHAR(50)  NOT NULL DEFAULT '',
  RemDBPswd           VARCHAR(100) NOT NULL DEFAULT '',
  StartTime           VARCHAR(8)   NOT NULL DEFAULT '00:00:00',
  EndTime             VARCHAR(8)   NOT NULL DEFAULT '23:59:59',
  RunInterval0        INT          NOT NULL DEFAULT 60,
  StoreURL            VARCHAR(255) NOT NULL DEFAULT '',
  OAuthConsumerKey    VARCHAR(255) NOT NULL DEFAULT '',
  OAuthConsumerSecret VARCHAR(255) NOT NULL DEFAULT ''
);

CREATE TABLE vcVersions (
  PgmName     VARCHAR(50)  NOT NULL PRIMARY KEY,
  Version     VARCHAR(20)  NOT NULL DEFAULT '',
  Description VARCHAR(100) NOT NULL DEFAULT '',
  LastPCName  VARCHAR(50)  NOT NULL DEFAULT '',
  Lastupd     VARCHAR(10)  NOT NULL DEFAULT ''
);

CREATE TABLE vcMainMenu (
  PgmName     VARCHAR(50)  NOT NULL PRIMARY KEY,
  DisplayName VARCHAR(100) NOT NULL DEFAULT ''
);

CREATE TABLE vcSysParmControl (
  RecID        INT IDENTITY(1,1) PRIMARY KEY,
  Suite        VARCHAR(20)  NOT NULL DEFAULT 'CORVALE',
  ParmType     VARCHAR(1)   NOT NULL DEFAULT 'M',
  ModCode      VARCHAR(10)  NOT NULL DEFAULT '',
  ParmNo       INT          NOT NULL DEFAULT 0,
  ParmName     VARCHAR(100) NOT NULL DEFAULT '',
  DefaultValue VARCHAR(255) NOT NULL DEFAULT ''
);

CREATE TABLE vcSysAccess (
  RecID    INT IDENTITY(1,1) PRIMARY KEY,
  Suite    VARCHAR(20) NOT NULL DEFAULT 'CORVALE',
  ModCode  VARCHAR(10) NOT NULL DEFAULT '',
  AccessNo INT         NOT NULL DEFAULT 0
);
