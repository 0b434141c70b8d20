-- Demo store data for posting the payments of paid shop orders: the debtor
-- account of online customers (open item), the ledger accounts, the
-- accounts the payment ("DEBPMX") and settlement-discount ("DEBDIS") types
-- post to, the journal trace counter and the payment number series. The
-- bank (GLGBankMaster "FNB", ledger account 8400) is company parameter 69.
INSERT INTO DEBMaster (CO, Branch, Account, Name, Address1, Address2, Telephone, Email, SalesRep, VATIndicator,
                       AccountType)
VALUES ('01', '001', 'WEB001', 'Online customers', '12 Market Street', 'Newtown', '011 555 0101',
        'shop@demo.example', 'WEB', 'I', 'OI');

INSERT INTO GLGAccMaster (CO, GLAccNo, Description, AccType) VALUES
  ('01', 1000, 'Debtors control', 'BS'),
  ('01', 5300, 'Discount allowed', 'IS'),
  ('01', 8400, 'First Bank current account', 'BS'),
  ('01', 9500, 'VAT output', 'BS');

-- A payment credits the debtors control account; the bank line (debit) is
-- the payment's contra line. A settlement discount credits the debtors
-- control account with the inclusive amount and debits discount allowed
-- (exclusive) and VAT (tax), as ledger parameter 7 is "0" (no contra).
INSERT INTO GLGTxTpLinks (CO, TxTp, GLAccNo, AmountType, DrCr) VALUES
  ('01', 'DEBPMX', 1000, 'I', 'C'),
  ('01', 'DEBDIS', 1000, 'I', 'C'),
  ('01', 'DEBDIS', 5300, 'E', 'D'),
  ('01', 'DEBDIS', 9500, 'T', 'D');

INSERT INTO SYSNUMBERS (CO, MODCODE, TXTP, NUMBER, Description) VALUES
  ('01', 'GLG', 'GLGTRC', 0, 'Ledger journal trace numbers');

INSERT INTO CorvaleNumberSeries (CO, Branch, ModCode, TxTp, LastNumber, Description) VALUES
  ('01', '001', 'DEB', 'DEBPMT', 0, 'Debtor payments');
