-- The ERP procedures the service calls, and the tables behind them. A
-- production ERP database brings its own procedures; these give the same
-- results: CORVALE_GENERATE_NUMBER raises the series' last number by one and
-- returns it as [Number] (0 for a series without a row); POS_GetVIPPoints and
-- GSM_GetVIPPoints return a member's summed points as [TotalPoints].
-- The SQLite form has the tables only: the rewriter turns EXEC of these
-- procedures into statements on them.

IF OBJECT_ID('dbo.CorvaleNumberSeries', 'U') IS NULL
CREATE TABLE dbo.CorvaleNumberSeries (
    RecID       INT IDENTITY(1,1) NOT NULL PRIMARY KEY,
    CO          NVARCHAR(50) NOT NULL,
    Branch      NVARCHAR(50) NOT NULL,
    ModCode     NVARCHAR(50) NOT NULL,
    TxTp        NVARCHAR(50) NOT NULL,
    LastNumber  INT          NOT NULL DEFAULT 0,
    Description VARCHAR(100) NOT NULL DEFAULT '',
    CONSTRAINT UQ_CorvaleNumberSeries UNIQUE (CO, Branch, ModCode, TxTp)
);
GO

IF OBJECT_ID('dbo.VIPPointsTxans', 'U') IS NULL
CREATE TABLE dbo.VIPPointsTxans (
    RecID    INT IDENTITY(1,1) NOT NULL PRIMARY KEY,
    Module   VARCHAR(3)   NOT NULL,
    VIPNo    INT          NOT NULL,
    TranDate VARCHAR(10)  NOT NULL DEFAULT '',
    Points   INT          NOT NULL DEFAULT 0,
    Details  VARCHAR(100) NOT NULL DEFAULT ''
);
GO

IF NOT EXISTS (SELECT 1 FROM sys.indexes WHERE name = 'IX_VIPPointsTxans_Member')
CREATE INDEX IX_VIPPointsTxans_Member ON dbo.VIPPointsTxans (Module, VIPNo);
GO

IF OBJECT_ID('dbo.CORVALE_GENERATE_NUMBER', 'P') IS NOT NULL DROP PROCEDURE dbo.CORVALE_GENERATE_NUMBER;
GO
CREATE PROCEDURE dbo.CORVALE_GENERATE_NUMBER
    @CO NVARCHAR(50), @Branch NVARCHAR(50), @ModCode NVARCHAR(50), @TxTp NVARCHAR(50)
AS
BEGIN
    SET NOCOUNT ON;
    -- One statement raises the counter and hands back the new number, so two
    -- callers never get the same number.
    DECLARE @Drawn TABLE (Number INT);
    UPDATE dbo.CorvaleNumberSeries WITH (ROWLOCK)
       SET LastNumber = LastNumber + 1
    OUTPUT inserted.LastNumber INTO @Drawn (Number)
     WHERE CO = @CO AND Branch = @Branch AND ModCode = @ModCode AND TxTp = @TxTp;
    SELECT ISNULL((SELECT MAX(Number) FROM @Drawn), 0) AS [Number];
END;
GO

IF OBJECT_ID('dbo.POS_GetVIPPoints', 'P') IS NOT NULL DROP PROCEDURE dbo.POS_GetVIPPoints;
GO
CREATE PROCEDURE dbo.POS_GetVIPPoints @VIPNo INT
AS
BEGIN
    SET NOCOUNT ON;
    SELECT CAST(ISNULL(SUM(Points), 0) AS INT) AS [TotalPoints]
      FROM dbo.VIPPointsTxans WITH (NOLOCK)
     WHERE Module = 'POS' AND VIPNo = @VIPNo;
END;
GO

IF OBJECT_ID('dbo.GSM_GetVIPPoints', 'P') IS NOT NULL DROP PROCEDURE dbo.GSM_GetVIPPoints;
GO
CREATE PROCEDURE dbo.GSM_GetVIPPoints @VIPNo INT
AS
BEGIN
    SET NOCOUNT ON;
    SELECT CAST(ISNULL(SUM(Points), 0) AS INT) AS [TotalPoints]
      FROM dbo.VIPPointsTxans WITH (NOLOCK)
     WHERE Module = 'GSM' AND VIPNo = @VIPNo;
END;
GO
