-- Tables behind the ERP procedures the service calls. On SQLite the calls
-- are rewritten into statements on these tables:
--   EXEC CORVALE_GENERATE_NUMBER co, branch, module, type
--     raises LastNumber of the matching series by one and returns it as
--     [Number]; a series without a row returns 0.
--   EXEC [dbo].POS_GetVIPPoints n / EXEC [dbo].GSM_GetVIPPoints n
--     return the sum of the member's points of that module as [TotalPoints].

CREATE TABLE IF NOT EXISTS CorvaleNumberSeries (
    RecID       INTEGER PRIMARY KEY AUTOINCREMENT,
    CO          TEXT    NOT NULL COLLATE NOCASE,
    Branch      TEXT    NOT NULL COLLATE NOCASE,
    ModCode     TEXT    NOT NULL COLLATE NOCASE,
    TxTp        TEXT    NOT NULL COLLATE NOCASE,
    LastNumber  INTEGER NOT NULL DEFAULT 0,
    Description TEXT    NOT NULL DEFAULT '',
    UNIQUE (CO, Branch, ModCode, TxTp)
);

CREATE TABLE IF NOT EXISTS VIPPointsTxans (
    RecID    INTEGER PRIMARY KEY AUTOINCREMENT,
    Module   TEXT    NOT NULL COLLATE NOCASE,   -- 'POS' or 'GSM'
    VIPNo    INTEGER NOT NULL,
    TranDate TEXT    NOT NULL DEFAULT '',       -- yyyy/mm/dd
    Points   INTEGER NOT NULL DEFAULT 0,
    Details  TEXT    NOT NULL DEFAULT ''
);

CREATE INDEX IF NOT EXISTS VIPPointsTxans_Member ON VIPPointsTxans (Module, VIPNo);
