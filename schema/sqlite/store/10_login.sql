-- Store database: the tables of the company login and its reference data
-- (users and groups, company, branches, branch sharing, parameters, tax
-- rates, access rights, accounting periods, currencies, banks).
CREATE TABLE SysUser (
  UserCode         TEXT PRIMARY KEY,
  UserName         TEXT NOT NULL DEFAULT '',
  UserGroup        TEXT NOT NULL DEFAULT '',
  UserPswd         TEXT NOT NULL DEFAULT '',
  Status           TEXT NOT NULL DEFAULT 'A',
  DefCO            TEXT NOT NULL DEFAULT '',
  DefBranch        TEXT NOT NULL DEFAULT '',
  DefWH            TEXT NOT NULL DEFAULT '',
  DefSalesRep      TEXT NOT NULL DEFAULT '',
  DefAccount       TEXT NOT NULL DEFAULT '',
  DefTillNo        TEXT NOT NULL DEFAULT '',
  UseSession       TEXT NOT NULL DEFAULT 'N',
  EMail            TEXT NOT NULL DEFAULT '',
  CellNo           TEXT NOT NULL DEFAULT '',
  UserID           INTEGER NOT NULL DEFAULT 0,
  Supervisor       TEXT NOT NULL DEFAULT 'N',
  SuperCardNo      TEXT NOT NULL DEFAULT '',
  AllowCash        TEXT NOT NULL DEFAULT 'N',
  AllowCheques     TEXT NOT NULL DEFAULT 'N',
  AllowCreditCards TEXT NOT NULL DEFAULT 'N',
  AllowVouchers    TEXT NOT NULL DEFAULT 'N',
  AllowTransfers   TEXT NOT NULL DEFAULT 'N',
  AllowTenderType1 TEXT NOT NULL DEFAULT 'N',
  AllowTenderType2 TEXT NOT NULL DEFAULT 'N',
  AllowTenderType3 TEXT NOT NULL DEFAULT 'N',
  AllowTenderType4 TEXT NOT NULL DEFAULT 'N',
  TenderType1      TEXT NOT NULL DEFAULT '',
  TenderType2      TEXT NOT NULL DEFAULT '',
  TenderType3      TEXT NOT NULL DEFAULT '',
  TenderType4      TEXT NOT NULL DEFAULT '',
  LimitCash        REAL NOT NULL DEFAULT 0,
  LimitCreditCards REAL NOT NULL DEFAULT 0,
  LimitVouchers    REAL NOT NULL DEFAULT 0,
  LimitTransfers   REAL NOT NULL DEFAULT 0,
  LimitTenderType1 REAL NOT NULL DEFAULT 0,
  LimitTenderType2 REAL NOT NULL DEFAULT 0,
  LimitTenderType3 REAL NOT NULL DEFAULT 0,
  LimitTenderType4 REAL NOT NULL DEFAULT 0,
  TenderForm1      TEXT NOT NULL DEFAULT '',
  TenderForm2      TEXT NOT NULL DEFAULT '',
  TenderForm3      TEXT NOT NULL DEFAULT '',
  TenderForm4      TEXT NOT NULL DEFAULT '',
  AllowViewCost    TEXT NOT NULL DEFAULT 'N',
  AllowViewProfit  TEXT NOT NULL DEFAULT 'N',
  ProfitCalcCost   TEXT NOT NULL DEFAULT '',
  PswdDate         TEXT NOT NULL DEFAULT '',
  DefaultPrinter   TEXT NOT NULL DEFAULT ''
);

CREATE TABLE SysUserGroup (
  CO              TEXT NOT NULL,
  UserGroup       TEXT NOT NULL,
  GroupName       TEXT NOT NULL DEFAULT '',
  AllowViewCost   TEXT NOT NULL DEFAULT 'N',
  AllowViewProfit TEXT NOT NULL DEFAULT 'N',
  ProfitCalcCost  TEXT NOT NULL DEFAULT '',
  PswdExp         TEXT NOT NULL DEFAULT 'N',
  PswdExpDays     INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (CO, UserGroup)
);

CREATE TABLE POSCOFTillMst (
  CO        TEXT NOT NULL,
  Branch    TEXT NOT NULL,
  COFTillNo TEXT NOT NULL,
  Name      TEXT NOT NULL DEFAULT '',
  VisUser   TEXT NOT NULL DEFAULT '',
  PRIMARY KEY (CO, Branch, COFTillNo)
);

CREATE TABLE SysCompany (
  CO             TEXT PRIMARY KEY,
  COName         TEXT NOT NULL DEFAULT '',
  COBusAddress1  TEXT NOT NULL DEFAULT '',
  COBusAddress2  TEXT NOT NULL DEFAULT '',
  COBusAddress3  TEXT NOT NULL DEFAULT '',
  COBusAddress4  TEXT NOT NULL DEFAULT '',
  COPostAddress1 TEXT NOT NULL DEFAULT '',
  COPostAddress2 TEXT NOT NULL DEFAULT '',
  COPostAddress3 TEXT NOT NULL DEFAULT '',
  COPostAddress4 TEXT NOT NULL DEFAULT '',
  COPhone        TEXT NOT NULL DEFAULT '',
  COFax          TEXT NOT NULL DEFAULT '',
  COEMail        TEXT NOT NULL DEFAULT '',
  CORegNo        TEXT NOT NULL DEFAULT '',
  COVatNo        TEXT NOT NULL DEFAULT '',
  COWebSite      TEXT NOT NULL DEFAULT '',
  COBankName     TEXT NOT NULL DEFAULT '',
  COBranchName   TEXT NOT NULL DEFAULT '',
  COBranchCode   TEXT NOT NULL DEFAULT '',
  COAccNo        TEXT NOT NULL DEFAULT '',
  COAccName      TEXT NOT NULL DEFAULT ''
);

CREATE TABLE SysBranch (
  CO               TEXT NOT NULL,
  Branch           TEXT NOT NULL,
  BRName           TEXT NOT NULL DEFAULT '',
  BRBusAddress1    TEXT NOT NULL DEFAULT '',
  BRBusAddress2    TEXT NOT NULL DEFAULT '',
  BRBusAddress3    TEXT NOT NULL DEFAULT '',
  BRBusAddress4    TEXT NOT NULL DEFAULT '',
  BRPostAddress1   TEXT NOT NULL DEFAULT '',
  BRPostAddress2   TEXT NOT NULL DEFAULT '',
  BRPostAddress3   TEXT NOT NULL DEFAULT '',
  BRPostAddress4   TEXT NOT NULL DEFAULT '',
  BRTel            TEXT NOT NULL DEFAULT '',
  BREmail          TEXT NOT NULL DEFAULT '',
  BRFax            TEXT NOT NULL DEFAULT '',
  BRWebSite        TEXT NOT NULL DEFAULT '',
  BRRegNo          TEXT NOT NULL DEFAULT '',
  BRVATNo          TEXT NOT NULL DEFAULT '',
  Online           TEXT NOT NULL DEFAULT 'N',
  BranchType       TEXT NOT NULL DEFAULT '',
  TradingBranch    TEXT NOT NULL DEFAULT 'Y',
  BranchCategory   TEXT NOT NULL DEFAULT '',
  ShortName        TEXT NOT NULL DEFAULT '',
  BRBankName       TEXT NOT NULL DEFAULT '',
  BRBranchName     TEXT NOT NULL DEFAULT '',
  BRBranchCode     TEXT NOT NULL DEFAULT '',
  BRAccNo          TEXT NOT NULL DEFAULT '',
  BRAccName        TEXT NOT NULL DEFAULT '',
  BRStatusBarColor TEXT NOT NULL DEFAULT '',
  PRIMARY KEY (CO, Branch)
);

CREATE TABLE SysBRShare (
  CO     TEXT NOT NULL,
  Branch TEXT NOT NULL,
  SHSTK  TEXT NOT NULL DEFAULT '',
  SHCRD  TEXT NOT NULL DEFAULT '',
  SHDEB  TEXT NOT NULL DEFAULT '',
  SHGLG  TEXT NOT NULL DEFAULT '',
  SHPUR  TEXT NOT NULL DEFAULT '',
  SHVIP  TEXT NOT NULL DEFAULT '',
  PRIMARY KEY (CO, Branch)
);

CREATE TABLE GLGBankMaster (
  CO         TEXT NOT NULL,
  BankCode   TEXT NOT NULL,
  BankName   TEXT NOT NULL DEFAULT '',
  BankAccNo  TEXT NOT NULL DEFAULT '',
  BranchCode TEXT NOT NULL DEFAULT '',
  GLAccNo    TEXT NOT NULL DEFAULT '',
  LastCheqNo TEXT NOT NULL DEFAULT '',
  PRIMARY KEY (CO, BankCode)
);

CREATE TABLE SysCurrencyMst (
  CCYCode    TEXT PRIMARY KEY,
  CCYName    TEXT NOT NULL DEFAULT '',
  CCYSymbol  TEXT NOT NULL DEFAULT '',
  CCYNumCode INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE SysCurrencyRates (
  CCYCode     TEXT NOT NULL,
  CCYRateDate TEXT NOT NULL,
  CCYRate     REAL NOT NULL DEFAULT 0,
  PRIMARY KEY (CCYCode, CCYRateDate)
);

-- Parameters: company rows have an empty Branch, ModCode and UserCode;
-- branch rows an empty ModCode; module rows their module code.
CREATE TABLE SYSParameter (
  RecID      INTEGER PRIMARY KEY AUTOINCREMENT,
  CO         TEXT NOT NULL,
  Branch     TEXT NOT NULL DEFAULT '',
  ModCode    TEXT NOT NULL DEFAULT '',
  UserCode   TEXT NOT NULL DEFAULT '',
  ParamNo    INTEGER NOT NULL,
  ParamName  TEXT NOT NULL DEFAULT '',
  ParamValue TEXT NOT NULL DEFAULT ''
);
CREATE UNIQUE INDEX SYSParameter_Key ON SYSParameter (CO, Branch, ModCode, UserCode, ParamNo);

CREATE TABLE SYSGrpParam (
  CO         TEXT NOT NULL,
  UserGroup  TEXT NOT NULL,
  ParamNo    INTEGER NOT NULL,
  ParamName  TEXT NOT NULL DEFAULT '',
  ParamValue TEXT NOT NULL DEFAULT '',
  PRIMARY KEY (CO, UserGroup, ParamNo)
);

CREATE TABLE SysTax (
  SeqNo    INTEGER PRIMARY KEY,
  TaxCode  TEXT NOT NULL,
  TaxDesc  TEXT NOT NULL DEFAULT '',
  TaxRate  REAL NOT NULL DEFAULT 0,
  FromDate TEXT NOT NULL DEFAULT '',
  ToDate   TEXT NOT NULL DEFAULT ''
);

CREATE TABLE SYSGrpAccess (
  CO        TEXT NOT NULL,
  UserGroup TEXT NOT NULL,
  ModCode   TEXT NOT NULL,
  AccessNo  INTEGER NOT NULL,
  Options   TEXT NOT NULL DEFAULT '',
  PRIMARY KEY (CO, UserGroup, ModCode, AccessNo)
);

CREATE TABLE SYSUserAccess (
  CO       TEXT NOT NULL,
  Branch   TEXT NOT NULL,
  UserCode TEXT NOT NULL,
  ModCode  TEXT NOT NULL,
  AccessNo INTEGER NOT NULL,
  Options  TEXT NOT NULL DEFAULT '',
  PRIMARY KEY (CO, Branch, UserCode, ModCode, AccessNo)
);

-- Accounting periods: AP ascends in time; dates are "yyyy/mm/dd".
CREATE TABLE SysAP (
  CO       TEXT NOT NULL,
  AP       INTEGER NOT NULL,
  FromDate TEXT NOT NULL,
  ToDate   TEXT NOT NULL,
  APActive TEXT NOT NULL DEFAULT 'Y',
  APOpen   TEXT NOT NULL DEFAULT 'Y',
  PRIMARY KEY (CO, AP)
);
